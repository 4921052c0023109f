// The system-file update screens and the finish screen: where each button
// leads, what the DOS and Windows updates write, and the restart.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/dosrt/dos.h"

#include "setup/screens/finish_screens.h"
#include "tests/setup/screens/menu/screen_machine.h"

namespace {

using namespace setup;
using kit_test::key;
using kit_test::alt;
using menu_test::STOPPED;

// States without an entry stay empty in the value-initialised table, and the loop ends when it
// reaches one. That is how STATE_EXIT comes back to the tests as a result.
screen_table finish_table() {
    screen_table t{};
    t[STATE_DOS_FILES] = dos_files_update_screen;
    t[STATE_WINDOWS_FILES] = windows_files_update_screen;
    t[STATE_WINDOWS_APPS] = windows_apps_screen;
    t[STATE_FINISH] = finish_screen;
    return t;
}

// Each test gets its own machine with start-up already done. A start-up failure ends the test in
// SetUp, before any screen is shown.
struct finish_fixture : ::testing::Test {
    menu_test::screen_machine m;
    void SetUp() override { ASSERT_EQ(m.start(), 0); }
    int show(int first, kit_test::script keys) {
        // One screen at a time: the next state's screen is left out.
        screen_table t{};
        // Only the slot of `first` is filled, so the state this screen moves to has no screen and
        // is returned. Input left over in the script cannot reach a second screen.
        t[size_t(first)] = finish_table()[size_t(first)];
        return m.show(t, first, std::move(keys));
    }
};

TEST_F(finish_fixture, FinishOffersTheRestart) {
    struct finish_case {
        const char* name;
        uint8_t handoff;
        kit_test::script keys;
        // The state the screen leads to, or STOPPED when the keys run out with the screen still
        // up.
        int end;
        int reboot;
    };
    // Enter alone takes REBOOT because the focus starts there, and one Tab moves it to EXIT. With
    // a hand-off pending there is no second button, so Alt+E does nothing and the same Tab and
    // Enter still end in REBOOT.
    const finish_case cases[] = {
        {"REBOOT by Enter", 0, {key(KEY_ENTER)}, STATE_EXIT, 1},
        {"REBOOT by its hot key", 0, {alt('R')}, STATE_EXIT, 1},
        {"EXIT by its hot key", 0, {alt('E')}, STATE_EXIT, 0},
        {"EXIT by Tab and Enter", 0, {key(KEY_TAB), key(KEY_ENTER)}, STATE_EXIT, 0},
        {"hand-off: no EXIT", 1, {alt('E'), key(KEY_TAB)}, STOPPED, 0},
        {"hand-off: REBOOT", 1, {key(KEY_TAB), key(KEY_ENTER)}, STATE_EXIT, 1},
        {"keys but Enter do nothing", 0, {key(KEY_UP), key(KEY_ESC), key(0x1E61)}, STOPPED, 0},
        {"F3 still asks to exit", 0, {key(KEY_F3), alt('O')}, STATE_EXIT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `run` is shared by all rows, so both flags are set anew; otherwise the 1 left by a
        // REBOOT row would show up in the following EXIT row.
        run.handoff_pending = c.handoff;
        run.reboot_pending = 0;
        EXPECT_EQ(show(STATE_FINISH, c.keys), c.end);
        EXPECT_EQ(run.reboot_pending, c.reboot);
    }
}

TEST_F(finish_fixture, FinishWithHandOffShowsOneButton) {
    run.handoff_pending = 1;
    EXPECT_EQ(show(STATE_FINISH, {}), STOPPED);
    // REBOOT centred (x -50..50, y -145..-125) with the frame; nothing where EXIT would be.
    EXPECT_EQ(menu_test::pixel(m.last, 320 - 52, 240 - 135), 0xAA0000u);
    // Kit coordinates x 375..450, y 95..115, all of which must be the window's grey.
    EXPECT_EQ(menu_test::pixels_not(m.last, 320 + 55, 240 - 145, 320 + 130, 240 - 125, 0xAAAAAA), 0);
}

const std::string OLD_AUTOEXEC = "@ECHO OFF\r\nSET TONEKIT=C:\\KEX16\r\nSET BLASTER=A240 I7 D3 T4\r\n";
// The result expected from OLD_AUTOEXEC: the old BLASTER line gives way to one with the card's
// present settings at the top, TONEKIT appears once above @ECHO OFF, and the PATH line is added at
// the end.
const std::string NEW_AUTOEXEC =
    "SET BLASTER=A220 I5 D1 T4\r\nSET TONEKIT=C:\\KEX16\r\n@ECHO OFF\r\nPATH  %PATH%;C:\\KEX16\r\n";

TEST_F(finish_fixture, DosUpdateWritesOrOnlyBacksUp) {
    struct dos_case {
        const char* name;
        kit_test::step button;
        uint8_t windows_skipped;
        int end;
        // The contents expected afterwards in AUTOEXEC.BAT and in AUTOEXEC.TKB. After OK the .TKB
        // file holds the old text; after BACKUP ONLY the start-up file is untouched and the .TKB
        // file holds the new text instead.
        std::string autoexec, backup;
    };
    const dos_case cases[] = {
        {"OK", key(KEY_ENTER), 0, STATE_WINDOWS_FILES, NEW_AUTOEXEC, OLD_AUTOEXEC},
        {"OK without Windows", alt('O'), 1, STATE_FINISH, NEW_AUTOEXEC, OLD_AUTOEXEC},
        {"BACKUP ONLY", alt('B'), 0, STATE_WINDOWS_FILES, OLD_AUTOEXEC, NEW_AUTOEXEC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from the old text, since an OK row leaves the new one behind.
        m.sm.tm.write("C:\\AUTOEXEC.BAT", OLD_AUTOEXEC);
        run.windows_skipped = c.windows_skipped;
        EXPECT_EQ(show(STATE_DOS_FILES, {c.button}), c.end);
        EXPECT_EQ(m.sm.tm.read("C:\\AUTOEXEC.BAT"), c.autoexec);
        EXPECT_EQ(m.sm.tm.read("C:\\AUTOEXEC.TKB"), c.backup);
        // The audio configuration file is written in both modes.
        EXPECT_NE(m.sm.tm.read("C:\\KEX16\\TONEKIT.CFG").find("[SETTINGS]"), std::string::npos);
    }
}

TEST_F(finish_fixture, DosUpdateWritesTheMscdexLineTheCdromScreensChose) {
    m.sm.tm.write("C:\\AUTOEXEC.BAT", OLD_AUTOEXEC);
    run.no_mscdex_line = 0;
    snprintf(run.mscdex_selection, sizeof run.mscdex_selection, "%s", "C:\\DOS\\MSCDEX.EXE");
    EXPECT_EQ(show(STATE_DOS_FILES, {key(KEY_ENTER)}), STATE_WINDOWS_FILES);
    // The chosen path gets its switches appended, and the line goes above everything else, even
    // the SET lines; the rest is the same as without a CD-ROM driver line.
    EXPECT_EQ(m.sm.tm.read("C:\\AUTOEXEC.BAT"), "C:\\DOS\\MSCDEX.EXE /D:MSCD000 /V /M:12\r\n" + NEW_AUTOEXEC);
}

TEST_F(finish_fixture, WindowsUpdateAndApplications) {
    const std::string system_ini = "[boot]\r\nshell=progman.exe\r\n[drivers]\r\n[386Enh]\r\n";
    struct windows_case {
        const char* name;
        kit_test::step button;
        // Non-zero sends the screen on to the applications screen instead of straight to the
        // finish.
        uint8_t winapp;
        int end;
        bool written;
    };
    const windows_case cases[] = {
        {"OK", key(KEY_ENTER), 0, STATE_FINISH, true},
        {"OK with applications", alt('O'), 1, STATE_WINDOWS_APPS, true},
        {"BACKUP ONLY", alt('B'), 0, STATE_FINISH, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are rewritten for each row; a driver section left by an OK row would make the
        // BACKUP ONLY row fail.
        m.sm.tm.write("C:\\WINDOWS\\SYSTEM.INI", system_ini);
        m.sm.tm.write("C:\\WINDOWS\\WIN.INI", "[windows]\r\n");
        run.lists.custom.winapp = c.winapp;
        EXPECT_EQ(show(STATE_WINDOWS_FILES, {c.button}), c.end);
        std::string ini = m.sm.tm.read("C:\\WINDOWS\\SYSTEM.INI");
        EXPECT_EQ(ini.find("[wvx16.drv]") != std::string::npos, c.written) << ini;
    }

    EXPECT_EQ(show(STATE_WINDOWS_APPS, {key(KEY_ENTER)}), STATE_FINISH);
    // Moving the focus and the selection does not leave the screen, so the script runs out there.
    EXPECT_EQ(show(STATE_WINDOWS_APPS, {key(KEY_TAB), key(KEY_DOWN)}), STOPPED);
}

// A start-up file that may not be replaced is left as it is, and the screen
// says so, naming it, before it goes on.
TEST_F(finish_fixture, UpdateScreensTellWhichFilesWereNotUpdated) {
    struct row {
        const char* name;
        int screen;
        std::vector<const char*> read_only;
        // The label texts of the notice, in the order they stand in the box; empty where no notice
        // is expected.
        std::vector<std::string> told;
        int end;
    };
    const row rows[] = {
        {"AUTOEXEC.BAT", STATE_DOS_FILES, {"C:\\AUTOEXEC.BAT"}, {"Autoexec.bat could not be updated."}, STATE_WINDOWS_FILES},
        {"CONFIG.SYS", STATE_DOS_FILES, {"C:\\CONFIG.SYS"}, {"Config.sys could not be updated."}, STATE_WINDOWS_FILES},
        {"both", STATE_DOS_FILES, {"C:\\AUTOEXEC.BAT", "C:\\CONFIG.SYS"},
         {"Autoexec.bat could not be updated.", "Config.sys could not be updated."}, STATE_WINDOWS_FILES},
        {"SYSTEM.INI", STATE_WINDOWS_FILES, {"C:\\WINDOWS\\SYSTEM.INI"}, {"System.ini could not be updated."}, STATE_FINISH},
        {"nothing refused", STATE_DOS_FILES, {}, {}, STATE_WINDOWS_FILES},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        kit_test::test_machine& tm = m.sm.tm;
        tm.write("C:\\AUTOEXEC.BAT", OLD_AUTOEXEC);
        tm.write("C:\\CONFIG.SYS", "FILES=30\r\n");
        tm.write("C:\\WINDOWS\\SYSTEM.INI", "[drivers]\r\n");
        tm.write("C:\\WINDOWS\\WIN.INI", "[windows]\r\n");
        run.lists.custom.winapp = 0;
        std::map<std::string, std::string> before;
        for (const char* f : r.read_only) {
            before[f] = tm.read(f);
            // The read-only attribute is what makes the update refuse the file. If it cannot be
            // set the row proves nothing, so the test ends here.
            ASSERT_EQ(dos::set_attributes(f, dos::FA_RDONLY), 0);
        }
        std::string title;
        std::vector<std::string> lines;
        // The box has to be examined from within the script, while it is still up, because the
        // Enter that follows dismisses it. Without a box, title and lines stay empty, which is
        // what the last row expects.
        auto look = kit_test::probe([&] {
            if (!screens.box) return;
            title = screens.box->title;
            for (gui::object* o : screens.box->children())
                if (o->kind == gui::KIND_LABEL) lines.push_back(static_cast<gui::label*>(o)->text);
        });
        kit_test::script keys = {alt('O'), look};
        // Enter closes the notice. It is added only where one is expected; without it those rows
        // would end as STOPPED with the box up.
        if (!r.told.empty()) keys.push_back(key(KEY_ENTER));
        EXPECT_EQ(show(r.screen, keys), r.end);
        EXPECT_EQ(lines, r.told);
        EXPECT_EQ(title, r.told.empty() ? "" : "Error!");
        for (const char* f : r.read_only) {
            EXPECT_EQ(tm.read(f), before[f]) << f;
            // The machine is shared by the rows, so the attribute is cleared before the next row
            // writes the files again.
            dos::set_attributes(f, 0);
        }
    }
}

TEST_F(finish_fixture, InstallationChainRunsToTheRestart) {
    m.sm.tm.write("C:\\AUTOEXEC.BAT", OLD_AUTOEXEC);
    m.sm.tm.write("C:\\WINDOWS\\SYSTEM.INI", "[drivers]\r\n");
    m.sm.tm.write("C:\\WINDOWS\\WIN.INI", "[windows]\r\n");
    run.lists.custom.winapp = 1;
    // Here the whole table is used, so one script crosses four screens: OK for DOS, OK for
    // Windows, OK for the applications and REBOOT. The third Alt+O depends on winapp being 1, as
    // the applications screen is skipped otherwise.
    EXPECT_EQ(m.show(finish_table(), STATE_DOS_FILES, {alt('O'), alt('O'), alt('O'), alt('R')}), STATE_EXIT);
    EXPECT_EQ(run.reboot_pending, 1);
}

}  // namespace
