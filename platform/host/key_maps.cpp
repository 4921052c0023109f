/*
 * Translates host input into what the PC side expects. Terminal codes and window keycodes are
 * looked up in tables of PC keys first, and what is left is treated as a control, Alt or printable
 * character. Window keys that will also arrive as typed text are refused by window_key_word and
 * left to text_key_word, so that one press does not give two key words. The colour and mouse
 * conversions are plain arithmetic and keep no state.
 */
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

bool named_word(const std::string& name, uint16_t& word) { return pc::key_word_from_name(name, word); }

// The range check comes before the cast: curses codes lie above 0xFF and would be cut to some
// unrelated character.
bool alt_word(int c, uint16_t& word) { return c > 0 && c < 0x7F && pc::alt_char_word(char(c), word); }

bool ctrl_word(int c, uint16_t& word) { return c > 0 && c < 0x7F && pc::ctrl_char_word(char(c), word); }

// One row of a key table. The modifiers are those the code itself implies, as KEY_BTAB means
// Shift+Tab.
struct code_key {
    int code;
    pc::pc_key key;
    unsigned modifiers = 0;  // pc::KEY_MOD_*
};

// Curses key codes and the bytes of keys that type a control character.
const code_key TERM_KEYS[] = {
    {KEY_UP, pc::pc_key::up},           {KEY_DOWN, pc::pc_key::down},     {KEY_LEFT, pc::pc_key::left},
    {KEY_RIGHT, pc::pc_key::right},     {KEY_HOME, pc::pc_key::home},     {KEY_END, pc::pc_key::end},
    {KEY_PPAGE, pc::pc_key::page_up},   {KEY_NPAGE, pc::pc_key::page_down}, {KEY_IC, pc::pc_key::insert},
    {KEY_DC, pc::pc_key::del},          {KEY_F(1), pc::pc_key::f1},       {KEY_F(2), pc::pc_key::f2},
    {KEY_F(3), pc::pc_key::f3},         {KEY_F(4), pc::pc_key::f4},       {KEY_F(5), pc::pc_key::f5},
    {KEY_F(6), pc::pc_key::f6},         {KEY_F(7), pc::pc_key::f7},       {KEY_F(8), pc::pc_key::f8},
    {KEY_F(9), pc::pc_key::f9},         {KEY_F(10), pc::pc_key::f10},     {KEY_F(11), pc::pc_key::f11},
    {KEY_F(12), pc::pc_key::f12},       {KEY_ENTER, pc::pc_key::enter},   {'\r', pc::pc_key::enter},
    {'\n', pc::pc_key::enter},          {KEY_BACKSPACE, pc::pc_key::backspace}, {0x7F, pc::pc_key::backspace},
    {0x08, pc::pc_key::backspace},      {'\t', pc::pc_key::tab},          {KEY_BTAB, pc::pc_key::tab, pc::KEY_MOD_SHIFT},
    {0x1B, pc::pc_key::esc},
};

// Window keys that give no text of their own.
const code_key WINDOW_KEYS[] = {
    {SDLK_RETURN, pc::pc_key::enter},   {SDLK_KP_ENTER, pc::pc_key::enter}, {SDLK_ESCAPE, pc::pc_key::esc},
    {SDLK_BACKSPACE, pc::pc_key::backspace}, {SDLK_TAB, pc::pc_key::tab},   {SDLK_UP, pc::pc_key::up},
    {SDLK_DOWN, pc::pc_key::down},      {SDLK_LEFT, pc::pc_key::left},     {SDLK_RIGHT, pc::pc_key::right},
    {SDLK_HOME, pc::pc_key::home},      {SDLK_END, pc::pc_key::end},       {SDLK_PAGEUP, pc::pc_key::page_up},
    {SDLK_PAGEDOWN, pc::pc_key::page_down}, {SDLK_INSERT, pc::pc_key::insert}, {SDLK_DELETE, pc::pc_key::del},
    {SDLK_F1, pc::pc_key::f1},          {SDLK_F2, pc::pc_key::f2},         {SDLK_F3, pc::pc_key::f3},
    {SDLK_F4, pc::pc_key::f4},          {SDLK_F5, pc::pc_key::f5},         {SDLK_F6, pc::pc_key::f6},
    {SDLK_F7, pc::pc_key::f7},          {SDLK_F8, pc::pc_key::f8},         {SDLK_F9, pc::pc_key::f9},
    {SDLK_F10, pc::pc_key::f10},        {SDLK_F11, pc::pc_key::f11},       {SDLK_F12, pc::pc_key::f12},
};

