// The INT 33h mouse driver: its functions, host moves and clicks, and scripted
// events pulled in by a program that polls the mouse alone.
#include <gtest/gtest.h>

#include "platform/bios/bios.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/mouse.h"
#include "platform/core/machine.h"
#include "tests/support/soft_int.h"

namespace {

using namespace pc;

// Builds a machine with the BIOS and mouse driver for each test, then plays both sides of the
// mouse. Host input enters through mouse_move, mouse_click and mouse_button_event, while the
// program's side goes through int33, which raises the real interrupt. Results are read from the
// returned registers, from position(), which makes a further driver call, or straight from the
// fields of m.mouse. Driver state carries over from call to call within a test, so the order of
// steps matters.
struct mouse_fixture : ::testing::Test {
    machine m;
    void SetUp() override {
        attach_pc_chipset_and_bios(m, bios_settings{});
        attach_mouse(m);
    }
    cpu_regs int33(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0) {
        return kit_test::soft_int(m, 0x33, ax, bx, cx, dx, es);
    }
    // The registers are read as signed words, so a coordinate with its top bit set comes back
    // negative instead of as a large number.
    std::pair<int, int> position() {
        cpu_regs r = int33(MOUSE_GET_POSITION);
        return {int16_t(r.cx), int16_t(r.dx)};
    }
};

// The machine is built by hand because the fixture would attach the driver, whose presence answer
// would replace the 0 expected in AX.
TEST(mouse_presence, WithoutTheDriverAResetAnswersNothing) {
    machine m;
    attach_pc_chipset_and_bios(m, bios_settings{});
    cpu_regs r;
    software_int(m, 0x33, r);
    EXPECT_EQ(r.ax, 0);
}

TEST_F(mouse_fixture, ResetAnswersPresenceAndCentresOnTheModesScreen) {
    cpu_regs r = int33(MOUSE_RESET);
    EXPECT_EQ(r.ax, MOUSE_PRESENT);
    EXPECT_EQ(r.bx, 2);
    EXPECT_EQ(position(), std::make_pair(320, 100)) << "text mode: 640x200";
    EXPECT_EQ(m.mouse->cursor_level, -1) << "hidden after a reset";

    // The mode must be set before the second reset, which takes its centre from the current
    // screen: 640x480 gives 320,240.
    cpu_regs mode;
    mode.ax = 0x0012;
    software_int(m, 0x10, mode);
    int33(MOUSE_RESET);
    EXPECT_EQ(position(), std::make_pair(320, 240));
    mouse_move(m, 1000, 1000);
    EXPECT_EQ(position(), std::make_pair(639, 479));
}

TEST_F(mouse_fixture, FunctionsByTable) {
    struct step {
        const char* name;
        uint16_t ax, bx, cx, dx;
        int x, y;  // position after the call
    };
    // Each row starts from the state the row before it left. The range 100 to 625 pulls x from 50
    // to 100; the bounds 294 and 229 are put in order, so y rises from 50 to 229; then 700,10 is
    // held to 625,229.
    const step steps[] = {
        {"set position", MOUSE_SET_POSITION, 0, 50, 50, 50, 50},
        {"horizontal range pulls the position in", MOUSE_HORIZONTAL_RANGE, 0, 100, 625, 100, 50},
        {"vertical range with swapped bounds", MOUSE_VERTICAL_RANGE, 0, 294, 229, 100, 229},
        {"set position is clamped", MOUSE_SET_POSITION, 0, 700, 10, 625, 229},
        {"help-mode range", MOUSE_VERTICAL_RANGE, 0, 110, 470, 625, 229},
        {"graphics cursor keeps the position", MOUSE_GRAPHICS_CURSOR, 4, 4, 0, 625, 229},
        {"mickey ratio", MOUSE_MICKEY_RATIO, 0, 31, 31, 625, 229},
        {"speed threshold", MOUSE_SPEED_THRESHOLD, 0, 0, 0xFFFF, 625, 229},
        {"unknown function", 0x55, 0, 1, 1, 625, 229},
    };
    int33(MOUSE_RESET);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        int33(s.ax, s.bx, s.cx, s.dx);
        EXPECT_EQ(position(), std::make_pair(s.x, s.y));
    }
    // Position alone can't show that the later calls were stored, so the fields are read directly.
    EXPECT_EQ(m.mouse->min_y, 110);
    EXPECT_EQ(m.mouse->max_y, 470);
    EXPECT_EQ(m.mouse->hot_x, 4);
    EXPECT_EQ(m.mouse->mickeys_x, 31);
    EXPECT_EQ(m.mouse->speed_threshold, 0xFFFF);
}

