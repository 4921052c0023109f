// The kit's drawing on the VGA library: kit coordinates (y up) become screen
// rows (y down) here and nowhere else.
#include <algorithm>
#include <cstring>

#include "platform/doslib/gui/font.h"
#include "platform/doslib/gui/kit.h"
#include "platform/doslib/vgalib/vgalib.h"

namespace gui {

namespace {

// The mapping is its own inverse, so clip_rect uses it to turn rows back into kit coordinates. Kit
// y 0 is the bottom row, SCREEN_HEIGHT - 1.
int screen_row(int y) { return SCREEN_HEIGHT - 1 - y; }

// The default VGA colours as red, green, blue (0-255), for mapping a
// picture's palette onto the 16 drawing colours.
constexpr uint8_t DEFAULT_RGB[16][3] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},  {170, 0, 0},     {170, 0, 170},
    {170, 85, 0},    {170, 170, 170}, {85, 85, 85},    {85, 85, 255},  {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// Least squared distance wins, and the strict comparison keeps the lower index on a tie. Red 100
// alone is 10000 from black but 4900 from colour 4, so it maps to 4.
int nearest_colour(const palette_entry& c) {
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < 16; ++i) {
        long dr = long(c.red) - DEFAULT_RGB[i][0];
        long dg = long(c.green) - DEFAULT_RGB[i][1];
        long db = long(c.blue) - DEFAULT_RGB[i][2];
        long d = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

// Edges are inclusive. Rectangles that do not meet come out with crossed edges, which `visible`
// leaves to empty() to detect.
rect clipped(const rect& r) {
    const rect c = clip_rect();
    return {std::max(r.x0, c.x0), std::max(r.y0, c.y0), std::min(r.x1, c.x1), std::min(r.y1, c.y1)};
}

// Whether anything of `r` lies inside the clip: work outside it is skipped
// here, the library's clip window keeps the pixels exact.
bool visible(const rect& r) { return !r.empty() && !clipped(r).empty(); }

void hline(int x0, int x1, int y, uint8_t colour) {
    vgalib::set_colour(colour);
    vgalib::line(x0, screen_row(y), x1, screen_row(y));
}

// One character cell with its bottom-left at (x, y); `underline` marks a hot key.
void draw_char(int x, int y, uint8_t ch, uint8_t colour, bool underline) {
    const int top = y + FONT_HEIGHT - 1;
    for (int row = 0; row < FONT_HEIGHT; ++row) {
        int run = -1;
        // Runs one column past the cell, where nothing is lit, so that a run touching the right
        // edge is still drawn. Pixels lit in columns 2 to 4 become one line when column 5 is
        // reached.
        for (int col = 0; col <= FONT_WIDTH; ++col) {
            bool lit = col < FONT_WIDTH && font_pixel(ch, col, row);
            if (lit && run < 0) run = col;
            if (!lit && run >= 0) {
                hline(x + run, x + col - 1, top - row, colour);
                run = -1;
            }
        }
    }
    if (underline) hline(x + 1, x + FONT_WIDTH - 2, y, colour);
}

}  // namespace

void set_clip_rect(const rect& r) {
    // Flipping y swaps the edges: the upper edge y1 becomes the smaller row and so the top.
    vgalib::set_clip_window({r.x0, screen_row(r.y1), r.x1, screen_row(r.y0)});
}

rect clip_rect() {
    const vgalib::clip_window c = vgalib::get_clip_window();
    return {int16_t(c.left), int16_t(screen_row(c.bottom)), int16_t(c.right), int16_t(screen_row(c.top))};
}

void fill_rect(const rect& r, uint8_t colour) {
    if (!visible(r)) return;
    const rect part = clipped(r);
    vgalib::set_fill_style(vgalib::SOLID_FILL, colour);
    vgalib::bar(part.x0, screen_row(part.y1), part.x1, screen_row(part.y0));
}

void frame_rect(const rect& r, uint8_t colour) {
    // Not cut to the clip as fill_rect does: a cut frame would show edges along the clip's border
    // where the rectangle has none.
    if (!visible(r)) return;
    vgalib::set_colour(colour);
    vgalib::rectangle(r.x0, screen_row(r.y1), r.x1, screen_row(r.y0));
}

int text_width(const std::string& text) {
    int n = 0;
    // A '~' only switches the hot-key marking and takes no cell, so "~F~ile" is four cells wide.
    // draw_text must skip the same character or centred text would shift.
    for (char c : text)
        if (c != '~') ++n;
    return n * FONT_WIDTH;
}

void draw_text(int x, int y, const std::string& text, const text_style& style, uint8_t face) {
    // The cells and the shadow one pixel below right.
    if (!visible({int16_t(x), int16_t(y - 1), int16_t(x + text_width(text)), int16_t(y + FONT_HEIGHT - 1)})) return;
    if (!style.transparent) fill_rect({int16_t(x), int16_t(y), int16_t(x + text_width(text) - 1),
                                       int16_t(y + FONT_HEIGHT - 1)}, face);
    bool hot = false;
    int at = x;
    for (char c : text) {
        if (c == '~') {
            hot = !hot;
            continue;
        }
        uint8_t ch = uint8_t(c);
        // The shadow goes first so that the character covers it where they overlap.
        if (style.shadow) draw_char(at + 1, y - 1, ch, COLOUR_BLACK, false);
        draw_char(at, y, ch, hot ? style.hot_key_colour : style.colour, hot);
        at += FONT_WIDTH;
    }
}

void put_bitmap(int x, int y, row_store& rows, const palette& colours, int width) {
    // Entries beyond the palette's count stay 0, black. With 256 slots any pixel byte is a valid
    // index.
    int map[256] = {};
    for (int i = 0; i < colours.count && i < 256; ++i) map[i] = nearest_colour(colours.entries[i]);
    const int height = rows.height;
    // One byte is one pixel, so a width above row_bytes would read past the row.
    width = std::min<int>(width, rows.row_bytes);
    const rect c = clip_rect();
    for (int r = 0; r < height; ++r) {
        // Row 0 is the picture's top: with y 20 and height 10 it lands on 29, and row 9 on 20.
        const int ky = y + height - 1 - r;
        // Tested before get_row, so rows outside the clip are never fetched.
        if (ky < c.y0 || ky > c.y1) continue;
        const uint8_t* row = get_row(rows, uint16_t(r));
        if (!row) continue;
        const int sy = screen_row(ky);
        // Runs compare mapped colours, not raw bytes, so neighbouring indexes that share a drawing
        // colour become one line. Cutting at the left and right is left to the library.
        for (int c = 0; c < width;) {
            int end = c + 1;
            while (end < width && map[row[end]] == map[row[c]]) ++end;
            vgalib::set_colour(map[row[c]]);
            vgalib::line(x + c, sy, x + end - 1, sy);
            c = end;
        }
    }
}

uint16_t alt_key_of(char letter) {
    // Scan codes of A..Z on the keyboard's rows.
    static const uint8_t SCAN[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                     0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return 0;
    // Scan code in the high byte, zero in the low one, as INT 16h reports Alt with a letter: 'x'
    // gives 0x2D00.
    return uint16_t(SCAN[letter - 'A'] << 8);
}

}  // namespace gui
