/*
 * Draws lines, filled shapes, arcs and stroked text in the VGA's 640x480 16-colour mode, writing
 * the adapter's registers and planar memory directly and leaving mode and palette changes to the
 * video BIOS. Shapes and glyphs come down to draw_line, span and plot, which clip and pass a byte
 * offset, pixel mask and colour to write_byte. Those helpers work only between begin_draw and
 * end_draw, which the public drawing functions put around them. One shared state record holds the
 * colours, fill, text size, clip window and last result. The driver must be registered before
 * init_graphics, and the font before text is drawn.
 */
#include "platform/doslib/vgalib/vgalib.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/dosrt/dos.h"
#include "platform/doslib/vgalib/small_font.h"

namespace vgalib {

namespace {

// The adapter as a program sees it.
constexpr uint16_t SCREEN_SEGMENT = 0xA000;
// 640 pixels at 8 to a byte; the four planes share the same addresses.
constexpr uint16_t BYTES_PER_LINE = 80;
constexpr uint16_t SEQ_INDEX = 0x3C4;
constexpr uint16_t GC_INDEX = 0x3CE;
constexpr uint8_t SEQ_MAP_MASK = 0x02;
constexpr uint8_t GC_DATA_ROTATE = 0x03;
constexpr uint8_t GC_READ_MAP_SELECT = 0x04;
constexpr uint8_t GC_MODE = 0x05;
constexpr uint8_t GC_BIT_MASK = 0x08;
constexpr uint8_t WRITE_MODE_0 = 0x00;
constexpr uint8_t WRITE_MODE_2 = 0x02;  // each plane takes its bit of the CPU byte
constexpr uint8_t ALL_PLANES = 0x0F;

constexpr uint8_t MODE_TEXT = 0x03;
constexpr uint8_t MODE_640X480X16 = 0x12;
constexpr uint8_t DISPLAY_CODE_VGA_MONO = 0x07;
constexpr uint8_t DISPLAY_CODE_VGA_COLOUR = 0x08;
constexpr int DEFAULT_TEXT_SIZE = 4;
constexpr int DEFAULT_COLOUR = 15;
constexpr int MAX_TEXT_SIZE = 40;
constexpr int DRIVER_HANDLE = 0;
constexpr int FONT_HANDLE = SMALL_FONT;
constexpr double PI = 3.14159265358979323846;

// The attribute registers after a mode set (the 16-colour modes' defaults).
constexpr int8_t DEFAULT_PALETTE[MAX_COLOURS] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

struct lib_state {
    bool driver_registered = false;
    bool font_registered = false;
    bool active = false;
    // Kept until graphics_result reads it, which sets it back to GR_OK.
    int result = GR_OK;
    int colour = DEFAULT_COLOUR;
    int background = 0;
    int fill_pattern = SOLID_FILL;
    int fill_colour = DEFAULT_COLOUR;
    int text_size = DEFAULT_TEXT_SIZE;
    palette pal;
    clip_window clip;
    int bit_mask = -1;  // as last written to the adapter; -1 unknown
};

lib_state& lib() {
    static lib_state s;
    return s;
}

// Keeps the low bits, so with 16 colours 17 becomes 1 and -1 becomes 15. This works because the
// number of colours is a power of two.
int clamp_colour(int c) { return c & (MAX_COLOURS - 1); }

// For calls whose answer isn't needed. The registers that come back are lost, so init_graphics
// calls the interrupt itself where it reads a result.
void video_call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    dos::regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    dos::int86(0x10, r);
}

// ---- the adapter's write path -----------------------------------------------------------

void set_register(uint16_t index_port, uint8_t index, uint8_t value) {
    // The index port selects which register the data port just above it reaches, so this order
    // matters.
    dos::outp(index_port, index);
    dos::outp(uint16_t(index_port + 1), value);
}

// Write mode 2 with all planes on: a CPU byte's low nibble is the colour, the
// bit mask picks the pixels, the latches keep the others.
void begin_draw() {
    set_register(SEQ_INDEX, SEQ_MAP_MASK, ALL_PLANES);
    set_register(GC_INDEX, GC_MODE, WRITE_MODE_2);
    // No rotation and no logical operation: the new colour replaces the old pixel instead of being
    // combined with it.
    set_register(GC_INDEX, GC_DATA_ROTATE, 0);
    // Forgetting the cached mask forces the first set_bit_mask to write the register, whatever
    // other code left there.
    lib().bit_mask = -1;
}

// Back to the BIOS's own settings, so that other code finds the adapter as usual.
void end_draw() {
    set_register(GC_INDEX, GC_MODE, WRITE_MODE_0);
    set_register(GC_INDEX, GC_BIT_MASK, 0xFF);
    lib().bit_mask = -1;
}

void set_bit_mask(uint8_t mask) {
    lib_state& s = lib();
    // Port writes are slow, and the inner bytes of a span all use 0xFF, so an unchanged mask is
    // not sent again.
    if (s.bit_mask == mask) return;
    set_register(GC_INDEX, GC_BIT_MASK, mask);
    s.bit_mask = mask;
}

// Paints the pixels set in mask, up to eight. The read must come first although its value is
// unused: it fills the latches from this address, and the adapter takes the unmasked pixels from
// them. Without it, neighbours would be overwritten with pixels from the last byte read.
void write_byte(uint16_t offset, uint8_t mask, int colour) {
    set_bit_mask(mask);
    dos::far_addr at = dos::MK_FP(SCREEN_SEGMENT, offset);
    dos::peekb(at);  // loads the latches
    dos::pokeb(at, uint8_t(colour));
}

bool on_screen(int x, int y) { return x >= 0 && x <= MAX_X && y >= 0 && y <= MAX_Y; }

// The clip window is always within the screen, so it clips at the edges too.
bool in_clip(int x, int y) {
    const clip_window& c = lib().clip;
    return x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
}

void plot(int x, int y, int colour) {
    if (!in_clip(x, y)) return;
    // The leftmost pixel is the top bit. For x = 10, y = 2 the offset is 2 * 80 + 1 = 161 and the
    // mask 0x20.
    write_byte(uint16_t(y * BYTES_PER_LINE + x / 8), uint8_t(0x80 >> (x & 7)), colour);
}

// Fills a horizontal run, both ends included, a byte at a time. For x from 5 to 18 the left mask
// is 0x07 (pixels 5 to 7), byte 1 is written whole, and the right mask is 0xE0 (pixels 16 to 18).
void span(int x1, int x2, int y, int colour) {
    if (x1 > x2) std::swap(x1, x2);
    const clip_window& c = lib().clip;
    if (y < c.top || y > c.bottom || x2 < c.left || x1 > c.right) return;
    x1 = std::max(x1, c.left);
    x2 = std::min(x2, c.right);
    if (x1 > x2) return;  // an empty clip window
    uint16_t row = uint16_t(y * BYTES_PER_LINE);
    int first = x1 / 8, last = x2 / 8;
    uint8_t left = uint8_t(0xFF >> (x1 & 7));
    uint8_t right = uint8_t(0xFF << (7 - (x2 & 7)));
    // Both ends fall in one byte, so the masks are combined: x from 2 to 5 gives 0x3F & 0xFC =
    // 0x3C.
    if (first == last) {
        write_byte(uint16_t(row + first), left & right, colour);
        return;
    }
    write_byte(uint16_t(row + first), left, colour);
    for (int b = first + 1; b < last; ++b) write_byte(uint16_t(row + b), 0xFF, colour);
    write_byte(uint16_t(row + last), right, colour);
}

// Bresenham's line in integers, both ends included and each pixel clipped on its own. Horizontal
// lines go to span, which is far quicker. From (0,0) to (3,1) it plots (0,0), (1,0), (2,1), (3,1).
void draw_line(int x1, int y1, int x2, int y2, int colour) {
    if (y1 == y2) {
        span(x1, x2, y1, colour);
        return;
    }
    int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        plot(x1, y1, colour);
        if (x1 == x2 && y1 == y2) return;
        // Taken once, because both tests must see the error as it was before either step changed
        // it. When both pass, the line moves diagonally.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

// An empty fill paints colour 0, which shows the background.
int current_fill_colour() {
    lib_state& s = lib();
    return s.fill_pattern == EMPTY_FILL ? 0 : s.fill_colour;
}

// The scaled position of a glyph's grid coordinate.
int scaled(int units, int size) { return int(std::lround(units * size / double(DEFAULT_TEXT_SIZE))); }

// Draws one character with x, y as its grid origin. At size 4 a grid unit is one pixel; at size 6,
// 3 units are 4.5 and round to 5. The strokes "00 46" would be two dots, "0046" a line from (0,0)
// to (4,6).
void draw_glyph(int x, int y, unsigned char c, int size, int colour) {
    const char* p = glyph_strokes(c);
    bool pen_down = false;
    int last_x = 0, last_y = 0;
    while (*p) {
        if (*p == ' ') {
            pen_down = false;
            ++p;
            continue;
        }
        // A lone last digit has no partner and ends the glyph. Past this test p[1] is a character,
        // so looking at p[2] below at worst finds the terminator.
        if (!p[1]) break;
        int px = x + scaled(p[0] - '0', size), py = y + scaled(p[1] - '0', size);
        if (pen_down) draw_line(last_x, last_y, px, py, colour);
        else if (p[2] == ' ' || !p[2]) plot(px, py, colour);  // a stroke of one point
        last_x = px;
        last_y = py;
        pen_down = true;
        p += 2;
    }
}

}  // namespace

int register_vga_driver() {
    lib().driver_registered = true;
    return DRIVER_HANDLE;
}

int register_small_font() {
    lib().font_registered = true;
    return FONT_HANDLE;
}

// Cleared active comes first, so each failure below leaves the library inactive with its reason in
// result. The adapter is identified before the mode is changed, so a machine without a VGA keeps
// its current screen.
int init_graphics() {
    lib_state& s = lib();
    s.active = false;
    if (!s.driver_registered) return s.result = GR_FILE_NOT_FOUND;
    dos::regs r;
    r.ax = 0x1A00;
    dos::int86(0x10, r);
    // AL returns 0x1A only if the BIOS knows this call; BL is the active display.
    if (r.al() != 0x1A || (r.bl() != DISPLAY_CODE_VGA_COLOUR && r.bl() != DISPLAY_CODE_VGA_MONO))
        return s.result = GR_NOT_DETECTED;
    video_call(MODE_640X480X16);
    r = dos::regs{};
    r.ax = 0x0F00;
    dos::int86(0x10, r);
    // Reads the mode back to learn whether the BIOS accepted it. Bit 7 is masked off, as it is not
    // part of the mode number.
    if ((r.al() & 0x7F) != MODE_640X480X16) return s.result = GR_INVALID_DRIVER;

    s.active = true;
    s.colour = DEFAULT_COLOUR;
    s.background = 0;
    s.fill_pattern = SOLID_FILL;
    s.fill_colour = DEFAULT_COLOUR;
    s.text_size = DEFAULT_TEXT_SIZE;
    s.clip = clip_window{};
    s.pal.size = MAX_COLOURS;
    // The palette copy is filled from the adapter's registers, so get_palette reports what the
    // mode set really left there.
    for (int i = 0; i < MAX_COLOURS; ++i) {
        r = dos::regs{};
        r.ax = 0x1007;
        r.bx = uint16_t(i);
        dos::int86(0x10, r);
        s.pal.colours[i] = int8_t(r.bh());
    }
    return s.result = GR_OK;
}

void close_graphics() {
    lib_state& s = lib();
    if (!s.active) return;
    video_call(MODE_TEXT);
    s.active = false;
}

int graphics_result() {
    lib_state& s = lib();
    int r = s.result;
    s.result = GR_OK;
    return r;
}

// ---- palette ---------------------------------------------------------------------------------

void get_palette(palette& out) { out = lib().pal; }

void set_palette(int colour, int hardware_colour) {
    if (colour < 0 || colour >= MAX_COLOURS) return;
    // Six bits are kept, so a stored entry is 0 to 63 and can't be mistaken for the -1 that
    // set_all_palette skips. The copy and the adapter change together.
    lib().pal.colours[colour] = int8_t(hardware_colour & 0x3F);
    video_call(0x1000, uint16_t((hardware_colour & 0x3F) << 8 | colour));
}

// An entry of -1 stays as it is.
void set_all_palette(const palette& p) {
    for (int i = 0; i < MAX_COLOURS && i < p.size; ++i)
        if (p.colours[i] != -1) set_palette(i, p.colours[i]);
}

// Sets a DAC entry, not a palette register. The BIOS takes red in DH, green in CH and blue in CL,
// each from 0 to 63.
void set_rgb_palette(int hardware_colour, int red, int green, int blue) {
    video_call(0x1010, uint16_t(hardware_colour & 0xFF), uint16_t((green & 0x3F) << 8 | (blue & 0x3F)),
               uint16_t((red & 0x3F) << 8));
}

// Points palette entry 0 at another hardware colour, so everything already drawn in colour 0
// changes at once without a redraw.
void set_background_colour(int colour) {
    lib_state& s = lib();
    s.background = clamp_colour(colour);
    set_palette(0, DEFAULT_PALETTE[s.background]);
}

int get_background_colour() { return lib().background; }

// ---- drawing state ---------------------------------------------------------------------------

void set_colour(int colour) { lib().colour = clamp_colour(colour); }
int get_colour() { return lib().colour; }
void set_line_style(int, uint16_t, int) {}

void set_fill_style(int pattern, int colour) {
    lib_state& s = lib();
    // Any pattern other than EMPTY_FILL is drawn solid.
    s.fill_pattern = pattern == EMPTY_FILL ? EMPTY_FILL : SOLID_FILL;
    s.fill_colour = clamp_colour(colour);
}

void set_text_style(int font, int, int size) {
    lib_state& s = lib();
    // A failed call leaves the text size alone and is reported through graphics_result.
    if (font != SMALL_FONT || !s.font_registered) {
        s.result = GR_INVALID_FONT;
        return;
    }
    s.text_size = std::clamp(size, 1, MAX_TEXT_SIZE);
}

// Cuts the window to the screen, which plot and span rely on to keep their offsets within video
// memory. A window wholly outside ends up with its edges crossed, and then nothing is drawn.
void set_clip_window(const clip_window& w) {
    clip_window& c = lib().clip;
    c.left = std::max(w.left, 0);
    c.top = std::max(w.top, 0);
    c.right = std::min(w.right, MAX_X);
    c.bottom = std::min(w.bottom, MAX_Y);
}

clip_window get_clip_window() { return lib().clip; }

// ---- drawing ---------------------------------------------------------------------------------

void clear_device() {
    begin_draw();
    for (int y = 0; y <= MAX_Y; ++y) span(0, MAX_X, y, 0);
    end_draw();
}

void put_pixel(int x, int y, int colour) {
    begin_draw();
    plot(x, y, clamp_colour(colour));
    end_draw();
}

// Tests against the screen, not the clip window. A read returns one plane at a time, so the colour
// is gathered in four reads: colour 5 has its bit set in planes 0 and 2.
int get_pixel(int x, int y) {
    if (!on_screen(x, y)) return 0;
    dos::far_addr at = dos::MK_FP(SCREEN_SEGMENT, uint16_t(y * BYTES_PER_LINE + x / 8));
    uint8_t bit = uint8_t(0x80 >> (x & 7));
    int value = 0;
    for (int plane = 0; plane < 4; ++plane) {
        set_register(GC_INDEX, GC_READ_MAP_SELECT, uint8_t(plane));
        if (dos::peekb(at) & bit) value |= 1 << plane;
    }
    // Plane 0 is selected again for code that reads video memory the usual way.
    set_register(GC_INDEX, GC_READ_MAP_SELECT, 0);
    return value;
}

void line(int x1, int y1, int x2, int y2) {
    begin_draw();
    draw_line(x1, y1, x2, y2, lib().colour);
    end_draw();
}

void rectangle(int left, int top, int right, int bottom) {
    int c = lib().colour;
    begin_draw();
    draw_line(left, top, right, top, c);
    draw_line(right, top, right, bottom, c);
    draw_line(left, bottom, right, bottom, c);
    draw_line(left, top, left, bottom, c);
    end_draw();
}

void bar(int left, int top, int right, int bottom) {
    if (top > bottom) std::swap(top, bottom);
    int c = current_fill_colour();
    begin_draw();
    // Rows are limited to the screen first, so a bar with far-off edges doesn't loop over rows
    // that can't show. Left and right may come in either order, since span swaps them.
    for (int y = std::max(top, 0); y <= std::min(bottom, MAX_Y); ++y) span(left, right, y, c);
    end_draw();
}

// Even-odd fill through pixel centres, then the outline over the edges.
void fill_poly(int count, const point* points) {
    if (count < 2 || !points) return;
    int top = points[0].y, bottom = points[0].y;
    for (int i = 1; i < count; ++i) {
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
    }
    int c = current_fill_colour();
    begin_draw();
    std::vector<double> crossings;
    for (int y = std::max(top, 0); y <= std::min(bottom, MAX_Y); ++y) {
        crossings.clear();
        double yc = y + 0.5;
        for (int i = 0; i < count; ++i) {
            const point& a = points[i];
            // The modulo joins the last point to the first, so callers needn't repeat it.
            const point& b = points[(i + 1) % count];
            // Skips edges that don't cross this row, horizontal ones included. Points have whole
            // coordinates and yc ends in .5, so a row never passes through a corner and the
            // crossings come in pairs.
            if ((a.y <= yc) == (b.y <= yc)) continue;
            crossings.push_back(a.x + (yc - a.y) * (b.x - a.x) / double(b.y - a.y));
        }
        // Crossings are found in edge order, but pairing them as inside runs needs them from left
        // to right.
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Takes the pixels whose centres lie between the crossings: 0 and 4 give pixels 0 to
            // 3, and the outline then covers column 4.
            int from = int(std::ceil(crossings[i] - 0.5)), to = int(std::floor(crossings[i + 1] - 0.5));
            if (from <= to) span(from, to, y, c);
        }
    }
    int outline = lib().colour;
    for (int i = 0; i < count; ++i) {
        const point& a = points[i];
        const point& b = points[(i + 1) % count];
        draw_line(a.x, a.y, b.x, b.y, outline);
    }
    end_draw();
}

