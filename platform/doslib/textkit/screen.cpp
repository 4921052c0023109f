// The kit's screen, windows, timer, keyboard and mouse hooks.
#include <cstring>
#include <vector>

#include "platform/doslib/textkit/textkit_internal.h"
#include "platform/dosrt/bios_data.h"
#include "platform/dosrt/dos.h"
#include "platform/dosrt/pic.h"

namespace textkit {

namespace {

constexpr uint16_t VIDEO_SEGMENT = 0xB800;
constexpr uint16_t PIT_COUNTER0_PORT = 0x40;
constexpr uint16_t PIT_CONTROL_PORT = 0x43;
constexpr uint8_t PIT_COUNTER0_MODE3_WORD = 0x36;  // counter 0, low then high byte, square wave
constexpr uint16_t CURSOR_HIDDEN = 0x2000;
constexpr uint16_t CURSOR_UNDERLINE = 0x0607;
constexpr uint32_t PIT_INPUT_HZ = 1193182;

// A slot in the window table. Assigning a fresh record both frees the slot and resets its links to
// -1, so no link outlives its window.
struct window_record {
    bool used = false;
    int col = 0, row = 0, width = 0, height = 0;
    std::vector<uint16_t> saved;  // character and attribute words under the window
    int links[2] = {-1, -1};
};

// One program runs the kit at a time, as in DOS; its handlers reach it here.
struct kit_state {
    bool started = false;
    bool mouse = false;
    // Hides not yet undone by a show. It stays 0 while the pointer is visible.
    int mouse_hidden = 0;
    int rows = 25;
    uint8_t attr = 0x07;
    int cursor_col = 0, cursor_row = 0;
    dos::far_addr old08 = 0, old09 = 0, old1b = 0, old23 = 0;
    dos::far_addr hook08 = 0;  // where INT 08h points while the kit runs
    // The volatile fields are written by interrupt handlers while the main program reads them, so
    // each read must go to memory.
    volatile uint32_t ticks = 0;
    volatile uint8_t chain_countdown = KIT_TICKS_PER_BIOS_TICK;
    volatile uint8_t key_arrived = 0;
    volatile uint8_t break_pressed = 0;
    window_record windows[TUI_MAX_WINDOWS];
};

kit_state& kit() {
    static kit_state k;
    return k;
}

// Runs on each IRQ 0, about 91 times a second (1193182 / 13107). Five kit ticks span 65535 counts,
// one short of the BIOS's own 65536, so the old handler sees nearly its usual rate. Exactly one
// side acknowledges the interrupt: the BIOS handler when chained to, otherwise the hook itself.
// Without that EOI the controller would hold back further interrupts.
void timer_hook(dos::regs& r) {
    kit_state& k = kit();
    k.ticks = k.ticks + 1;
    // The BIOS clock keeps its 18.2 Hz pace: every fifth tick goes on to it.
    k.chain_countdown = uint8_t(k.chain_countdown - 1);
    if (k.chain_countdown == 0) {
        k.chain_countdown = KIT_TICKS_PER_BIOS_TICK;
        dos::chain_intr(k.old08, r);
    } else {
        dos::outp(dos::PIC1_COMMAND, dos::PIC_EOI);
    }
}

// Only notes the event. The old handler must still run, because it reads the scan code and fills
// the buffer that INT 16h serves.
void keyboard_hook(dos::regs& r) {
    kit_state& k = kit();
    k.key_arrived = 1;
    dos::chain_intr(k.old09, r);
}

void break_hook(dos::regs&) { kit().break_pressed = 1; }

// Ctrl-C must not end the program while its screen and hooks are in place.
void ctrl_c_hook(dos::regs&) {}

// The control word makes the counter expect a low and then a high byte, so interrupts stay off
// until all three writes are done. The caller's interrupt state is put back rather than simply
// enabled.
void set_timer_count(uint16_t count) {
    bool was = dos::interrupts_enabled();
    dos::disable();
    dos::outp(PIT_CONTROL_PORT, PIT_COUNTER0_MODE3_WORD);
    dos::outp(PIT_COUNTER0_PORT, uint8_t(count & 0xFF));
    dos::outp(PIT_COUNTER0_PORT, uint8_t(count >> 8));
    if (was) dos::enable();
}

void set_cursor_shape(uint16_t shape) {
    dos::regs r;
    r.ax = 0x0100;
    r.cx = shape;
    dos::int86(0x10, r);
}

void video_mode_text() {
    dos::regs r;
    r.ax = 0x0003;
    dos::int86(0x10, r);
}

int mouse_call(uint16_t ax, dos::regs& r) {
    r.ax = ax;
    dos::int86(0x33, r);
    return r.ax;
}

// Each cell takes two bytes, character first. With 80 columns, column 2 of row 1 lies at (80 + 2)
// * 2 = 164. Callers check the position first, as nothing is checked here.
dos::far_addr cell_address(int col, int row) {
    return dos::MK_FP(VIDEO_SEGMENT, uint16_t((row * screen_columns() + col) * 2));
}

bool valid_window(int w) { return w >= 0 && w < TUI_MAX_WINDOWS && kit().windows[w].used; }

}  // namespace

// ---- cells -----------------------------------------------------------------------
int screen_columns() {
    // The width comes from the BIOS data area on each call, so it follows mode changes. A value
    // outside 1 to 132 is taken as 80.
    int cols = dos::peek(dos::MK_FP(dos::BDA_SEGMENT, dos::BDA_SCREEN_COLUMNS));
    return cols > 0 && cols <= 132 ? cols : 80;
}

int screen_rows() { return kit().rows; }

bool on_screen(int col, int row) { return col >= 0 && row >= 0 && col < screen_columns() && row < screen_rows(); }

void put_cell(int col, int row, char ch, uint8_t attr) {
    if (!on_screen(col, row)) return;
    // The cast to uint8_t keeps a character above 127 from sign-extending into the attribute byte.
    // 'A' in attribute 0x1F becomes 0x1F41.
    dos::poke(cell_address(col, row), uint16_t(uint8_t(ch) | (attr << 8)));
}

uint16_t get_cell(int col, int row) { return on_screen(col, row) ? dos::peek(cell_address(col, row)) : 0; }

void put_cell_word(int col, int row, uint16_t word) {
    if (on_screen(col, row)) dos::poke(cell_address(col, row), word);
}

void set_cell_attr(int col, int row, uint8_t attr) {
    if (!on_screen(col, row)) return;
    // The attribute is the second byte of the cell, so a byte write there leaves the character
    // alone.
    dos::pokeb(cell_address(col, row) + 1, attr);
}

// Always covers exactly width cells, which wipes a longer text drawn there before. A null s gives
// blanks only, and cells off the screen are dropped by put_cell.
void put_text(int col, int row, const char* s, int width, uint8_t attr) {
    int i = 0;
    for (; s && s[i] && i < width; ++i) put_cell(col + i, row, s[i], attr);
    for (; i < width; ++i) put_cell(col + i, row, ' ', attr);
}

// ---- at the cursor ---------------------------------------------------------------------
void set_attribute(uint8_t attr) { kit().attr = attr; }
uint8_t attribute() { return kit().attr; }

void set_cursor(int col, int row) {
    kit_state& k = kit();
    k.cursor_col = col;
    k.cursor_row = row;
}

// Moves the kit's own cursor, not the hardware one, and leaves it after the last character for the
// next call. Control characters are drawn as cells like any other. s must not be null.
void put_string(const char* s) {
    kit_state& k = kit();
    const int cols = screen_columns();
    for (; *s; ++s) {
        if (k.cursor_row >= screen_rows()) return;
        put_cell(k.cursor_col, k.cursor_row, *s, k.attr);
        if (++k.cursor_col >= cols) {
            k.cursor_col = 0;
            ++k.cursor_row;
        }
    }
}

void clear_row(int row) {
    for (int c = 0; c < screen_columns(); ++c) put_cell(c, row, ' ', kit().attr);
}

void show_edit_cursor(int col, int row) {
    dos::regs r;
    r.ax = 0x0200;
    r.bx = 0;
    // The BIOS takes the row in DH and the column in DL: row 5, column 10 gives 0x050A.
    r.dx = uint16_t((row << 8) | (col & 0xFF));
    dos::int86(0x10, r);
    set_cursor_shape(CURSOR_UNDERLINE);
}

void hide_edit_cursor() { set_cursor_shape(CURSOR_HIDDEN); }

// ---- windows ------------------------------------------------------------------------
int window_create(int col, int row, int width, int height) {
    // Since the whole rectangle must fit on the screen, every cell saved below is a real one and
    // window_destroy can put each back.
    if (width <= 0 || height <= 0 || col < 0 || row < 0 || col + width > screen_columns() ||
        row + height > screen_rows())
        return -1;
    kit_state& k = kit();
    for (int w = 0; w < TUI_MAX_WINDOWS; ++w) {
        window_record& rec = k.windows[w];
        if (rec.used) continue;
        rec = window_record{};
        rec.used = true;
        rec.col = col;
        rec.row = row;
        rec.width = width;
        rec.height = height;
        // Cells are saved row by row, the order in which window_destroy reads them back.
        rec.saved.reserve(size_t(width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) rec.saved.push_back(get_cell(col + x, row + y));
        return w;
    }
    return -1;
}

void window_fill(int w, uint8_t attr) {
    if (!valid_window(w)) return;
    const window_record& rec = kit().windows[w];
    for (int y = 0; y < rec.height; ++y)
        for (int x = 0; x < rec.width; ++x) set_cell_attr(rec.col + x, rec.row + y, attr);
}

// Overlapping windows must be destroyed in reverse order of creation. If B was opened over A, B's
// saved cells hold A's picture, so destroying A first would let B bring it back.
void window_destroy(int w) {
    if (!valid_window(w)) return;
    window_record& rec = kit().windows[w];
    size_t i = 0;
    for (int y = 0; y < rec.height; ++y)
        for (int x = 0; x < rec.width; ++x) put_cell_word(rec.col + x, rec.row + y, rec.saved[i++]);
    rec = window_record{};
}

int window_link(int w, int slot) {
    if (!valid_window(w) || slot < 0 || slot > 1) return -1;
    return kit().windows[w].links[slot];
}

void set_window_link(int w, int slot, int linked) {
    if (!valid_window(w) || slot < 0 || slot > 1) return;
    kit().windows[w].links[slot] = linked;
}

// ---- timer -----------------------------------------------------------------------------
void wait_ms(unsigned ms) {
    kit_state& k = kit();
    if (!k.started) {
        dos::delay(ms);
        return;
    }
    // Rounds up to whole ticks of about 11 ms: 100 ms is 9.1 ticks and becomes 10, while 0 ms
    // gives 0 and skips the loop.
    const uint64_t want = (uint64_t(ms) * PIT_INPUT_HZ + uint64_t(TIMER_COUNT) * 1000 - 1) /
                          (uint64_t(TIMER_COUNT) * 1000);
    const uint32_t start = k.ticks;
    // The kit's clock ticks through IRQ 0, also for a caller that runs with
    // interrupts off (a critical-error handler's message).
    const bool was = dos::interrupts_enabled();
    dos::enable();
    // Bounded: a stopped timer cannot hold the program for good.
    for (uint64_t pass = 0; uint32_t(k.ticks - start) < want && pass < want * 64 + 1024; ++pass) dos::idle();
    if (!was) dos::disable();
}

// ---- keyboard and mouse ---------------------------------------------------------------
bool key_waiting() {
    dos::regs r;
    r.ax = 0x0100;
    dos::int86(0x16, r);
    return (r.flags & pc::FLAG_ZERO) == 0;
}

uint16_t read_key() {
    // Cleared before the wait, so a keyboard interrupt from here on sets it again.
    kit().key_arrived = 0;
    dos::regs r;
    r.ax = 0x0000;
    dos::int86(0x16, r);
    return r.ax;
}

bool key_arrived() { return kit().key_arrived != 0; }

bool mouse_present() { return kit().mouse; }

// On false, col and row keep their old values. The driver counts in pixels, 8 to a cell, so x =
// 320 is column 40.
bool mouse_click(int& col, int& row) {
    if (!kit().mouse) return false;
    dos::regs r;
    r.bx = 0;  // left button
    mouse_call(0x0005, r);  // presses since the last call, and where the last one was
    if (r.bx == 0) return false;
    col = r.cx / 8;
    row = r.dx / 8;
    return true;
}

// The driver keeps a hide count of its own, so hides nest: two hides need two shows before the
// pointer returns.
void mouse_hide() {
    kit_state& k = kit();
    if (!k.mouse) return;
    ++k.mouse_hidden;
    dos::regs r;
    mouse_call(0x0002, r);
}

void mouse_show() {
    kit_state& k = kit();
    // A show without a matching hide is ignored, which keeps this count in step with the driver's.
    if (!k.mouse || k.mouse_hidden == 0) return;
    --k.mouse_hidden;
    dos::regs r;
    mouse_call(0x0001, r);
}

// ---- start and stop -------------------------------------------------------------------------
void kit_start(const tui_struct& t) {
    kit_state& k = kit();
    // A program that ended without stopping the kit left its hooks in place here.
    if (k.started && dos::getvect(0x08) == k.hook08) kit_stop();
    k = kit_state{};
    k.rows = t.rows > 0 && t.rows <= 50 ? t.rows : 25;
    video_mode_text();
    dos::regs r;
    r.ax = 0x1003;  // blink or bright backgrounds
    r.bx = uint16_t(t.blink ? 1 : 0);
    dos::int86(0x10, r);
    for (int i = 0; i < 16; ++i) {
        r = dos::regs{};
        r.ax = 0x1000;
        // The palette register number goes in BL and its colour in BH.
        r.bx = uint16_t((t.palette[i] << 8) | i);
        dos::int86(0x10, r);
    }
    set_cursor_shape(CURSOR_HIDDEN);

    // A vector that points at no code: no mouse driver.
    if (dos::getvect(0x33) != 0) {
        r = dos::regs{};
        // Function 0 resets the driver and returns 0xFFFF when a mouse is there. It follows the
        // mode set, so the driver starts out in the mode the kit uses.
        k.mouse = mouse_call(0x0000, r) == 0xFFFF;
        if (k.mouse) mouse_call(0x0001, r);
    }

    // The old vectors must be read before any hook goes in, since the hooks chain through them and
    // kit_stop restores them.
    k.old08 = dos::getvect(0x08);
    k.old09 = dos::getvect(0x09);
    k.old1b = dos::getvect(0x1B);
    k.old23 = dos::getvect(0x23);
    // With interrupts off, no tick or key can arrive while only some of the vectors are changed.
    dos::disable();
    dos::setvect(0x08, &timer_hook);
    dos::setvect(0x09, &keyboard_hook);
    dos::setvect(0x1B, &break_hook);
    dos::setvect(0x23, &ctrl_c_hook);
    // Read back from the table, as that is the form a later kit_start compares against.
    k.hook08 = dos::getvect(0x08);
    dos::enable();
    set_timer_count(TIMER_COUNT);
    k.started = true;
}

void kit_stop() {
    kit_state& k = kit();
    // Makes a second stop harmless: without it, stale vectors would be installed again.
    if (!k.started) return;
    // Windows are dropped without redrawing what was under them, because the mode set below clears
    // the screen.
    for (int w = TUI_MAX_WINDOWS - 1; w >= 0; --w) k.windows[w] = window_record{};
    if (k.mouse) {
        dos::regs r;
        mouse_call(0x0002, r);
    }
    set_timer_count(0);  // 65536: the BIOS's 18.2 Hz
    dos::disable();
    dos::setvect_addr(0x08, k.old08);
    dos::setvect_addr(0x09, k.old09);
    dos::setvect_addr(0x1B, k.old1b);
    dos::setvect_addr(0x23, k.old23);
    dos::enable();
    video_mode_text();
    set_cursor_shape(CURSOR_UNDERLINE);
    k.started = false;
}

}  // namespace textkit
