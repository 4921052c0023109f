// The AT's two 8259 interrupt controllers as software sees them: IRQ 0-7 on
// the master, IRQ 8-15 on the slave, which reaches the processor through the
// master's line 2.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint16_t PIC1_COMMAND = 0x20;  // master: ICW1, OCW2, OCW3; reads IRR or ISR
constexpr uint16_t PIC1_MASK = 0x21;     // master: interrupt mask, bit n masks IRQ n
constexpr uint16_t PIC2_COMMAND = 0xA0;
constexpr uint16_t PIC2_MASK = 0xA1;     // bit n masks IRQ 8 + n
constexpr uint8_t PIC_CASCADE_LINE = 2;

// Command port writes: ICW1 when bit 4 is set, OCW3 when bit 3 is set, else OCW2.
constexpr uint8_t ICW1_INIT = 0x10;
constexpr uint8_t ICW1_NEED_ICW4 = 0x01;
constexpr uint8_t ICW1_SINGLE = 0x02;
constexpr uint8_t OCW3_SELECT = 0x08;
constexpr uint8_t OCW3_READ_REGISTER = 0x02;  // with bit 0: 1 = ISR, 0 = IRR
constexpr uint8_t OCW3_READ_ISR = 0x01;
constexpr uint8_t OCW2_EOI = 0x20;
constexpr uint8_t OCW2_SPECIFIC = 0x40;
constexpr uint8_t OCW2_LEVEL_MASK = 0x07;

constexpr uint8_t PIC_EOI = OCW2_EOI;                          // non-specific end of interrupt
constexpr uint8_t PIC_SPECIFIC_EOI = OCW2_EOI | OCW2_SPECIFIC;  // plus the line, 0-7
// The next command-port read gives the in-service bits.
constexpr uint8_t PIC_READ_ISR = OCW3_SELECT | OCW3_READ_REGISTER | OCW3_READ_ISR;

}  // namespace pc
