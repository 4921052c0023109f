#include "platform/core/machine.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/core/pic.h"

namespace pc {

constinit thread_local machine* bound_machine = nullptr;

namespace {

// Host monotonic time; only the real clock mode looks at it.
sim_ns host_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The vector table starts with every entry at a native IRET, as a BIOS leaves it.
void iret_stub(void*, cpu_regs&) {}

}  // namespace

machine::machine() {
    host_start_ns = host_now_ns();
    far_addr iret = natives.publish(&iret_stub, nullptr);
    for (int n = 0; n < 256; ++n) mem.wr32(uint32_t(n) * 4, iret);
}

machine::~machine() {
    if (bound_machine == this) bound_machine = nullptr;
}

void platform_call(machine& m, sim_ns cost) {
    m.clock.advance_to(m.clock.now + cost);
    deliver_interrupts(m);
}

void poll(machine& m) {
    if (m.host_tick) m.host_tick();
    if (m.clock.mode == clock_mode::real) {
        sim_ns host_elapsed = host_now_ns() - m.host_start_ns;
        if (host_elapsed < m.clock.now) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(
                std::min<sim_ns>(m.clock.now - host_elapsed, NS_PER_MS)));
            host_elapsed = host_now_ns() - m.host_start_ns;
        }
        m.clock.advance_to(std::max(m.clock.now + PLATFORM_CALL_COST_NS, host_elapsed));
    } else {
        sim_ns next = m.clock.next_event_at();
        sim_ns target = m.clock.now + PLATFORM_CALL_COST_NS;
        if (next > target) target = next;
        m.clock.advance_to(target);
    }
    deliver_interrupts(m);
}

void run_for(machine& m, sim_ns duration) {
    sim_ns end = m.clock.now + duration;
    deliver_interrupts(m);  // a request already pending is taken before time moves on
    while (m.clock.now < end) {
        sim_ns next = m.clock.next_event_at();
        if (m.clock.mode == clock_mode::real) {
            poll(m);
            continue;
        }
        m.clock.advance_to(next >= 0 && next < end ? next : end);
        deliver_interrupts(m);
    }
}

uint8_t port_in(machine& m, uint16_t port) {
    platform_call(m);
    return m.ports.read8(port);
}

void port_out(machine& m, uint16_t port, uint8_t value) {
    platform_call(m);
    m.ports.write8(port, value);
}

uint16_t port_inw(machine& m, uint16_t port) {
    platform_call(m);
    return m.ports.read16(port);
}

void port_outw(machine& m, uint16_t port, uint16_t value) {
    platform_call(m);
    m.ports.write16(port, value);
}

namespace {

// How many of `quiet` accesses, one call cost apart and the first at now, come
// before the next event is due: those pass with nothing else happening.
size_t quiet_stretch(const machine& m, size_t quiet) {
    sim_ns next = m.clock.next_event_at();
    if (next < 0 || quiet == 0) return quiet;
    return std::min(quiet, size_t((next - m.clock.now - 1) / PLATFORM_CALL_COST_NS + 1));
}

// A string access is its word accesses in a row: each costs a platform call.
// Stretches of words that change nothing but the data, with no event due, go
// at once; any other word (the end of a block) is a word access of its own.
template <typename Stretch, typename Word>
void string_access(machine& m, uint16_t port, bool to_device, size_t count, Stretch stretch, Word word) {
    size_t i = 0;
    while (i < count) {
        platform_call(m);
        size_t n = quiet_stretch(m, std::min(count - i, m.ports.quiet_words(port, to_device)));
        if (n == 0) {
            word(i++);
            continue;
        }
        stretch(i, n);
        m.clock.advance_to(m.clock.now + sim_ns(n - 1) * PLATFORM_CALL_COST_NS);
        i += n;
    }
}

}  // namespace

void port_inw_block(machine& m, uint16_t port, uint16_t* words, size_t count) {
    string_access(
        m, port, false, count, [&](size_t at, size_t n) { m.ports.read_block16(port, words + at, n); },
        [&](size_t at) { words[at] = m.ports.read16(port); });
}

void port_outw_block(machine& m, uint16_t port, const uint16_t* words, size_t count) {
    string_access(
        m, port, true, count, [&](size_t at, size_t n) { m.ports.write_block16(port, words + at, n); },
        [&](size_t at) { m.ports.write16(port, words[at]); });
}

far_addr get_vector(const machine& m, uint8_t n) { return m.mem.rd32(uint32_t(n) * 4); }

void set_vector(machine& m, uint8_t n, far_addr handler) { m.mem.wr32(uint32_t(n) * 4, handler); }

far_addr publish_native(machine& m, native_fn fn, void* context) { return m.natives.publish(fn, context); }

void far_call(machine& m, far_addr entry, cpu_regs& regs) {
    if (entry == RESET_ENTRY) throw machine_reboot{};
    const native_entry* e = m.natives.find(entry);
    if (e) e->fn(e->context, regs);
}

void software_int(machine& m, uint8_t n, cpu_regs& regs) {
    platform_call(m);
    // INT clears IF for the handler and IRET restores the caller's flags.
    bool saved_if = m.interrupts_enabled;
    m.interrupts_enabled = false;
    far_call(m, get_vector(m, n), regs);
    m.interrupts_enabled = saved_if;
}

void raise_irq(machine& m, int line) {
    if (m.pic) pic_set_line(*m.pic, line, true);
}

void lower_irq(machine& m, int line) {
    if (m.pic) pic_set_line(*m.pic, line, false);
}

void deliver_interrupts(machine& m) {
    if (!m.pic || !m.interrupts_enabled || !m.pic->changed) return;
    pic_pair& p = *m.pic;
    for (;;) {
        if (!pic_request_pending(p)) {
            p.changed = false;  // nothing is due until the 8259's state changes
            return;
        }
        int vector = pic_acknowledge(p);
        if (vector < 0) return;
        cpu_regs regs;
        regs.flags = FLAG_INTERRUPT;
        m.interrupts_enabled = false;
        ++m.interrupt_depth;
        far_call(m, get_vector(m, uint8_t(vector)), regs);
        --m.interrupt_depth;
        m.interrupts_enabled = true;
    }
}

uint32_t bios_ticks(const machine& m) { return m.mem.rd32(BDA_TICK_COUNT); }

machine_scope::machine_scope(machine& m) : previous_(bound_machine) { bound_machine = &m; }
machine_scope::~machine_scope() { bound_machine = previous_; }

}  // namespace pc
