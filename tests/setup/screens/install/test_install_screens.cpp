// The installer's screens: the destination with its space test, the Windows
// directory, the confirmation and the copy status screen with its diskette
// dialog, run through the screen loop on a machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/kernel.h"
#include "setup/run_state.h"
#include "setup/screens/install_screens.h"
#include "setup/strutil.h"
#include "tests/setup/screens/install/screens_machine.h"
#include "tests/support/pcsim_machine.h"
#include "tests/support/zip_file.h"

namespace {

using namespace setup;
using namespace inst_test;

// Both functions get the raw typed text. The first fills in what is plainly missing while the user
// edits, and the second also replaces a drive part that is not one letter.
TEST(install_rules, windows_directory_as_edited_and_on_ok) {
    struct row {
        const char* typed;
        const char* edited;   // completed while editing
        const char* on_ok;    // what OK takes
    };
    // "d:windows" gains its backslash, a text without a drive goes to c:, and blanks are dropped.
    // "xy:\win" and ":\win" stay as typed while editing, and on OK their drive part becomes "c".
    const row rows[] = {
        {"d:windows", "d:\\windows", "d:\\windows"},
        {"windows", "c:\\windows", "c:\\windows"},
        {"\\win", "c:\\win", "c:\\win"},
        {"xy:\\win", "xy:\\win", "c:\\win"},
        {":\\win", ":\\win", "c:\\win"},
        {"e: \\my win", "e:\\mywin", "e:\\mywin"},
        {"", "c:\\", "c:\\"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.typed);
        char out[RUN_PATH_SIZE];
        complete_windows_dir(r.typed, out, sizeof out);
        EXPECT_STREQ(out, r.edited);
        // This call starts again from r.typed, not from the completed text in out, so it has to do
        // the completion as well: "windows" becomes "c:\windows" in one step.
        windows_dir_for_ok(r.typed, out, sizeof out);
        EXPECT_STREQ(out, r.on_ok);
    }
}

TEST(install_rules, space_and_directory_text) {
    EXPECT_TRUE(installation_fits(5000, 5000)) << "a size equal to the free bytes passes";
    EXPECT_FALSE(installation_fits(5001, 5000));
    EXPECT_TRUE(installation_fits(0, 0));
    // These are the top two 32-bit values. A test that added even one byte to the size would wrap
    // 0xFFFFFFFF to 0 and let the installation through.
    EXPECT_FALSE(installation_fits(0xFFFFFFFFu, 0xFFFFFFFEu));
    char out[RUN_PATH_SIZE];
    EXPECT_TRUE(read_directory_text("\\KEX16", out, sizeof out));
    EXPECT_STREQ(out, "\\KEX16");
    // Wildcards, the pipe and redirection signs and a control character (the tab) make the whole
    // text invalid. Blanks are another matter: the destination screen's OK removes them, as
    // destination_directory_is_read_on_ok shows.
    for (const char* bad : {"\\K?X", "\\A*", "a|b", "x>y", "\\a\tb"})
        EXPECT_FALSE(read_directory_text(bad, out, sizeof out)) << bad;
}

// The installer's state: two fixed drives, an installation of 5000 bytes.
struct install_screens : screens_machine {
    void SetUp() override {
        screens_machine::SetUp();
        run.installer_mode = 1;
        run.dialog_type = 1;
        // The last number of an entry is the drive's free bytes. Entries and names go together by
        // index, so dest_drive_index 0 means C: with 1000 bytes and 1 means D: with 5000.
        run.fixed_drives = {{3, 0, 0, 1000}, {4, 0, 0, 5000}};
        run.fixed_drive_names = {"C:", "D:"};
        std::snprintf(run.dest_drive, sizeof run.dest_drive, "C:");
        run.dest_drive_index = 0;
        // This repeats the free bytes of the chosen drive's entry. A test that changes one has to
        // change the other too, or the screen starts from figures that disagree.
        run.dest_free_bytes = 1000;
        // The size is too much for C: and exactly what D: has free, so a change of drive alone
        // turns a refused OK into an accepted one.
        run.lists.size_bytes = 5000;
        // With WIN31 on, the destination's OK leads to the Windows directory screen. With it off,
        // OK goes straight to the confirmation and marks Windows as skipped.
        run.lists.custom.win31 = 1;
        add_install_screens(table);
    }
};

TEST_F(install_screens, another_drive_updates_the_free_space_the_ok_tests) {
    // The probes fill these while the screen is up. They are compared after the run, when the
    // screen's labels can no longer be read.
    std::vector<std::string> before, after;
    // The refused OK opens a notice that takes the keys, so Enter has to close it before Tab can
    // move the focus to the drive list.
    script s = {
        probe([&] { before = labels(); }),
        alt('O'),                     // 5000 bytes do not fit on C:
        probe([&] { EXPECT_TRUE(shows("Not enough disk space to proceed! ")); }),
        key(KEY_ENTER),       // the notice's OK
        key(KEY_TAB),         // the drive list
        key(KEY_ENTER),       // open it
        key(KEY_DOWN),        // D: applies at once
        key(KEY_ENTER),
        probe([&] { after = labels(); }),
        alt('O'),
    };
    EXPECT_EQ(run_from(STATE_DESTINATION, s), STATE_WINDOWS_DIR);
    auto has = [](const std::vector<std::string>& v, const char* t) {
        return std::find(v.begin(), v.end(), t) != v.end();
    };
    EXPECT_TRUE(has(before, "  Required disk space:    5000 bytes"));
    EXPECT_TRUE(has(before, "  Available on drive C:   1000 bytes"));
    EXPECT_TRUE(has(before, "Diretory:"));
    EXPECT_TRUE(has(after, "  Available on drive D:   5000 bytes"));
    // Choosing a drive has to move its name, index and free bytes together. The second OK passes
    // because 5000 bytes needed are not more than the 5000 now recorded.
    EXPECT_STREQ(run.dest_drive, "D:");
    EXPECT_EQ(run.dest_drive_index, 1u);
    EXPECT_EQ(run.dest_free_bytes, 5000u);
    EXPECT_STREQ(run.dest_dir, "\\KEX16");
}

TEST_F(install_screens, destination_directory_is_read_on_ok) {
    // With 9000 bytes free the 5000 byte installation fits, so the directory text alone decides
    // whether OK is accepted.
    run.fixed_drives[0].free_bytes = run.dest_free_bytes = 9000;
    run.lists.custom.win31 = 0;
    // This makes 71 characters, the backslash and 70 letters. OK keeps the first 59, which are the
    // backslash and 58 letters.
    const std::string long_dir = "\\" + std::string(70, 'A');
    struct row {
        const char* name;
        std::string typed;
        int end;
        std::string dir;
    };
    const row rows[] = {
        {"blanks removed", "\\MY KIT \\ DIR", STATE_CONFIRM_DIRS, "\\MYKIT\\DIR"},
        {"cut to 59", long_dir, STATE_CONFIRM_DIRS, long_dir.substr(0, 59)},
        {"a character no path holds stays on the screen", "\\K?X", STATE_EXIT, "\\KEX16"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Every row starts from the same six characters, "\KEX16", which is why six backspaces
        // below empty the field.
        copy_bounded(run.dest_dir, sizeof run.dest_dir, "\\KEX16");
        run.windows_skipped = 0;
        // The first Tab reaches the drive list and the second the directory field.
        script s = {key(KEY_TAB), key(KEY_TAB)};
        for (int i = 0; i < 6; ++i) s.push_back(key(dos::KEY_BACKSPACE));
        type(s, r.typed);
        s.push_back(alt('O'));
        // A refused text leaves the run on this screen, so the script has to end it: Enter closes
        // the notice, F3 asks about leaving and the last Enter confirms.
        if (r.end == STATE_EXIT) {
            s.push_back(probe([&] { EXPECT_TRUE(shows("You have entered an invalid field format.")); }));
            s.push_back(key(KEY_ENTER));
            s.push_back(key(KEY_F3));
            s.push_back(key(KEY_ENTER));
        }
        EXPECT_EQ(run_from(STATE_DESTINATION, s), r.end);
        EXPECT_EQ(run.dest_dir, r.dir);
        // The flag was cleared before the run, so a 1 can only come from an accepted OK. The
        // refused row keeps its 0.
        EXPECT_EQ(run.windows_skipped, r.end == STATE_CONFIRM_DIRS ? 1 : 0) << "WIN31 off skips Windows";
    }
}

TEST_F(install_screens, windows_directory_by_table) {
    // The screen checks that Windows is really in the directory named. These two files make
    // C:\WINDOWS pass, while the test puts nothing in D:\WINDOWS, which is refused.
    tm.write("C:\\WINDOWS\\SYSTEM.INI", "");
    tm.write("C:\\WINDOWS\\WIN.INI", "");
    struct row {
        const char* name;
        const char* typed;     // nullptr: NONE
        int end;
        const char* dir;
        uint8_t skipped;
    };
    // The refused row still leaves its completed text in windows_dir. Letter case tells the
    // sources apart: typed text arrives as "c:\windows", while NONE leaves the preset "C:\WINDOWS"
    // untouched.
    const row rows[] = {
        {"found", "windows", STATE_CONFIRM_DIRS, "c:\\windows", 0},
        {"drive without backslash, missing", "d:windows", STATE_EXIT, "d:\\windows", 1},
        {"a long drive becomes c", "xy:\\windows", STATE_CONFIRM_DIRS, "c:\\windows", 0},
        {"NONE", nullptr, STATE_CONFIRM_DIRS, "C:\\WINDOWS", 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        copy_bounded(run.windows_dir, sizeof run.windows_dir, "C:\\WINDOWS");
        // Starting from 1 makes the accepted rows prove that OK clears the flag. A refused
        // directory has to leave it set.
        run.windows_skipped = 1;
        script s;
        if (r.typed) {
            s = {key(KEY_TAB), key(KEY_TAB)};
            // The preset "C:\WINDOWS" has ten characters, one backspace for each.
            for (int i = 0; i < 10; ++i) s.push_back(key(dos::KEY_BACKSPACE));
            type(s, r.typed);
            s.push_back(alt('O'));
        } else {
            s.push_back(alt('N'));
        }
        if (r.end == STATE_EXIT) {
            s.push_back(probe([&] { EXPECT_TRUE(shows("You have entered a MS Windows Directory that")); }));
            s.push_back(key(KEY_ENTER));
            s.push_back(key(KEY_F3));
            s.push_back(key(KEY_ENTER));
        }
        EXPECT_EQ(run_from(STATE_WINDOWS_DIR, s), r.end);
        EXPECT_STREQ(run.windows_dir, r.dir);
        EXPECT_EQ(run.windows_skipped, r.skipped);
    }
}

// Enter inside the field stores the text without leaving the screen. The probes therefore read the
// run state straight after Enter, before a button could have stored it.
TEST_F(install_screens, enter_in_a_directory_field_takes_the_text_at_once) {
    std::string windows_after_enter, dest_after_enter, dest_after_bad;
    script w = {key(KEY_TAB), key(KEY_TAB)};
    for (int i = 0; i < 10; ++i) w.push_back(key(dos::KEY_BACKSPACE));
    // The blank is dropped and the backslash added, so the stored directory is "e:\win".
    type(w, "e: win");
    w.push_back(key(KEY_ENTER));
    w.push_back(probe([&] { windows_after_enter = run.windows_dir; }));
    // NONE leaves the screen without asking whether e:\win holds Windows, which an OK would have
    // refused.
    w.push_back(alt('N'));
    EXPECT_EQ(run_from(STATE_WINDOWS_DIR, w), STATE_CONFIRM_DIRS);
    EXPECT_EQ(windows_after_enter, "e:\\win");

    script d = {key(KEY_TAB), key(KEY_TAB)};
    for (int i = 0; i < 6; ++i) d.push_back(key(dos::KEY_BACKSPACE));
    type(d, "\\SND");
    d.push_back(key(KEY_ENTER));
    d.push_back(probe([&] { dest_after_enter = run.dest_dir; }));
    // The focus is still in the field after Enter, so the question mark joins the accepted text
    // and spoils it. The next Enter has to raise the notice and keep "\SND".
    type(d, "?");
    d.push_back(key(KEY_ENTER));
    d.push_back(probe([&] {
        dest_after_bad = run.dest_dir;
        EXPECT_TRUE(shows("Please enter again."));
    }));
    d.push_back(key(KEY_ENTER));
    d.push_back(key(KEY_F3));
    d.push_back(key(KEY_ENTER));
    EXPECT_EQ(run_from(STATE_DESTINATION, d), STATE_EXIT);
    EXPECT_EQ(dest_after_enter, "\\SND");
    EXPECT_EQ(dest_after_bad, "\\SND") << "a rejected text leaves the directory as it was";
}

TEST_F(install_screens, confirmation_shows_both_choices_and_sets_home) {
    struct row {
        const char* name;
        uint8_t win31, skipped;
        char button;  // pressed with Alt
        int end;
        std::vector<std::string> shown, absent;
    };
    // A skipped Windows keeps its heading and shows "No MS Windows 3.1" in place of a directory.
    // With WIN31 off the heading goes too. The last row uses CANCEL, which leads back to the
    // destination.
    const row rows[] = {
        {"Windows skipped", 1, 1, 'O', STATE_FILE_COPY, {"D:\\TK", "Windows directories:", "No MS Windows 3.1"}, {}},
        {"Windows chosen", 1, 0, 'O', STATE_FILE_COPY, {"E:\\WIN"}, {"No MS Windows 3.1"}},
        {"WIN31 off", 0, 1, 'C', STATE_DESTINATION, {"User directories:"}, {"Windows directories:"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        run.lists.custom.win31 = r.win31;
        run.windows_skipped = r.skipped;
        // A value that no choice on the screen produces: OK replaces it with drive and directory
        // joined, "D:" and "\TK" giving "D:\TK", and CANCEL has to leave it alone.
        copy_bounded(run.home_dir, sizeof run.home_dir, "C:\\OLD");
        copy_bounded(run.dest_drive, sizeof run.dest_drive, "D:");
        copy_bounded(run.dest_dir, sizeof run.dest_dir, "\\TK");
        copy_bounded(run.windows_dir, sizeof run.windows_dir, "E:\\WIN");
        std::vector<std::string> seen;
        // The labels are collected before the button is pressed, because the button ends the
        // screen.
        EXPECT_EQ(run_from(STATE_CONFIRM_DIRS, {probe([&] { seen = labels(); }), alt(r.button)}), r.end);
        for (const std::string& t : r.shown) EXPECT_NE(std::find(seen.begin(), seen.end(), t), seen.end()) << t;
        for (const std::string& t : r.absent) EXPECT_EQ(std::find(seen.begin(), seen.end(), t), seen.end()) << t;
        EXPECT_STREQ(run.home_dir, r.end == STATE_FILE_COPY ? "D:\\TK" : "C:\\OLD");
    }
}

// ---- the copy status screen ------------------------------------------------------------------------
using kit_test::make_zip;

// Three diskettes, each its own folder; A: holds diskette 1 at the start.
struct copy_screen : screens_machine {
    // Host folders indexed by diskette number, 1 to 3; element 0 is not used.
    std::string disk[4];

    void SetUp() override {
        screens_machine::SetUp();
        add_install_screens(table);
        run.installer_mode = 1;
        run.dialog_type = 1;
        // Diskette 1 is the folder already in drive A:, so what is written to "A:\" here lands on
        // it.
        disk[1] = tm.drive_folder('A');
        disk[2] = tm.new_diskette("disk2");
        disk[3] = tm.new_diskette("disk3");
        tm.write("A:\\INSTALL.DAT", kit_file("INSTALL.DAT"));
        std::snprintf(run.source_dir, sizeof run.source_dir, "A:");
        std::snprintf(run.source.root, sizeof run.source.root, "A:\\");
        std::snprintf(run.source.archive, sizeof run.source.archive, "A:\\AUDPREP.ZIP");
        // INSTALL.DAT has to be on the diskette before this call, which reads it through
        // source_dir.
        ASSERT_EQ(index_install_dat(run.pages, run.source_dir), 0);
        std::snprintf(run.home_dir, sizeof run.home_dir, "C:\\KEX16");
        // No Windows steps follow the archives, so these tests deal with the copy alone.
        run.windows_skipped = 1;
    }
    // Writes straight to the host folder, so a diskette can be filled while another one is in the
    // drive.
    void write_disk(int n, const std::string& name, const std::string& bytes) {
        kit_test::write_host_file(disk[n] + "/" + name, bytes);
    }
    void disk_lists(const char* disks) {
        // An earlier table row may have left another diskette in the drive, and the list is parsed
        // from A: below.
        pc::dos_insert_diskette(tm.m, 'A', disk[1]);
        // The [DISK] line gives this diskette's number and the count. A [FILES] line names the
        // archive, its status text, the folder under the home directory ("-" for the home
        // directory itself) and its share of the progress bar.
        write_disk(1, "DISK1", crlf(std::string("[DISK]\n") + disks +
                                    "\n[CUSTOM]\nHOME=C:\\KEX16\nSET_HOME=TONEKIT\nCDROM=yes\n"
                                    "[FILES]\nsetup.zip, \"Set-up program\", -, 30\n"));
        write_disk(1, "PKUNZIP.EXE", "unpacker");
        make_zip(disk[1] + "/SETUP.ZIP", {{"AUDPREP1.EXE", "program"}});
        write_disk(2, "DISK2", crlf("[DISK]\n2/3\n[FILES]\nwin.zip, \"Windows programs\", winapp, 40\n"));
        make_zip(disk[2] + "/WIN.ZIP", {{"TKMIXER.EXE", "mixer"}});
        write_disk(3, "DISK3", crlf("[DISK]\n3/3\n[FILES]\ndrv.zip, \"Drivers\", -, 30\n"));
        make_zip(disk[3] + "/DRV.ZIP", {{"DRIVER.SYS", "driver"}});
        // The copy screen starts from a list already parsed, so diskette 1's is read here.
        // Diskettes 2 and 3 are not in the drive yet.
        ASSERT_GE(parse_disk_list(run.lists, "A:", 1, false), 0);
        // CDROM=yes makes the copy end at the CD-ROM type screen. A test that wants the other way
        // out has to clear the option after this call.
        run.settings.cdrom_option = run.lists.custom.cdrom;
    }
    // Three diskettes, the first with three archives: a key typed once the
    // first is in arrives while the second one is unpacked.
    void three_archives_on_disk_one() {
        disk_lists("1/3");
        write_disk(1, "DISK1", crlf("[DISK]\n1/3\n[CUSTOM]\nHOME=C:\\KEX16\nSET_HOME=TONEKIT\nCDROM=yes\n"
                                    "[FILES]\nsetup.zip, \"Set-up program\", -, 30\n"
                                    "demo.zip, \"Demonstration sounds\", -, 10\n"
                                    "more.zip, \"More sounds\", -, 10\n"));
        make_zip(disk[1] + "/DEMO.ZIP", {{"DEMO8.WAV", "sound"}});
        make_zip(disk[1] + "/MORE.ZIP", {{"MORE.WAV", "more"}});
        // Parsed again because disk_lists has already read the list with a single archive.
        ASSERT_GE(parse_disk_list(run.lists, "A:", 1, false), 0);
    }
    step insert(int n) {
        // The diskette changes when the script reaches this step, not when the script is built.
        // The number is captured by value because the step outlives this call.
        return probe([this, n] { pc::dos_insert_diskette(tm.m, 'A', disk[n]); });
    }
    // Holds the script until the engine waits for the user: its diskette dialog is up, or it is done.
    static step engine_waits() {
        // COPY_DONE counts as well, because a copy without a diskette count never opens the dialog
        // and a script waiting for it alone would not go on.
        return until([] {
            const uint8_t state = install_copy_run.engine.copy_state;
            return state == COPY_WAIT_DISK || state == COPY_DONE;
        });
    }
};

TEST_F(copy_screen, three_diskettes_with_the_dialog_between_them) {
    disk_lists("1/3");
    std::vector<std::string> asked, status_at_two;
    // Stays -1 if the probe does not run or finds no slider, so the check for 30 cannot pass by
    // accident.
    int bar_at_two = -1;
    auto dialog_text = [&] {
        for (const std::string& l : labels())
            if (l.find("Please insert") != std::string::npos) asked.push_back(l);
    };
    // Each diskette goes in before Enter, since Enter makes the program look at the drive. After
    // the last diskette the first one is asked for again.
    script s = {
        engine_waits(),
        probe([&] {
            dialog_text();
            // The dialog is now the current window, so the status text and the bar are read from
            // the copy screen's own window behind it. The kind is checked before each cast because
            // the children are plain gui::object pointers.
            for (gui::object* o : screens.screen_window->children())
                if (o->kind == gui::KIND_LABEL) status_at_two.push_back(static_cast<gui::label*>(o)->text);
            for (gui::object* o : screens.screen_window->children())
                if (o->kind == gui::KIND_SLIDER) bar_at_two = static_cast<gui::slider*>(o)->value;
        }),
        insert(2), key(KEY_ENTER),
        engine_waits(), probe(dialog_text), insert(3), key(KEY_ENTER),
        engine_waits(), probe(dialog_text), insert(1), key(KEY_ENTER),
    };
    EXPECT_EQ(run_from(STATE_FILE_COPY, s), STATE_CDROM_TYPE);
    EXPECT_EQ(asked, (std::vector<std::string>{"    Please insert diskette #2.", "    Please insert diskette #3.",
                                               "    Please insert diskette #1."}));
    EXPECT_NE(std::find(status_at_two.begin(), status_at_two.end(), "Installing Set-up program ..."),
              status_at_two.end());
    // Only setup.zip is in so far, and its line carries 30. The three archives of this kit add up
    // to 30 + 40 + 30 = 100.
    EXPECT_EQ(bar_at_two, 30);
    EXPECT_EQ(tm.read("C:\\KEX16\\AUDPREP1.EXE"), "program");
    EXPECT_EQ(tm.read("C:\\KEX16\\WINAPP\\TKMIXER.EXE"), "mixer");
    EXPECT_EQ(tm.read("C:\\KEX16\\DRIVER.SYS"), "driver");
    EXPECT_FALSE(tm.exists("C:\\KEX16\\PKUNZIP.EXE")) << "the helpers are removed at the end";
    EXPECT_EQ(install_copy_run.engine.copy_state, COPY_DONE);
}

TEST_F(copy_screen, one_diskette_without_the_cdrom_part_goes_to_mode_selection) {
    disk_lists("1/1");
    // This has to follow disk_lists, which sets the option from the list's CDROM=yes.
    run.settings.cdrom_option = 0;
    // These differ from the values expected at the end, so the checks show that skipping the
    // CD-ROM part resets the choices to 4, 0 and 0.
    run.cdrom_port_choice = 1;
    run.cdrom_irq_choice = 2;
    EXPECT_EQ(run_from(STATE_FILE_COPY, {}), STATE_MODE_SELECTION) << "no dialog, no key";
    EXPECT_EQ(tm.read("C:\\KEX16\\AUDPREP1.EXE"), "program");
    EXPECT_EQ(run.cdrom_port_choice, 4);
    EXPECT_EQ(run.cdrom_irq_choice, 0);
    EXPECT_EQ(run.cdrom_dma_choice, 0);
}

TEST_F(copy_screen, cancel_and_the_wrong_diskette) {
    struct row {
        const char* name;
        const char* disks;
        bool wrong_first;   // diskette 3 offered when 2 is asked for
        const char* box;
    };
    // The title of the box tells which CANCEL was taken: the dialog's opens "Quit Installer", the
    // copy screen's own opens "Exit Installer".
    const row rows[] = {
        {"cancel in the dialog", "1/3", false, "Quit Installer"},
        {"a wrong diskette is asked for again, then cancel", "1/3", true, "Quit Installer"},
        {"no diskette count: only the screen's CANCEL remains", "1/0", false, "Exit Installer"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        disk_lists(r.disks);
        std::vector<std::string> titles;
        auto box_title = [&] {
            if (screens.current_window) titles.push_back(screens.current_window->title);
        };
        script s;
        // Enter with diskette 3 in the drive must not start a copy. The engine goes back to
        // waiting, and the step after this one catches the repeated dialog.
        if (r.wrong_first) s = {engine_waits(), insert(3), key(KEY_ENTER)};
        s.push_back(engine_waits());
        s.push_back(probe(box_title));
        s.push_back(alt('C'));  // CANCEL of the dialog, or of the copy screen
        s.push_back(probe([&] { EXPECT_TRUE(shows("now exit. To run this installation again,")); }));
        s.push_back(probe(box_title));
        s.push_back(key(KEY_ENTER));
        EXPECT_EQ(run_from(STATE_FILE_COPY, s), STATE_EXIT);
        ASSERT_EQ(titles.size(), 2u);
        // The third character of "1/0" is the count. With a zero there no dialog opens, and the
        // current window is the copy screen, whose title is empty.
        EXPECT_EQ(titles[0], std::string(r.disks[2] == '0' ? "" : "Insert Diskette"));
        EXPECT_EQ(titles[1], r.box);
        EXPECT_FALSE(tm.exists("C:\\KEX16\\WINAPP\\TKMIXER.EXE"));
        // A cancelled copy ends in the same state as a whole one, so the engine is not left
        // halfway when the next row starts.
        EXPECT_EQ(install_copy_run.engine.copy_state, COPY_DONE);
        EXPECT_EQ(run.reboot_pending, 0);
    }
}

// However the copy ends halfway (F3 and OK in "Exit Program", its own
// CANCEL, the diskette dialog's CANCEL), the unpacker and the program's
// second copy go from the home directory as at the end of a whole one.
TEST_F(copy_screen, every_way_out_of_the_copy_removes_its_helpers) {
    struct row {
        const char* name;
        std::vector<step> keys;
    };
    // The first two rows leave between archives of diskette 1. The third first waits until that
    // diskette is finished and the dialog for the next one is up.
    const row rows[] = {
        {"F3, then OK", {key(KEY_F3), alt('O')}},
        {"the copy screen's CANCEL, then OK", {alt('C'), key(KEY_ENTER)}},
        {"the diskette dialog's CANCEL, then OK", {engine_waits(), alt('C'), key(KEY_ENTER)}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Files left by the row before would satisfy the script's wait at once and send the keys
        // too early.
        std::filesystem::remove_all(tm.host("C:\\KEX16"));
        three_archives_on_disk_one();
        // Replaces the archive made by the helper with one that also holds CARDTUNE.EXE, the
        // second copy that has to be removed. AUDPREP1.EXE has the same contents but must stay.
        make_zip(disk[1] + "/SETUP.ZIP", {{"AUDPREP1.EXE", "program"}, {"CARDTUNE.EXE", "program"}});
        // Typed once the first archive is in, so that it arrives while the copy goes on.
        script s = {until([this] { return tm.exists("C:\\KEX16\\CARDTUNE.EXE"); })};
        s.insert(s.end(), r.keys.begin(), r.keys.end());
        EXPECT_EQ(run_from(STATE_FILE_COPY, s), STATE_EXIT);
        EXPECT_TRUE(tm.exists("C:\\KEX16\\AUDPREP1.EXE"));
        EXPECT_FALSE(tm.exists("C:\\KEX16\\PKUNZIP.EXE"));
        EXPECT_FALSE(tm.exists("C:\\KEX16\\CARDTUNE.EXE"));
    }
}

// A key typed while the archives are unpacked is read between two of them:
// CANCEL stops the copy before the next archive, and no dialog comes.
TEST_F(copy_screen, cancel_typed_during_the_copy_stops_it_before_the_next_archive) {
    three_archives_on_disk_one();
    std::vector<std::string> titles;
    script s = {
        // Typed once the first archive is in, so it arrives while the second one is unpacked.
        until([this] { return tm.exists("C:\\KEX16\\AUDPREP1.EXE"); }),
        alt('C'),
        probe([&] { titles.push_back(screens.current_window ? screens.current_window->title : ""); }),
        key(KEY_ENTER),
    };
    EXPECT_EQ(run_from(STATE_FILE_COPY, s), STATE_EXIT);
    EXPECT_EQ(titles, std::vector<std::string>{"Exit Installer"}) << "the copy screen's CANCEL, not the dialog's";
    // The archive being unpacked when the key arrives is still finished, because keys are read
    // between archives and not within one.
    EXPECT_TRUE(tm.exists("C:\\KEX16\\DEMO8.WAV"));
    EXPECT_FALSE(tm.exists("C:\\KEX16\\MORE.WAV")) << "no archive after the key";
    EXPECT_EQ(install_copy_run.engine.copy_state, COPY_DONE);
}

// F3 during the copy: the copy waits under "Exit Program"; CANCEL takes it
// up again and the installation goes on as without the key.
TEST_F(copy_screen, f3_waits_and_cancel_goes_back_to_the_copy) {
    three_archives_on_disk_one();
    // The engine's place in the file list when the question opens. It must be the same after many
    // more input reads.
    size_t entry_at_f3 = 0;
    int polls = 0;
    script s = {
        // Typed once the first archive is in, it arrives while the second one is unpacked.
        until([this] { return tm.exists("C:\\KEX16\\AUDPREP1.EXE"); }),
        key(KEY_F3),
        probe([&] {
            EXPECT_EQ(screens.current_window ? screens.current_window->title : "", "Exit Program");
            entry_at_f3 = install_copy_run.engine.current_file_entry;
        }),
        // The program reads input many times over while the question is open.
        until([&] { return ++polls > 30; }),
        probe([&] {
            EXPECT_EQ(install_copy_run.engine.current_file_entry, entry_at_f3) << "the copy waits";
            EXPECT_FALSE(tm.exists("C:\\KEX16\\MORE.WAV"));
            EXPECT_EQ(screens.current_window ? screens.current_window->title : "", "Exit Program");
        }),
        alt('C'),  // the question's CANCEL, not the copy screen's
        engine_waits(), insert(2), key(KEY_ENTER),
        engine_waits(), insert(3), key(KEY_ENTER),
        engine_waits(), insert(1), key(KEY_ENTER),
    };
    EXPECT_EQ(run_from(STATE_FILE_COPY, s), STATE_CDROM_TYPE);
    EXPECT_GT(polls, 30);
    // This archive had not been unpacked while the question was open, so its contents show that
    // the copy went on from where it stopped.
    EXPECT_EQ(tm.read("C:\\KEX16\\MORE.WAV"), "more");
    EXPECT_EQ(tm.read("C:\\KEX16\\WINAPP\\TKMIXER.EXE"), "mixer");
    EXPECT_EQ(tm.read("C:\\KEX16\\DRIVER.SYS"), "driver");
    EXPECT_EQ(install_copy_run.engine.copy_state, COPY_DONE);
}

}  // namespace
