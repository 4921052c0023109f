// The 8259A pair: master at 20h/21h (IRQ 0-7), slave at A0h/A1h (IRQ 8-15)
// cascaded on the master's IR2.
#pragma once
#include <array>
#include <cstdint>

#include "platform/core/ports.h"
#include "platform/realmode/pic_ports.h"

namespace pc {

struct machine;

struct pic_chip {
    uint8_t irr = 0;     // requests latched on a rising line
    uint8_t isr = 0;     // in service
    uint8_t imr = 0xFF;  // masked lines (BIOS unmasks what it serves)
    uint8_t lines = 0;   // current input levels
    uint8_t vector_base = 0x08;
    uint8_t icw_step = 0;  // 0 = operating; 2..4 = next ICW expected
    bool icw4_needed = false;
    bool single = false;
    bool read_isr = false;  // OCW3 register select
    bool auto_eoi = false;
};

struct pic_pair {
    std::array<pic_chip, 2> chip;  // 0 = master, 1 = slave
    // Set by every change of a line, mask or in-service bit: until then a
    // delivery that found nothing due need not look again.
    bool changed = true;
    port_handle master_ports;
    port_handle slave_ports;
};

// Attaches the pair with the BIOS's programming: vectors 08h and 70h.
void attach_pic(machine& m);

void pic_set_line(pic_pair& p, int irq, bool level);
// The vector of the highest-priority request the masks and in-service bits let
// through, marking it in service; -1 when none is due.
int pic_acknowledge(pic_pair& p);
bool pic_request_pending(const pic_pair& p);

}  // namespace pc
