// The command line's pure decisions: which mode the first argument selects and
// what each option sets.
#include <gtest/gtest.h>

#include "setup/cmdline.h"
#include "setup/run_state.h"
#include "tests/support/machine_fixture.h"

namespace {

using setup::run;

// Table-driven checks of two functions: one picks a mode from the first argument, the other
// applies an option to the global run settings. The first returns its answer, so its rows need no
// set-up. The second works through shared state and the console, so each of its rows starts with a
// new machine and freshly defaulted settings.
TEST(FirstArgument, SelectsTheModeCaseSensitively) {
    struct row {
        const char* arg;
        setup::first_argument want;
    };
    // Either letter case gives the same mode, but the slash and the exact length count: "b", "-b"
    // and "/bb" all give usage. So do /2 and /w, which parse_option accepts as options.
    const row rows[] = {
        {"/b", setup::FIRST_INITIALISE}, {"/B", setup::FIRST_INITIALISE}, {"/f", setup::FIRST_INITIALISE},
        {"/F", setup::FIRST_INITIALISE}, {"/m", setup::FIRST_INITIALISE}, {"/M", setup::FIRST_INITIALISE},
        {"/v", setup::FIRST_VOLUME},     {"/V", setup::FIRST_VOLUME},     {"/i", setup::FIRST_SCREENS},
        {"/I", setup::FIRST_SCREENS},    {"/2", setup::FIRST_USAGE},      {"/w", setup::FIRST_USAGE},
        {"b", setup::FIRST_USAGE},       {"/bb", setup::FIRST_USAGE},     {"", setup::FIRST_USAGE},
        {"-b", setup::FIRST_USAGE},
    };
    for (const row& r : rows) EXPECT_EQ(setup::classify_first_argument(r.arg), r.want) << '"' << r.arg << '"';
}

TEST(ParseOption, SetsOneValueOrReportsTheArgument) {
    struct row {
        const char* arg;
        int init_variant, switch3, games, switchc, board_port, mode;
        const char* printed;  // "" for silence
    };
    // The /b rows show the untouched defaults: init_variant 1 and the rest 0. /c changes two
    // values, init_variant to 3 and switchc to 1. /v selects a mode in first place but is rejected
    // here.
    const row rows[] = {
        {"/2", 2, 0, 0, 0, 0, 0, ""},
        {"/w", 1, 0, 0, 0, 0, 1, ""},
        {"/W", 1, 0, 0, 0, 0, 1, ""},
        {"/m", 1, 0, 1, 0, 0, 0, ""},
        {"/M", 1, 0, 1, 0, 0, 0, ""},
        {"/f", 1, 0, 0, 0, 1, 0, ""},
        {"/F", 1, 0, 0, 0, 1, 0, ""},
        {"/3", 1, 1, 0, 0, 0, 0, ""},
        {"/c", 3, 0, 0, 1, 0, 0, ""},
        {"/C", 3, 0, 0, 1, 0, 0, ""},
        {"/b", 1, 0, 0, 0, 0, 0, ""},
        {"/B", 1, 0, 0, 0, 0, 0, ""},
        {"/INFO:qmvfr", 1, 0, 0, 0, 0, 0, "Sound card set-up and configuration program"},
        {"/info:qmvfr", 1, 0, 0, 0, 0, 0, "\r\nError! /info:qmvfr is an invalid option; option ignored.\r\n"},
        {"/INFO:QMVFR", 1, 0, 0, 0, 0, 0, "\r\nError! /INFO:QMVFR is an invalid option; option ignored.\r\n"},
        {"/v", 1, 0, 0, 0, 0, 0, "\r\nError! /v is an invalid option; option ignored.\r\n"},
        {"/22", 1, 0, 0, 0, 0, 0, "\r\nError! /22 is an invalid option; option ignored.\r\n"},
    };
    for (const row& r : rows) {
        kit_test::test_machine tm;
        // The settings are global, so without this reset and the defaults after it a flag set by
        // one row would still be set in the next.
        setup::reset_run_state();
        setup::init_settings_defaults(run.settings);
        setup::parse_option(r.arg);
        const setup::setup_settings& s = run.settings;
        EXPECT_EQ(s.init_variant, r.init_variant) << r.arg;
        EXPECT_EQ(s.switch3_flag, r.switch3) << r.arg;
        EXPECT_EQ(s.games_flag, r.games) << r.arg;
        EXPECT_EQ(s.switchc_flag, r.switchc) << r.arg;
        EXPECT_EQ(s.board_port_flag, r.board_port) << r.arg;
        EXPECT_EQ(s.spare_flag, 0) << r.arg;
        EXPECT_EQ(s.table[setup::ROW_MODE].current, r.mode) << r.arg;
        // /w changes only the row's current value; first stays 0.
        EXPECT_EQ(s.table[setup::ROW_MODE].first, 0) << r.arg;
        if (r.printed[0]) EXPECT_NE(tm.console.find(r.printed), std::string::npos) << r.arg << ": " << tm.console;
        else EXPECT_EQ(tm.console, "") << r.arg;
    }
}

}  // namespace
