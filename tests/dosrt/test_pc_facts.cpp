// The runtime's PC facts on the machine that implements them: its interrupt
// controllers and BIOS data area.
#include <gtest/gtest.h>

#include "platform/dosrt/bios_data.h"
#include "platform/dosrt/dos.h"
#include "platform/dosrt/pic.h"
#include "tests/support/machine_fixture.h"

namespace {

volatile int irq10_seen = 0;

void irq10_handler(dos::regs&) {
    irq10_seen = irq10_seen + 1;
    dos::outp(dos::PIC2_COMMAND, dos::PIC_EOI);
    dos::outp(dos::PIC1_COMMAND, dos::PIC_EOI);
}

// A slave IRQ handled with the runtime's ports and EOI: unmasked through both
// mask ports, seen in service through OCW3 while it runs, and ended so that the
// next one is delivered.
TEST(PcFacts, SlaveIrqThroughTheRuntimesControllerPorts) {
    kit_test::test_machine tm;
    irq10_seen = 0;
    const uint8_t vector = 0x72;  // IRQ 10
    dos::far_addr saved = dos::getvect(vector);
    dos::setvect(vector, irq10_handler);
    dos::outp(dos::PIC1_MASK, uint8_t(dos::inp(dos::PIC1_MASK) & ~(1u << dos::PIC_CASCADE_LINE)));
    dos::outp(dos::PIC2_MASK, uint8_t(dos::inp(dos::PIC2_MASK) & ~(1u << (10 - 8))));
    for (int n = 1; n <= 2; ++n) {
        pc::raise_irq(tm.m, 10);
        dos::idle();
        pc::lower_irq(tm.m, 10);
        dos::idle();
        EXPECT_EQ(irq10_seen, n) << "the EOI let IRQ 10 in again";
    }
    dos::outp(dos::PIC2_COMMAND, dos::PIC_READ_ISR);
    EXPECT_EQ(dos::inp(dos::PIC2_COMMAND), 0) << "nothing left in service";
    dos::setvect_addr(vector, saved);
}

TEST(PcFacts, BiosDataAreaOffsetsAreTheMachines) {
    kit_test::test_machine tm;
    EXPECT_EQ(dos::peekl(dos::MK_FP(dos::BDA_SEGMENT, dos::BDA_TICK_COUNT)), dos::bios_ticks());
    EXPECT_EQ(dos::peek(dos::MK_FP(dos::BDA_SEGMENT, dos::BDA_SCREEN_COLUMNS)), 80) << "the machine starts in 80-column text";
}

}  // namespace