// Screen y grows downwards, so the angle turns the other way on the screen.
void arc(int x, int y, int start_degrees, int end_degrees, int radius) {
    if (radius < 0) return;
    start_degrees %= 360;
    end_degrees %= 360;
    if (start_degrees < 0) start_degrees += 360;
    if (end_degrees < 0) end_degrees += 360;
    // Makes the sweep run from 1 to 360 degrees: 350 to 10 becomes 350 to 370, and equal angles,
    // such as 0 and 360, give a full circle.
    if (end_degrees <= start_degrees) end_degrees += 360;
    auto at = [&](double degrees, int& px, int& py) {
        double a = degrees * PI / 180.0;
        px = x + int(std::lround(radius * std::cos(a)));
        py = y - int(std::lround(radius * std::sin(a)));
    };
    int c = lib().colour;
    begin_draw();
    int px, py;
    at(start_degrees, px, py);
    // One chord per degree, each starting at the rounded end of the one before, so there are no
    // gaps.
    for (int d = start_degrees + 1; d <= end_degrees; ++d) {
        int nx, ny;
        at(d, nx, ny);
        draw_line(px, py, nx, ny, c);
        px = nx;
        py = ny;
    }
    plot(px, py, c);
    end_draw();
}

// ---- text --------------------------------------------------------------------------------------

void out_text_xy(int x, int y, const char* text) {
    lib_state& s = lib();
    if (!text || !s.font_registered) return;
    begin_draw();
    size_t n = std::strlen(text);
    // Each position is scaled from the start of the text, so rounding doesn't add up. At size 5 an
    // advance is 7.5 pixels, and characters start at 0, 8, 15 and 23.
    for (size_t i = 0; i < n; ++i)
        draw_glyph(x + scaled(int(i) * FONT_ADVANCE_UNITS, s.text_size), y, static_cast<unsigned char>(text[i]),
                   s.text_size, s.colour);
    end_draw();
}

// Includes the gap after the last character, so it is also where a following text would start:
// three characters at size 4 take 18 pixels.
int text_width(const char* text) {
    if (!text) return 0;
    return scaled(int(std::strlen(text)) * FONT_ADVANCE_UNITS, lib().text_size);
}

// Covers the capitals' rows only, 7 pixels at size 4; descenders reach below it. The text itself
// makes no difference.
int text_height(const char*) { return scaled(FONT_CAP_UNITS, lib().text_size); }

}  // namespace vgalib
