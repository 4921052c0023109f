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
#include "tests/support/gui_steps.h"
#include "tests/support/machine_fixture.h"

namespace inst_test {

kit_test::machine_options screens_options();

using kit_test::alt;
using kit_test::click;
using kit_test::key;
using kit_test::probe;
using kit_test::script;
using kit_test::step;
using kit_test::until;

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
