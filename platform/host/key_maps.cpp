#include "platform/host/key_maps.h"

#include <string>

#include "platform/bios/keyboard.h"
#include "platform/bios/mouse.h"
#include "platform/realmode/bios_keys.h"
#include "platform/vga/vga.h"

// Last: curses defines macros that other headers must not see.
#include <SDL2/SDL_keycode.h>
#include <curses.h>

namespace host {

namespace {

constexpr uint8_t SCAN_ALT_1 = 0x78;  // Alt+1 ... Alt+9, Alt+0 follow in order

bool named_word(const std::string& name, uint16_t& word) { return pc::key_word_from_name(name, word); }

bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Alt with a letter or a digit; other keys have no Alt word the programs read.
bool alt_word(int c, uint16_t& word) {
    if (is_letter(c)) return named_word(std::string("Alt+") + char(c), word);
    if (c >= '1' && c <= '9') {
        word = uint16_t((SCAN_ALT_1 + (c - '1')) << 8);
        return true;
    }
    if (c == '0') {
        word = uint16_t((SCAN_ALT_1 + 9) << 8);
        return true;
    }
    return false;
}

bool ctrl_word(int letter, uint16_t& word) { return is_letter(letter) && named_word(std::string("Ctrl+") + char(letter), word); }

struct code_word {
    int code;
    uint16_t word;
};

const code_word TERM_KEYS[] = {
    {KEY_UP, pc::KEY_WORD_UP},             {KEY_DOWN, pc::KEY_WORD_DOWN},         {KEY_LEFT, pc::KEY_WORD_LEFT},
    {KEY_RIGHT, pc::KEY_WORD_RIGHT},       {KEY_HOME, pc::KEY_WORD_HOME},         {KEY_END, pc::KEY_WORD_END},
    {KEY_PPAGE, pc::KEY_WORD_PGUP},        {KEY_NPAGE, pc::KEY_WORD_PGDN},        {KEY_IC, pc::KEY_WORD_INS},
    {KEY_DC, pc::KEY_WORD_DEL},            {KEY_F(1), pc::KEY_WORD_F1},           {KEY_F(2), pc::KEY_WORD_F2},
    {KEY_F(3), pc::KEY_WORD_F3},           {KEY_F(4), pc::KEY_WORD_F4},           {KEY_F(5), pc::KEY_WORD_F5},
    {KEY_F(6), pc::KEY_WORD_F6},           {KEY_F(7), pc::KEY_WORD_F7},           {KEY_F(8), pc::KEY_WORD_F8},
    {KEY_F(9), pc::KEY_WORD_F9},           {KEY_F(10), pc::KEY_WORD_F10},         {KEY_F(11), pc::KEY_WORD_F11},
    {KEY_F(12), pc::KEY_WORD_F12},         {KEY_ENTER, pc::KEY_WORD_ENTER},       {'\r', pc::KEY_WORD_ENTER},
    {'\n', pc::KEY_WORD_ENTER},            {KEY_BACKSPACE, pc::KEY_WORD_BACKSPACE}, {0x7F, pc::KEY_WORD_BACKSPACE},
    {0x08, pc::KEY_WORD_BACKSPACE},        {'\t', pc::KEY_WORD_TAB},              {KEY_BTAB, pc::KEY_WORD_SHIFT_TAB},
    {0x1B, pc::KEY_WORD_ESC},
};

// Window keys by modifier: plain, Shift, Ctrl, Alt (0: that combination makes no key).
struct window_key {
    int32_t keycode;
    uint16_t plain, shift, ctrl, alt;
};

const window_key WINDOW_KEYS[] = {
    {SDLK_RETURN, pc::KEY_WORD_ENTER, pc::KEY_WORD_ENTER, 0x1C0A, 0x1C00},
    {SDLK_KP_ENTER, pc::KEY_WORD_ENTER, pc::KEY_WORD_ENTER, 0x1C0A, 0x1C00},
    {SDLK_ESCAPE, pc::KEY_WORD_ESC, pc::KEY_WORD_ESC, pc::KEY_WORD_ESC, 0x0100},
    {SDLK_BACKSPACE, pc::KEY_WORD_BACKSPACE, pc::KEY_WORD_BACKSPACE, 0x0E7F, 0x0E00},
    {SDLK_TAB, pc::KEY_WORD_TAB, pc::KEY_WORD_SHIFT_TAB, 0x9400, 0xA500},
    {SDLK_UP, pc::KEY_WORD_UP, pc::KEY_WORD_UP, 0x8D00, 0x9800},
    {SDLK_DOWN, pc::KEY_WORD_DOWN, pc::KEY_WORD_DOWN, 0x9100, 0xA000},
    {SDLK_LEFT, pc::KEY_WORD_LEFT, pc::KEY_WORD_LEFT, 0x7300, 0x9B00},
    {SDLK_RIGHT, pc::KEY_WORD_RIGHT, pc::KEY_WORD_RIGHT, 0x7400, 0x9D00},
    {SDLK_HOME, pc::KEY_WORD_HOME, pc::KEY_WORD_HOME, 0x7700, 0x9700},
    {SDLK_END, pc::KEY_WORD_END, pc::KEY_WORD_END, 0x7500, 0x9F00},
    {SDLK_PAGEUP, pc::KEY_WORD_PGUP, pc::KEY_WORD_PGUP, 0x8400, 0x9900},
    {SDLK_PAGEDOWN, pc::KEY_WORD_PGDN, pc::KEY_WORD_PGDN, 0x7600, 0xA100},
    {SDLK_INSERT, pc::KEY_WORD_INS, pc::KEY_WORD_INS, 0x9200, 0xA200},
    {SDLK_DELETE, pc::KEY_WORD_DEL, pc::KEY_WORD_DEL, 0x9300, 0xA300},
    {SDLK_F1, pc::KEY_WORD_F1, 0x5400, 0x5E00, 0x6800},
    {SDLK_F2, pc::KEY_WORD_F2, 0x5500, 0x5F00, 0x6900},
    {SDLK_F3, pc::KEY_WORD_F3, 0x5600, 0x6000, 0x6A00},
    {SDLK_F4, pc::KEY_WORD_F4, 0x5700, 0x6100, 0x6B00},
    {SDLK_F5, pc::KEY_WORD_F5, 0x5800, 0x6200, 0x6C00},
    {SDLK_F6, pc::KEY_WORD_F6, 0x5900, 0x6300, 0x6D00},
    {SDLK_F7, pc::KEY_WORD_F7, 0x5A00, 0x6400, 0x6E00},
    {SDLK_F8, pc::KEY_WORD_F8, 0x5B00, 0x6500, 0x6F00},
    {SDLK_F9, pc::KEY_WORD_F9, 0x5C00, 0x6600, 0x7000},
    {SDLK_F10, pc::KEY_WORD_F10, 0x5D00, 0x6700, 0x7100},
    {SDLK_F11, pc::KEY_WORD_F11, 0x8700, 0x8900, 0x8B00},
    {SDLK_F12, pc::KEY_WORD_F12, 0x8800, 0x8A00, 0x8C00},
};

// The keypad's navigation keys while Num Lock is off.
const code_word KEYPAD_NAVIGATION[] = {
    {SDLK_KP_8, pc::KEY_WORD_UP},      {SDLK_KP_2, pc::KEY_WORD_DOWN},    {SDLK_KP_4, pc::KEY_WORD_LEFT},
    {SDLK_KP_6, pc::KEY_WORD_RIGHT},   {SDLK_KP_7, pc::KEY_WORD_HOME},    {SDLK_KP_1, pc::KEY_WORD_END},
    {SDLK_KP_9, pc::KEY_WORD_PGUP},    {SDLK_KP_3, pc::KEY_WORD_PGDN},    {SDLK_KP_0, pc::KEY_WORD_INS},
    {SDLK_KP_PERIOD, pc::KEY_WORD_DEL},
};

// Curses colour numbers of the text colours 0-7 (black, blue, green, cyan, red,
// magenta, brown, light grey).
constexpr int CURSES_OF_TEXT_COLOUR[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                          COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
constexpr int BRIGHT = 8;

}  // namespace

bool term_key_word(int code, bool alt, uint16_t& word) {
    if (alt) return alt_word(code, word);
    for (const code_word& k : TERM_KEYS)
        if (k.code == code) {
            word = k.word;
            return true;
        }
    if (code >= 0x01 && code <= 0x1A) return ctrl_word('A' + code - 1, word);
    if (code >= 0x20 && code < 0x7F) return text_key_word(char(code), word);
    return false;
}

term_colour term_colour_of(uint8_t attribute, int terminal_colours) {
    term_colour c;
    c.fg = CURSES_OF_TEXT_COLOUR[attribute & 0x07];
    c.bg = CURSES_OF_TEXT_COLOUR[(attribute >> 4) & 0x07];
    if (attribute & 0x08) {
        if (terminal_colours >= 16) c.fg += BRIGHT;
        else c.bold = true;
    }
    return c;
}

bool window_key_word(int32_t keycode, uint16_t mods, uint16_t& word) {
    bool alt = mods & KMOD_ALT, ctrl = mods & KMOD_CTRL, shift = mods & KMOD_SHIFT;
    if (keycode == SDLK_PAUSE && ctrl) {
        word = pc::KEY_WORD_CTRL_BREAK;
        return true;
    }
    for (const window_key& k : WINDOW_KEYS) {
        if (k.keycode != keycode) continue;
        word = alt ? k.alt : ctrl ? k.ctrl : shift ? k.shift : k.plain;
        return word != 0;
    }
    if (!(mods & KMOD_NUM))
        for (const code_word& k : KEYPAD_NAVIGATION)
            if (k.code == keycode) {
                word = k.word;
                return true;
            }
    // Letters and digits come as typed text unless Ctrl or Alt is held.
    if (keycode < 0x20 || keycode >= 0x7F) return false;
    if (alt) return alt_word(int(keycode), word);
    if (ctrl) return ctrl_word(int(keycode), word);
    return false;
}

bool text_key_word(char ch, uint16_t& word) {
    if (ch < 0x20 || ch >= 0x7F) return false;
    if (ch == ' ') return named_word("Space", word);
    return named_word(std::string(1, ch), word);
}

mouse_point mouse_point_of(int image_x, int image_y, int image_width, int image_height, bool graphics) {
    mouse_point p;
    if (image_width <= 0 || image_height <= 0) return p;
    int height = graphics ? pc::VGA_HEIGHT : pc::MOUSE_TEXT_HEIGHT;
    p.x = image_x * pc::MOUSE_SCREEN_WIDTH / image_width;
    p.y = image_y * height / image_height;
    return p;
}

}  // namespace host
