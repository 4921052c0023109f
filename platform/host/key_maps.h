// What the interactive displays turn host input into: BIOS key words (scan
// code high, character low) from terminal and window keys, mouse positions in
// the driver's coordinates, and text attributes as terminal colours.
#pragma once
#include <cstdint>

namespace host {

// --- the terminal display ---------------------------------------------------

// The key that powers the machine off under the terminal display (Ctrl+\),
// since a terminal has no window to close.
constexpr int TERM_POWER_OFF_KEY = 0x1C;

// The key word of one code read from the terminal (a byte or a curses KEY_*
// code); `alt` when it came right after an ESC. False for codes no PC key makes.
bool term_key_word(int code, bool alt, uint16_t& word);

// A text attribute in curses colours: COLOR_* numbers, plus 8 for the bright
// ones when the terminal has 16 colours, else the bright bit as bold. The
// background's bit 3 is the blink bit and shows as the dark colour.
struct term_colour {
    int fg = 7;
    int bg = 0;
    bool bold = false;
};
term_colour term_colour_of(uint8_t attribute, int terminal_colours);

// --- the window display -----------------------------------------------------

// Window keys that give no text of their own, and Ctrl or Alt with any key.
// `keycode` and `mods` as the window system reports them. False for a key that
// comes as typed text instead (or that no PC key makes).
bool window_key_word(int32_t keycode, uint16_t mods, uint16_t& word);

// The key word of one typed character (US layout); false outside printable ASCII.
bool text_key_word(char ch, uint16_t& word);

// A point of the shown screen image (image_width x image_height pixels) in the
// mouse driver's coordinates: 640x480 in graphics mode, 640x200 in text mode.
struct mouse_point {
    int x = 0;
    int y = 0;
};
mouse_point mouse_point_of(int image_x, int image_y, int image_width, int image_height, bool graphics);

}  // namespace host
