// The key words the BIOS keyboard service returns: the scan code in the high
// byte, the character in the low byte (0 for keys that have none).
#pragma once
#include <cstdint>

namespace pc {

constexpr uint16_t KEY_WORD_ESC = 0x011B;
constexpr uint16_t KEY_WORD_BACKSPACE = 0x0E08;
constexpr uint16_t KEY_WORD_TAB = 0x0F09;
constexpr uint16_t KEY_WORD_SHIFT_TAB = 0x0F00;
constexpr uint16_t KEY_WORD_ENTER = 0x1C0D;
constexpr uint16_t KEY_WORD_SPACE = 0x3920;
constexpr uint16_t KEY_WORD_F1 = 0x3B00;  // F2-F10 follow, one scan code apart
constexpr uint16_t KEY_WORD_F2 = 0x3C00;
constexpr uint16_t KEY_WORD_F3 = 0x3D00;
constexpr uint16_t KEY_WORD_F4 = 0x3E00;
constexpr uint16_t KEY_WORD_F5 = 0x3F00;
constexpr uint16_t KEY_WORD_F6 = 0x4000;
constexpr uint16_t KEY_WORD_F7 = 0x4100;
constexpr uint16_t KEY_WORD_F8 = 0x4200;
constexpr uint16_t KEY_WORD_F9 = 0x4300;
constexpr uint16_t KEY_WORD_F10 = 0x4400;
constexpr uint16_t KEY_WORD_F11 = 0x8500;
constexpr uint16_t KEY_WORD_F12 = 0x8600;
constexpr uint16_t KEY_WORD_HOME = 0x4700;
constexpr uint16_t KEY_WORD_UP = 0x4800;
constexpr uint16_t KEY_WORD_PGUP = 0x4900;
constexpr uint16_t KEY_WORD_LEFT = 0x4B00;
constexpr uint16_t KEY_WORD_RIGHT = 0x4D00;
constexpr uint16_t KEY_WORD_END = 0x4F00;
constexpr uint16_t KEY_WORD_DOWN = 0x5000;
constexpr uint16_t KEY_WORD_PGDN = 0x5100;
constexpr uint16_t KEY_WORD_INS = 0x5200;
constexpr uint16_t KEY_WORD_DEL = 0x5300;
// The word the BIOS stores for Ctrl+Break: no key, a break for DOS to act on.
constexpr uint16_t KEY_WORD_CTRL_BREAK = 0x0000;

}  // namespace pc
