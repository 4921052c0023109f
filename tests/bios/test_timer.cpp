// The BIOS tick: INT 08h on IRQ 0, the tick counter, midnight, and INT 1Ah.
#include <gtest/gtest.h>

#include "platform/bios/bios.h"
#include "platform/chipset/pit.h"
#include "platform/core/machine.h"
#include "platform/core/pic.h"

namespace {

using namespace pc;

// Runs the BIOS clock in simulated time and compares its tick count with the timer's arithmetic:
// 1193182 Hz divided by 65536, about 18.2 ticks a second. The count starts from the clock time in
// the settings, so the tests fix that time, and midnight makes the count start at 0. Two tests put
// a handler of their own on the tick's interrupts and check how often it runs.
bios_settings at_midnight() {
    bios_settings s;
    s.start = rtc_date_time{1996, 3, 15, 0, 0, 0};
    return s;
}

TEST(BiosTick, CountsAt18Point2HzAndThirtySecondsPassInSimulatedTime) {
    machine m;
    attach_pc_chipset_and_bios(m, at_midnight());
    EXPECT_EQ(bios_ticks(m), 0u);
    // A program's time-out loop: the poll point jumps straight to the next tick.
    uint32_t deadline = bios_ticks(m) + 546;
    int polls = 0;
    // The limit on polls ends the loop should the tick count stand still.
    while (bios_ticks(m) < deadline && polls < 100000) {
        poll(m);
        ++polls;
    }
    EXPECT_EQ(bios_ticks(m), deadline);
    // 546 ticks of 54.925 ms make 29.99 s; the tolerance is about one tick.
    EXPECT_NEAR(double(m.clock.now) / NS_PER_S, 30.0, 0.06);
    EXPECT_LT(polls, 1200) << "each poll reaches the next event";
}

TEST(BiosTick, StartsAtTheRtcTimeOfDay) {
    machine m;
    bios_settings s;
    s.start = rtc_date_time{1996, 3, 15, 12, 0, 0};
    attach_pc_chipset_and_bios(m, s);
    // The quotient is 786521.3, and the fraction is dropped.
    EXPECT_EQ(bios_ticks(m), 786521u) << "43200 s * 1193182 / 65536";
}

TEST(BiosTick, WrapsAtMidnightAndInt1AReportsItOnce) {
    machine m;
    attach_pc_chipset_and_bios(m, at_midnight());
    cpu_regs set;
    // AH=01h sets the count from CX:DX, here 1800AEh. A day has 1800B0h ticks, so 1800AFh is the
    // last value before 0.
    set.ax = 0x0100;
    set.cx = 0x0018;
    set.dx = 0x00AE;
    software_int(m, 0x1A, set);
    // Three ticks take 164.8 ms, so 165 ms just include the third and not a fourth.
    run_for(m, 3 * 55 * NS_PER_MS);  // three ticks: 1800AFh, 0, 1
    EXPECT_EQ(bios_ticks(m), 1u);
    EXPECT_EQ(m.mem.rd8(BDA_MIDNIGHT_FLAG), 1);

    cpu_regs get;
    software_int(m, 0x1A, get);
    EXPECT_EQ(get.al(), 1);
    EXPECT_EQ(uint32_t(get.cx) << 16 | get.dx, 1u);
    cpu_regs again;
    software_int(m, 0x1A, again);
    EXPECT_EQ(again.al(), 0) << "reading clears the flag";
}

// A text-mode kit's timer: counter 0 at 13107 counts, chaining to the BIOS on
// every fifth of its own ticks and acknowledging the others itself.
struct fast_timer_hook {
    machine* m = nullptr;
    far_addr bios_int08 = 0;
    int own_ticks = 0;
};

void fast_timer(void* ctx, cpu_regs& r) {
    auto* h = static_cast<fast_timer_hook*>(ctx);
    // Five periods of 13107 counts are 65535, one short of the BIOS's own 65536, so chaining on
    // every fifth keeps its pace. Each interrupt is ended once: by the BIOS when chained, else by
    // the line below.
    if (++h->own_ticks % 5 == 0) {
        far_call(*h->m, h->bios_int08, r);
        return;
    }
    port_out(*h->m, 0x20, OCW2_EOI);
}

TEST(BiosTick, KeepsItsPaceUnderAFasterTimerThatChains) {
    machine m;
    attach_pc_chipset_and_bios(m, at_midnight());
    fast_timer_hook hook;
    hook.m = &m;
    hook.bios_int08 = get_vector(m, 0x08);
    set_vector(m, 0x08, publish_native(m, &fast_timer, &hook));
    // 36h selects counter 0, low byte before high byte, as a square wave. Both bytes must follow
    // to complete the count.
    port_out(m, PIT_CONTROL, 0x36);
    port_out(m, PIT_COUNTER0, uint8_t(13107 & 0xFF));
    port_out(m, PIT_COUNTER0, uint8_t(13107 >> 8));

    run_for(m, 10 * NS_PER_S);
    // 1193182 / 13107 is 91.03 a second, so 910 in ten seconds, and a fifth of them, 182, reach
    // the BIOS.
    EXPECT_EQ(hook.own_ticks, 910);
    EXPECT_EQ(bios_ticks(m), 182u);
}

TEST(BiosTick, CallsTheUserTickHook) {
    machine m;
    attach_pc_chipset_and_bios(m, at_midnight());
    static int user_ticks;
    user_ticks = 0;
    // The BIOS's own tick handler calls this vector, so the hook only counts and does not end the
    // interrupt.
    set_vector(m, 0x1C, publish_native(m, [](void*, cpu_regs&) { ++user_ticks; }, nullptr));
    run_for(m, NS_PER_S);
    EXPECT_EQ(user_ticks, 18);
}

TEST(BiosTime, RtcTimeAndDateInBcd) {
    machine m;
    bios_settings s;
    s.start = rtc_date_time{1997, 8, 9, 21, 45, 30};
    attach_pc_chipset_and_bios(m, s);
    run_for(m, 90 * NS_PER_S);
    cpu_regs t;
    t.ax = 0x0200;
    software_int(m, 0x1A, t);
    EXPECT_FALSE(t.carry());
    // 21:45:30 plus 90 s is 21:47:00. In BCD each decimal digit fills four bits, so the hour and
    // minute read 2147h.
    EXPECT_EQ(t.cx, 0x2147);
    EXPECT_EQ(t.dh(), 0x00);
    cpu_regs d;
    d.ax = 0x0400;
    software_int(m, 0x1A, d);
    // The century is in CH and the year in CL, then the month in DH and the day in DL.
    EXPECT_EQ(d.cx, 0x1997);
    EXPECT_EQ(d.dx, 0x0809);
}

}  // namespace
