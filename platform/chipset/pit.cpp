#include "platform/chipset/pit.h"

#include "platform/core/machine.h"

namespace pc {

namespace {

constexpr uint8_t CONTROL_COUNTER_SHIFT = 6;
constexpr uint8_t CONTROL_READ_BACK = 3;
constexpr uint8_t CONTROL_ACCESS_SHIFT = 4;
constexpr uint8_t CONTROL_MODE_SHIFT = 1;
constexpr uint8_t PORT_B_WRITABLE = 0x0F;

// Input clocks to simulated time and back, exact to the nanosecond without overflow.
sim_ns ns_for_counts(uint64_t counts) {
    return sim_ns(counts / PIT_INPUT_HZ) * NS_PER_S + sim_ns(counts % PIT_INPUT_HZ) * NS_PER_S / PIT_INPUT_HZ;
}

uint64_t counts_for_ns(sim_ns ns) {
    if (ns <= 0) return 0;
    return uint64_t(ns / NS_PER_S) * PIT_INPUT_HZ + uint64_t(ns % NS_PER_S) * PIT_INPUT_HZ / NS_PER_S;
}

bool periodic(const pit_counter& c) { return c.mode != 0; }

uint64_t elapsed_counts(const pit_counter& c, sim_ns now) { return counts_for_ns(now - c.start_ns); }

uint16_t current_count(const pit_counter& c, sim_ns now) {
    if (!c.loaded || !c.gate) return c.frozen;
    uint64_t e = elapsed_counts(c, now);
    if (c.mode == 0) return uint16_t(c.reload - e);
    if (c.mode == 3) {
        uint32_t half = c.reload / 2 ? c.reload / 2 : 1;  // mode 3 counts down by two, twice a period
        return uint16_t(c.reload - 2 * (e % half));
    }
    return uint16_t(c.reload - e % c.reload);
}

// The counter's OUT pin: mode 0 goes high at terminal count, mode 3 is a square
// wave high for the first half, mode 2 is high but for one input clock.
bool output(const pit_counter& c, sim_ns now) {
    if (!c.loaded) return c.mode != 0;
    if (!c.gate) return c.mode != 0;
    uint64_t e = elapsed_counts(c, now);
    if (c.mode == 0) return e >= c.reload;
    if (c.mode == 3) return e % c.reload < (c.reload + 1) / 2;
    return true;
}

// Each period of counter 0 ends with a rising edge on IRQ 0. The line drops and
// rises in one step, so a request not yet acknowledged is kept, never doubled.
void schedule_irq0(machine& m, pit_timer& t) {
    const pit_counter& c = t.counter[0];
    if (!c.loaded || (!periodic(c) && t.irq0_periods > 0)) {
        t.irq0_event.cancel();
        return;
    }
    sim_ns at = c.start_ns + ns_for_counts((t.irq0_periods + 1) * c.reload);
    t.irq0_event = m.clock.schedule_at(at, [&m, &t] {
        lower_irq(m, 0);
        raise_irq(m, 0);
        ++t.irq0_periods;
        schedule_irq0(m, t);
    });
}

void start_counting(machine& m, pit_timer& t, int n) {
    pit_counter& c = t.counter[n];
    c.start_ns = m.clock.now;
    if (n == 0) {
        t.irq0_periods = 0;
        schedule_irq0(m, t);
    }
}

void write_control(machine& m, pit_timer& t, uint8_t v) {
    int n = v >> CONTROL_COUNTER_SHIFT;
    if (n == CONTROL_READ_BACK) return;  // the read-back command is not wired
    pit_counter& c = t.counter[n];
    uint8_t access = (v >> CONTROL_ACCESS_SHIFT) & 3;
    if (access == PIT_ACCESS_LATCH) {
        if (!c.latched) {
            c.latch = current_count(c, m.clock.now);
            c.latched = true;
        }
        return;
    }
    // A new control word stops the counter until its count is written.
    c.frozen = current_count(c, m.clock.now);
    c.access = access;
    c.mode = (v >> CONTROL_MODE_SHIFT) & 7;
    if (c.mode > 5) c.mode &= 3;  // 6 and 7 are aliases of 2 and 3
    if (c.mode != 0 && c.mode != 3) c.mode = 2;
    c.loaded = false;
    c.latched = false;
    c.write_high_next = false;
    c.read_high_next = false;
    if (n == 0) t.irq0_event.cancel();
}

void write_counter(machine& m, pit_timer& t, int n, uint8_t v) {
    pit_counter& c = t.counter[n];
    uint16_t count;
    switch (c.access) {
    case PIT_ACCESS_LSB: count = v; break;
    case PIT_ACCESS_MSB: count = uint16_t(v << 8); break;
    default:
        if (!c.write_high_next) {
            c.write_low = v;
            c.write_high_next = true;
            return;
        }
        c.write_high_next = false;
        count = uint16_t(c.write_low | (v << 8));
        break;
    }
    c.reload = count ? count : 65536;
    c.frozen = uint16_t(c.reload);
    c.loaded = true;
    if (c.gate) start_counting(m, t, n);
}

uint8_t read_counter(machine& m, pit_timer& t, int n) {
    pit_counter& c = t.counter[n];
    uint16_t v = c.latched ? c.latch : current_count(c, m.clock.now);
    bool high;
    switch (c.access) {
    case PIT_ACCESS_LSB: high = false; break;
    case PIT_ACCESS_MSB: high = true; break;
    default:
        high = c.read_high_next;
        c.read_high_next = !high;
        break;
    }
    // A latch holds until every byte of it has been read.
    if (c.latched && (c.access != PIT_ACCESS_WORD || high)) c.latched = false;
    return uint8_t(high ? v >> 8 : v);
}

void set_gate2(machine& m, pit_timer& t, bool on) {
    pit_counter& c = t.counter[2];
    if (on == c.gate) return;
    if (!on) c.frozen = current_count(c, m.clock.now);
    c.gate = on;
    if (on && c.loaded) start_counting(m, t, 2);  // a rising gate restarts the count
}

uint8_t read_port_b(machine& m, pit_timer& t) {
    uint8_t v = t.port_b;
    if ((m.clock.now / REFRESH_TOGGLE_NS) & 1) v |= PORT_B_REFRESH;
    if (output(t.counter[2], m.clock.now)) v |= PORT_B_OUT2;
    return v;
}

}  // namespace

void attach_pit(machine& m) {
    auto* t = new pit_timer;
    t->counter[2].gate = false;
    t->timer_ports = m.ports.claim(PIT_COUNTER0, 4, port_handlers{
        [t, &m](uint16_t port) -> uint8_t {
            if (port == PIT_CONTROL) return 0xFF;
            return read_counter(m, *t, port - PIT_COUNTER0);
        },
        [t, &m](uint16_t port, uint8_t v) {
            if (port == PIT_CONTROL) write_control(m, *t, v);
            else write_counter(m, *t, port - PIT_COUNTER0, v);
        }});
    t->port_b_handle = m.ports.claim(SYSTEM_PORT_B, 1, port_handlers{
        [t, &m](uint16_t) { return read_port_b(m, *t); },
        [t, &m](uint16_t, uint8_t v) {
            t->port_b = v & PORT_B_WRITABLE;
            set_gate2(m, *t, v & PORT_B_GATE2);
        }});
    m.pit = make_owned(t);
    // The BIOS's programming: counter 0 in mode 3, count 0 (65536).
    write_control(m, *t, 0x36);
    write_counter(m, *t, 0, 0x00);
    write_counter(m, *t, 0, 0x00);
}

uint16_t pit_read_count(const machine& m, int n) {
    if (!m.pit || n < 0 || n > 2) return 0;
    return current_count(m.pit->counter[n], m.clock.now);
}

}  // namespace pc
