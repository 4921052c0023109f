// The 8254: IRQ 0 pacing on the simulated clock, counter reads, counter 2 at port 61h.
#include <gtest/gtest.h>

#include "platform/chipset/pit.h"
#include "platform/core/machine.h"
#include "platform/core/pic.h"

namespace {

using namespace pc;

// Checks the programmable timer by counting the interrupts it raises and by reading its counters
// while simulated time passes. The fixture joins an interrupt controller and a timer, and points
// vector 8, where IRQ 0 arrives, at a handler that counts calls in a probe. Tests load a counter
// through the control and data ports, advance the clock with run_for() and compare the result with
// the 1193182 Hz input.
struct irq0_counter {
    machine* m = nullptr;
    int calls = 0;
};

// The end-of-interrupt command is essential: without it IRQ 0 stays in service and no later tick
// is delivered.
void on_irq0(void* ctx, cpu_regs&) {
    auto* c = static_cast<irq0_counter*>(ctx);
    ++c->calls;
    port_out(*c->m, 0x20, OCW2_EOI);
}

struct pit_fixture : ::testing::Test {
    machine m;
    irq0_counter probe;
    void SetUp() override {
        attach_pic(m);
        attach_pit(m);
        // The handler reaches the machine through this pointer, so it is set before any tick can
        // arrive.
        probe.m = &m;
        set_vector(m, 0x08, publish_native(m, &on_irq0, &probe));
    }
    // The control byte selects counter 0 with low byte then high byte, and the mode sits one bit
    // up. Mode 3 gives 0x36.
    void load_counter0(uint8_t mode, uint16_t count) {
        port_out(m, PIT_CONTROL, uint8_t(0x30 | mode << 1));
        port_out(m, PIT_COUNTER0, uint8_t(count));
        port_out(m, PIT_COUNTER0, uint8_t(count >> 8));
    }
};

TEST_F(pit_fixture, Irq0RateFollowsTheCount) {
    struct row {
        uint8_t mode;
        // A count of 0 stands for 65536, so ten seconds give 11931820 / 65536, or 182 whole ticks.
        uint16_t count;
        int per_10_s;  // 10 s * 1193182 Hz / count, rounded down
    } rows[] = {{3, 0, 182}, {3, 13107, 910}, {2, 11932, 999}, {2, 1193, 10001}};
    for (const row& r : rows) {
        load_counter0(r.mode, r.count);
        probe.calls = 0;
        run_for(m, 10 * NS_PER_S);
        EXPECT_EQ(probe.calls, r.per_10_s) << "count " << r.count;
    }
}

TEST_F(pit_fixture, MaskedTickIsHeldOnceNotQueued) {
    port_out(m, 0x21, 0x01);  // mask IRQ 0
    run_for(m, NS_PER_S);
    EXPECT_EQ(probe.calls, 0);
    // Clearing the mask delivers the held request within this very port write.
    port_out(m, 0x21, 0x00);
    EXPECT_EQ(probe.calls, 1) << "18 missed edges leave one request";
}

TEST_F(pit_fixture, ControlWordStopsCounter0UntilItsCountIsWritten) {
    // Counter 0, both bytes, mode 2. From here the counter waits for a full count.
    port_out(m, PIT_CONTROL, 0x34);
    run_for(m, NS_PER_S);
    EXPECT_EQ(probe.calls, 0);
    port_out(m, PIT_COUNTER0, 0x00);
    port_out(m, PIT_COUNTER0, 0x00);
    run_for(m, NS_PER_S);
    EXPECT_EQ(probe.calls, 18);
}

TEST_F(pit_fixture, LatchHoldsTheCountUntilBothBytesAreRead) {
    load_counter0(2, 50000);
    run_for(m, 10 * NS_PER_MS);  // 11931 input clocks
    // A latch command for counter 0, which freezes a copy of the count while the counter itself
    // runs on.
    port_out(m, PIT_CONTROL, 0x00);
    uint8_t low = port_in(m, PIT_COUNTER0);
    // Time passes between the two halves on purpose. The high byte must still belong to the same
    // latched value as the low one.
    run_for(m, 5 * NS_PER_MS);
    uint8_t high = port_in(m, PIT_COUNTER0);
    uint16_t latched = uint16_t(low | high << 8);
    EXPECT_NEAR(latched, 50000 - 11931, 10);
    port_out(m, PIT_CONTROL, 0x00);
    uint16_t later = port_in(m, PIT_COUNTER0);
    later = uint16_t(later | port_in(m, PIT_COUNTER0) << 8);
    // 15 ms after loading, 17897 clocks have gone by. The tolerance leaves room for the time that
    // port accesses take.
    EXPECT_NEAR(later, 50000 - 17897, 10) << "a new latch sees the counter moving on";
}

TEST_F(pit_fixture, Counter2RunsOnlyWithItsGateAndShowsOutputAtPort61) {
    // Mode 0 one-shot of 1193 clocks (1 ms), the classic speaker-port delay.
    port_out(m, PIT_CONTROL, 0xB0);
    port_out(m, PIT_COUNTER2, uint8_t(1193 & 0xFF));
    port_out(m, PIT_COUNTER2, uint8_t(1193 >> 8));
    run_for(m, 5 * NS_PER_MS);
    EXPECT_EQ(port_in(m, SYSTEM_PORT_B) & PORT_B_OUT2, 0) << "gate low: not counting";
    // Five milliseconds with the gate low have not taken a single clock from the count.
    EXPECT_EQ(pit_read_count(m, 2), 1193);

    port_out(m, SYSTEM_PORT_B, PORT_B_GATE2);
    // The gate bit reads back as set, while the output stays low because the 1 ms count has only
    // just begun.
    EXPECT_EQ(port_in(m, SYSTEM_PORT_B) & (PORT_B_OUT2 | PORT_B_GATE2), PORT_B_GATE2);
    run_for(m, 2 * NS_PER_MS);
    EXPECT_EQ(port_in(m, SYSTEM_PORT_B) & PORT_B_OUT2, PORT_B_OUT2);
}

TEST_F(pit_fixture, RefreshBitToggles) {
    uint8_t first = port_in(m, SYSTEM_PORT_B) & PORT_B_REFRESH;
    run_for(m, REFRESH_TOGGLE_NS);
    EXPECT_NE(port_in(m, SYSTEM_PORT_B) & PORT_B_REFRESH, first);
}

}  // namespace
