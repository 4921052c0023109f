// The key words the BIOS keyboard service returns: the scan code in the high
// byte, the character in the low byte (0 for keys that have none).
#pragma once
#include <cstdint>

namespace dos {

constexpr uint16_t KEY_ESC = 0x011B;
constexpr uint16_t KEY_BACKSPACE = 0x0E08;
constexpr uint16_t KEY_TAB = 0x0F09;
constexpr uint16_t KEY_SHIFT_TAB = 0x0F00;
constexpr uint16_t KEY_ENTER = 0x1C0D;
constexpr uint16_t KEY_SPACE = 0x3920;
constexpr uint16_t KEY_F1 = 0x3B00;
constexpr uint16_t KEY_F3 = 0x3D00;
constexpr uint16_t KEY_HOME = 0x4700;
constexpr uint16_t KEY_UP = 0x4800;
constexpr uint16_t KEY_LEFT = 0x4B00;
constexpr uint16_t KEY_RIGHT = 0x4D00;
constexpr uint16_t KEY_END = 0x4F00;
constexpr uint16_t KEY_DOWN = 0x5000;
constexpr uint16_t KEY_DEL = 0x5300;

// The scan code alone, for keys read as 0 and then the scan code.
constexpr uint8_t key_scan(uint16_t key_word) { return uint8_t(key_word >> 8); }

}  // namespace dos
