// A machine for the installation and CD-ROM screens: C: with the kit's
// INSTALL.DAT and cdrom.cfg in C:\KEX16, a diskette drive A:, the command
// processor, the mouse and mode 12h; the screens run through the screen loop.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/doslib/gui/kit.h"
#include "setup/screen_framework.h"
#include "tests/gui/gui_script.h"
#include "tests/support/machine_fixture.h"

namespace inst_test {

kit_test::machine_options screens_options();

// One scripted input: a key, a click, or something the test does when the
// program next waits for input (a diskette swapped, the screen looked at).
struct step {
    uint16_t key = 0;
    bool click = false;
    int x = 0, y = 0;
    std::function<void()> action;
};
inline step key(uint16_t word) { return {word, false, 0, 0, nullptr}; }
inline step click(int x, int y) { return {0, true, x, y, nullptr}; }
inline step act(std::function<void()> f) { return {0, false, 0, 0, std::move(f)}; }
using script = std::deque<step>;

struct screens_machine : ::testing::Test {
    kit_test::test_machine tm{screens_options()};
    gui::desktop d;
    setup::screen_table table{};

    void SetUp() override;
    void TearDown() override;

    // Runs the screen of `first` from `table` with the scripted input; returns
    // the state it left for.
    int run_from(int first, script input);
    // A palette index on the screen, kit coordinates.
    int pixel(int x, int y) const;
    // Text typed into the focused field.
    static void type(script& input, const std::string& text);
    // The texts of the labels in the window that has the keys (a box or the screen).
    static std::vector<std::string> labels();
    static bool shows(const std::string& text);
};

std::string kit_file(const std::string& name);
std::string crlf(const std::string& text);

}  // namespace inst_test
