// The BIOS data area at 0040:0000: the offsets programs read there.
#pragma once
#include <cstdint>

namespace dos {

constexpr uint16_t BDA_SEGMENT = 0x0040;
constexpr uint16_t BDA_SCREEN_COLUMNS = 0x004A;  // word: text columns of the current mode
constexpr uint16_t BDA_TICK_COUNT = 0x006C;      // dword: timer ticks since midnight
constexpr uint16_t BDA_DISK_INT_FLAG = 0x008E;   // byte: bit 7 set by the hard-disk IRQ
constexpr uint8_t DISK_INT_FLAG_DONE = 0x80;

}  // namespace dos
