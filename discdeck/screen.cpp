/*
 * Paints the front panel out of bars, lines, arcs and text at fixed pixel positions. The static
 * parts build up in layers: face colour, gradient frame and button rows, borders and labels, then
 * the black window and its captions. The changing parts, such as digits, command word, repeat
 * arrow and button icons, are redrawn or blanked in place inside that window and those rows. No
 * picture state is kept here; what carries over between calls is the graphics library's current
 * colour, fill style and text style, which some routines set for the next one or take from the
 * caller.
 */
#include "discdeck/screen.h"

#include <cstring>

#include "platform/dosrt/dos.h"

namespace discdeck {

using namespace vgalib;

namespace {

struct rgb {
    int r, g, b;
};

// Entries 1-15; entry 0 stays black.
constexpr rgb SPLASH_PALETTE[15] = {{0, 0, 36},   {0, 0, 40},   {0, 0, 44},   {0, 0, 48},   {0, 0, 52},
                                    {0, 0, 56},   {60, 60, 60}, {40, 40, 0},  {44, 44, 0},  {48, 48, 0},
                                    {52, 52, 0},  {56, 56, 0},  {60, 60, 0},  {20, 20, 20}, {36, 36, 36}};
constexpr rgb PANEL_PALETTE[15] = {{60, 0, 0},   {20, 20, 60}, {0, 60, 0},   {60, 60, 0},   {44, 44, 44},
                                   {24, 0, 24},  {4, 4, 4},    {8, 8, 8},    {12, 12, 12},  {16, 16, 16},
                                   {20, 20, 20}, {24, 24, 24}, {28, 28, 28}, {32, 32, 32},  {36, 36, 36}};

// The table starts at colour 1, hence the i - 1, and colour 0 is not touched. The loop runs to
// MAX_COLOURS, so the table must hold one entry fewer than that.
void program_palette(const palette& pal, const rgb (&entries)[15]) {
    for (int i = 1; i < MAX_COLOURS; ++i)
        set_rgb_palette(pal.colours[i], entries[i - 1].r, entries[i - 1].g, entries[i - 1].b);
}

void fill(int colour, int left, int top, int right, int bottom) {
    set_fill_style(SOLID_FILL, colour);
    bar(left, top, right, bottom);
}

void coloured_line(int colour, int x1, int y1, int x2, int y2) {
    set_colour(colour);
    line(x1, y1, x2, y2);
}

// ---- seven segments ----------------------------------------------------------------------

enum segment { SEG_UL, SEG_LL, SEG_UR, SEG_LR, SEG_TOP, SEG_BOTTOM, SEG_MIDDLE, SEG_COUNT };

// The y values are absolute screen rows, so digits can move only sideways; the x offsets run from
// 0 to 16.
struct seg_line {
    int dx1, y1, dx2, y2;
};

// Three lines a segment, x relative to the digit's left edge.
constexpr seg_line SEGMENT_LINES[SEG_COUNT][3] = {
    {{0, 138, 0, 148}, {1, 139, 1, 147}, {2, 140, 2, 146}},
    {{0, 150, 0, 160}, {1, 151, 1, 159}, {2, 152, 2, 158}},
    {{14, 140, 14, 146}, {15, 139, 15, 147}, {16, 138, 16, 148}},
    {{14, 152, 14, 158}, {15, 151, 15, 159}, {16, 150, 16, 160}},
    {{2, 136, 14, 136}, {3, 137, 13, 137}, {4, 138, 12, 138}},
    {{2, 162, 14, 162}, {3, 161, 13, 161}, {4, 160, 12, 160}},
    {{4, 148, 13, 148}, {3, 149, 14, 149}, {4, 150, 13, 150}},
};

// Bit s of a digit mask stands for segment s in enum order, so the table of lines and the masks
// must change together when the enum does.
constexpr int bit(segment s) { return 1 << s; }

// Lit segments of the values 0-10.
constexpr int DIGIT_SEGMENTS[LCD_DASH + 1] = {
    bit(SEG_UL) | bit(SEG_LL) | bit(SEG_UR) | bit(SEG_LR) | bit(SEG_TOP) | bit(SEG_BOTTOM),
    bit(SEG_UR) | bit(SEG_LR),
    bit(SEG_LL) | bit(SEG_UR) | bit(SEG_TOP) | bit(SEG_BOTTOM) | bit(SEG_MIDDLE),
    bit(SEG_UR) | bit(SEG_LR) | bit(SEG_TOP) | bit(SEG_BOTTOM) | bit(SEG_MIDDLE),
    bit(SEG_UL) | bit(SEG_UR) | bit(SEG_LR) | bit(SEG_MIDDLE),
    bit(SEG_UL) | bit(SEG_LR) | bit(SEG_TOP) | bit(SEG_BOTTOM) | bit(SEG_MIDDLE),
    bit(SEG_UL) | bit(SEG_LL) | bit(SEG_LR) | bit(SEG_TOP) | bit(SEG_BOTTOM) | bit(SEG_MIDDLE),
    bit(SEG_UR) | bit(SEG_LR) | bit(SEG_TOP),
    0x7F,
    bit(SEG_UL) | bit(SEG_UR) | bit(SEG_LR) | bit(SEG_TOP) | bit(SEG_MIDDLE),
    bit(SEG_MIDDLE),
};

// Draws in the current colour, so the same routine lights segments or blanks them. Bits outside
// the seven segments are ignored.
void draw_segments(int mask, int position) {
    for (int s = 0; s < SEG_COUNT; ++s) {
        if (!(mask & (1 << s))) continue;
        for (const seg_line& l : SEGMENT_LINES[s]) line(position + l.dx1, l.y1, position + l.dx2, l.y2);
    }
}

// ---- icons ---------------------------------------------------------------------------------

// A triangle of one-pixel columns from x_from to x_to (either way round),
// full height at x_from and narrowing to the middle row.
void triangle_columns(int x_from, int x_to, int top, int bottom, int dx, int dy) {
    // Both end columns count: 75 to 85 gives 11 columns.
    int n = (x_to > x_from ? x_to - x_from : x_from - x_to) + 1;
    int step = x_to > x_from ? 1 : -1;
    int half = (bottom - top) / 2;
    for (int i = 0; i < n; ++i) {
        // The cut grows evenly from 0 to half the height. For the play icon, rows 218 to 228 give
        // half = 5, so column 85 is cut by 5 at both ends and leaves row 223 as the tip. The test
        // on n avoids dividing by zero for a single column.
        int shrink = n > 1 ? i * half / (n - 1) : 0;
        int x = x_from + i * step + dx;
        bar(x, top + shrink + dy, x, bottom - shrink + dy);
    }
}

void icon_bar(int left, int top, int right, int bottom, int dx, int dy) { bar(left + dx, top + dy, right + dx, bottom + dy); }

// Repaints the whole set, so an icon lit earlier goes dark without anyone remembering which it
// was. Passing ICON_COUNT matches no icon and darkens them all.
void highlight_only(panel_icon lit) {
    for (int i = 0; i < ICON_COUNT; ++i) {
        set_fill_style(SOLID_FILL, i == lit ? COLOUR_LIT : COLOUR_BLACK);
        drawicon(panel_icon(i));
    }
}

// ---- labels --------------------------------------------------------------------------------

struct bracket_label {
    const char* text;
    int left_x, left_end;     // left vertical and the horizontal from it
    int text_x;
    int right_start, right_x; // the horizontal up to the right vertical
    // Counted from 0; drawhottext paints this letter red.
    int hot;                  // index of the hot letter
};

constexpr bracket_label TOP_ROW_LABELS[] = {
    {"PLAY", 28, 65, 71, 97, 138, 0},     {"PAUSE", 143, 152, 157, 192, 198, 2},
    {"SKIPB", 203, 213, 217, 248, 258, 4}, {"REW", 263, 279, 283, 305, 318, 0},
    {"FF", 323, 340, 345, 360, 378, 0},    {"SKIPF", 383, 393, 398, 430, 438, 1},
    {"STOP", 443, 456, 461, 487, 498, 0},  {"EJECT", 503, 512, 517, 548, 558, 0},
    {"QUIT", 563, 570, 575, 600, 608, 0},
};

// In the order the buttons stand, 1 to 9 and then 0, not by digit value.
constexpr int DIGIT_LABEL_X[10] = {53, 111, 170, 228, 287, 345, 404, 462, 521, 579};

struct panel_word {
    char command;
    const char* word;
    int x;
};

constexpr panel_word PANEL_WORDS[] = {
    {'P', "PLAY", 542},  {'E', "EJECT", 540}, {'F', "FF", 550},         {'R', "REW", 548},
    {'B', "SKIPB", 540}, {'K', "SKIPF", 540}, {'S', "STOP", 542},       {'U', "PAUSE", 540},
    {'T', "TRAY OPEN", 530}, {'N', "NONAUDIO", 534},
};

}  // namespace

void setsplashpalette(const palette& pal) { program_palette(pal, SPLASH_PALETTE); }
void setpanelpalette(const palette& pal) { program_palette(pal, PANEL_PALETTE); }

void drawcdcolor() { fill(COLOUR_FACE, 0, 110, 640, 310); }

// Must follow drawcdcolor, whose face fill would cover the frame and the button rows.
void drawgradientborder() {
    const int row_tops[3] = {215, 245, 275};
    // A row of buttons is 20 pixels high: for top 215 the face fills rows 215 to 225, rows 226 and
    // 227 take colours 14 and 15, and rows 228 to 234 run from 14 down to 8, darkening towards the
    // bottom edge.
    for (int top : row_tops) {
        fill(COLOUR_FACE, 25, top, 610, top + 10);
        coloured_line(14, 25, top + 11, 610, top + 11);
        coloured_line(15, 25, top + 12, 610, top + 12);
        for (int k = 0; k < 7; ++k) coloured_line(14 - k, 25, top + 13 + k, 610, top + 13 + k);
    }
    for (int k = 0; k < 7; ++k) {
        set_colour(14 - k);
        // The outer frame grows outwards from 7..632 by 117..303 to 1..638 by 111..309, getting
        // darker with each step.
        rectangle(7 - k, 117 - k, 632 + k, 303 + k);
        // The window frame grows inwards with the same colours and ends at 149..601 by 124..171,
        // exactly one pixel outside the area drawpanel fills.
        rectangle(143 + k, 118 + k, 607 - k, 177 - k);
    }
}

void drawbuttonborder() {
    set_colour(12);
    rectangle(25, 214, 440, 235);
    const int top_row[][2] = {{141, 200}, {201, 260}, {261, 320}, {321, 380}, {381, 440},
                              {441, 500}, {501, 560}, {562, 610}};
    // The borders lie on rows 214 and 235, just outside the gradient rows 215 to 234, so they do
    // not cover the button faces.
    for (const auto& b : top_row) rectangle(b[0], 214, b[1], 235);
    rectangle(25, 244, 318, 265);
    rectangle(317, 244, 610, 265);
    // Boxes are 59 pixels apart at their edges but step by 58, so neighbours overlap by a column:
    // the first spans 25 to 84 and the second starts at 83. The tenth is drawn separately because
    // it is wider and ends at the row's right edge.
    for (int i = 0; i < 9; ++i) rectangle(25 + 58 * i, 274, 84 + 58 * i, 295);
    rectangle(547, 274, 610, 295);
}

// Draws the text with a blank in place of the hot letter, then puts that letter into the gap in
// red. For "PAUSE" with hot 2 it draws "PA SE" and then "U" at x plus the width of "PA". The blank
// keeps the later letters in place only in a font where it is as wide as the letter.
void drawhottext(int x, int y, const char* text, int hot, int colour) {
    char plain[32] = {};
    size_t n = std::strlen(text);
    // Longer texts are cut to 31 characters so that the copy stays terminated.
    if (n >= sizeof plain) n = sizeof plain - 1;
    std::memcpy(plain, text, n);
    char hot_letter[2] = {0, 0};
    char prefix[32] = {};
    // A negative index, or one beyond the text as cut, draws the text without a hot letter.
    if (hot >= 0 && size_t(hot) < n) {
        hot_letter[0] = plain[hot];
        plain[hot] = ' ';
        std::memcpy(prefix, text, size_t(hot));
    }
    set_colour(colour);
    out_text_xy(x, y, plain);
    if (hot_letter[0]) {
        set_colour(COLOUR_RED);
        // The width depends on the text style in force, which must be the same one the plain text
        // was drawn with.
        out_text_xy(x + text_width(prefix), y, hot_letter);
    }
}

void drawword() {
    // The bracket is open where the label stands: for PLAY the horizontals cover 28 to 65 and 97
    // to 138, with the word starting at 71 between them, and both ends drop to row 212 above the
    // button.
    for (const bracket_label& l : TOP_ROW_LABELS) {
        set_colour(COLOUR_BLACK);
        line(l.left_x, 212, l.left_x, 205);
        line(l.left_x, 205, l.left_end, 205);
        line(l.right_start, 205, l.right_x, 205);
        line(l.right_x, 205, l.right_x, 212);
        drawhottext(l.text_x, 198, l.text, l.hot, COLOUR_BLACK);
    }
    drawhottext(175, 245, "MODE", 0, COLOUR_BLACK);
    drawhottext(455, 245, "--", 0, COLOUR_BLACK);
    for (int i = 0; i < 10; ++i) {
        // The remainder turns the tenth label into 0 after 1 to 9.
        char digit[2] = {char('0' + (i + 1) % 10), 0};
        set_colour(COLOUR_BLACK);
        out_text_xy(DIGIT_LABEL_X[i], 276, digit);
        // A second copy one pixel up and left leaves the black one showing as a shadow.
        set_colour(COLOUR_RED);
        out_text_xy(DIGIT_LABEL_X[i] - 1, 275, digit);
    }
}

void drawpanel() { fill(COLOUR_BLACK, 150, 125, 600, 170); }

void drawtimerects() {
    set_colour(1);
    rectangle(529, 158, 582, 166);
    rectangle(395, 130, 517, 168);
    // Fills the one-column gap between the eject box, which ends at 560, and the quit box, which
    // starts at 562; drawn after drawbuttonborder it stays visible.
    line(561, 214, 561, 235);
}

void drawpanelwords() {
    set_colour(COLOUR_FACE);
    out_text_xy(163, 138, "PRESENT");
    out_text_xy(163, 148, " TRACK");
    out_text_xy(260, 138, " LAST");
    out_text_xy(262, 148, "TRACK");
    out_text_xy(353, 138, " TIME");
    out_text_xy(351, 148, "ELAPSED");
}

void drawcompactsign(int x, int y) {
    set_colour(COLOUR_YELLOW);
    out_text_xy(x + 45, y + 10, "COMPACT");
    // The disc lettering: d, i, s, c on a 5-unit letter width, 25 apart.
    const int base = y + 22, unit = 5, gap = 25;
    // The letters are built from arcs and lines relative to lx, which moves on by gap for each
    // one, so the whole sign follows x and y.
    int lx = x + 20;
    arc(lx + 3, base + 8, 0, 360, 3);                   // d: bowl and stem
    line(lx + 6, base, lx + 6, base + 11);
    lx += gap;
    line(lx + 2, base + 5, lx + 2, base + 11);          // i
    put_pixel(lx + 2, base + 2, COLOUR_YELLOW);
    lx += gap;
    arc(lx + 3, base + 6, 90, 270, 3);                  // s: two opposed curves
    arc(lx + 3, base + 10, 270, 90, 3);
    line(lx + 3, base + 3, lx + unit + 1, base + 3);
    line(lx, base + 13, lx + 3, base + 13);
    lx += gap;
    arc(lx + 4, base + 9, 45, 315, 4);                  // c
    (void)unit;
    out_text_xy(x + 22, y + 42, "DIGITAL AUDIO");
}

// Paints the unlit segments black as well as the lit ones, so a new digit replaces the old one
// without clearing first. For 1 the mask is 0x0C and the black set is 0x73. The segments share no
// pixels, so the second pass cannot damage the first.
void printLCDno(int value, int position) {
    if (value < 0 || value > LCD_DASH) return;
    int lit = DIGIT_SEGMENTS[value];
    set_colour(COLOUR_LIT);
    draw_segments(lit, position);
    set_colour(COLOUR_BLACK);
    draw_segments(~lit & 0x7F, position);
}

// Spells NO CD over the four time digits and only adds pixels, so digits still showing there must
// be cleared first, which clearpanel does.
void drawLCDnocd() {
    set_colour(COLOUR_YELLOW);
    // N: both sides and a diagonal.
    draw_segments(bit(SEG_UL) | bit(SEG_LL) | bit(SEG_UR) | bit(SEG_LR), LCD_MIN_TENS);
    line(LCD_MIN_TENS + 2, 138, LCD_MIN_TENS + 14, 160);
    draw_segments(DIGIT_SEGMENTS[0], LCD_MIN_UNITS);                                   // O
    draw_segments(bit(SEG_UL) | bit(SEG_LL) | bit(SEG_TOP) | bit(SEG_BOTTOM), LCD_SEC_TENS);  // C
    // D: the left side, top and bottom, and a rounded right side.
    draw_segments(bit(SEG_UL) | bit(SEG_LL) | bit(SEG_TOP) | bit(SEG_BOTTOM), LCD_SEC_UNITS);
    // The curve is centred on row 149, the middle of the digit, and reaches x = 510, the last
    // column clearpanel blanks for this field.
    arc(LCD_SEC_UNITS + 8, 149, 270, 90, 12);
}

// Blanks the four digit fields but not the captions or the colon; the colon at 455 to 457 falls
// between the last two bars and needs clearcolon.
void clearpanel() {
    set_fill_style(SOLID_FILL, COLOUR_BLACK);
    bar(205, 134, 255, 164);
    bar(295, 134, 345, 164);
    bar(405, 134, 450, 164);
    bar(465, 134, 510, 164);
    // Leaves the lit colour current, which drawcolon uses if nothing else changes it in between.
    set_colour(COLOUR_LIT);
}

void drawcolon() {
    line(455, 141, 455, 144);
    line(456, 140, 456, 145);
    line(457, 141, 457, 144);
    line(455, 154, 455, 157);
    line(456, 153, 456, 158);
    line(457, 154, 457, 157);
}

void clearcolon() { fill(COLOUR_BLACK, 455, 140, 457, 160); }

void clearmsgpanelcmd() { fill(COLOUR_BLACK, 530, 130, 600, 144); }

const char* msgpanel_word(char command, int* x) {
    for (const panel_word& w : PANEL_WORDS)
        if (w.command == command) {
            // The position is written only on a match, and a caller that wants just the word may
            // pass null.
            if (x) *x = w.x;
            return w.word;
        }
    return nullptr;
}

// Nothing is erased first, so a word already showing must be removed with clearmsgpanelcmd or the
// two overlap.
void showmsgpanelcmd(char command) {
    int x = 0;
    if (const char* word = msgpanel_word(command, &x)) {
        set_colour(COLOUR_LIT);
        out_text_xy(x, 131, word);
    }
    // The wait also happens for a letter without a word.
    dos::delay(50);
}

void clearmode() { fill(COLOUR_BLACK, 529, 145, 582, 155); }

// A shaft on row 150 whose two short columns form a head pointing right. Like the circle, it stays
// within the area clearmode blanks, which has to run before switching from one to the other.
void drawstraightplay() {
    set_colour(COLOUR_LIT);
    line(581, 149, 581, 151);
    line(580, 148, 580, 152);
    line(529, 150, 582, 150);
}

// A closed loop with its upper arrowhead pointing left and its lower one pointing right, so it
// reads as running anticlockwise.
void drawcircleplay() {
    set_colour(COLOUR_LIT);
    line(545, 146, 545, 148);
    line(546, 145, 546, 149);
    line(532, 147, 579, 147);
    arc(532, 150, 90, 270, 3);
    arc(579, 150, 270, 90, 3);
    line(532, 153, 579, 153);
    line(566, 152, 566, 154);
    line(565, 151, 565, 155);
}

// Stays a pixel or more inside the box drawn by drawtimerects, so the frame survives the clearing.
void cleartimemonitor() { fill(COLOUR_BLACK, 531, 159, 580, 165); }

void drawicon(panel_icon icon, int dx, int dy) {
    switch (icon) {
    case ICON_PLAY: triangle_columns(75, 85, 218, 228, dx, dy); break;
    case ICON_PAUSE:
        icon_bar(166, 218, 169, 227, dx, dy);
        icon_bar(171, 218, 174, 227, dx, dy);
        break;
    case ICON_SKIPB:
        // Running the columns from right to left makes the triangle point left; the forward icons
        // pass them in rising order.
        triangle_columns(236, 226, 219, 227, dx, dy);
        icon_bar(225, 219, 226, 227, dx, dy);
        break;
    case ICON_REW:
        triangle_columns(289, 279, 219, 227, dx, dy);
        triangle_columns(300, 290, 219, 227, dx, dy);
        break;
    case ICON_FF:
        triangle_columns(339, 349, 219, 227, dx, dy);
        triangle_columns(350, 360, 219, 227, dx, dy);
        break;
    case ICON_SKIPF:
        triangle_columns(406, 416, 219, 227, dx, dy);
        icon_bar(417, 219, 418, 227, dx, dy);
        break;
    case ICON_STOP: icon_bar(467, 219, 473, 227, dx, dy); break;
    case ICON_EJECT:
        for (int x = 526; x <= 534; ++x) {
            // Distance from the centre column 530 lowers the top edge: column 530 starts at row
            // 219 and column 526 at 223, which gives an upward arrow with its base on row 224.
            int from_apex = x < 530 ? 530 - x : x - 530;
            icon_bar(x, 219 + from_apex, x, 224, dx, dy);
        }
        icon_bar(526, 226, 534, 228, dx, dy);
        break;
    case ICON_COUNT: break;
    }
}

void drawquiticon(int dx, int dy) {
    // The fill and line colours are both set here, so a highlight colour left by an earlier icon
    // does not leak into this one.
    set_fill_style(SOLID_FILL, COLOUR_BLACK);
    icon_bar(586, 220, 591, 227, dx, dy);
    set_colour(COLOUR_BLACK);
    // The first four lines outline a slanted door edge; the other four are an arrow pointing right
    // towards the filled block.
    const int lines[][4] = {{593, 220, 593, 228}, {593, 220, 596, 221}, {596, 221, 596, 229}, {593, 228, 596, 229},
                            {574, 224, 582, 224}, {579, 221, 579, 227}, {580, 222, 580, 226}, {581, 223, 581, 225}};
    for (const auto& l : lines) line(l[0] + dx, l[1] + dy, l[2] + dx, l[3] + dy);
}

void highlightplay() { highlight_only(ICON_PLAY); }
void highlightpause() { highlight_only(ICON_PAUSE); }
void highlightstop() { highlight_only(ICON_STOP); }
void highlighteject() { highlight_only(ICON_EJECT); }
void highlightskipf() { highlight_only(ICON_SKIPF); }
void highlightskipb() { highlight_only(ICON_SKIPB); }
void highlightff() { highlight_only(ICON_FF); }
void highlightrew() { highlight_only(ICON_REW); }

void clearallbuttonhighlight() {
    highlight_only(ICON_COUNT);
    // The quit icon is not part of panel_icon, so the loop in highlight_only does not reach it.
    drawquiticon();
}

}  // namespace discdeck