// The level goes from -1 to 0 and stays there on the second show; two hides take it to -2 and one
// show brings it back to -1.
TEST_F(mouse_fixture, ShowAndHideNestAndShowNeverPassesZero) {
    int33(MOUSE_RESET);
    int33(MOUSE_SHOW_CURSOR);
    EXPECT_EQ(m.mouse->cursor_level, 0);
    int33(MOUSE_SHOW_CURSOR);
    EXPECT_EQ(m.mouse->cursor_level, 0);
    int33(MOUSE_HIDE_CURSOR);
    int33(MOUSE_HIDE_CURSOR);
    int33(MOUSE_SHOW_CURSOR);
    EXPECT_EQ(m.mouse->cursor_level, -1) << "two hides need two shows";
}

TEST_F(mouse_fixture, PressAndReleaseCountsAndPositionsClearOnRead) {
    int33(MOUSE_RESET);
    mouse_click(m, 100, 50, false);
    mouse_click(m, 120, 60, false);
    mouse_click(m, 300, 70, true);

    cpu_regs r = int33(MOUSE_GET_PRESSES, MOUSE_BUTTON_LEFT);
    EXPECT_EQ(r.ax, 0) << "no button down now";
    EXPECT_EQ(r.bx, 2);
    EXPECT_EQ(r.cx, 120) << "where the last press was";
    EXPECT_EQ(r.dx, 60);
    EXPECT_EQ(int33(MOUSE_GET_PRESSES, MOUSE_BUTTON_LEFT).bx, 0) << "cleared by the read";

    r = int33(MOUSE_GET_RELEASES, MOUSE_BUTTON_RIGHT);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 300);
    EXPECT_EQ(int33(MOUSE_GET_PRESSES, MOUSE_BUTTON_RIGHT).bx, 1) << "presses and releases count apart";

    // A press without its release keeps the button down, which both the position call (BX) and the
    // press call (AX) report.
    mouse_button_event(m, MOUSE_BUTTON_LEFT, true);
    r = int33(MOUSE_GET_POSITION);
    EXPECT_EQ(r.bx, 1) << "left button held";
    EXPECT_EQ(int33(MOUSE_GET_PRESSES, MOUSE_BUTTON_LEFT).ax, 1);
    EXPECT_EQ(int33(MOUSE_GET_PRESSES, 7).bx, 0) << "no such button";
}

TEST_F(mouse_fixture, APollTakesScriptedEventsOnlyWhenNoKeyIsWaiting) {
    int starved_calls = 0;
    m.input_starved = [&](bool blocking) {
        EXPECT_FALSE(blocking);
        ++starved_calls;
        // The x coordinate carries the call number, so 564 below proves that the click came from
        // the first call and was already counted in the same poll.
        mouse_click(m, 563 + starved_calls, 220, false);
        return false;
    };
    cpu_regs r = int33(MOUSE_GET_PRESSES, MOUSE_BUTTON_LEFT);
    EXPECT_EQ(starved_calls, 1);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 564);

    m.mem.wr16(BDA_KEY_TAIL, uint16_t(m.mem.rd16(BDA_KEY_HEAD) + 2));  // a key is typed ahead
    int33(MOUSE_GET_POSITION);
    EXPECT_EQ(starved_calls, 1) << "the keyboard's key comes first";
}

}  // namespace
