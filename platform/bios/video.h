// The BIOS video service (INT 10h) for the colour text mode 03h: 80x25 cells
// of character and attribute at B800:0000, one display page, the cursor in the
// data area. Mode 12h (640x480, 16 colours) is recorded; drawing it is the VGA's.
#pragma once
#include <cstdint>
#include <string>

#include "platform/core/memory.h"

namespace pc {

struct machine;

constexpr uint32_t BDA_VIDEO_MODE = 0x449;     // byte
constexpr uint32_t BDA_VIDEO_COLUMNS = BDA_LINEAR + bda::SCREEN_COLUMNS;  // word
constexpr uint32_t BDA_VIDEO_PAGE_SIZE = 0x44C;
constexpr uint32_t BDA_CURSOR_POS = 0x450;     // word per page: column low, row high
constexpr uint32_t BDA_CURSOR_SHAPE = 0x460;   // word: start line high, end line low
constexpr uint32_t BDA_ACTIVE_PAGE = 0x462;
constexpr uint32_t BDA_CRTC_PORT = 0x463;
constexpr uint32_t BDA_VIDEO_ROWS = 0x484;     // byte: rows - 1

constexpr uint8_t VIDEO_MODE_TEXT = 0x03;
constexpr uint8_t VIDEO_MODE_VGA_640X480 = 0x12;
constexpr int TEXT_COLUMNS = 80;
constexpr int TEXT_ROWS = 25;
constexpr uint8_t TEXT_ATTRIBUTE = 0x07;

struct video_state {
    uint8_t mode = VIDEO_MODE_TEXT;
};

// Text mode 03h, cleared, cursor home, and INT 10h:
// 00h set mode (03h, 12h; bit 7 keeps the screen), 01h cursor shape, 02h/03h
// set/get cursor, 06h/07h scroll a window up/down, 08h read the cell at the
// cursor, 09h/0Ah write a character (with/without attribute) CX times,
// 0Eh teletype (CR, LF, BS, BEL; wraps and scrolls; every character also goes
// to m.console_sink), 0Fh get mode. With a VGA attached (platform/vga) mode 12h
// switches it to graphics, 10h sets and reads its palette registers (00h-03h,
// 07h-09h, 13h, 1Ah) and DAC (10h, 12h, 15h, 17h-19h), and 1A00h reports it.
void attach_video(machine& m);

// Row 0-24 of the text screen as characters, trailing blanks dropped.
std::string text_screen_row(const machine& m, int row);

}  // namespace pc
