// The machine core: clock and events, port bus, far addresses, the 8259 pair
// and interrupt delivery through the vector table.
#include <gtest/gtest.h>

#include "platform/core/machine.h"
#include "platform/core/pic.h"

namespace {

using namespace pc;

// Pins down the rules that the simulated devices are built on: timed events, port ownership,
// segment wrap, interrupt priority and the cost of a port access. The clock, bus and memory are
// first tested alone, then inside a whole machine together with the interrupt controllers.
// Interrupt tests raise a line and then make a platform call, which is where a pending request
// reaches its handler. The handlers here send no end-of-interrupt, so each test decides how long a
// level stays in service.
TEST(Clock, RunsEventsInTimeOrderAndCancelsOnDrop) {
    sim_clock c;
    std::vector<int> order;
    // The handles are kept because an event lives only as long as its handle. The one at 200 goes
    // out of scope before the clock moves, so it never runs.
    auto a = c.schedule_at(300, [&] { order.push_back(3); });
    auto b = c.schedule_at(100, [&] { order.push_back(1); });
    {
        auto dropped = c.schedule_at(200, [&] { order.push_back(2); });
    }
    c.advance_to(1000);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    EXPECT_EQ(c.now, 1000);
    // With no event pending the clock answers -1, not a time.
    EXPECT_EQ(c.next_event_at(), -1);
}

TEST(PortBus, UnclaimedReadsFFAndTenBitDeviceAnswersAtAliases) {
    port_bus bus;
    uint8_t last = 0;
    // The final argument is the number of address lines the device decodes. With ten, only port &
    // 0x3FF counts, so 0xE2A and 0x22A are the same register.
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

// Ownership follows the claims: the newest range answers where ranges overlap,
// and releasing it in any order uncovers what lies beneath, aliases included.
TEST(PortBus, OverlappingClaimsAndReleasesInAnyOrder) {
    port_bus bus;
    // Each device answers with its own tag, so one read tells which claim owns a port.
    auto device = [](uint8_t tag) {
        return port_handlers{[tag](uint16_t) { return tag; }, nullptr};
    };
    auto ten_bit = bus.claim(0x278, 8, device(0x10), 10);   // also at 678h, A78h, E78h ...
    auto full = bus.claim(0xA79, 1, device(0x20));          // one alias taken over
    // Covers 0x270 to 0x28F, which is why the probes just outside, 0x26F and 0x290, find nobody.
    auto wide = bus.claim(0x270, 0x20, device(0x30), 10);   // covers both, newest
    struct probe {
        uint16_t port;
        uint8_t want;
    };
    auto check = [&](const char* when, std::initializer_list<probe> probes) {
        for (const probe& p : probes) EXPECT_EQ(bus.read8(p.port), p.want) << when << " port " << std::hex << p.port;
    };
    check("all three", {{0x279, 0x30}, {0xA79, 0x30}, {0x26F, 0xFF}, {0x28F, 0x30}, {0x290, 0xFF}});
    wide.release();
    // Port 0xA79 falls back to the single-port claim, which is newer than the ten-bit one. Its
    // neighbour 0xA7A is an alias of 0x27A and returns to the ten-bit device. Nothing else ever
    // claimed 0x28F.
    check("wide released", {{0x279, 0x10}, {0x679, 0x10}, {0xA79, 0x20}, {0xA7A, 0x10}, {0x28F, 0xFF}});
    ten_bit.release();
    check("ten-bit released", {{0x279, 0xFF}, {0xA79, 0x20}, {0xA7A, 0xFF}});
    // Claiming again makes this range the newest once more, so releasing the single port beneath
    // it changes no answer.
    wide = bus.claim(0x270, 0x20, device(0x30), 10);
    full.release();
    // 0xE70 is an alias of 0x270, while 0xFFFF decodes to 0x3FF and lies outside the range.
    check("reclaimed, full released", {{0xA79, 0x30}, {0xE70, 0x30}, {0xFFFF, 0xFF}});
    wide.release();
    check("empty", {{0x279, 0xFF}, {0xA79, 0xFF}});
}

// A block access goes to the device's block path when it has one, and otherwise
// becomes one word access per word.
TEST(PortBus, BlockAccessesWithAndWithoutABlockPath) {
    port_bus bus;
    std::vector<uint16_t> seen;
    // Counts up with each word read, so the values show both the number and the order of the
    // accesses.
    uint16_t next = 0x100;
    port_handlers words{nullptr, nullptr, [&](uint16_t) { return next++; },
                        [&](uint16_t, uint16_t v) { seen.push_back(v); }};
    auto h = bus.claim(0x1F0, 8, words, 10);
    std::vector<uint16_t> in(3);
    bus.read_block16(0x5F0, in.data(), in.size());
    EXPECT_EQ(in, (std::vector<uint16_t>{0x100, 0x101, 0x102}));
    const uint16_t out[] = {7, 8};
    bus.write_block16(0x1F0, out, 2);
    EXPECT_EQ(seen, (std::vector<uint16_t>{7, 8}));

    size_t block_calls = 0;
    words.read_block16 = [&](uint16_t port, uint16_t* w, size_t n) {
        ++block_calls;
        for (size_t i = 0; i < n; ++i) w[i] = uint16_t(port + i);
    };
    // The right side is evaluated first, so the new range is laid over the old one, and the newest
    // claim is the one that answers.
    h = bus.claim(0x1F0, 8, words, 10);
    bus.read_block16(0x5F0, in.data(), in.size());
    EXPECT_EQ(block_calls, 1u);
    EXPECT_EQ(in, (std::vector<uint16_t>{0x1F0, 0x1F1, 0x1F2})) << "the device sees the decoded port";
    bus.read_block16(0x300, in.data(), 1);
    EXPECT_EQ(in[0], 0xFFFF) << "nobody answers";
}

TEST(FarAddress, OffsetWrapsInsideTheSegment) {
    memory mem;
    // The word starts at linear 0x1FFFF. Its high byte goes to offset 0 of the same segment,
    // 0x10000, and not on to 0x20000.
    mem.put16(make_far(0x1000, 0xFFFF), 0xBEEF);
    EXPECT_EQ(mem.rd8(0x1FFFF), 0xEF);
    EXPECT_EQ(mem.rd8(0x10000), 0xBE);
}

struct irq_probe {
    int calls = 0;
    std::vector<int> vectors;
};

// Sends no end-of-interrupt, so the level remains in service until the test itself issues one.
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
    // Lowering and raising the line makes a fresh edge, which has to wait because the first
    // request is still in service.
    raise_irq(m, 15);
    platform_call(m);
    EXPECT_EQ(probe.calls, 1) << "in service until EOI";
    // A slave interrupt is in service on both chips: its own level on the slave and the cascade
    // level on the master. Both must be ended before the waiting request gets through, and no
    // further platform call is needed for it.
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
    // The line drops while still masked, so the request goes with it and the unmask below finds
    // nothing to deliver.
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
    // Here the processor refuses interrupts, not the controller. The request stays pending and
    // arrives at the first platform call after they are enabled.
    m.interrupts_enabled = false;
    raise_irq(m, 0);
    platform_call(m);
    EXPECT_EQ(probe.calls, 0);
    m.interrupts_enabled = true;
    platform_call(m);
    EXPECT_EQ(probe.calls, 1);
}

// Records which vectors a test's interrupts arrive at.
struct vector_log {
    struct slot {
        vector_log* log;
        int vector;
    };
    std::vector<int> seen;
    std::vector<slot> slots;
    // The table gets its full size at once and is not resized, because the address of each slot is
    // registered as a handler's context. Each slot also points back to this object, so a log must
    // not be copied or moved while its machine can still deliver.
    explicit vector_log(machine& m) : slots(256) {
        for (int v = 0; v < 256; ++v) {
            slots[size_t(v)] = {this, v};
            set_vector(m, uint8_t(v), publish_native(m, &on_vector, &slots[size_t(v)]));
        }
    }
    // Only records the vector. The level stays in service, which the nesting and end-of-interrupt
    // tests rely on.
    static void on_vector(void* ctx, cpu_regs&) {
        auto* s = static_cast<slot*>(ctx);
        s->log->seen.push_back(s->vector);
    }
};

// ICW1 (edge, cascade, ICW4), ICW2 = base, ICW3 = cascade wiring, ICW4 = 8086 mode.
void program_pic(machine& m, uint8_t master_base, uint8_t slave_base) {
    const uint8_t icw1 = ICW1_INIT | ICW1_NEED_ICW4;
    // Writing ICW1 to the command port makes the chip take the next writes to its data port as
    // ICW2, ICW3 and ICW4, so their order cannot change.
    port_out(m, 0x20, icw1);
    port_out(m, 0x21, master_base);
    // The master takes a bit mask, 1 << 2, whereas the slave further down takes the plain number
    // 2.
    port_out(m, 0x21, 0x04);  // slave on IR2
    port_out(m, 0x21, 0x01);
    port_out(m, 0xA0, icw1);
    port_out(m, 0xA1, slave_base);
    port_out(m, 0xA1, 0x02);  // slave identity 2
    port_out(m, 0xA1, 0x01);
}

TEST(Pic, InitialisationSequenceMovesTheVectorBases) {
    struct base_case {
        uint8_t master_base, slave_base;
        int irq;
        int vector;
    } cases[] = {
        {0x50, 0x70, 0, 0x50}, {0x50, 0x70, 7, 0x57},  {0x08, 0x28, 8, 0x28},
        {0x08, 0x28, 15, 0x2F}, {0x50, 0x58, 10, 0x5A}, {0x57, 0x5F, 1, 0x51},  // low three bits ignored
    };
    for (const auto& c : cases) {
        machine m;
        attach_pic(m);
        vector_log log(m);
        program_pic(m, c.master_base, c.slave_base);
        EXPECT_EQ(port_in(m, 0x21), 0x00) << "initialisation clears the mask, irq " << c.irq;
        raise_irq(m, c.irq);
        platform_call(m);
        EXPECT_EQ(log.seen, std::vector<int>{c.vector}) << "irq " << c.irq;
    }
}

// Lets the same checks run against either chip. The data port is the command port plus one, and
// lines are counted from first_irq.
struct chip_case {
    const char* name;
    uint16_t command;
    int first_irq;
};

const chip_case CHIPS[] = {{"master", 0x20, 0}, {"slave", 0xA0, 8}};

// The selection made by ocw3 lasts, so a plain read of the command port afterwards returns the
// same register.
uint8_t read_register(machine& m, uint16_t command, uint8_t ocw3) {
    port_out(m, command, ocw3);
    return port_in(m, command);
}

// Lines 3 then 1 in service (1 outranks 3, so it nests), line 5 requested but masked.
void two_in_service_one_requested(machine& m, const chip_case& c) {
    port_out(m, 0x21, 0x00);
    port_out(m, 0xA1, 0x00);
    port_out(m, uint16_t(c.command + 1), 0x20);
    raise_irq(m, c.first_irq + 3);
    platform_call(m);
    if (c.first_irq) port_out(m, 0x20, OCW2_EOI);  // the master's cascade bit would block the slave
    raise_irq(m, c.first_irq + 1);
    platform_call(m);
    raise_irq(m, c.first_irq + 5);
    platform_call(m);
}

TEST(Pic, Ocw3SelectsWhichRegisterTheCommandPortReads) {
    for (const chip_case& c : CHIPS) {
        machine m;
        attach_pic(m);
        vector_log log(m);
        two_in_service_one_requested(m, c);
        // The vector bases in force straight after attaching, since this test sends no
        // initialisation sequence.
        int base = c.first_irq ? 0x70 : 0x08;
        EXPECT_EQ(log.seen, (std::vector<int>{base + 3, base + 1})) << c.name;
        EXPECT_EQ(read_register(m, c.command, 0x0B), 0x0A) << c.name << " ISR";
        EXPECT_EQ(port_in(m, c.command), 0x0A) << c.name << " selection stays";
        EXPECT_EQ(read_register(m, c.command, 0x0A), 0x20) << c.name << " IRR";
        EXPECT_EQ(port_in(m, c.command), 0x20) << c.name << " selection stays";
    }
}

TEST(Pic, SpecificEoiClearsExactlyItsLevel) {
    struct eoi_case {
        // A specific command is 0x60 plus the level. From 0x0A in service, 0x63 clears bit 3 and
        // leaves 0x02, while 0x61 clears bit 1 and leaves 0x08.
        uint8_t ocw2;
        uint8_t isr_after;
    } cases[] = {
        {0x63, 0x02},  // the lower-priority level, not the highest in service
        {0x61, 0x08},
        {0x65, 0x0A},  // a level not in service changes nothing
        {OCW2_EOI, 0x08},  // non-specific: the highest in service
    };
    for (const chip_case& c : CHIPS) {
        for (const auto& e : cases) {
            machine m;
            attach_pic(m);
            vector_log log(m);
            two_in_service_one_requested(m, c);
            port_out(m, c.command, e.ocw2);
            EXPECT_EQ(read_register(m, c.command, 0x0B), e.isr_after) << c.name << " OCW2 " << int(e.ocw2);
            EXPECT_EQ(read_register(m, c.command, 0x0A), 0x20) << c.name << " OCW2 " << int(e.ocw2);
        }
    }
}

TEST(Clock, PortAccessCostsOnePlatformCall) {
    machine m;
    sim_ns t = m.clock.now;
    port_in(m, 0x300);
    EXPECT_EQ(m.clock.now, t + PLATFORM_CALL_COST_NS);
    port_out(m, 0x300, 0);
    EXPECT_EQ(m.clock.now, t + 2 * PLATFORM_CALL_COST_NS);
    // A 16-bit access costs the same as an 8-bit one, so four accesses make four call costs in
    // all.
    port_inw(m, 0x300);
    port_outw(m, 0x300, 0);
    EXPECT_EQ(m.clock.now, t + 4 * PLATFORM_CALL_COST_NS);
}

TEST(Clock, FastPollJumpsToTheNextEvent) {
    struct poll_case {
        sim_ns event_in;  // -1: no event
        sim_ns advance;
    } cases[] = {
        {5 * NS_PER_MS, 5 * NS_PER_MS},
        {3 * NS_PER_S, 3 * NS_PER_S},
        {PLATFORM_CALL_COST_NS / 2, PLATFORM_CALL_COST_NS},  // never less than one call
        {-1, PLATFORM_CALL_COST_NS},
    };
    for (const auto& c : cases) {
        machine m;
        ASSERT_EQ(m.clock.mode, clock_mode::fast);
        sim_ns t = m.clock.now;
        int ran = 0;
        event_handle h;
        if (c.event_in >= 0) h = m.clock.schedule_in(c.event_in, [&] { ++ran; });
        // In fast mode a poll skips idle time up to the next event, but moves the clock by at
        // least the cost of one call. An event due after half that cost is passed on the way and
        // still runs.
        poll(m);
        EXPECT_EQ(m.clock.now - t, c.advance) << c.event_in;
        EXPECT_EQ(ran, c.event_in >= 0 ? 1 : 0) << c.event_in;
    }
}

}  // namespace
