// The AT's two 8259 interrupt controllers: IRQ 0-7 on the master, IRQ 8-15 on
// the slave, which reaches the processor through the master's line 2.
#pragma once
#include <cstdint>

namespace dos {

constexpr uint16_t PIC1_COMMAND = 0x20;  // master: end of interrupt, OCW3
constexpr uint16_t PIC1_MASK = 0x21;     // master: interrupt mask, bit n masks IRQ n
constexpr uint16_t PIC2_COMMAND = 0xA0;
constexpr uint16_t PIC2_MASK = 0xA1;     // bit n masks IRQ 8 + n

constexpr uint8_t PIC_EOI = 0x20;           // non-specific end of interrupt
constexpr uint8_t PIC_SPECIFIC_EOI = 0x60;  // plus the line, 0-7
constexpr uint8_t PIC_READ_ISR = 0x0B;      // OCW3: the next command-port read gives the in-service bits
constexpr uint8_t PIC_CASCADE_LINE = 2;

}  // namespace dos
