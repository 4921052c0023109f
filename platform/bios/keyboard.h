// The keyboard: scan codes at port 60h raising IRQ 1, the BIOS's INT 09h that
// turns them into key words in the data area's ring buffer, and INT 16h that
// hands them to programs. A program may hook INT 09h and chain to the BIOS.
#pragma once
#include <cstdint>
#include <deque>
#include <string_view>

#include "platform/core/clock.h"
#include "platform/core/ports.h"
#include "platform/realmode/bios_keys.h"

namespace pc {

struct machine;

enum keyboard_port : uint16_t {
    KEYBOARD_DATA = 0x60,  // r: the scan code last sent (make, or break with bit 7)
};

constexpr uint32_t BDA_SHIFT_FLAGS = 0x417;
constexpr uint32_t BDA_KEY_HEAD = 0x41A;        // word: offset from 0040:0000 of the next key
constexpr uint32_t BDA_KEY_TAIL = 0x41C;        // word: offset where the next key goes
constexpr uint32_t BDA_BREAK_FLAG = 0x471;      // bit 7: Ctrl+Break was pressed
constexpr uint32_t BDA_KEY_BUFFER_START = 0x480;
constexpr uint32_t BDA_KEY_BUFFER_END = 0x482;
constexpr uint16_t KEY_BUFFER_FIRST = 0x1E;     // 16 words at 0040:001E; one stays free
constexpr uint16_t KEY_BUFFER_LIMIT = 0x3E;

constexpr uint8_t SCAN_BREAK_BIT = 0x80;
// Time the keyboard controller takes to send the next byte after one is read.
constexpr sim_ns KEY_BYTE_GAP_NS = 1000 * 1000;

struct key_byte {
    uint8_t code = 0;
    uint16_t word = 0;   // the key word a make code stands for
    bool make = false;   // a break code (key released) stands for no key word
};

struct keyboard_state {
    std::deque<key_byte> pending;  // typed, not yet sent to port 60h
    key_byte current;              // the byte at port 60h; its make is cleared once stored
    bool output_full = false;      // sent and not yet read
    event_handle next_byte;
    port_handle data_port;
};

// Port 60h, the BIOS's INT 09h and INT 16h, an empty ring buffer.
//
// INT 16h AH=00h/10h wait for a key (with interrupts enabled, polling the
// machine); AH=01h/11h peek (ZF set when none); AH=02h shift flags. When no key
// is buffered or on its way, the wait asks m.input_starved(true) and ends the
// run (machine_stop) when that says none will come and none came meanwhile;
// the peek tells m.input_starved(false). Ctrl+Break empties the buffer, sets the break flag,
// stores 0000h and calls INT 1Bh; what follows (DOS's INT 23h) is DOS's.
void attach_keyboard(machine& m);

// A key from the host: its make and break codes go to port 60h one by one,
// each raising IRQ 1. Make codes wait while the BIOS buffer is full.
void keyboard_push_key(machine& m, uint16_t key_word);

// The key word at the head of the BIOS buffer, asking the host for nothing:
// DOS's own look for Ctrl+C and Ctrl+Break is no program waiting for input.
// False when the buffer is empty.
bool keyboard_peek(const machine& m, uint16_t& key_word);

// A key held down while no one read the keyboard: count repeats of it already
// stored in the BIOS buffer (as many as fit), for a program to find at once.
void keyboard_hold_key(machine& m, uint16_t key_word, int count);

// --- keys by what they are ---------------------------------------------------

// The keys whose words the hosts' keyboards and the key names share: each
// gives its own word alone and with Shift, Ctrl or Alt.
enum class pc_key : uint8_t {
    enter, esc, tab, backspace, space,
    up, down, left, right, home, end, page_up, page_down, insert, del,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    // The keypad's own keys with Num Lock on; its Enter is Enter.
    keypad_0, keypad_1, keypad_2, keypad_3, keypad_4, keypad_5, keypad_6, keypad_7, keypad_8, keypad_9,
    keypad_point, keypad_plus, keypad_minus, keypad_star, keypad_slash,
};

// Modifier bits for pc_key_word.
constexpr unsigned KEY_MOD_SHIFT = 1, KEY_MOD_CTRL = 2, KEY_MOD_ALT = 4;

// The word `key` gives with `modifiers` held: Alt over Ctrl over Shift, as the
// BIOS reads the shift flags. False where the PC has no word for it.
bool pc_key_word(pc_key key, unsigned modifiers, uint16_t& word);

// Alt with a character key: a letter, a digit, or the punctuation between the
// letters ([ ] ; ' ` \ , . /); in any case. False for other characters.
bool alt_char_word(char ch, uint16_t& word);

// Ctrl with a letter (in any case): its scan code and the control character.
// False for other characters.
bool ctrl_char_word(char ch, uint16_t& word);

// The key word of a key name (in any case): a pc_key by its name (Enter or
// Return, Esc or Escape, Tab, Backspace, Space, Up, Down, Left, Right, Home,
// End, PgUp or PageUp, PgDn or PageDown, Ins or Insert, Del or Delete,
// F1-F12, KP0-KP9, KP., KP+, KP-, KP*, KP/), after Shift+, Ctrl+ or Alt+
// where the PC has that word; Alt+ a character alt_char_word takes; Ctrl+
// a letter; Ctrl+Break; or one printable character (exact: "Y" and "y"
// differ). False for anything else.
bool key_word_from_name(std::string_view name, uint16_t& word);

}  // namespace pc
