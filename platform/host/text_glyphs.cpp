#include "platform/host/text_glyphs.h"

#include "platform/core/dot_font.h"

namespace host {

namespace {

constexpr int FONT_LEFT = 1;  // the dots fill the 8x16 cell's middle
constexpr int FONT_TOP = 1;

// Box-drawing characters B3h-DAh: the weight of the line towards each edge.
enum line_weight : uint8_t { NONE = 0, SINGLE = 1, DOUBLE = 2 };
struct box_lines {
    uint8_t up, down, left, right;
};
constexpr int BOX_FIRST = 0xB3;
constexpr int BOX_LAST = 0xDA;
constexpr box_lines BOX[BOX_LAST - BOX_FIRST + 1] = {
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0}, {2, 2, 2, 0},  // B3-B9
    {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0}, {0, 1, 1, 0}, {1, 0, 0, 1},  // BA-C0
    {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1},  // C1-C7
    {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2}, {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2},  // C8-CE
    {1, 0, 2, 2}, {2, 0, 1, 1}, {0, 1, 2, 2}, {0, 2, 1, 1}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2},  // CF-D5
    {0, 2, 0, 1}, {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},                              // D6-DA
};
constexpr int MID_X = GLYPH_WIDTH / 2 - 1;
constexpr int MID_Y = GLYPH_HEIGHT / 2 - 1;
constexpr int DOUBLE_GAP = 2;  // the two lines of a double line lie this far either side of the middle

// Whether `pos` lies on one line of a box character. The line runs along one
// axis: `back` and `ahead` are its weights towards 0 and towards `last`;
// `near` and `far` those of the crossing lines on its own side and on the
// other; `side` is -1 or +1 for the two lines of a double line, 0 for a single.
bool line_covers(uint8_t back, uint8_t ahead, uint8_t near, uint8_t far, int side, int mid, int last, int pos) {
    const int g = DOUBLE_GAP;
    int back_end = last, ahead_start = 0;
    if (side == 0) {
        bool both = near && far;
        bool cross_double = near == DOUBLE || far == DOUBLE;
        if (!ahead) back_end = cross_double ? (both ? mid - g : mid + g) : mid;
        if (!back) ahead_start = cross_double ? (both ? mid + g : mid - g) : mid;
    } else if (near == DOUBLE) {
        back_end = mid - g;
        ahead_start = mid + g;
    } else {
        if (!ahead) back_end = near == SINGLE ? mid : far == DOUBLE ? mid + g : mid;
        if (!back) ahead_start = near == SINGLE ? mid : far == DOUBLE ? mid - g : mid;
    }
    return (back && pos <= back_end) || (ahead && pos >= ahead_start);
}

bool box_pixel(const box_lines& b, int x, int y) {
    constexpr int LAST_X = GLYPH_WIDTH - 1, LAST_Y = GLYPH_HEIGHT - 1;
    uint8_t vertical = b.up > b.down ? b.up : b.down;
    uint8_t horizontal = b.left > b.right ? b.left : b.right;
    if (vertical == SINGLE && x == MID_X && line_covers(b.up, b.down, b.left, b.right, 0, MID_Y, LAST_Y, y))
        return true;
    if (vertical == DOUBLE) {
        if (x == MID_X - DOUBLE_GAP && line_covers(b.up, b.down, b.left, b.right, -1, MID_Y, LAST_Y, y)) return true;
        if (x == MID_X + DOUBLE_GAP && line_covers(b.up, b.down, b.right, b.left, 1, MID_Y, LAST_Y, y)) return true;
    }
    if (horizontal == SINGLE && y == MID_Y && line_covers(b.left, b.right, b.up, b.down, 0, MID_X, LAST_X, x))
        return true;
    if (horizontal == DOUBLE) {
        if (y == MID_Y - DOUBLE_GAP && line_covers(b.left, b.right, b.up, b.down, -1, MID_X, LAST_X, x)) return true;
        if (y == MID_Y + DOUBLE_GAP && line_covers(b.left, b.right, b.down, b.up, 1, MID_X, LAST_X, x)) return true;
    }
    return false;
}

}  // namespace

bool glyph_pixel(uint8_t ch, int x, int y) {
    if (pc::has_dots(ch)) return pc::dot_pixel(ch, x, y, FONT_LEFT, FONT_TOP);
    if (ch >= BOX_FIRST && ch <= BOX_LAST) return box_pixel(BOX[ch - BOX_FIRST], x, y);
    switch (ch) {
    case 0x00: case 0xFF: return false;
    case 0xDB: return true;
    case 0xDC: return y >= GLYPH_HEIGHT / 2;
    case 0xDF: return y < GLYPH_HEIGHT / 2;
    case 0xDD: return x < GLYPH_WIDTH / 2;
    case 0xDE: return x >= GLYPH_WIDTH / 2;
    case 0xB0: return (x % 4 == 0) && (y % 2 == 0);
    case 0xB1: return (x + y) % 2 == 0;
    case 0xB2: return !((x % 4 == 0) && (y % 2 == 0));
    default: return x >= 2 && x <= 5 && y >= 5 && y <= 10;  // a mark for what has no glyph here
    }
}

}  // namespace host
