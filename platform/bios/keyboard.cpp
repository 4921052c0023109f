#include "platform/bios/keyboard.h"

#include <cctype>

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

// --- key names --------------------------------------------------------------

struct named_key {
    const char* name;
    uint16_t word;
};

constexpr named_key NAMED_KEYS[] = {
    {"Enter", KEY_WORD_ENTER}, {"Esc", KEY_WORD_ESC},   {"Tab", KEY_WORD_TAB},   {"Backspace", KEY_WORD_BACKSPACE},
    {"Space", KEY_WORD_SPACE}, {"Up", KEY_WORD_UP},     {"Down", KEY_WORD_DOWN}, {"Left", KEY_WORD_LEFT},
    {"Right", KEY_WORD_RIGHT}, {"Home", KEY_WORD_HOME}, {"End", KEY_WORD_END},   {"PgUp", KEY_WORD_PGUP},
    {"PgDn", KEY_WORD_PGDN},   {"Ins", KEY_WORD_INS},   {"Del", KEY_WORD_DEL},   {"F1", KEY_WORD_F1},
    {"F2", KEY_WORD_F2},       {"F3", KEY_WORD_F3},     {"F4", KEY_WORD_F4},     {"F5", KEY_WORD_F5},
    {"F6", KEY_WORD_F6},       {"F7", KEY_WORD_F7},     {"F8", KEY_WORD_F8},     {"F9", KEY_WORD_F9},
    {"F10", KEY_WORD_F10},
    {"Ctrl+Break", KEY_WORD_CTRL_BREAK},
};

// The US layout: each row of keys from its first scan code, plain and shifted.
struct key_row {
    uint8_t first_scan;
    const char* plain;
    const char* shifted;
};

constexpr key_row KEY_ROWS[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

bool scan_of_char(char ch, uint8_t& scan) {
    for (const key_row& row : KEY_ROWS) {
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

// "Alt+R", "Ctrl+C": a modifier and one letter.
bool modified_letter(std::string_view name, std::string_view prefix, char& letter) {
    if (name.size() != prefix.size() + 1 || !same_name(name.substr(0, prefix.size()), prefix)) return false;
    letter = char(std::toupper(static_cast<unsigned char>(name.back())));
    return letter >= 'A' && letter <= 'Z';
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

bool key_word_from_name(std::string_view name, uint16_t& word) {
    if (name.size() == 1) {
        uint8_t scan;
        if (!scan_of_char(name[0], scan)) return false;
        word = uint16_t(scan << 8 | static_cast<unsigned char>(name[0]));
        return true;
    }
    for (const named_key& k : NAMED_KEYS)
        if (same_name(name, k.name)) {
            word = k.word;
            return true;
        }
    char letter;
    uint8_t scan;
    if (modified_letter(name, "Alt+", letter) && scan_of_char(letter, scan)) {
        word = uint16_t(scan << 8);
        return true;
    }
    if (modified_letter(name, "Ctrl+", letter) && scan_of_char(letter, scan)) {
        word = uint16_t(scan << 8 | (letter - 'A' + 1));
        return true;
    }
    return false;
}

}  // namespace pc
