// The BIOS data area at 0040:0000: the fields both the BIOS and the programs
// name, as offsets in its segment.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint16_t BDA_SEGMENT = 0x0040;

namespace bda {
constexpr uint16_t SCREEN_COLUMNS = 0x004A;  // word: text columns of the current mode
constexpr uint16_t TICK_COUNT = 0x006C;      // dword: timer ticks since midnight
constexpr uint16_t MIDNIGHT_FLAG = 0x0070;   // byte: set when the tick count passed midnight
constexpr uint16_t DISK_INT_FLAG = 0x008E;   // byte: bit 7 set by the hard-disk IRQ
constexpr uint8_t DISK_INT_DONE = 0x80;
}  // namespace bda

// The tick count runs from 0 to this, then starts again at midnight.
constexpr uint32_t TICKS_PER_DAY = 0x1800B0;

}  // namespace pc
