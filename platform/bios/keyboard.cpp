#include "platform/bios/keyboard.h"

#include <cctype>
#include <iterator>

#include "platform/core/machine.h"
#include "platform/core/pic.h"
#include "platform/realmode/bios_keys.h"

namespace pc {

namespace {

constexpr int KEYBOARD_IRQ = 1;
constexpr uint8_t SCAN_CTRL_BREAK = 0x46;  // the Scroll Lock / Break key
constexpr uint8_t BREAK_FLAG_SET = 0x80;

machine& machine_of(void* context) { return *static_cast<machine*>(context); }

// --- the ring buffer at 0040:001E --------------------------------------------

uint16_t ring_next(uint16_t offset) {
    offset = uint16_t(offset + 2);
    return offset >= KEY_BUFFER_LIMIT ? KEY_BUFFER_FIRST : offset;
}

bool ring_empty(const machine& m) { return m.mem.rd16(BDA_KEY_HEAD) == m.mem.rd16(BDA_KEY_TAIL); }

bool ring_full(const machine& m) { return ring_next(m.mem.rd16(BDA_KEY_TAIL)) == m.mem.rd16(BDA_KEY_HEAD); }

void ring_put(machine& m, uint16_t word) {
    if (ring_full(m)) return;  // the BIOS drops a key it has no room for
    uint16_t tail = m.mem.rd16(BDA_KEY_TAIL);
    m.mem.wr16(BDA_LINEAR + tail, word);
    m.mem.wr16(BDA_KEY_TAIL, ring_next(tail));
}

uint16_t ring_peek(const machine& m) { return m.mem.rd16(BDA_LINEAR + m.mem.rd16(BDA_KEY_HEAD)); }

uint16_t ring_take(machine& m) {
    uint16_t word = ring_peek(m);
    m.mem.wr16(BDA_KEY_HEAD, ring_next(m.mem.rd16(BDA_KEY_HEAD)));
    return word;
}

// --- the keyboard controller --------------------------------------------------

// Sends the next byte to port 60h with an edge on IRQ 1, unless one is still
// unread. A make code waits while the buffer is full, so typed-ahead keys are
// never lost to a program that reads slowly.
void send_next_byte(machine& m, keyboard_state& k) {
    if (k.output_full || k.pending.empty()) return;
    const key_byte& b = k.pending.front();
    if (b.make && b.word != KEY_WORD_CTRL_BREAK && ring_full(m)) return;
    k.current = b;
    k.pending.pop_front();
    k.output_full = true;
    lower_irq(m, KEYBOARD_IRQ);
    raise_irq(m, KEYBOARD_IRQ);
}

uint8_t read_data(machine& m, keyboard_state& k) {
    if (k.output_full) {
        k.output_full = false;
        k.next_byte = m.clock.schedule_in(KEY_BYTE_GAP_NS, [&m, &k] { send_next_byte(m, k); });
    }
    return k.current.code;
}

bool key_on_its_way(const keyboard_state& k) { return k.output_full || !k.pending.empty(); }

// --- BIOS services ----------------------------------------------------------

void int09_keyboard(void* context, cpu_regs&) {
    machine& m = machine_of(context);
    uint8_t code = port_in(m, KEYBOARD_DATA);
    keyboard_state& k = *m.keyboard;
    // Only the make code the controller sent stands for a key, and only once:
    // a hook that read the port before chaining sees the same byte.
    if (k.current.make && code == k.current.code) {
        k.current.make = false;
        if (k.current.word == KEY_WORD_CTRL_BREAK) {
            m.mem.wr16(BDA_KEY_HEAD, m.mem.rd16(BDA_KEY_TAIL));
            m.mem.wr8(BDA_BREAK_FLAG, m.mem.rd8(BDA_BREAK_FLAG) | BREAK_FLAG_SET);
            cpu_regs r;
            software_int(m, 0x1B, r);
        }
        ring_put(m, k.current.word);
    }
    port_out(m, PIC1_COMMAND, PIC_EOI);
}

// The BIOS waits with interrupts enabled, so IRQ 1 can fill the buffer.
void wait_for_key(machine& m) {
    keyboard_state& k = *m.keyboard;
    bool saved_if = m.interrupts_enabled;
    m.interrupts_enabled = true;
    deliver_interrupts(m);
    while (ring_empty(m)) {
        if (!key_on_its_way(k)) {
            bool more = m.input_starved && m.input_starved(true);
            // The host may let time pass while it is asked, and a key may come
            // in meanwhile (a break at its time) though nothing further will.
            if (!more && ring_empty(m) && !key_on_its_way(k)) {
                m.interrupts_enabled = saved_if;
                throw machine_stop{"program waits for a key and none will come"};
            }
        }
        deliver_interrupts(m);  // a key the host just typed arrives without waiting for the next event
        if (!ring_empty(m)) break;
        poll(m);
    }
    m.interrupts_enabled = saved_if;
}

// The keyboard services run with interrupts enabled, as the BIOS's own STI
// gives them, so IRQ 1 fills the buffer even for a caller that runs with
// interrupts off (a critical-error handler's dialog). IRET gives the caller
// its own flag back.
struct interrupts_on_inside {
    machine& m;
    bool saved;
    explicit interrupts_on_inside(machine& m_) : m(m_), saved(m_.interrupts_enabled) {
        m.interrupts_enabled = true;
        deliver_interrupts(m);
    }
    ~interrupts_on_inside() { m.interrupts_enabled = saved; }
};

void int16_keyboard(void* context, cpu_regs& r) {
    machine& m = machine_of(context);
    interrupts_on_inside sti{m};
    switch (r.ah()) {
    case 0x00:
    case 0x10:
        wait_for_key(m);
        r.ax = ring_take(m);
        send_next_byte(m, *m.keyboard);
        return;
    case 0x01:
    case 0x11:
        // A held key goes straight into the buffer: look again after asking.
        if (ring_empty(m) && !key_on_its_way(*m.keyboard) && m.input_starved) m.input_starved(false);
        if (ring_empty(m)) {
            r.flags |= FLAG_ZERO;
            return;
        }
        r.flags &= uint16_t(~FLAG_ZERO);
        r.ax = ring_peek(m);
        return;
    case 0x02:
        r.set_al(m.mem.rd8(BDA_SHIFT_FLAGS));
        return;
    default:
        return;
    }
}

// --- keys by what they are ---------------------------------------------------

// A pc_key's names and its words alone and with Shift, Ctrl and Alt (0: none).
struct key_row {
    pc_key key;
    const char* name;
    const char* long_name;  // null: the key has one name
    uint16_t plain, shift, ctrl, alt;
};

// In pc_key's order. The grey keys' Shift word is their own; the keypad's
// digits with Shift are its navigation keys, and with Alt they enter a
// character code rather than make a key.
constexpr key_row KEY_ROWS[] = {
    {pc_key::enter, "Enter", "Return", KEY_WORD_ENTER, KEY_WORD_ENTER, 0x1C0A, 0x1C00},
    {pc_key::esc, "Esc", "Escape", KEY_WORD_ESC, KEY_WORD_ESC, KEY_WORD_ESC, 0x0100},
    {pc_key::tab, "Tab", nullptr, KEY_WORD_TAB, KEY_WORD_SHIFT_TAB, 0x9400, 0xA500},
    {pc_key::backspace, "Backspace", nullptr, KEY_WORD_BACKSPACE, KEY_WORD_BACKSPACE, 0x0E7F, 0x0E00},
    {pc_key::space, "Space", nullptr, KEY_WORD_SPACE, KEY_WORD_SPACE, KEY_WORD_SPACE, KEY_WORD_SPACE},
    {pc_key::up, "Up", nullptr, KEY_WORD_UP, KEY_WORD_UP, 0x8D00, 0x9800},
    {pc_key::down, "Down", nullptr, KEY_WORD_DOWN, KEY_WORD_DOWN, 0x9100, 0xA000},
    {pc_key::left, "Left", nullptr, KEY_WORD_LEFT, KEY_WORD_LEFT, 0x7300, 0x9B00},
    {pc_key::right, "Right", nullptr, KEY_WORD_RIGHT, KEY_WORD_RIGHT, 0x7400, 0x9D00},
    {pc_key::home, "Home", nullptr, KEY_WORD_HOME, KEY_WORD_HOME, 0x7700, 0x9700},
    {pc_key::end, "End", nullptr, KEY_WORD_END, KEY_WORD_END, 0x7500, 0x9F00},
    {pc_key::page_up, "PgUp", "PageUp", KEY_WORD_PGUP, KEY_WORD_PGUP, 0x8400, 0x9900},
    {pc_key::page_down, "PgDn", "PageDown", KEY_WORD_PGDN, KEY_WORD_PGDN, 0x7600, 0xA100},
    {pc_key::insert, "Ins", "Insert", KEY_WORD_INS, KEY_WORD_INS, 0x9200, 0xA200},
    {pc_key::del, "Del", "Delete", KEY_WORD_DEL, KEY_WORD_DEL, 0x9300, 0xA300},
    {pc_key::f1, "F1", nullptr, KEY_WORD_F1, 0x5400, 0x5E00, 0x6800},
    {pc_key::f2, "F2", nullptr, KEY_WORD_F2, 0x5500, 0x5F00, 0x6900},
    {pc_key::f3, "F3", nullptr, KEY_WORD_F3, 0x5600, 0x6000, 0x6A00},
    {pc_key::f4, "F4", nullptr, KEY_WORD_F4, 0x5700, 0x6100, 0x6B00},
    {pc_key::f5, "F5", nullptr, KEY_WORD_F5, 0x5800, 0x6200, 0x6C00},
    {pc_key::f6, "F6", nullptr, KEY_WORD_F6, 0x5900, 0x6300, 0x6D00},
    {pc_key::f7, "F7", nullptr, KEY_WORD_F7, 0x5A00, 0x6400, 0x6E00},
    {pc_key::f8, "F8", nullptr, KEY_WORD_F8, 0x5B00, 0x6500, 0x6F00},
    {pc_key::f9, "F9", nullptr, KEY_WORD_F9, 0x5C00, 0x6600, 0x7000},
    {pc_key::f10, "F10", nullptr, KEY_WORD_F10, 0x5D00, 0x6700, 0x7100},
    {pc_key::f11, "F11", nullptr, KEY_WORD_F11, 0x8700, 0x8900, 0x8B00},
    {pc_key::f12, "F12", nullptr, KEY_WORD_F12, 0x8800, 0x8A00, 0x8C00},
    {pc_key::keypad_0, "KP0", nullptr, 0x5230, KEY_WORD_INS, 0x9200, 0},
    {pc_key::keypad_1, "KP1", nullptr, 0x4F31, KEY_WORD_END, 0x7500, 0},
    {pc_key::keypad_2, "KP2", nullptr, 0x5032, KEY_WORD_DOWN, 0x9100, 0},
    {pc_key::keypad_3, "KP3", nullptr, 0x5133, KEY_WORD_PGDN, 0x7600, 0},
    {pc_key::keypad_4, "KP4", nullptr, 0x4B34, KEY_WORD_LEFT, 0x7300, 0},
    {pc_key::keypad_5, "KP5", nullptr, 0x4C35, 0x4C00, 0x8F00, 0},
    {pc_key::keypad_6, "KP6", nullptr, 0x4D36, KEY_WORD_RIGHT, 0x7400, 0},
    {pc_key::keypad_7, "KP7", nullptr, 0x4737, KEY_WORD_HOME, 0x7700, 0},
    {pc_key::keypad_8, "KP8", nullptr, 0x4838, KEY_WORD_UP, 0x8D00, 0},
    {pc_key::keypad_9, "KP9", nullptr, 0x4939, KEY_WORD_PGUP, 0x8400, 0},
    {pc_key::keypad_point, "KP.", nullptr, 0x532E, KEY_WORD_DEL, 0x9300, 0},
    {pc_key::keypad_plus, "KP+", nullptr, 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {pc_key::keypad_minus, "KP-", nullptr, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {pc_key::keypad_star, "KP*", nullptr, 0x372A, 0x372A, 0x9600, 0x3700},
    {pc_key::keypad_slash, "KP/", nullptr, 0x352F, 0x352F, 0x9500, 0xA400},
};

constexpr bool rows_in_key_order() {
    for (size_t i = 0; i < std::size(KEY_ROWS); ++i)
        if (size_t(KEY_ROWS[i].key) != i) return false;
    return true;
}
static_assert(rows_in_key_order() && std::size(KEY_ROWS) == size_t(pc_key::keypad_slash) + 1);

struct modifier_prefix {
    const char* prefix;
    unsigned modifier;
};

constexpr modifier_prefix MODIFIER_PREFIXES[] = {
    {"Shift+", KEY_MOD_SHIFT}, {"Ctrl+", KEY_MOD_CTRL}, {"Alt+", KEY_MOD_ALT}};

constexpr const char* CTRL_BREAK_NAME = "Ctrl+Break";

// Alt with a digit: Alt+1 ... Alt+9, Alt+0 have scan codes of their own, in order.
constexpr uint8_t SCAN_ALT_1 = 0x78;
// Alt with the keys of the letter rows gives their scan code alone.
constexpr uint8_t SCAN_LETTER_ROWS_FIRST = 0x10, SCAN_LETTER_ROWS_LAST = 0x35;

// The US layout: each row of keys from its first scan code, plain and shifted.
struct char_row {
    uint8_t first_scan;
    const char* plain;
    const char* shifted;
};

constexpr char_row CHAR_ROWS[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

bool scan_of_char(char ch, uint8_t& scan) {
    for (const char_row& row : CHAR_ROWS) {
        std::string_view plain = row.plain, shifted = row.shifted;
        size_t at = plain.find(ch);
        if (at == std::string_view::npos) at = shifted.find(ch);
        if (at != std::string_view::npos) {
            scan = uint8_t(row.first_scan + at);
            return true;
        }
    }
    return false;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool starts_with_name(std::string_view name, std::string_view prefix) {
    return name.size() > prefix.size() && same_name(name.substr(0, prefix.size()), prefix);
}

const key_row* row_named(std::string_view name) {
    for (const key_row& k : KEY_ROWS)
        if (same_name(name, k.name) || (k.long_name && same_name(name, k.long_name))) return &k;
    return nullptr;
}

}  // namespace

void attach_keyboard(machine& m) {
    auto* k = new keyboard_state;
    k->data_port = m.ports.claim(KEYBOARD_DATA, 1, port_handlers{
        [k, &m](uint16_t) { return read_data(m, *k); }, nullptr});
    m.keyboard = make_owned(k);
    m.mem.wr16(BDA_KEY_HEAD, KEY_BUFFER_FIRST);
    m.mem.wr16(BDA_KEY_TAIL, KEY_BUFFER_FIRST);
    m.mem.wr16(BDA_KEY_BUFFER_START, KEY_BUFFER_FIRST);
    m.mem.wr16(BDA_KEY_BUFFER_END, KEY_BUFFER_LIMIT);
    m.mem.wr8(BDA_SHIFT_FLAGS, 0);
    set_vector(m, 0x09, publish_native(m, &int09_keyboard, &m));
    set_vector(m, 0x16, publish_native(m, &int16_keyboard, &m));
}

void keyboard_push_key(machine& m, uint16_t key_word) {
    if (!m.keyboard) return;
    uint8_t scan = key_word == KEY_WORD_CTRL_BREAK ? SCAN_CTRL_BREAK : uint8_t(key_word >> 8);
    m.keyboard->pending.push_back({scan, key_word, true});
    m.keyboard->pending.push_back({uint8_t(scan | SCAN_BREAK_BIT), 0, false});
    send_next_byte(m, *m.keyboard);
}

bool keyboard_peek(const machine& m, uint16_t& key_word) {
    if (!m.keyboard || ring_empty(m)) return false;
    key_word = ring_peek(m);
    return true;
}

void keyboard_hold_key(machine& m, uint16_t key_word, int count) {
    if (!m.keyboard) return;
    for (int i = 0; i < count; ++i) ring_put(m, key_word);
}

bool pc_key_word(pc_key key, unsigned modifiers, uint16_t& word) {
    size_t at = size_t(key);
    if (at >= std::size(KEY_ROWS)) return false;
    const key_row& k = KEY_ROWS[at];
    word = (modifiers & KEY_MOD_ALT)    ? k.alt
           : (modifiers & KEY_MOD_CTRL) ? k.ctrl
           : (modifiers & KEY_MOD_SHIFT) ? k.shift
                                         : k.plain;
    return word != 0;
}

bool alt_char_word(char ch, uint16_t& word) {
    if (ch >= '1' && ch <= '9') {
        word = uint16_t((SCAN_ALT_1 + (ch - '1')) << 8);
        return true;
    }
    if (ch == '0') {
        word = uint16_t((SCAN_ALT_1 + 9) << 8);
        return true;
    }
    uint8_t scan;
    if (!scan_of_char(ch, scan) || scan < SCAN_LETTER_ROWS_FIRST || scan > SCAN_LETTER_ROWS_LAST) return false;
    word = uint16_t(scan << 8);
    return true;
}

bool ctrl_char_word(char ch, uint16_t& word) {
    char letter = char(std::toupper(static_cast<unsigned char>(ch)));
    uint8_t scan;
    if (letter < 'A' || letter > 'Z' || !scan_of_char(letter, scan)) return false;
    word = uint16_t(scan << 8 | (letter - 'A' + 1));
    return true;
}

bool key_word_from_name(std::string_view name, uint16_t& word) {
    if (name.size() == 1) {
        uint8_t scan;
        if (!scan_of_char(name[0], scan)) return false;
        word = uint16_t(scan << 8 | static_cast<unsigned char>(name[0]));
        return true;
    }
    if (same_name(name, CTRL_BREAK_NAME)) {
        word = KEY_WORD_CTRL_BREAK;
        return true;
    }
    unsigned modifier = 0;
    for (const modifier_prefix& m : MODIFIER_PREFIXES)
        if (starts_with_name(name, m.prefix)) {
            modifier = m.modifier;
            name.remove_prefix(std::string_view(m.prefix).size());
            break;
        }
    if (const key_row* k = row_named(name)) return pc_key_word(k->key, modifier, word);
    if (name.size() != 1) return false;
    if (modifier == KEY_MOD_ALT) return alt_char_word(name[0], word);
    if (modifier == KEY_MOD_CTRL) return ctrl_char_word(name[0], word);
    return false;
}

}  // namespace pc
