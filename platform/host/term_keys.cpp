#include "platform/host/term_keys.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/bios/mouse.h"
#include "platform/host/key_maps.h"

// Last: the window key codes name the keys a sequence stands for.
#include <SDL2/SDL_keycode.h>

namespace host {

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr size_t MAX_SEQUENCE_BYTES = 32;  // longer is no key: dropped
constexpr int CELL_PIXELS = 8;             // the mouse driver's text coordinates
constexpr int X10_OFFSET = 32;             // an X10 mouse report's bytes are values + 32

// Bits of a sequence's modifier parameter, less one.
constexpr int PARAM_SHIFT = 1, PARAM_ALT = 2, PARAM_CTRL = 4, PARAM_META = 8;

// Bits of a mouse report's button value.
constexpr int MOUSE_BUTTON_BITS = 0x03, MOUSE_RELEASED = 0x03, MOUSE_MOTION = 0x20, MOUSE_WHEEL = 0x40;

struct final_key {
    char final;
    int32_t keycode;
};

// ESC [ X and ESC O X, in either cursor mode.
const final_key LETTER_KEYS[] = {
    {'A', SDLK_UP}, {'B', SDLK_DOWN}, {'C', SDLK_RIGHT}, {'D', SDLK_LEFT}, {'H', SDLK_HOME},
    {'F', SDLK_END}, {'P', SDLK_F1},  {'Q', SDLK_F2},    {'R', SDLK_F3},   {'S', SDLK_F4},
};

// ESC [ [ X: the Linux console's F1-F5.
const final_key CONSOLE_KEYS[] = {{'A', SDLK_F1}, {'B', SDLK_F2}, {'C', SDLK_F3}, {'D', SDLK_F4}, {'E', SDLK_F5}};

struct number_key {
    int number;
    int32_t keycode;
};

// ESC [ N ~ (rxvt also ends them with $ for Shift, ^ for Ctrl, @ for both).
const number_key NUMBER_KEYS[] = {
    {1, SDLK_HOME},     {2, SDLK_INSERT},    {3, SDLK_DELETE}, {4, SDLK_END},  {5, SDLK_PAGEUP}, {6, SDLK_PAGEDOWN},
    {7, SDLK_HOME},     {8, SDLK_END},       {11, SDLK_F1},    {12, SDLK_F2},  {13, SDLK_F3},    {14, SDLK_F4},
    {15, SDLK_F5},      {17, SDLK_F6},       {18, SDLK_F7},    {19, SDLK_F8},  {20, SDLK_F9},    {21, SDLK_F10},
    {23, SDLK_F11},     {24, SDLK_F12},
};

struct sequence {
    char intro = 0;             // '[' (CSI) or 'O' (SS3)
    std::string params;         // parameter and intermediate bytes
    char final = 0;             // 0: a byte that cannot stand in a sequence cut it short
    bool console_key = false;   // ESC [ [ X
    bool x10_mouse = false;     // ESC [ M and three bytes, kept in params
};

// The length of the sequence at `at` (ESC, its introducer, ...); 0 when the
// bytes end before it does.
size_t read_sequence(std::string_view b, size_t at, sequence& s) {
    s.intro = b[at + 1];
    size_t i = at + 2;
    if (s.intro == '[' && i < b.size() && b[i] == '[') {
        if (i + 1 >= b.size()) return 0;
        s.console_key = true;
        s.final = b[i + 1];
        return i + 2 - at;
    }
    for (; i < b.size(); ++i) {
        auto c = uint8_t(b[i]);
        if (c >= 0x40 && c <= 0x7E) {
            s.final = char(c);
            if (s.intro == '[' && c == 'M' && s.params.empty()) {
                if (i + 3 >= b.size()) return 0;
                s.x10_mouse = true;
                s.params.assign(b.substr(i + 1, 3));
                return i + 4 - at;
            }
            return i + 1 - at;
        }
        if (c < 0x20 || c > 0x3F || i - at >= MAX_SEQUENCE_BYTES) return i - at;
        s.params += char(c);
    }
    return 0;
}

// The numbers of "N;M;..." (an empty one is 0); false for other bytes.
bool numbers_of(std::string_view text, std::vector<int>& numbers) {
    numbers.assign(1, 0);
    for (char c : text) {
        if (c == ';') {
            numbers.push_back(0);
        } else if (c >= '0' && c <= '9') {
            if (numbers.back() < 10000) numbers.back() = numbers.back() * 10 + (c - '0');
        } else {
            return false;
        }
    }
    return true;
}

uint16_t mods_of_param(int param) {
    int bits = param > 1 ? param - 1 : 0;
    uint16_t mods = KMOD_NONE;
    if (bits & PARAM_SHIFT) mods |= KMOD_LSHIFT;
    if (bits & (PARAM_ALT | PARAM_META)) mods |= KMOD_LALT;
    if (bits & PARAM_CTRL) mods |= KMOD_LCTRL;
    return mods;
}

void push_key(uint16_t word, display_inputs& out) { out.push_back({display_input_kind::key, word}); }

void push_mouse(int button_bits, int column, int row, bool released, display_inputs& out) {
    if (column < 1 || row < 1) return;
    display_input move{display_input_kind::mouse_move};
    move.x = (column - 1) * CELL_PIXELS;
    move.y = (row - 1) * CELL_PIXELS;
    out.push_back(move);
    if (button_bits & (MOUSE_MOTION | MOUSE_WHEEL)) return;
    auto button = [&out](int which, bool down) {
        display_input b{display_input_kind::mouse_button};
        b.button = which;
        b.down = down;
        out.push_back(b);
    };
    switch (button_bits & MOUSE_BUTTON_BITS) {
    case 0: button(pc::MOUSE_BUTTON_LEFT, !released); break;
    case 2: button(pc::MOUSE_BUTTON_RIGHT, !released); break;
    case MOUSE_RELEASED:  // X10 does not say which: both are up
        button(pc::MOUSE_BUTTON_LEFT, false);
        button(pc::MOUSE_BUTTON_RIGHT, false);
        break;
    default: break;  // the middle button: the driver has two
    }
}

// A whole sequence as its key or mouse report; nothing for one it does not know.
void decode_sequence(const sequence& s, bool alt, display_inputs& out) {
    if (s.x10_mouse) {
        int bits = uint8_t(s.params[0]) - X10_OFFSET;
        push_mouse(bits, uint8_t(s.params[1]) - X10_OFFSET, uint8_t(s.params[2]) - X10_OFFSET,
                   (bits & MOUSE_BUTTON_BITS) == MOUSE_RELEASED, out);
        return;
    }
    std::vector<int> n;
    if (s.intro == '[' && !s.params.empty() && s.params[0] == '<' && (s.final == 'M' || s.final == 'm')) {
        if (numbers_of(std::string_view(s.params).substr(1), n) && n.size() == 3)
            push_mouse(n[0], n[1], n[2], s.final == 'm', out);
        return;
    }
    if (!numbers_of(s.params, n)) return;
    int32_t keycode = 0;
    uint16_t mods = KMOD_NONE;
    if (s.console_key) {
        for (const final_key& k : CONSOLE_KEYS)
            if (k.final == s.final) keycode = k.keycode;
    } else if (s.intro == '[' && (s.final == '~' || s.final == '$' || s.final == '^' || s.final == '@')) {
        for (const number_key& k : NUMBER_KEYS)
            if (k.number == n[0]) keycode = k.keycode;
        if (s.final == '~') mods = mods_of_param(n.size() > 1 ? n[1] : 1);
        if (s.final == '$' || s.final == '@') mods |= KMOD_LSHIFT;
        if (s.final == '^' || s.final == '@') mods |= KMOD_LCTRL;
    } else if (s.intro == '[' && s.final == 'Z' && n.size() == 1) {
        keycode = SDLK_TAB;
        mods = KMOD_LSHIFT;
    } else {
        for (const final_key& k : LETTER_KEYS)
            if (k.final == s.final) keycode = k.keycode;
        // ESC [ 1 ; 5 A, and ESC O 5 A as some terminals send it in application mode.
        int param = n.size() > 1 ? n[1] : s.intro == 'O' ? n[0] : 1;
        mods = mods_of_param(param);
    }
    if (alt) mods |= KMOD_LALT;
    uint16_t word = 0;
    if (keycode && window_key_word(keycode, mods, word)) push_key(word, out);
}

void push_byte(uint8_t c, display_inputs& out) {
    if (c == TERM_POWER_OFF_KEY) {
        out.push_back({display_input_kind::power_off});
        return;
    }
    uint16_t word = 0;
    if (term_key_word(c, false, word)) push_key(word, out);
}

}  // namespace

