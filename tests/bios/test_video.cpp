// INT 10h in text mode 03h: teletype, cursor, scrolling, cell writes, modes.
#include <gtest/gtest.h>

#include <string>

#include "platform/bios/bios.h"
#include "platform/bios/video.h"
#include "platform/core/machine.h"
#include "tests/support/soft_int.h"

namespace {

using namespace pc;

// Drives the text screen through INT 10h and checks what a program could see: the cells at B8000h,
// the cursor and the mode. print sends text through the teletype call, whose characters also go to
// the console sink collected here. text_screen_row gives a row without its trailing blanks, so an
// empty string means a blank row. Rows and columns count from 0, and a position is one word with
// the row in the high byte. The sink is set after the BIOS is attached.
struct video_fixture : ::testing::Test {
    machine m;
    std::string sink;
    void SetUp() override {
        attach_pc_chipset_and_bios(m, bios_settings{});
        m.console_sink = [this](uint8_t ch) { sink += char(ch); };
    }
    cpu_regs int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        return kit_test::soft_int(m, 0x10, ax, bx, cx, dx);
    }
    void print(const std::string& s) {
        // The cast to uint8_t keeps a character above 7Fh from being sign-extended over the
        // function number 0Eh.
        for (char c : s) int10(uint16_t(0x0E00 | uint8_t(c)));
    }
    uint16_t cursor() { return int10(0x0300).dx; }
    // A cell is two bytes, character then attribute: row 3, column 1 gives (3 * 80 + 1) * 2 + 1 =
    // 483, the byte at B81E3h.
    uint8_t attribute(int row, int col) { return m.mem.rd8(0xB8000 + uint32_t(row * 80 + col) * 2 + 1); }
};

TEST_F(video_fixture, TeletypeHandlesControlCharactersAndFeedsTheSink) {
    print("AB\r\nCD\bE\a");
    EXPECT_EQ(text_screen_row(m, 0), "AB");
    // Backspace moves the cursor without erasing; it is the E that replaces the D.
    EXPECT_EQ(text_screen_row(m, 1), "CE");
    EXPECT_EQ(cursor(), 0x0102);
    EXPECT_EQ(sink, "AB\r\nCD\bE\a");
    print("\r\b\b");
    EXPECT_EQ(cursor(), 0x0100) << "backspace stops at the left edge";
}

TEST_F(video_fixture, TeletypeWrapsAtColumn80AndScrollsAtTheBottom) {
    print(std::string(85, 'x'));
    EXPECT_EQ(text_screen_row(m, 1), "xxxxx");
    int10(0x0200, 0, 0, 0x0000);
    // The cursor reaches row 24 after 24 lines, so the last two line feeds scroll once each. L100
    // and L101 go, along with the x's left on their rows, and L102 is on top.
    for (int i = 0; i < 26; ++i) print(std::string(1, 'L').append(std::to_string(100 + i)).append("\r\n"));
    EXPECT_EQ(text_screen_row(m, 0), "L102");
    EXPECT_EQ(text_screen_row(m, 23), "L125");
    EXPECT_EQ(text_screen_row(m, 24), "");
    EXPECT_EQ(attribute(24, 0), TEXT_ATTRIBUTE);
    EXPECT_EQ(cursor(), 0x1800);

    int10(0x0200, 0, 0, 0x1950);  // parked below the screen, as a hidden cursor
    EXPECT_EQ(cursor(), 0x1950);
    print("Z");
    // The position is row 25, column 80, both one past the end, and is brought back to the last
    // cell. Writing there wraps, which scrolls the Z up to row 23.
    EXPECT_EQ(text_screen_row(m, 23), std::string(79, ' ') + "Z") << "drawn in the last cell, then scrolled";
    EXPECT_EQ(cursor(), 0x1800);
}

