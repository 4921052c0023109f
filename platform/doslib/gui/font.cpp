// The kit's text font: 8 x 14 cells. Printable ASCII is a 5 x 7 dot design,
// each dot one pixel wide and two high; the arrows, shades and lines of the
// code page that screens use are drawn by shape.
#include "platform/doslib/gui/font.h"

#include "platform/doslib/gui/dot_font.h"

namespace gui {

namespace {

constexpr int DOT_LEFT = 1;  // the dots' place in the cell
constexpr int DOT_TOP = 0;

constexpr int MID_X = FONT_WIDTH / 2 - 1;
constexpr int MID_Y = FONT_HEIGHT / 2 - 1;

// An arrow along a column: the shaft the whole height, the head's rows widen
// towards the tip.
bool vertical_arrow(int x, int y, bool up) {
    int from_tip = up ? y - 2 : (FONT_HEIGHT - 3) - y;
    if (from_tip < 0) return false;
    if (x == MID_X) return true;
    int spread = x < MID_X ? MID_X - x : x - MID_X;
    return spread <= 3 && from_tip == spread;
}

bool horizontal_arrow(int x, int y, bool right) {
    int from_tip = right ? (FONT_WIDTH - 1) - x : x;
    if (y == MID_Y) return from_tip >= 0;
    int spread = y < MID_Y ? MID_Y - y : y - MID_Y;
    return spread <= 3 && from_tip == spread;
}

}  // namespace

bool font_pixel(uint8_t ch, int x, int y) {
    if (x < 0 || x >= FONT_WIDTH || y < 0 || y >= FONT_HEIGHT) return false;
    if (has_dots(ch)) return dot_pixel(ch, x, y, DOT_LEFT, DOT_TOP);
    switch (ch) {
    case 0x18: return vertical_arrow(x, y, true);
    case 0x19: return vertical_arrow(x, y, false);
    case 0x1A: return horizontal_arrow(x, y, true);
    case 0x1B: return horizontal_arrow(x, y, false);
    case 0xB0: return (x % 4 == 0 && y % 2 == 0) || (x % 4 == 2 && y % 2 == 1);
    case 0xB1: return (x + y) % 2 == 0;
    case 0xB2: return !((x % 4 == 0 && y % 2 == 0) || (x % 4 == 2 && y % 2 == 1));
    case 0xB3: return x == MID_X;
    case 0xC4: return y == MID_Y;
    case 0xDB: return true;
    default: return false;
    }
}

}  // namespace gui
