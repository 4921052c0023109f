/*
 * Drives the mouse through interrupt 33h and paints the start-up splash screen. The mouse wrappers
 * put a function number and its arguments into registers and issue one interrupt; setupmouse runs
 * them in the order the panel needs, and panelhit turns coordinates into a command letter. The
 * splash drawing relies on the splash palette being loaded, since it works with plain colour
 * numbers.
 */
#include "discdeck/msespl.h"

#include "cdlib/cdrom.h"
#include "discdeck/screen.h"
#include "platform/dosrt/dos.h"
#include "platform/doslib/vgalib/vgalib.h"

namespace discdeck {

using namespace vgalib;

namespace {

constexpr int CURSOR_HOT_SPOT = 4;
// Sixteen rows of screen mask, then sixteen of cursor mask, one word a row. The driver ANDs the
// first with the screen and XORs the second, so a pixel with both bits 0 turns black and one with
// screen bit 1 and cursor bit 0 shows the background.
constexpr int CURSOR_WORDS = 32;

// An arrow pointing up and left; its tip sits at the hot spot (4, 4).
constexpr uint16_t ARROW_CURSOR[CURSOR_WORDS] = {
    // screen mask
    0xFFFF, 0xFFFF, 0xFFFF, 0xF07F, 0xF03F, 0xF01F, 0xF00F, 0xF007,
    0xF003, 0xF001, 0xF00F, 0xF10F, 0xF387, 0xFF87, 0xFFC3, 0xFFC3,
    // cursor mask
    0x0000, 0x0000, 0x0000, 0x0000, 0x0700, 0x0780, 0x07C0, 0x07E0,
    0x07F0, 0x07C0, 0x06C0, 0x0460, 0x0060, 0x0030, 0x0030, 0x0000,
};

dos::regs mouse_call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    dos::regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    dos::int86(0x33, r);
    return r;
}

struct mouse_area {
    int top, bottom, left, right;
    char command;
};

// Neighbouring areas leave a gap that belongs to no command: (150, 220) gives 'U', but x = 140 on
// that row gives 0.
constexpr mouse_area PANEL_AREAS[] = {
    {215, 234, 26, 139, 'P'},  {215, 234, 141, 199, 'U'}, {215, 234, 201, 259, 'B'}, {215, 234, 261, 319, 'R'},
    {215, 234, 321, 379, 'F'}, {215, 234, 381, 439, 'K'}, {215, 234, 441, 499, 'S'}, {215, 234, 501, 559, 'E'},
    {215, 234, 563, 619, 'Q'}, {245, 264, 26, 316, 'M'},  {245, 264, 318, 608, '-'},
    {275, 294, 26, 82, '1'},   {275, 294, 84, 140, '2'},  {275, 294, 142, 198, '3'}, {275, 294, 200, 256, '4'},
    {275, 294, 258, 314, '5'}, {275, 294, 316, 372, '6'}, {275, 294, 374, 430, '7'}, {275, 294, 432, 488, '8'},
    {275, 294, 490, 546, '9'}, {275, 294, 548, 604, '0'},
};

}  // namespace

char panelhit(int x, int y) {
    for (const mouse_area& a : PANEL_AREAS)
        if (y >= a.top && y <= a.bottom && x >= a.left && x <= a.right) return a.command;
    return 0;
}

void initmouse() { mouse_call(0x00); }

void setgrphmse() {
    cdlib::far_local masks(CURSOR_WORDS * 2);
    // Without memory for the masks the driver keeps its present cursor shape.
    if (!masks.at) return;
    for (int i = 0; i < CURSOR_WORDS; ++i) dos::poke(masks.at + uint32_t(2 * i), ARROW_CURSOR[i]);
    // The registers are filled by hand because mouse_call has no way to pass ES, and function 9
    // takes the masks' address in ES:DX.
    dos::regs r;
    r.ax = 0x09;
    r.bx = CURSOR_HOT_SPOT;
    r.cx = CURSOR_HOT_SPOT;
    r.es = dos::FP_SEG(masks.at);
    r.dx = dos::FP_OFF(masks.at);
    dos::int86(0x33, r);
}

