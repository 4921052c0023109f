/*
 * Models two cascaded interrupt controllers behind port handlers. Devices drive request lines
 * through pic_set_line, port writes program masks, vector bases and end of interrupt, and
 * pic_acknowledge turns the winning request into a vector. Both chips live in one pic_pair, and a
 * change to the slave must be followed by update_cascade, or the master's cascade line no longer
 * tells whether the slave has something due. Port writes end by calling deliver_interrupts, since
 * a changed mask or a cleared in-service bit may let a waiting request through.
 */
#include "platform/core/pic.h"

#include <bit>

#include "platform/core/machine.h"

namespace pc {

namespace {

// The 8259 in edge mode latches a request on the rising edge; a line that drops
// before the acknowledge takes the request back (it is never delivered late).
void set_chip_line(pic_chip& c, int n, bool level) {
    uint8_t bit = uint8_t(1u << n);
    bool was = c.lines & bit;
    if (level) {
        c.lines |= bit;
        if (!was) c.irr |= bit;
    } else {
        c.lines &= uint8_t(~bit);
        c.irr &= uint8_t(~bit);
    }
}

// Highest-priority line (0 first) requested, unmasked, and above anything in service.
int chip_pending(const pic_chip& c) {
    uint8_t ready = uint8_t(c.irr & ~c.imr);
    uint8_t first = uint8_t(ready | c.isr);
    if (!first) return -1;
    int n = std::countr_zero(first);
    return (c.isr >> n) & 1 ? -1 : n;  // a line in service blocks itself and every lower one
}

void write_command(pic_pair& p, int which, uint8_t v) {
    pic_chip& c = p.chip[which];
    if (v & ICW1_INIT) {
        // The next data-port write is now taken as the vector base instead of a mask.
        c.icw_step = 2;
        c.icw4_needed = v & ICW1_NEED_ICW4;
        c.single = v & ICW1_SINGLE;
        c.imr = 0;
        c.isr = 0;
        // The levels in lines survive, so a device line held high through initialisation requests
        // nothing until it drops and rises again.
        c.irr = 0;
        c.read_isr = false;
        return;
    }
    if (v & OCW3_SELECT) {
        if (v & OCW3_READ_REGISTER) c.read_isr = v & OCW3_READ_ISR;
        return;
    }
    if (v & OCW2_EOI) {
        if (v & OCW2_SPECIFIC) {
            c.isr &= uint8_t(~(1u << (v & OCW2_LEVEL_MASK)));
        } else {
            // Without a level given, the lowest-numbered line in service ends, which is the one of
            // highest priority.
            for (int n = 0; n < 8; ++n)
                if (c.isr & (1u << n)) {
                    c.isr &= uint8_t(~(1u << n));
                    break;
                }
        }
    }
}

void write_data(pic_pair& p, int which, uint8_t v) {
    pic_chip& c = p.chip[which];
    switch (c.icw_step) {
    case 2:
        c.vector_base = uint8_t(v & 0xF8);
        c.icw_step = c.single ? (c.icw4_needed ? 4 : 0) : 3;
        return;
    case 3:
        // The value is ignored, as the wiring is fixed by PIC_CASCADE_LINE; the step only keeps
        // the sequence aligned.
        c.icw_step = c.icw4_needed ? 4 : 0;
        return;
    case 4:
        c.auto_eoi = v & 0x02;
        c.icw_step = 0;
        return;
    default:
        c.imr = v;
    }
}

// The slave's INT output drives the master's IR2 as a level.
void update_cascade(pic_pair& p) {
    pic_chip& master = p.chip[0];
    uint8_t bit = uint8_t(1u << PIC_CASCADE_LINE);
    if (chip_pending(p.chip[1]) >= 0) {
        master.lines |= bit;
        // Set without waiting for an edge, so a further slave request still reaches the master
        // after an earlier one was acknowledged.
        master.irr |= bit;
    } else {
        master.lines &= uint8_t(~bit);
        master.irr &= uint8_t(~bit);
    }
}

uint8_t read_command(const pic_chip& c) { return c.read_isr ? c.isr : c.irr; }

}  // namespace

void attach_pic(machine& m) {
    // The handlers capture this pointer, so the pair must stay at its address while the ports are
    // claimed; it holds the two handles itself.
    auto* p = new pic_pair;
    p->chip[0].vector_base = 0x08;
    p->chip[1].vector_base = 0x70;
    // BIOS leaves the timer, keyboard, cascade and the hard-disk line open.
    p->chip[0].imr = 0xB8;
    p->chip[1].imr = 0xBF;
    p->master_ports = m.ports.claim(PIC1_COMMAND, 2, port_handlers{
        [p](uint16_t port) { return port == PIC1_COMMAND ? read_command(p->chip[0]) : p->chip[0].imr; },
        [p, &m](uint16_t port, uint8_t v) {
            if (port == PIC1_COMMAND) write_command(*p, 0, v); else write_data(*p, 0, v);
            p->changed = true;
            deliver_interrupts(m);
        }});
    p->slave_ports = m.ports.claim(PIC2_COMMAND, 2, port_handlers{
        [p](uint16_t port) { return port == PIC2_COMMAND ? read_command(p->chip[1]) : p->chip[1].imr; },
        [p, &m](uint16_t port, uint8_t v) {
            if (port == PIC2_COMMAND) write_command(*p, 1, v); else write_data(*p, 1, v);
            update_cascade(*p);
            p->changed = true;
            deliver_interrupts(m);
        }});
    m.pic = make_owned(p);
}

void pic_set_line(pic_pair& p, int irq, bool level) {
    if (irq < 0 || irq > 15) return;
    p.changed = true;
    if (irq < 8) {
        set_chip_line(p.chip[0], irq, level);
        return;
    }
    set_chip_line(p.chip[1], irq - 8, level);
    update_cascade(p);
}

bool pic_request_pending(const pic_pair& p) {
    int n = chip_pending(p.chip[0]);
    // With nothing due n is -1, which also takes this path and gives false.
    if (n != PIC_CASCADE_LINE) return n >= 0;
    return chip_pending(p.chip[1]) >= 0;
}

int pic_acknowledge(pic_pair& p) {
    p.changed = true;
    pic_chip& master = p.chip[0];
    int n = chip_pending(master);
    if (n < 0) return -1;
    uint8_t bit = uint8_t(1u << n);
    if (n != PIC_CASCADE_LINE) {
        master.irr &= uint8_t(~bit);
        if (!master.auto_eoi) master.isr |= bit;
        return master.vector_base + n;
    }
    pic_chip& slave = p.chip[1];
    int s = chip_pending(slave);
    // The cascade request has nothing behind it, so it is withdrawn and no vector is given.
    if (s < 0) {
        master.irr &= uint8_t(~bit);
        return -1;
    }
    uint8_t sbit = uint8_t(1u << s);
    slave.irr &= uint8_t(~sbit);
    if (!slave.auto_eoi) slave.isr |= sbit;
    // A slave interrupt is in service on both chips, so without auto EOI each needs its own end of
    // interrupt.
    if (!master.auto_eoi) master.isr |= bit;
    update_cascade(p);
    return slave.vector_base + s;
}

}  // namespace pc
