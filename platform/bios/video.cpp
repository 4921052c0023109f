/*
 * Serves INT 10h, with int10_video choosing the service by AH. Characters, attributes, cursor and
 * mode fields live in the machine's memory, so text_screen_row and programs that write there
 * directly share one screen; video_state holds just the mode that the text services test. Teletype
 * output reads the cursor, writes a cell, scrolls if needed and stores the cursor back. Palette
 * calls bypass text memory and work on the VGA's registers. attach_video must run before the
 * interrupt is used, since it creates the state and sets the vector.
 */
#include "platform/bios/video.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/machine.h"
#include "platform/vga/vga.h"

namespace pc {

namespace {

constexpr uint32_t TEXT_LINEAR = uint32_t(TEXT_SEGMENT) << 4;
// 4096 bytes, enough for the 4000 that 80x25 two-byte cells take.
constexpr uint16_t TEXT_PAGE_BYTES = 0x1000;
constexpr uint16_t CURSOR_SHAPE_DEFAULT = 0x0607;
constexpr uint16_t CRTC_COLOUR = 0x3D4;
constexpr int VGA_640X480_ROWS = 30;

machine& machine_of(void* context) { return *static_cast<machine*>(context); }

// Row 1, column 0 is B8000h + 160 = B80A0h. Nothing is checked here; callers keep row and column
// on the screen.
uint32_t cell(int row, int col) { return TEXT_LINEAR + uint32_t(row * TEXT_COLUMNS + col) * 2; }

bool text_mode(const machine& m) { return m.video && m.video->mode == VIDEO_MODE_TEXT; }

// The cursor as a cell on the screen: a program may park it outside (to hide it).
void get_cursor(const machine& m, int& row, int& col) {
    // Column in the low byte, row in the high: 1950h (row 25, column 80) is taken as row 24,
    // column 79. The stored word is not changed.
    uint16_t pos = m.mem.rd16(BDA_CURSOR_POS);
    col = std::min(pos & 0xFF, TEXT_COLUMNS - 1);
    row = std::min(pos >> 8, TEXT_ROWS - 1);
}

void set_cursor(machine& m, int row, int col) { m.mem.wr16(BDA_CURSOR_POS, uint16_t(row << 8 | col)); }

// Both ends are included. The attribute is the high byte, so 07h writes 0720h.
void blank(machine& m, int row, int left, int right, uint8_t attribute) {
    for (int c = left; c <= right; ++c) m.mem.wr16(cell(row, c), uint16_t(attribute << 8 | ' '));
}

// Moves a window's rows up (lines > 0) or down (lines < 0), blanking the rows
// it uncovers; 0 lines, or as many as the window holds, blanks it all.
void scroll(machine& m, int lines, int top, int left, int bottom, int right, uint8_t attribute) {
    // Only the far edges are cut to the screen; a window that starts beyond them, or is inside
    // out, then has top > bottom or left > right and is left alone.
    bottom = std::min(bottom, TEXT_ROWS - 1);
    right = std::min(right, TEXT_COLUMNS - 1);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    // A full blank always becomes a positive count, so the upward branch does it: for rows 0-24,
    // -30 becomes 25, no row is copied and all 25 are blanked.
    if (lines == 0 || std::abs(lines) >= height) lines = height;
    if (lines > 0) {
        // Copying from the top down reads each source row before it is overwritten. One line over
        // rows 0-24 moves row 1 to 0 and so on to 24 to 23, then blanks row 24.
        for (int r = top; r + lines <= bottom; ++r)
            for (int c = left; c <= right; ++c) m.mem.wr16(cell(r, c), m.mem.rd16(cell(r + lines, c)));
        for (int r = bottom - lines + 1; r <= bottom; ++r) blank(m, r, left, right, attribute);
    } else {
        int down = -lines;
        // Moving down needs the opposite order, from the bottom up, or the first row copied would
        // be repeated down the window.
        for (int r = bottom; r - down >= top; --r)
            for (int c = left; c <= right; ++c) m.mem.wr16(cell(r, c), m.mem.rd16(cell(r - down, c)));
        for (int r = top; r < top + down; ++r) blank(m, r, left, right, attribute);
    }
}

void clear_text_screen(machine& m) { scroll(m, 0, 0, 0, TEXT_ROWS - 1, TEXT_COLUMNS - 1, TEXT_ATTRIBUTE); }

void teletype(machine& m, uint8_t ch) {
    // Comes before the mode test, so the sink gets characters in graphics mode too.
    if (m.console_sink) m.console_sink(ch);
    if (!text_mode(m)) return;
    int row, col;
    get_cursor(m, row, col);
    switch (ch) {
    case 0x07: break;  // the bell: no sound here
    case 0x08:
        if (col > 0) --col;
        break;
    case 0x0A: ++row; break;
    case 0x0D: col = 0; break;
    default:
        m.mem.wr8(cell(row, col), ch);  // teletype keeps the cell's attribute
        // Wraps as soon as column 79 is filled, so a character in the last cell scrolls the screen
        // at once.
        if (++col >= TEXT_COLUMNS) {
            col = 0;
            ++row;
        }
        break;
    }
    // get_cursor gives at most row 24 and a character adds at most one, so a single line of
    // scrolling is enough.
    if (row >= TEXT_ROWS) {
        scroll(m, 1, 0, 0, TEXT_ROWS - 1, TEXT_COLUMNS - 1, TEXT_ATTRIBUTE);
        row = TEXT_ROWS - 1;
    }
    // Stores the clamped position, so even a bell brings a cursor parked outside back onto the
    // screen.
    set_cursor(m, row, col);
}

// AH=09h/0Ah: CX copies from the cursor on, which stays where it is.
void write_repeated(machine& m, uint8_t ch, const uint8_t* attribute, uint16_t count) {
    if (!text_mode(m)) return;
    int row, col;
    get_cursor(m, row, col);
    int at = row * TEXT_COLUMNS + col;
    // Runs on across row ends but stops at the last cell without scrolling: from row 24, column
    // 78, at most two cells are written.
    for (int i = 0; i < count && at + i < TEXT_ROWS * TEXT_COLUMNS; ++i) {
        uint32_t lin = TEXT_LINEAR + uint32_t(at + i) * 2;
        m.mem.wr8(lin, ch);
        if (attribute) m.mem.wr8(lin + 1, *attribute);
    }
}

void set_mode(machine& m, uint8_t al) {
    uint8_t mode = al & 0x7F;
    // Other modes are refused before anything is stored, so the current mode stays whole. Bit 7 is
    // already masked off: 83h is mode 03h with the screen kept.
    if (mode != VIDEO_MODE_TEXT && mode != VIDEO_MODE_VGA_640X480) return;
    m.video->mode = mode;
    m.mem.wr8(BDA_VIDEO_MODE, mode);
    m.mem.wr16(BDA_VIDEO_COLUMNS, TEXT_COLUMNS);
    // The field holds rows - 1: 24 in text mode, 29 in mode 12h.
    m.mem.wr8(BDA_VIDEO_ROWS, uint8_t((mode == VIDEO_MODE_TEXT ? TEXT_ROWS : VGA_640X480_ROWS) - 1));
    m.mem.wr16(BDA_VIDEO_PAGE_SIZE, TEXT_PAGE_BYTES);
    m.mem.wr8(BDA_ACTIVE_PAGE, 0);
    set_cursor(m, 0, 0);
    if (mode == VIDEO_MODE_TEXT && !(al & 0x80)) clear_text_screen(m);
    vga_set_graphics_mode(m, mode == VIDEO_MODE_VGA_640X480, al & 0x80);
}

constexpr int PALETTE_TABLE_BYTES = 17;  // 16 palette registers, then the overscan colour
constexpr uint8_t ATTR_MODE_BLINK = 0x08;
constexpr uint8_t ATTR_MODE_PAGE_16 = 0x80;
constexpr uint8_t DISPLAY_CODE_VGA_COLOUR = 0x08;

// AH=10h on the adapter's attribute controller and DAC. Each DAC component
// keeps its low 6 bits, as the DAC does.
void palette_service(machine& m, cpu_regs& r) {
    if (!m.vga) return;
    vga_adapter& v = *m.vga;
    far_addr table = make_far(r.es, r.dx);
    switch (r.al()) {
    case 0x00:
        if (r.bl() < 16) v.attr[r.bl()] = r.bh() & 0x3F;
        return;
    case 0x01: v.attr[ATTR_OVERSCAN] = r.bh(); return;
    case 0x02:
        // Bytes 0-15 lose their top two bits; byte 16, the overscan colour, is stored whole.
        for (int i = 0; i < 16; ++i) v.attr[size_t(i)] = m.mem.get8(far_add(table, uint32_t(i))) & 0x3F;
        v.attr[ATTR_OVERSCAN] = m.mem.get8(far_add(table, 16));
        return;
    case 0x03:
        v.attr[ATTR_MODE_CONTROL] = uint8_t(r.bl() ? v.attr[ATTR_MODE_CONTROL] | ATTR_MODE_BLINK
                                                  : v.attr[ATTR_MODE_CONTROL] & ~ATTR_MODE_BLINK);
        return;
    case 0x07:
        if (r.bl() < 16) r.set_bh(v.attr[r.bl()]);
        return;
    case 0x08: r.set_bh(v.attr[ATTR_OVERSCAN]); return;
    case 0x09:
        for (int i = 0; i < PALETTE_TABLE_BYTES; ++i)
            m.mem.put8(far_add(table, uint32_t(i)), v.attr[size_t(i < 16 ? i : ATTR_OVERSCAN)]);
        return;
    case 0x10: v.dac[r.bx & 0xFF] = {uint8_t(r.dh() & 0x3F), uint8_t(r.ch() & 0x3F), uint8_t(r.cl() & 0x3F)}; return;
    case 0x12:
        // The sum is 32 bits wide, so a large BX + i cannot wrap round to low entries; the block
        // ends at the last DAC entry. Each entry takes three bytes: red, green, blue.
        for (uint32_t i = 0; i < r.cx && r.bx + i < DAC_ENTRIES; ++i) {
            far_addr at = far_add(table, i * 3);
            v.dac[r.bx + i] = {uint8_t(m.mem.get8(at) & 0x3F), uint8_t(m.mem.get8(far_add(at, 1)) & 0x3F),
                               uint8_t(m.mem.get8(far_add(at, 2)) & 0x3F)};
        }
        return;
    case 0x13:
        // BL = 0 sets the page size, other values choose a page. The choice is encoded for the
        // size in force, so the size has to be set first: with 16-entry pages BH's low four bits
        // are stored as they are, otherwise its low two go to bits 2-3, page 3 becoming 0Ch.
        if (r.bl() == 0)
            v.attr[ATTR_MODE_CONTROL] = uint8_t(r.bh() ? v.attr[ATTR_MODE_CONTROL] | ATTR_MODE_PAGE_16
                                                       : v.attr[ATTR_MODE_CONTROL] & ~ATTR_MODE_PAGE_16);
        else
            v.attr[ATTR_COLOUR_SELECT] = v.attr[ATTR_MODE_CONTROL] & ATTR_MODE_PAGE_16 ? r.bh() & 0x0F
                                                                                     : uint8_t((r.bh() & 0x03) << 2);
        return;
    case 0x15: {
        const vga_rgb& c = v.dac[r.bx & 0xFF];
        r.set_dh(c.r);
        r.set_ch(c.g);
        r.set_cl(c.b);
        return;
    }
    case 0x17:
        for (uint32_t i = 0; i < r.cx && r.bx + i < DAC_ENTRIES; ++i) {
            const vga_rgb& c = v.dac[r.bx + i];
            far_addr at = far_add(table, i * 3);
            m.mem.put8(at, c.r);
            m.mem.put8(far_add(at, 1), c.g);
            m.mem.put8(far_add(at, 2), c.b);
        }
        return;
    case 0x18: v.dac_mask = r.bl(); return;
    case 0x19: r.set_bl(v.dac_mask); return;
    case 0x1A: {
        bool page_16 = v.attr[ATTR_MODE_CONTROL] & ATTR_MODE_PAGE_16;
        r.set_bl(page_16 ? 1 : 0);
        uint8_t select = v.attr[ATTR_COLOUR_SELECT];
        // Undoes the encoding of AL=13h: 0Ch reads back as page 3 with the larger pages.
        r.set_bh(page_16 ? select & 0x0F : uint8_t((select >> 2) & 0x03));
        return;
    }
    default: return;
    }
}

void int10_video(void* context, cpu_regs& r) {
    machine& m = machine_of(context);
    switch (r.ah()) {
    case 0x00: set_mode(m, r.al()); return;
    case 0x01: m.mem.wr16(BDA_CURSOR_SHAPE, r.cx); return;
    // Stored as given, even off the screen, so function 03h returns the same value; get_cursor
    // clamps it for the services that touch cells.
    case 0x02: m.mem.wr16(BDA_CURSOR_POS, r.dx); return;
    case 0x03:
        r.dx = m.mem.rd16(BDA_CURSOR_POS);
        r.cx = m.mem.rd16(BDA_CURSOR_SHAPE);
        return;
    case 0x06:
    case 0x07: {
        if (!text_mode(m)) return;
        // scroll takes the direction from the sign: AL = 3 gives 3 for AH=06h and -3 for 07h.
        int lines = r.ah() == 0x06 ? r.al() : -int(r.al());
        if (r.al() == 0) lines = 0;
        scroll(m, lines, r.ch(), r.cl(), r.dh(), r.dl(), r.bh());
        return;
    }
    case 0x08: {
        int row, col;
        get_cursor(m, row, col);
        r.ax = m.mem.rd16(cell(row, col));
        return;
    }
    case 0x09: {
        uint8_t attribute = r.bl();
        write_repeated(m, r.al(), &attribute, r.cx);
        return;
    }
    case 0x0A: write_repeated(m, r.al(), nullptr, r.cx); return;
    case 0x0E: teletype(m, r.al()); return;
    case 0x0F:
        // AH is the column count, AL the mode: 5003h in text mode.
        r.ax = uint16_t(TEXT_COLUMNS << 8 | m.video->mode);
        r.set_bh(0);
        return;
    case 0x10: palette_service(m, r); return;
    case 0x1A:  // read the display combination: a colour VGA, when one is there
        // AL is left unchanged without an adapter, and a caller knows the service is there by
        // finding 1Ah in it.
        if (r.al() != 0x00 || !m.vga) return;
        r.set_al(0x1A);
        r.bx = DISPLAY_CODE_VGA_COLOUR;
        return;
    default: return;
    }
}

}  // namespace

void attach_video(machine& m) {
    // set_mode writes through m.video, so the state is created first.
    m.video = make_owned(new video_state);
    m.mem.wr16(BDA_CURSOR_SHAPE, CURSOR_SHAPE_DEFAULT);
    m.mem.wr16(BDA_CRTC_PORT, CRTC_COLOUR);
    set_mode(m, VIDEO_MODE_TEXT);
    set_vector(m, 0x10, publish_native(m, &int10_video, &m));
}

std::string text_screen_row(const machine& m, int row) {
    std::string s;
    if (row < 0 || row >= TEXT_ROWS) return s;
    for (int c = 0; c < TEXT_COLUMNS; ++c) s += char(m.mem.rd8(cell(row, c)));
    // On a row of spaces the search returns npos, and npos + 1 is 0, so the whole string is
    // erased. Only spaces are dropped, not zero bytes.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

}  // namespace pc