void displaymse() { mouse_call(0x01); }
void hidemse() { mouse_call(0x02); }
void initposmse() { mouse_call(0x04, 0, 50, 50); }
void horlimitmse() { mouse_call(0x07, 0, 5, 625); }
void verlimitmse() { mouse_call(0x08, 0, PANEL_MOUSE_TOP, PANEL_MOUSE_BOTTOM); }
void helpverlimitmse() { mouse_call(0x08, 0, HELP_MOUSE_TOP, HELP_MOUSE_BOTTOM); }
// The double-speed threshold is set to its highest value, so ordinary movement is never doubled.
void accelmse() { mouse_call(0x13, 0, 0, 0xFFFF); }
// The ratio is in mickeys per 8 pixels: 31 asks for almost 4 mickeys of movement per pixel on both
// axes.
void motionmse() { mouse_call(0x0F, 0, 31, 31); }

// The reset comes first because it restores the driver's defaults and would undo the other
// settings. The start position (50, 50) lies above the panel's range; setting the vertical limits
// last pulls the pointer down into it.
void setupmouse() {
    initmouse();
    setgrphmse();
    displaymse();
    initposmse();
    horlimitmse();
    verlimitmse();
}

mouse_presses mousepresses(int button) {
    // Function 5 also zeroes the driver's count for this button, so a press is reported once.
    dos::regs r = mouse_call(0x05, uint16_t(button));
    mouse_presses p;
    p.count = r.bx;
    p.x = int16_t(r.cx);
    p.y = int16_t(r.dx);
    return p;
}

void drawsplashscreen() {
    set_line_style(SOLID_LINE, 0, NORM_WIDTH);
    set_fill_style(SOLID_FILL, 15);
    bar(75, 75, 575, 375);
    set_colour(7);
    line(75, 75, 75, 375);
    line(75, 75, 575, 75);
    line(74, 74, 74, 376);
    line(74, 74, 576, 74);
    set_colour(0);
    line(575, 75, 575, 375);
    line(75, 375, 575, 375);
    line(576, 74, 576, 376);
    line(74, 376, 576, 376);

    const int bands[6][2] = {{80, 90}, {91, 100}, {101, 110}, {111, 120}, {121, 130}, {131, 140}};
    // Band i uses colour i + 1; splash colours 1 to 6 are blues of rising brightness, so the sky
    // lightens downwards.
    for (int i = 0; i < 6; ++i) {
        set_fill_style(SOLID_FILL, i + 1);
        bar(80, bands[i][0], 570, bands[i][1]);
    }

    set_colour(0);
    rectangle(80, 80, 570, 370);
    // The gaps double from 1 to 64 rows, which makes the lines read as a floor receding to the
    // horizon at row 141.
    for (int y : {141, 142, 144, 148, 156, 172, 204, 268}) line(80, y, 570, y);
    const int floor_lines[][4] = {{310, 141, 200, 370}, {280, 141, 80, 270}, {250, 141, 80, 200},
                                  {220, 141, 80, 160},  {340, 141, 450, 370}, {370, 141, 570, 270},
                                  {400, 141, 570, 200}, {430, 141, 570, 160}};
    for (const auto& l : floor_lines) line(l[0], l[1], l[2], l[3]);

    set_text_style(SMALL_FONT, HORIZ_DIR, 14);
    // Seven copies step one pixel up and left; colours 8 to 13 are brightening yellows and the
    // last, 14, is a dark grey face on top.
    for (int i = 0; i < 7; ++i) {
        set_colour(8 + i);
        out_text_xy(225 - i, 180 - i, "CD-PLAYER");
    }
    set_text_style(SMALL_FONT, HORIZ_DIR, 4);
    set_colour(6);
    out_text_xy(85, 310, "Version 1.02");
    out_text_xy(85, 320, "Tarvel Sound Systems");
    out_text_xy(85, 330, "14 June 1994");
    out_text_xy(85, 340, "All rights reserved.");
}

void clearsplashscreen() {
    // The area is larger than the splash frame (74 to 576 by 74 to 376), so the outer border lines
    // go too.
    set_fill_style(SOLID_FILL, 0);
    bar(50, 50, 600, 400);
}

}  // namespace discdeck