void term_take_inputs(std::string& pending, bool no_more, display_inputs& out) {
    std::string_view b = pending;
    size_t i = 0;
    while (i < b.size()) {
        auto c = uint8_t(b[i]);
        if (c != ESC) {
            push_byte(c, out);
            ++i;
            continue;
        }
        // ESC: a key of its own, Alt with the next key, or a sequence's start.
        size_t start = i;
        bool alt = false;
        if (i + 2 < b.size() && uint8_t(b[i + 1]) == ESC && (b[i + 2] == '[' || b[i + 2] == 'O')) {
            start = i + 1;
            alt = true;
        } else if (i + 1 >= b.size() || (i + 2 >= b.size() && uint8_t(b[i + 1]) == ESC)) {
            if (!no_more) break;  // the rest may still come
        }
        if (start + 1 < b.size() && (b[start + 1] == '[' || b[start + 1] == 'O')) {
            sequence s;
            size_t length = read_sequence(b, start, s);
            if (length == 0 && !no_more) break;
            if (length > 0) {
                if (s.final) decode_sequence(s, alt, out);
                i = start + length;
                continue;
            }
            // Cut short for good: ESC, then what followed it as typed.
        }
        uint16_t word = 0;
        if (i + 1 < b.size() && term_key_word(uint8_t(b[i + 1]), true, word)) {
            push_key(word, out);
            i += 2;
        } else {
            push_byte(ESC, out);
            ++i;
        }
    }
    pending.erase(0, i);
}

}  // namespace host