// The keypad's navigation keys while Num Lock is off.
const code_key KEYPAD_NAVIGATION[] = {
    {SDLK_KP_8, pc::pc_key::up},      {SDLK_KP_2, pc::pc_key::down},     {SDLK_KP_4, pc::pc_key::left},
    {SDLK_KP_6, pc::pc_key::right},   {SDLK_KP_7, pc::pc_key::home},     {SDLK_KP_1, pc::pc_key::end},
    {SDLK_KP_9, pc::pc_key::page_up}, {SDLK_KP_3, pc::pc_key::page_down}, {SDLK_KP_0, pc::pc_key::insert},
    {SDLK_KP_PERIOD, pc::pc_key::del},
};

unsigned window_modifiers(uint16_t mods) {
    unsigned modifiers = 0;
    // Each KMOD mask covers the left and the right key, so either one sets the bit.
    if (mods & KMOD_SHIFT) modifiers |= pc::KEY_MOD_SHIFT;
    if (mods & KMOD_CTRL) modifiers |= pc::KEY_MOD_CTRL;
    if (mods & KMOD_ALT) modifiers |= pc::KEY_MOD_ALT;
    return modifiers;
}

// Curses colour numbers of the text colours 0-7 (black, blue, green, cyan, red,
// magenta, brown, light grey).
constexpr int CURSES_OF_TEXT_COLOUR[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                          COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
constexpr int BRIGHT = 8;

}  // namespace

bool term_key_word(int code, bool alt, uint16_t& word) {
    // Alt decides alone: a code with no Alt word gives false and is not tried as a plain key.
    if (alt) return alt_word(code, word);
    // Searched before the control range below, because Tab, Enter and Backspace (0x09, 0x0D, 0x08)
    // fall inside it and would come out as Ctrl+I, Ctrl+M and Ctrl+H.
    for (const code_key& k : TERM_KEYS)
        if (k.code == code) return pc::pc_key_word(k.key, k.modifiers, word);
    // Code 0x03 becomes 'A' + 2, that is Ctrl+C.
    if (code >= 0x01 && code <= 0x1A) return ctrl_word('A' + code - 1, word);
    if (code >= 0x20 && code < 0x7F) return text_key_word(char(code), word);
    return false;
}

term_colour term_colour_of(uint8_t attribute, int terminal_colours) {
    term_colour c;
    // The table is needed because the PC counts blue as 1 and red as 4, curses the other way
    // round. Attribute 0x1E gives yellow on blue; its bit 3 then makes the foreground 3 + 8 = 11
    // with 16 colours, or bold with fewer.
    c.fg = CURSES_OF_TEXT_COLOUR[attribute & 0x07];
    c.bg = CURSES_OF_TEXT_COLOUR[(attribute >> 4) & 0x07];
    if (attribute & 0x08) {
        if (terminal_colours >= 16) c.fg += BRIGHT;
        else c.bold = true;
    }
    return c;
}

bool window_key_word(int32_t keycode, uint16_t mods, uint16_t& word) {
    bool alt = mods & KMOD_ALT, ctrl = mods & KMOD_CTRL;
    // Checked first, since Pause is in neither table and would end as false.
    if (keycode == SDLK_PAUSE && ctrl) {
        word = pc::KEY_WORD_CTRL_BREAK;
        return true;
    }
    for (const code_key& k : WINDOW_KEYS)
        if (k.code == keycode) return pc::pc_key_word(k.key, window_modifiers(mods), word);
    // With Num Lock on, the keypad digits fall through to the range check, which refuses them, and
    // they arrive as typed text.
    if (!(mods & KMOD_NUM))
        for (const code_key& k : KEYPAD_NAVIGATION)
            if (k.code == keycode) return pc::pc_key_word(k.key, 0, word);
    // Letters and digits come as typed text unless Ctrl or Alt is held.
    if (keycode < 0x20 || keycode >= 0x7F) return false;
    // Alt wins when Ctrl is held as well.
    if (alt) return alt_word(int(keycode), word);
    if (ctrl) return ctrl_word(int(keycode), word);
    return false;
}

bool text_key_word(char ch, uint16_t& word) {
    // Bytes of a multi-byte UTF-8 character fail one of the two tests, whether char is signed or
    // not, so each is refused.
    if (ch < 0x20 || ch >= 0x7F) return false;
    if (ch == ' ') return named_word("Space", word);
    return named_word(std::string(1, ch), word);
}

mouse_point mouse_point_of(int image_x, int image_y, int image_width, int image_height, bool graphics) {
    mouse_point p;
    // Before the first draw the image has no size; the point is then 0,0 and nothing is divided by
    // zero.
    if (image_width <= 0 || image_height <= 0) return p;
    int height = graphics ? pc::VGA_HEIGHT : pc::MOUSE_TEXT_HEIGHT;
    // Multiplied before dividing to keep the precision. In a 640x400 text image, row 399 gives 399
    // * 200 / 400 = 199, the last mouse row. Points outside the image are not clamped.
    p.x = image_x * pc::MOUSE_SCREEN_WIDTH / image_width;
    p.y = image_y * height / image_height;
    return p;
}

}  // namespace host
