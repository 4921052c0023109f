// The machine core: clock and events, port bus, far addresses, the 8259 pair
// and interrupt delivery through the vector table.
#include <gtest/gtest.h>

#include "platform/chipset/pic.h"
#include "platform/core/machine.h"

namespace {

using namespace pc;

TEST(Clock, RunsEventsInTimeOrderAndCancelsOnDrop) {
    sim_clock c;
    std::vector<int> order;
    auto a = c.schedule_at(300, [&] { order.push_back(3); });
    auto b = c.schedule_at(100, [&] { order.push_back(1); });
    {
        auto dropped = c.schedule_at(200, [&] { order.push_back(2); });
    }
    c.advance_to(1000);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    EXPECT_EQ(c.now, 1000);
    EXPECT_EQ(c.next_event_at(), -1);
}

TEST(PortBus, UnclaimedReadsFFAndTenBitDeviceAnswersAtAliases) {
    port_bus bus;
    uint8_t last = 0;
    auto h = bus.claim(0x220, 0x10, port_handlers{[](uint16_t p) { return uint8_t(p & 0xFF); },
                                                  [&](uint16_t, uint8_t v) { last = v; }},
                       10);
    EXPECT_EQ(bus.read8(0x300), 0xFF);
    EXPECT_EQ(bus.read8(0x22A), 0x2A);
    EXPECT_EQ(bus.read8(0xE2A), 0x2A);  // 220h | 0C00h
    bus.write8(0x622, 0x55);
    EXPECT_EQ(last, 0x55);
    h.release();
    EXPECT_EQ(bus.read8(0x22A), 0xFF);
}

TEST(FarAddress, OffsetWrapsInsideTheSegment) {
    memory mem;
    mem.put16(make_far(0x1000, 0xFFFF), 0xBEEF);
    EXPECT_EQ(mem.rd8(0x1FFFF), 0xEF);
    EXPECT_EQ(mem.rd8(0x10000), 0xBE);
}

struct irq_probe {
    int calls = 0;
    std::vector<int> vectors;
};

void on_irq(void* ctx, cpu_regs&) { ++static_cast<irq_probe*>(ctx)->calls; }

TEST(Pic, DeliversThroughTheVectorTableAndWaitsForEoi) {
    machine m;
    attach_pic(m);
    irq_probe probe;
    set_vector(m, 0x77, publish_native(m, &on_irq, &probe));  // IRQ 15
    port_out(m, 0xA1, 0x00);                                  // unmask the slave
    raise_irq(m, 15);
    platform_call(m);
    EXPECT_EQ(probe.calls, 1);
    lower_irq(m, 15);
    raise_irq(m, 15);
    platform_call(m);
    EXPECT_EQ(probe.calls, 1) << "in service until EOI";
    port_out(m, 0xA0, OCW2_EOI);
    port_out(m, 0x20, OCW2_EOI);
    EXPECT_EQ(probe.calls, 2);
}

TEST(Pic, RequestDroppedWhileMaskedIsNotDeliveredLate) {
    machine m;
    attach_pic(m);
    irq_probe probe;
    set_vector(m, 0x76, publish_native(m, &on_irq, &probe));  // IRQ 14
    port_out(m, 0xA1, 0x40);                                  // mask IRQ 14
    raise_irq(m, 14);
    platform_call(m);
    lower_irq(m, 14);
    port_out(m, 0xA1, 0x00);
    EXPECT_EQ(probe.calls, 0);
    raise_irq(m, 14);
    port_out(m, 0xA1, 0x40);
    port_out(m, 0xA1, 0x00);
    EXPECT_EQ(probe.calls, 1) << "still asserted at unmask";
}

TEST(Pic, NothingArrivesWhileInterruptsAreDisabled) {
    machine m;
    attach_pic(m);
    irq_probe probe;
    set_vector(m, 0x08, publish_native(m, &on_irq, &probe));
    port_out(m, 0x21, 0x00);
    m.interrupts_enabled = false;
    raise_irq(m, 0);
    platform_call(m);
    EXPECT_EQ(probe.calls, 0);
    m.interrupts_enabled = true;
    platform_call(m);
    EXPECT_EQ(probe.calls, 1);
}

}  // namespace
