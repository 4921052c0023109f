/*
 * Clears the text screen, moves and reads the cursor through BIOS video calls, and times intervals
 * by the DOS clock. Callers count rows and columns from 1, the BIOS from 0, so the shift is made
 * here.
 */
#include "cdtools/screen.h"

#include "platform/dosrt/dos.h"

namespace cdtools {

namespace {
constexpr long SECONDS_PER_DAY = 24L * 60 * 60;
constexpr uint8_t TEXT_ATTRIBUTE = 0x07;
constexpr uint16_t SCREEN_BOTTOM_RIGHT = (24 << 8) | 79;
}  // namespace

void clear_screen() {
    dos::regs r;
    r.ax = 0x0600;  // scroll up, all lines
    r.bx = uint16_t(TEXT_ATTRIBUTE << 8);
    r.cx = 0;
    r.dx = SCREEN_BOTTOM_RIGHT;
    dos::int86(0x10, r);
    go_to(1, 1);
}

void go_to(int column, int row) {
    dos::regs r;
    r.ax = 0x0200;
    r.bx = 0;
    r.dx = uint16_t(((row - 1) << 8) | (column - 1));
    dos::int86(0x10, r);
}

int current_row() {
    dos::regs r;
    r.ax = 0x0300;
    r.bx = 0;
    dos::int86(0x10, r);
    return r.dh() + 1;
}

long dos_seconds() {
    dos::date_time t = dos::get_date_time();
    return long(t.hour) * 3600 + long(t.minute) * 60 + t.second;
}

long seconds_since(long start) {
    long d = dos_seconds() - start;
    // A start at 86390 read again at 5 gives -86385, and the added day turns that into 15 seconds.
    return d < 0 ? d + SECONDS_PER_DAY : d;
}

}  // namespace cdtools
