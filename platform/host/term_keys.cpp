#include "platform/host/term_keys.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/bios/mouse.h"
#include "platform/host/key_maps.h"

namespace host {

namespace {

using pc::pc_key;

constexpr uint8_t ESC = 0x1B;
constexpr int MAX_ESC_DELAY_MS = 60 * 1000;
constexpr size_t MAX_PARAM_BYTES = 32;  // a key's parameters are fewer: a longer sequence is no key
constexpr int CELL_PIXELS = 8;          // the mouse driver's text coordinates
constexpr int X10_OFFSET = 32;          // an X10 mouse report's bytes are values + 32

// Bits of a sequence's modifier parameter, less one.
constexpr int PARAM_SHIFT = 1, PARAM_ALT = 2, PARAM_CTRL = 4, PARAM_META = 8;

// Bits of a mouse report's button value.
constexpr int MOUSE_BUTTON_BITS = 0x03, MOUSE_RELEASED = 0x03, MOUSE_MOTION = 0x20, MOUSE_WHEEL = 0x40;

struct final_key {
    char final;
    pc_key key;
    unsigned modifiers = 0;
};

// ESC [ X and ESC O X, in either cursor mode.
const final_key LETTER_KEYS[] = {
    {'A', pc_key::up},   {'B', pc_key::down}, {'C', pc_key::right}, {'D', pc_key::left}, {'H', pc_key::home},
    {'F', pc_key::end},  {'P', pc_key::f1},   {'Q', pc_key::f2},    {'R', pc_key::f3},   {'S', pc_key::f4},
};

// rxvt's arrows with a modifier: ESC [ a..d with Shift, ESC O a..d with Ctrl.
const final_key RXVT_SHIFT_ARROWS[] = {
    {'a', pc_key::up, pc::KEY_MOD_SHIFT},   {'b', pc_key::down, pc::KEY_MOD_SHIFT},
    {'c', pc_key::right, pc::KEY_MOD_SHIFT}, {'d', pc_key::left, pc::KEY_MOD_SHIFT},
};
const final_key RXVT_CTRL_ARROWS[] = {
    {'a', pc_key::up, pc::KEY_MOD_CTRL},   {'b', pc_key::down, pc::KEY_MOD_CTRL},
    {'c', pc_key::right, pc::KEY_MOD_CTRL}, {'d', pc_key::left, pc::KEY_MOD_CTRL},
};

// ESC O X: the keypad in application mode. The PC's keypad has + where the
// Linux console's sends the separator's l.
const final_key KEYPAD_KEYS[] = {
    {'M', pc_key::enter},        {'j', pc_key::keypad_star},  {'k', pc_key::keypad_plus}, {'l', pc_key::keypad_plus},
    {'m', pc_key::keypad_minus}, {'n', pc_key::keypad_point}, {'o', pc_key::keypad_slash}, {'p', pc_key::keypad_0},
    {'q', pc_key::keypad_1},     {'r', pc_key::keypad_2},     {'s', pc_key::keypad_3},    {'t', pc_key::keypad_4},
    {'u', pc_key::keypad_5},     {'v', pc_key::keypad_6},     {'w', pc_key::keypad_7},    {'x', pc_key::keypad_8},
    {'y', pc_key::keypad_9},
};

// ESC [ [ X: the Linux console's F1-F5.
const final_key CONSOLE_KEYS[] = {
    {'A', pc_key::f1}, {'B', pc_key::f2}, {'C', pc_key::f3}, {'D', pc_key::f4}, {'E', pc_key::f5}};

struct number_key {
    int number;
    pc_key key;
};

// ESC [ N ~ (rxvt also ends them with $ for Shift, ^ for Ctrl, @ for both).
const number_key NUMBER_KEYS[] = {
    {1, pc_key::home}, {2, pc_key::insert}, {3, pc_key::del}, {4, pc_key::end}, {5, pc_key::page_up},
    {6, pc_key::page_down}, {7, pc_key::home}, {8, pc_key::end}, {11, pc_key::f1}, {12, pc_key::f2},
    {13, pc_key::f3}, {14, pc_key::f4}, {15, pc_key::f5}, {17, pc_key::f6}, {18, pc_key::f7},
    {19, pc_key::f8}, {20, pc_key::f9}, {21, pc_key::f10}, {23, pc_key::f11}, {24, pc_key::f12},
};

struct sequence {
    char intro = 0;             // '[' (CSI) or 'O' (SS3)
    std::string params;         // parameter and intermediate bytes, the first MAX_PARAM_BYTES
    bool too_long = false;      // more of them than that
    char final = 0;             // 0: a byte that cannot stand in a sequence cut it short
    bool console_key = false;   // ESC [ [ X
    bool x10_mouse = false;     // ESC [ M and three bytes, kept in params
};

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Whether `c` ends the sequence read so far: a final byte, or rxvt's $ after one number.
bool ends_sequence(const sequence& s, uint8_t c) {
    if (c >= 0x40 && c <= 0x7E) return true;
    return c == '$' && s.intro == '[' && !s.too_long && all_digits(s.params);
}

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
        if (ends_sequence(s, c)) {
            s.final = char(c);
            if (s.intro == '[' && c == 'M' && s.params.empty()) {
                if (i + 3 >= b.size()) return 0;
                s.x10_mouse = true;
                s.params.assign(b.substr(i + 1, 3));
                return i + 4 - at;
            }
            return i + 1 - at;
        }
        if (c < 0x20 || c > 0x3F) return i - at;
        if (s.params.size() < MAX_PARAM_BYTES) s.params += char(c);
        else s.too_long = true;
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

unsigned modifiers_of_param(int param) {
    int bits = param > 1 ? param - 1 : 0;
    unsigned modifiers = 0;
    if (bits & PARAM_SHIFT) modifiers |= pc::KEY_MOD_SHIFT;
    if (bits & (PARAM_ALT | PARAM_META)) modifiers |= pc::KEY_MOD_ALT;
    if (bits & PARAM_CTRL) modifiers |= pc::KEY_MOD_CTRL;
    return modifiers;
}

// The key of `table` that `final` names; false for none.
template <size_t N>
bool find_final(const final_key (&table)[N], char final, final_key& found) {
    for (const final_key& k : table)
        if (k.final == final) {
            found = k;
            return true;
        }
    return false;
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
    if (s.too_long || !numbers_of(s.params, n)) return;
    final_key k{0, pc_key::esc};
    bool known = false;
    unsigned modifiers = 0;
    if (s.console_key) {
        known = find_final(CONSOLE_KEYS, s.final, k);
    } else if (s.intro == '[' && (s.final == '~' || s.final == '$' || s.final == '^' || s.final == '@')) {
        for (const number_key& nk : NUMBER_KEYS)
            if (nk.number == n[0]) {
                k.key = nk.key;
                known = true;
            }
        if (s.final == '~') modifiers = modifiers_of_param(n.size() > 1 ? n[1] : 1);
        if (s.final == '$' || s.final == '@') modifiers |= pc::KEY_MOD_SHIFT;
        if (s.final == '^' || s.final == '@') modifiers |= pc::KEY_MOD_CTRL;
    } else if (s.intro == '[' && s.final == 'Z' && n.size() == 1) {
        k.key = pc_key::tab;
        known = true;
        modifiers = pc::KEY_MOD_SHIFT;
    } else if (s.params.empty() && find_final(s.intro == 'O' ? RXVT_CTRL_ARROWS : RXVT_SHIFT_ARROWS, s.final, k)) {
        known = true;
    } else {
        known = find_final(LETTER_KEYS, s.final, k) || (s.intro == 'O' && find_final(KEYPAD_KEYS, s.final, k));
        // ESC [ 1 ; 5 A, and ESC O 5 A as some terminals send it in application mode.
        int param = n.size() > 1 ? n[1] : s.intro == 'O' ? n[0] : 1;
        modifiers = modifiers_of_param(param);
    }
    modifiers |= k.modifiers;
    if (alt) modifiers |= pc::KEY_MOD_ALT;
    uint16_t word = 0;
    if (known && pc::pc_key_word(k.key, modifiers, word)) push_key(word, out);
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

int term_esc_delay_ms(const char* value) {
    if (!value || !*value) return TERM_ESC_DELAY_MS;
    int ms = 0;
    for (const char* c = value; *c; ++c) {
        if (*c < '0' || *c > '9') return TERM_ESC_DELAY_MS;
        ms = std::min(ms * 10 + (*c - '0'), MAX_ESC_DELAY_MS);
    }
    return ms;
}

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
            if (length > 0) {
                if (s.final) decode_sequence(s, alt, out);
                i = start + length;
                continue;
            }
            if (!no_more) break;
            // Cut for good: a part of a key is no key. The introducer alone
            // was Alt with it.
            if (start + 2 < b.size()) {
                i = b.size();
                continue;
            }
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
