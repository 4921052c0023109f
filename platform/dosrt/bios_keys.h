// The key words the BIOS keyboard service returns: the scan code in the high
// byte, the character in the low byte (0 for keys that have none).
#pragma once
#include <cstdint>

#include "platform/realmode/bios_keys.h"

namespace dos {

constexpr uint16_t KEY_ESC = pc::KEY_WORD_ESC;
constexpr uint16_t KEY_BACKSPACE = pc::KEY_WORD_BACKSPACE;
constexpr uint16_t KEY_TAB = pc::KEY_WORD_TAB;
constexpr uint16_t KEY_SHIFT_TAB = pc::KEY_WORD_SHIFT_TAB;
constexpr uint16_t KEY_ENTER = pc::KEY_WORD_ENTER;
constexpr uint16_t KEY_SPACE = pc::KEY_WORD_SPACE;
constexpr uint16_t KEY_F1 = pc::KEY_WORD_F1;
constexpr uint16_t KEY_F3 = pc::KEY_WORD_F3;
constexpr uint16_t KEY_HOME = pc::KEY_WORD_HOME;
constexpr uint16_t KEY_UP = pc::KEY_WORD_UP;
constexpr uint16_t KEY_LEFT = pc::KEY_WORD_LEFT;
constexpr uint16_t KEY_RIGHT = pc::KEY_WORD_RIGHT;
constexpr uint16_t KEY_END = pc::KEY_WORD_END;
constexpr uint16_t KEY_DOWN = pc::KEY_WORD_DOWN;
constexpr uint16_t KEY_DEL = pc::KEY_WORD_DEL;

// The scan code alone, for keys read as 0 and then the scan code.
constexpr uint8_t key_scan(uint16_t key_word) { return uint8_t(key_word >> 8); }

}  // namespace dos