TEST_F(video_fixture, ScrollWindowUpAndDown) {
    print("a123\r\nb456\r\nc789\r\ndxyz\r\ne000");
    // CX is the top left corner, DX the bottom right, and BH the attribute of the emptied line.
    // Only 23 in a123 is outside no column but 3: row 0 takes 45 from below and keeps its own a
    // and 3.
    int10(0x0601, 0x1E00, 0x0001, 0x0302);  // rows 0-3, columns 1-2, one line up, yellow on blue
    EXPECT_EQ(text_screen_row(m, 0), "a453");
    EXPECT_EQ(text_screen_row(m, 2), "cxy9");
    EXPECT_EQ(text_screen_row(m, 3), "d  z");
    EXPECT_EQ(text_screen_row(m, 4), "e000");
    EXPECT_EQ(attribute(3, 1), 0x1E);
    EXPECT_EQ(attribute(3, 3), TEXT_ATTRIBUTE);
    // Rows 0 and 2 land on rows 2 and 4, the old rows 3 and 4 fall out at the bottom, and rows 0
    // and 1 become blank.
    int10(0x0702, 0x0700, 0x0000, 0x0403);  // rows 0-4 down by two
    EXPECT_EQ(text_screen_row(m, 1), "");
    EXPECT_EQ(text_screen_row(m, 2), "a453");
    EXPECT_EQ(text_screen_row(m, 4), "cxy9");
    int10(0x0600, 0x0700, 0x0000, 0x184F);  // AL = 0 blanks the window
    for (int r = 0; r < TEXT_ROWS; ++r) EXPECT_EQ(text_screen_row(m, r), "");
}

TEST_F(video_fixture, WriteCharacterAtCursorWithAndWithoutAttribute) {
    int10(0x0200, 0, 0, 0x024E);                 // row 2, column 78
    // From column 78 two characters fit on row 2, and the other two go on at the start of row 3.
    int10(0x0941, 0x004F, 4);                    // 'A' x4, white on red
    EXPECT_EQ(cursor(), 0x024E) << "the cursor stays";
    EXPECT_EQ(text_screen_row(m, 2), std::string(78, ' ') + "AA");
    EXPECT_EQ(text_screen_row(m, 3), "AA");
    EXPECT_EQ(attribute(3, 1), 0x4F);
    // AH=0Ah changes the character alone, so the B keeps the attribute 4Fh of the A it replaces.
    int10(0x0A42, 0, 1);
    EXPECT_EQ(attribute(2, 78), 0x4F);
    EXPECT_EQ(int10(0x0800).ax, 0x4F42);
    int10(0x0200, 0, 0, 0x184F);
    // Only one of the ten fits in the last cell; the rest are dropped and nothing scrolls.
    int10(0x0943, 0x0007, 10);
    EXPECT_EQ(text_screen_row(m, 24), std::string(79, ' ') + "C") << "stops at the end of the screen";
}

TEST_F(video_fixture, ModesAndCursorShape) {
    // AH is the number of columns, 50h = 80, and AL the mode.
    EXPECT_EQ(int10(0x0F00).ax, 0x5003);
    print("hello");
    int10(0x0100, 0, 0x2000);
    EXPECT_EQ(int10(0x0300).cx, 0x2000);
    int10(0x0012);
    EXPECT_EQ(int10(0x0F00).al(), VIDEO_MODE_VGA_640X480);
    EXPECT_EQ(m.mem.rd8(BDA_VIDEO_MODE), VIDEO_MODE_VGA_640X480);
    // Bit 7 of the mode number asks for the screen memory to be kept; the plain 03h below clears
    // it.
    int10(0x0083);  // back to text, keeping the buffer
    EXPECT_EQ(text_screen_row(m, 0), "hello");
    int10(0x0003);
    EXPECT_EQ(text_screen_row(m, 0), "");
    EXPECT_EQ(attribute(0, 0), TEXT_ATTRIBUTE);
    int10(0x0013);  // a mode this BIOS does not have
    EXPECT_EQ(int10(0x0F00).al(), VIDEO_MODE_TEXT);
}

}  // namespace
