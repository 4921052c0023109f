/*
 * Runs the editors of the DOS start-up files on a simulated machine and compares what they leave
 * on drive C: with the expected text. A typical test writes an old file, calls one editor, then
 * reads back the new file, its backup and the directory listing, so that a forgotten working file
 * shows up too. Expected text is mostly written with LF and put through `crlf`, because the
 * editors write CR LF. Table tests mostly build a fresh machine for each row, which keeps backups
 * and environment of one row out of the next. The later tests run the editors together through
 * `apply_system_changes`.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/dosrt/dos.h"
#include "setup/dos_files.h"
#include "tests/setup/editors/editors.h"

namespace {

using namespace setup;
using editors_test::config_editor;
using editors_test::crlf;
using editors_test::dos_editor;
using editors_test::editor_machine;
using editors_test::fixture;
using editors_test::refused_working_file;
using editors_test::users_file;

TEST(autoexec_bat, complete_file_is_rewritten_with_the_kit_lines_first) {
    dos_editor e;
    ASSERT_EQ(e.autoexec(fixture("AUTOEXEC.BAT")), 0);
    EXPECT_EQ(e.m.read("C:\\AUTOEXEC.BAT"), fixture("AUTOEXEC.NEW"));
    // The backup must hold the old bytes exactly, not a tidied copy, since it is what the user
    // goes back to.
    EXPECT_EQ(e.m.read("C:\\AUTOEXEC.TKB"), fixture("AUTOEXEC.BAT"));
    // The whole listing is compared, not just the two files looked up, so a working file left in
    // the root fails the test.
    EXPECT_EQ(e.m.names_in("C:\\"), (std::set<std::string>{"AUTOEXEC.BAT", "AUTOEXEC.TKB"}));
}

TEST(autoexec_bat, old_lines_are_judged_by_their_normalised_form) {
    // The three lines every row expects at the top, in this order. Whatever survives of the old
    // file follows them, and `path_added` comes last.
    const std::string head = "SET BLASTER=A220 I5 D1 T4\nSET TONEKIT=C:\\KEX16\nC:\\KEX16\\AUDPREP1 /b\n";
    const std::string path_added = "PATH  %PATH%;C:\\KEX16\n";
    struct row {
        const char* name;
        std::string old;
        std::string kept;  // what of the old lines survives, in order
        bool path_appended;
    };
    // Lines are matched without regard to case and extra blanks, but the program name must match
    // with its ending: AUDPREP1 goes, audprep1.exe stays. SETX=1 stays because SET has to be a
    // word of its own. For PATH, only an element behind the first one counts as present:
    // C:\DOS;C:\KEX16 gets no further line, while C:\KEX16;C:\DOS still gets one appended.
    const row rows[] = {
        {"blaster with odd blanks and case", "set  Blaster = A220\n", "", true},
        {"home variable", "SET TONEKIT = D:\\OLD\n", "", true},
        {"other variables stay", "SET TEMP=C:\\TEMP\nSETX=1\n", "SET TEMP=C:\\TEMP\nSETX=1\n", true},
        {"program by its last path part", "d:\\old\\audprep1.exe /b\nD:\\OLD\\AUDPREP1 /B\n",
         "d:\\old\\audprep1.exe /b\n", true},
        {"program with two = signs goes", "AUDPREP1 /X=1 /Y=2\n", "", true},
        {"home in second PATH element", "PATH C:\\DOS;C:\\KEX16\n", "PATH C:\\DOS;C:\\KEX16\n", false},
        {"home in first PATH element only", "PATH C:\\KEX16;C:\\DOS\n", "PATH C:\\KEX16;C:\\DOS\n", true},
        {"home after blanks in PATH", "path c:\\dos; C:\\KEX16 \n", "path c:\\dos; C:\\KEX16 \n", false},
        {"blank lines stay", "\n\n", "\n\n", true},
    };
    for (const row& r : rows) {
        dos_editor e;
        ASSERT_EQ(e.autoexec(crlf(r.old)), 0) << r.name;
        // A surviving line comes back with its own case and blanks; the normalised form serves for
        // the comparison only.
        EXPECT_EQ(e.m.read("C:\\AUTOEXEC.BAT"), crlf(head + r.kept + (r.path_appended ? path_added : "")))
            << r.name;
    }
}

TEST(autoexec_bat, lf_only_file_is_recognised_alike_and_written_as_dos_text) {
    dos_editor e;
    // Three rules meet here: the old BLASTER line is replaced, the TEMP line stays, and no PATH
    // line is added because C:\KEX16 is already the second element. The input has no CR at all,
    // yet the result has CR LF throughout.
    ASSERT_EQ(e.autoexec("SET BLASTER=A240\nSET TEMP=C:\\TEMP\nPATH C:\\DOS;C:\\KEX16\n"), 0);
    EXPECT_EQ(e.m.read("C:\\AUTOEXEC.BAT"),
              crlf("SET BLASTER=A220 I5 D1 T4\nSET TONEKIT=C:\\KEX16\nC:\\KEX16\\AUDPREP1 /b\n"
                   "SET TEMP=C:\\TEMP\nPATH C:\\DOS;C:\\KEX16\n"));
}

TEST(autoexec_bat, long_lines_share_the_fate_of_their_beginning) {
    const std::string long_value(300, 'x');
    dos_editor e;
    // With 300 characters of value, each of these lines may take more than one read. The tail of
    // the dropped BLASTER line must go with its start, or a row of x would be left as a command;
    // the tail of SET LONG must stay joined to its line. The last argument turns the home entries
    // off, which keeps the result down to two lines.
    ASSERT_EQ(e.autoexec(crlf("SET BLASTER=A240 " + long_value + "\nSET LONG=" + long_value + "\n"), nullptr, false,
                         false),
              0);
    EXPECT_EQ(e.m.read("C:\\AUTOEXEC.BAT"), crlf("SET BLASTER=A220 I5 D1 T4\nSET LONG=" + long_value + "\n"));
}

TEST(autoexec_bat, without_home_entries_only_blaster_changes) {
    dos_editor e;
    // With the home entries off nothing replaces the old TONEKIT and AUDPREP1 lines, so they have
    // to stay. Dropping them here would leave the user without either.
    ASSERT_EQ(e.autoexec(crlf("SET BLASTER=A240 I7 D3 T4\nSET TONEKIT=D:\\OLD\nD:\\OLD\\AUDPREP1 /B\n"), nullptr,
                         false, false),
              0);
    EXPECT_EQ(e.m.read("C:\\AUTOEXEC.BAT"),
              crlf("SET BLASTER=A220 I5 D1 T4\nSET TONEKIT=D:\\OLD\nD:\\OLD\\AUDPREP1 /B\n"));
}

TEST(autoexec_bat, mscdex_selector_writes_its_line_first) {
    struct row {
        const char* selector;
        std::string first;
    };
    // Selector "1" names the MSCDEX.EXE in the home directory and writes it as a remark; a full
    // path is written as a live command. Both come before the BLASTER line and carry the same
    // options.
    const row rows[] = {
        {"1", "REM C:\\KEX16\\MSCDEX.EXE /D:MSCD000 /V /M:12\n"},
        {"C:\\DOS\\MSCDEX.EXE", "C:\\DOS\\MSCDEX.EXE /D:MSCD000 /V /M:12\n"},
    };
    for (const row& r : rows) {
        dos_editor e;
        ASSERT_EQ(e.autoexec("", r.selector, false, false), 0) << r.selector;
        EXPECT_EQ(e.m.read("C:\\AUTOEXEC.BAT"), crlf(r.first + "SET BLASTER=A220 I5 D1 T4\n")) << r.selector;
    }
}

TEST(autoexec_bat, selector_two_keeps_the_users_mscdex_with_the_kit_options) {
    dos_editor e;
    // The file has to exist, because a line naming an MSCDEX that is not on the disk does not
    // count as usable. That is why the D:\GONE line in the old text disappears while the C:\DOS
    // one stays.
    e.m.write("C:\\DOS\\MSCDEX.EXE", "x");
    ASSERT_EQ(e.autoexec(crlf("LH  C:\\DOS\\MSCDEX.EXE /D:MSCD001 /L:E\nD:\\GONE\\MSCDEX /D:X\nWIN\n"), "2", false,
                         false),
              0);
    // The loading prefix LH and the path are the user's and survive, with the double blank between
    // them reduced to one. The options are replaced as a whole: /D:MSCD001 /L:E becomes /D:MSCD000
    // /V /M:12.
    EXPECT_EQ(e.m.read("C:\\AUTOEXEC.BAT"),
              crlf("SET BLASTER=A220 I5 D1 T4\nLH C:\\DOS\\MSCDEX.EXE /D:MSCD000 /V /M:12\nWIN\n"));
    EXPECT_EQ(e.m.names_in("C:\\"), (std::set<std::string>{"AUTOEXEC.BAT", "AUTOEXEC.TKB", "DOS"}));
}

TEST(autoexec_bat, missing_file_is_created) {
    dos_editor e;
    // Called directly rather than through the fixture's `autoexec`, which takes the text of an old
    // file; here no old file is put in place.
    ASSERT_EQ(update_autoexec_bat(e.v, nullptr, false, false), 0);
    EXPECT_EQ(e.m.read("C:\\AUTOEXEC.BAT"), crlf("SET BLASTER=A220 I5 D1 T4\n"));
}

TEST(autoexec_bat, backup_only_leaves_the_file_and_stores_the_proposal) {
    dos_editor e;
    // The older backup shows that the proposal replaces a file already stored under this name. In
    // this mode AUTOEXEC.TKB holds the new text, whereas after a normal update it holds the old
    // one.
    e.m.write("C:\\AUTOEXEC.TKB", "older backup");
    ASSERT_EQ(e.autoexec(fixture("AUTOEXEC.BAT"), nullptr, true), 0);
    EXPECT_EQ(e.m.read("C:\\AUTOEXEC.BAT"), fixture("AUTOEXEC.BAT"));
    EXPECT_EQ(e.m.read("C:\\AUTOEXEC.TKB"), fixture("AUTOEXEC.NEW"));
}

TEST(mscdex_line, test_mode_needs_the_named_file) {
    editor_machine m;
    m.write("C:\\DOS\\MSCDEX.EXE", "x");
    struct row {
        const char* line;
        int usable;
    };
    // The path is taken literally, without trying .EXE behind it, and a loading prefix such as LH
    // is skipped. NOTMSCDEX.EXE shows that the whole last path part is compared and not just its
    // end.
    const row rows[] = {
        {"C:\\DOS\\MSCDEX.EXE /D:X\r\n", 1},
        {"lh c:\\dos\\mscdex.exe /d:x\r\n", 1},
        {"C:\\DOS\\MSCDEX /D:X\r\n", 0},  // no file named exactly C:\DOS\MSCDEX
        {"REM C:\\DOS\\MSCDEX.EXE\r\n", 0},
        {"C:\\DOS\\NOTMSCDEX.EXE\r\n", 0},
    };
    for (const row& r : rows) {
        m.write("C:\\A.BAT", r.line);
        EXPECT_EQ(fix_mscdex_line("C:\\A.BAT", false), r.usable) << r.line;
        // With `false` as second argument the function only answers the question, so the file must
        // be unchanged even where the answer is 1.
        EXPECT_EQ(m.read("C:\\A.BAT"), r.line);
    }
    // A missing file counts as one without a usable line: the answer is 0, not an error code.
    EXPECT_EQ(fix_mscdex_line("C:\\NONE.BAT", false), 0);
}

TEST(mscdex_line, rewrite_without_a_usable_line_changes_nothing) {
    editor_machine m;
    m.write("C:\\A.BAT", "C:\\GONE\\MSCDEX.EXE /D:X\r\nWIN\r\n");
    // Taken before the call, so the comparison below catches both a working file and a backup made
    // for a rewrite that did not happen.
    const std::set<std::string> before = m.names_in("C:\\");
    EXPECT_EQ(fix_mscdex_line("C:\\A.BAT", true), 0);
    EXPECT_EQ(m.read("C:\\A.BAT"), "C:\\GONE\\MSCDEX.EXE /D:X\r\nWIN\r\n");
    EXPECT_EQ(m.names_in("C:\\"), before) << "no working file stays";
}

TEST(config_sys, complete_file_gets_the_card_lines_behind_the_configuration_manager) {
    config_editor e;
    ASSERT_EQ(e.config(fixture("CONFIG.SYS")), 0);
    // The interface driver comes before the CD-ROM driver, and both stand directly behind
    // DWCFGMG.SYS instead of at the top. The remark about an older dskinit.sys stays where it was,
    // because a REM line is not a driver line.
    EXPECT_EQ(e.m.read("C:\\CONFIG.SYS"), crlf("DEVICE=C:\\DOS\\HIMEM.SYS\n"
                                               "DEVICE=C:\\DOS\\EMM386.EXE NOEMS\n"
                                               "DOS=HIGH,UMB\n"
                                               "DEVICE=C:\\DOS\\DWCFGMG.SYS\n"
                                               "DEVICE=C:\\KEX16\\dskinit.sys /T:M /P:340 /I:X /D:X\n"
                                               "DEVICE=C:\\KEX16\\mtmcdai.sys /D:MSCD000 /P:340\n"
                                               "REM DEVICE=C:\\OLD\\dskinit.sys /T:S\n"
                                               "FILES=40\n"
                                               "BUFFERS=20\n"));
    EXPECT_EQ(e.m.read("C:\\CONFIG.TKB"), fixture("CONFIG.SYS"));
    EXPECT_EQ(e.m.names_in("C:\\"), (std::set<std::string>{"CONFIG.SYS", "CONFIG.TKB"}));
}

TEST(config_sys, driver_lines_are_known_by_their_last_path_part) {
    struct row {
        const char* name;
        std::string line;
        bool kept;
    };
    // The name compared is the last path part of the word behind the = sign, so folders do not
    // matter and DEVICEHIGH counts like DEVICE. It must match in full: SLCD.SYS.OLD stays. A
    // driver name inside an option, as in /L:C:\SLCD.SYS, belongs to another driver's line and
    // must not remove it.
    const row rows[] = {
        {"known driver in a folder", "DEVICE=D:\\X\\Y\\SLCDE.SYS /D:A\n", false},
        {"known driver without folder", "devicehigh = cde24c.sys\n", false},
        {"last type's driver", "DEVICE=C:\\SONY\\CDU31A.SYS\n", false},
        {"interface driver", "DEVICE=dskinit.sys /T:X\n", false},
        {"name only similar", "DEVICE=C:\\CD\\SLCD.SYS.OLD\n", true},
        {"driver named in an option", "DEVICE=C:\\X.SYS /L:C:\\SLCD.SYS\n", true},
        {"remark", "rem DEVICE=C:\\SLCD.SYS\n", true},
        {"no =", "C:\\SLCD.SYS\n", true},
    };
    for (const row& r : rows) {
        config_editor e;
        ASSERT_EQ(e.config(crlf(r.line)), 0) << r.name;
        // None of these files loads the configuration manager, so the card's lines lead the file
        // and a kept line follows them.
        EXPECT_EQ(e.m.read("C:\\CONFIG.SYS"), crlf("DEVICE=C:\\KEX16\\dskinit.sys /T:M /P:340 /I:X /D:X\n"
                                                   "DEVICE=C:\\KEX16\\mtmcdai.sys /D:MSCD000 /P:340\n" +
                                                   (r.kept ? r.line : std::string())))
            << r.name;
    }
}

TEST(config_sys, without_a_selected_type_the_interface_goes_off_and_other_drivers_stay) {
    config_editor e;
    // With no type selected there is no CD-ROM driver line to write, and dskinit.sys gets /T:X
    // alone. SLCD.SYS now stays, though the table above drops it while a type is selected;
    // CDU31A.SYS, the last type's driver there, goes in both cases.
    e.db.selected_id = 0;
    ASSERT_EQ(e.config(crlf("DEVICE=C:\\CD\\SLCD.SYS\nDEVICE=C:\\SONY\\CDU31A.SYS\n")), 0);
    EXPECT_EQ(e.m.read("C:\\CONFIG.SYS"),
              crlf("DEVICE=C:\\KEX16\\dskinit.sys /T:X\nDEVICE=C:\\CD\\SLCD.SYS\n"));
}

TEST(config_sys, backup_only_leaves_the_file_and_stores_the_proposal) {
    config_editor e;
    ASSERT_EQ(e.config(fixture("CONFIG.SYS"), true), 0);
    EXPECT_EQ(e.m.read("C:\\CONFIG.SYS"), fixture("CONFIG.SYS"));
    EXPECT_NE(e.m.read("C:\\CONFIG.TKB").find("dskinit.sys /T:M"), std::string::npos);
}

TEST(config_sys, driver_template_is_filled) {
    cdrom_drive_type t;
    struct row {
        const char* template_text;
        int16_t irq, dma;
        const char* line;
    };
    // The port is written in hexadecimal without a prefix, so 0x340 gives 340, while IRQ 10 is
    // written as decimal 10. A value of -1 takes out the whole option with the blank before it:
    // "/P:$ADDR /I:$IRQ" becomes "/P:340", and "x.sys /D:$DMA /Q" becomes "x.sys /Q". A
    // placeholder may occur more than once.
    const row rows[] = {
        {"mtmcdai.sys /D:MSCD000 /P:$ADDR /I:$IRQ", -1, -1, "DEVICE=C:\\KEX16\\mtmcdai.sys /D:MSCD000 /P:340\n"},
        {"mtmcdai.sys /D:MSCD000 /P:$ADDR /I:$IRQ", 10, -1, "DEVICE=C:\\KEX16\\mtmcdai.sys /D:MSCD000 /P:340 /I:10\n"},
        {"x.sys /A:$ADDR,$ADDR /D:$DMA /I:$IRQ", 5, 3, "DEVICE=C:\\KEX16\\x.sys /A:340,340 /D:3 /I:5\n"},
        {"x.sys /D:$DMA /Q", 5, -1, "DEVICE=C:\\KEX16\\x.sys /Q\n"},
    };
    for (const row& r : rows) {
        std::snprintf(t.driver_template, sizeof t.driver_template, "%s", r.template_text);
        EXPECT_EQ(cdrom_driver_line("C:\\KEX16", t, 0x340, r.irq, r.dma), r.line) << r.template_text;
    }
}

kit_test::machine_options windows95(const char* program_dir_variable) {
    // WINBOOTDIR is what makes the machine count as one with Windows 95 and tells where its
    // directory is. A null argument leaves TONEKIT unset, for tests that pass the home directory
    // to the editor themselves.
    kit_test::machine_options o;
    o.environment = {{"WINBOOTDIR", "C:\\WINDOWS"}};
    if (program_dir_variable) o.environment.push_back({"TONEKIT", program_dir_variable});
    return o;
}

TEST(dosstart_bat, start_line_is_added_once) {
    struct row {
        const char* name;
        std::string old;  // "" for no file
        std::string result;
    };
    // A start line for the right directory is recognised under the name AUDPREP1 too, and the file
    // then stays as it is, lower case included. One that points to another directory is taken out
    // when the new line goes in, so the program is not started twice. A remark does not count as a
    // start line.
    const row rows[] = {
        {"missing file", "", "C:\\KEX16\\CARDTUNE /b\n"},
        {"only a remark", "REM C:\\KEX16\\CARDTUNE /B\n", "C:\\KEX16\\CARDTUNE /b\nREM C:\\KEX16\\CARDTUNE /B\n"},
        {"start line of another directory", "C:\\MOUSE\\MOUSE\nD:\\OLD\\AUDPREP1 /b\n\n",
         "C:\\KEX16\\CARDTUNE /b\nC:\\MOUSE\\MOUSE\n\n"},
        {"already there", "c:\\kex16\\audprep1 /b\n", "c:\\kex16\\audprep1 /b\n"},
    };
    for (const row& r : rows) {
        // The variable is in lower case on purpose: the line written must still read C:\KEX16.
        editor_machine m(windows95("c:\\kex16"));
        // Without an old DOSSTART.BAT some other file has to be written, so that C:\WINDOWS exists
        // for the editor to create its file in.
        if (!r.old.empty()) m.write("C:\\WINDOWS\\DOSSTART.BAT", crlf(r.old));
        else m.write("C:\\WINDOWS\\README.TXT", "");
        EXPECT_EQ(update_dosstart_bat(nullptr), 0) << r.name;
        EXPECT_EQ(m.read("C:\\WINDOWS\\DOSSTART.BAT"), crlf(r.result)) << r.name;
        // The backup is allowed but not required, since rows without a rewrite have no old version
        // to keep.
        for (const std::string& name : m.names_in("C:\\WINDOWS"))
            EXPECT_TRUE(name == "DOSSTART.BAT" || name == "DOSSTART.KEX" || name == "README.TXT")
                << r.name << ": " << name;
    }
}

TEST(dosstart_bat, rewrite_keeps_a_backup_and_needs_windows_95) {
    editor_machine m(windows95(nullptr));
    m.write("C:\\WINDOWS\\DOSSTART.BAT", "C:\\MOUSE\\MOUSE\r\n");
    EXPECT_EQ(update_dosstart_bat("C:\\KIT"), 0);
    EXPECT_EQ(m.read("C:\\WINDOWS\\DOSSTART.BAT"), "C:\\KIT\\CARDTUNE /b\r\nC:\\MOUSE\\MOUSE\r\n");
    EXPECT_EQ(m.read("C:\\WINDOWS\\DOSSTART.KEX"), "C:\\MOUSE\\MOUSE\r\n");
    // Outside the installer the directory comes from TONEKIT; without it nothing is written.
    EXPECT_EQ(update_dosstart_bat(nullptr), -1);
    // A new file that cannot be made leaves the old one.
    {
        refused_working_file refused(m, 1);
        // A directory other than C:\KIT, so that a new start line is due and the editor gets as
        // far as making its working file.
        EXPECT_EQ(update_dosstart_bat("D:\\OTHER"), -1);
    }
    EXPECT_EQ(m.read("C:\\WINDOWS\\DOSSTART.BAT"), "C:\\KIT\\CARDTUNE /b\r\nC:\\MOUSE\\MOUSE\r\n");
    EXPECT_EQ(m.names_in("C:\\WINDOWS"), (std::set<std::string>{"DOSSTART.BAT", "DOSSTART.KEX"}));

    editor_machine plain;
    plain.write("C:\\WINDOWS\\DOSSTART.BAT", "X\r\n");
    // No WINBOOTDIR here, so there is nothing to do. That counts as success, unlike the missing
    // directory above, which gives -1.
    EXPECT_EQ(update_dosstart_bat("C:\\KIT"), 0);
    EXPECT_EQ(plain.read("C:\\WINDOWS\\DOSSTART.BAT"), "X\r\n");
}

TEST(blaster, compared_with_the_current_settings) {
    struct row {
        const char* blaster;  // nullptr: not set
        int differs;
    };
    const row rows[] = {
        {"A220 I5 D1 T4", 0},        {"  A220  I5 D1 T4 ", 0}, {"A220 I5 D1 H5 P330 T6", 1},
        {"A240 I5 D1 T4", 1},        {"A2 T4", 1},             {"T4", 1},
        {nullptr, 1},
    };
    for (const row& r : rows) {
        kit_test::machine_options o;
        if (r.blaster) o.environment = {{"BLASTER", r.blaster}};
        editor_machine m(o);
        setup_settings s;
        // A setting may hold a list of values, of which the last is the current one: "240,220"
        // stands for port 220 and "3,1" for DMA 1. `blaster_differs` also cuts the text down to
        // that value, so callers get their settings back changed; the checks after the call pin
        // this down.
        std::snprintf(s.entries[ROW_PORT1].value_text, SETTING_VALUE_SIZE, "240,220");
        std::snprintf(s.entries[ROW_IRQ1].value_text, SETTING_VALUE_SIZE, "5");
        std::snprintf(s.entries[ROW_DRQ1].value_text, SETTING_VALUE_SIZE, "3,1");
        EXPECT_EQ(blaster_differs(s), r.differs) << (r.blaster ? r.blaster : "(unset)");
        EXPECT_STREQ(s.entries[ROW_PORT1].value_text, "220");
        EXPECT_STREQ(s.entries[ROW_DRQ1].value_text, "1");
    }
}

TEST(com_number, from_the_port_base) {
    EXPECT_EQ(com_number_from_base(0x3F8), 1);
    EXPECT_EQ(com_number_from_base(0x2F8), 2);
    EXPECT_EQ(com_number_from_base(0x3E8), 3);
    EXPECT_EQ(com_number_from_base(0x2E8), 4);
    // A base that belongs to none of the four ports gives 0, which callers can tell from a real
    // number because those start at 1.
    EXPECT_EQ(com_number_from_base(0x2F0), 0);
}

TEST(system_changes, selector_follows_the_cdrom_screens) {
    // The first flag outranks the second: with both set there is no selector at all, and so no
    // MSCDEX line. Only when both are off is the text of the third argument used.
    EXPECT_EQ(mscdex_selector(true, true, "1"), nullptr);
    EXPECT_STREQ(mscdex_selector(false, true, "1"), "2");
    EXPECT_STREQ(mscdex_selector(false, false, "C:\\DOS\\MSCDEX.EXE"), "C:\\DOS\\MSCDEX.EXE");
}

TEST(system_changes, full_update_writes_every_dos_file) {
    config_editor e;
    e.m.write("C:\\AUTOEXEC.BAT", "");
    e.m.write("C:\\CONFIG.SYS", "");
    // The stored id differs from the selected one, so the check below can tell a rewritten file
    // from one left alone.
    e.m.write("C:\\KEX16\\CDROM.CFG", "CURRENT_ID = 2\r\n");
    setup_settings s;
    init_settings_defaults(s);
    card_settings card;
    card.settings_stored = 1;
    e.m.write("C:\\KEX16\\TONEKIT.CFG", "[OPTION]\r\nFM=OPL3\r\n");
    // `full` holds plain pointers to the locals above and to the fixture's database, so all of
    // them have to outlive the call.
    full_update full;
    full.cdrom = &e.db;
    full.settings = &s;
    full.card = &card;
    full.windows_dir = "C:\\WINDOWS";
    EXPECT_EQ(apply_system_changes(e.v, nullptr, false, &full), 0);
    EXPECT_NE(e.m.read("C:\\AUTOEXEC.BAT").find("SET TONEKIT=C:\\KEX16"), std::string::npos);
    EXPECT_NE(e.m.read("C:\\CONFIG.SYS").find("dskinit.sys /T:M"), std::string::npos);
    EXPECT_EQ(e.m.read("C:\\KEX16\\CDROM.CFG"), "CURRENT_ID = 1\r\n");
    EXPECT_NE(e.m.read("C:\\KEX16\\TONEKIT.CFG").find("[SETTINGS]"), std::string::npos);
    // The update empties the drive database when it is done. Code that still needs the drive types
    // has to use them before this call or load them again.
    EXPECT_TRUE(e.db.types.empty());

    // Without `full` only AUTOEXEC.BAT changes, and without home entries.
    config_editor f;
    f.m.write("C:\\CONFIG.SYS", "FILES=40\r\n");
    EXPECT_EQ(apply_system_changes(f.v, nullptr, false, nullptr), 0);
    EXPECT_EQ(f.m.read("C:\\AUTOEXEC.BAT"), crlf("SET BLASTER=A220 I5 D1 T4\n"));
    EXPECT_EQ(f.m.read("C:\\CONFIG.SYS"), "FILES=40\r\n");
}

// DOS ends a line at CR LF, LF or a CR alone: start-up files written with
// any of these come out as their CR LF form does, the old kit's BLASTER,
// TONEKIT, program and drivers' lines replaced and the card's lines behind the
// configuration manager.
TEST(system_changes, start_up_files_are_read_alike_whatever_their_line_ends) {
    // Each CR LF of `text` as the next of `ends`, in turn.
    auto with_ends = [](const std::string& text, std::vector<std::string> ends) {
        std::string out;
        size_t n = 0;
        for (size_t at = 0; at < text.size(); ++at) {
            // Both characters of a CR LF are replaced by one entry of `ends`, hence the extra step
            // of `at`. The entries come round in turn: with three of them the fourth line takes
            // the first again.
            if (text.compare(at, 2, "\r\n") == 0) {
                out += ends[n++ % ends.size()];
                ++at;
            } else {
                out += text[at];
            }
        }
        return out;
    };
    config_editor crlf_form;
    ASSERT_EQ(crlf_form.config(fixture("CONFIG.SYS")), 0);
    // The expected text comes from a run on the CR LF form, so this test only demands equal
    // results; the exact lines are checked in the CONFIG.SYS tests above.
    const std::string config_result = crlf_form.m.read("C:\\CONFIG.SYS");
    struct row {
        const char* name;
        std::vector<std::string> ends;
    };
    // The order in the last row matters. A lone CR is always followed by CR LF there; if LF came
    // next, an empty line between them would join the two into a single CR LF and a line would be
    // lost.
    const row rows[] = {
        {"LF", {"\n"}},
        {"CR alone", {"\r"}},
        {"CR alone, CR LF and LF in turn", {"\r", "\r\n", "\n"}},
    };
    for (const row& r : rows) {
        config_editor e;
        ASSERT_EQ(e.autoexec(with_ends(fixture("AUTOEXEC.BAT"), r.ends)), 0) << r.name;
        EXPECT_EQ(e.m.read("C:\\AUTOEXEC.BAT"), fixture("AUTOEXEC.NEW")) << r.name;
        ASSERT_EQ(e.config(with_ends(fixture("CONFIG.SYS"), r.ends)), 0) << r.name;
        EXPECT_EQ(e.m.read("C:\\CONFIG.SYS"), config_result) << r.name;
    }
}

// The user's own files under names an editor might give its new versions
// stay byte for byte, and no working file stays beside them: the whole DOS
// update (the MSCDEX line rewritten, CONFIG.SYS in its second pass,
// cdrom.cfg and the audio configuration file in the home directory), then
// DOSSTART.BAT.
TEST(system_changes, users_files_named_like_working_files_stay) {
    const users_file files[] = {{"C:\\ZELT201.BAT"},       {"C:\\ZELT203.SYS"},        {"C:\\ZELT204.SYS"},
                                {"C:\\MSCDEX.OPT"},        {"C:\\KEX16\\ZELT203.TMP"}, {"C:\\KEX16\\Z_ZELTCD.TMP"},
                                {"C:\\WINDOWS\\ZELT617.TMP"}};
    // Windows 95 is needed for the DOSSTART.BAT step. TONEKIT stays unset, so that step gets its
    // directory as an argument.
    config_editor e(windows95(nullptr));
    for (const users_file& f : files) e.m.write(f.path, f.bytes());
    // Makes the MSCDEX line below usable, so that selector "2" really rewrites it and needs a
    // working file for that.
    e.m.write("C:\\DOS\\MSCDEX.EXE", "x");
    e.m.write("C:\\AUTOEXEC.BAT", crlf("C:\\DOS\\MSCDEX.EXE /D:X\nWIN\n"));
    e.m.write("C:\\CONFIG.SYS", fixture("CONFIG.SYS"));
    e.m.write("C:\\KEX16\\CDROM.CFG", "CURRENT_ID = 2\r\n");
    e.m.write("C:\\KEX16\\TONEKIT.CFG", "[OPTION]\r\nFM=OPL3\r\n");
    e.m.write("C:\\WINDOWS\\DOSSTART.BAT", "C:\\MOUSE\\MOUSE\r\n");
    // Taken once all input files are in place; whatever the listings gain from here on was made by
    // the editors.
    std::set<std::string> root = e.m.names_in("C:\\"), home = e.m.names_in("C:\\KEX16"),
                          windows = e.m.names_in("C:\\WINDOWS");
    setup_settings s;
    init_settings_defaults(s);
    card_settings card;
    card.settings_stored = 1;
    full_update full;
    full.cdrom = &e.db;
    full.settings = &s;
    full.card = &card;
    full.windows_dir = "C:\\WINDOWS";
    EXPECT_EQ(apply_system_changes(e.v, "2", false, &full), 0);
    EXPECT_EQ(update_dosstart_bat("C:\\KEX16"), 0);

    EXPECT_NE(e.m.read("C:\\AUTOEXEC.BAT").find("C:\\DOS\\MSCDEX.EXE /D:MSCD000 /V /M:12\r\n"), std::string::npos);
    EXPECT_NE(e.m.read("C:\\CONFIG.SYS").find("DWCFGMG.SYS\r\nDEVICE=C:\\KEX16\\dskinit.sys /T:M"), std::string::npos);
    EXPECT_EQ(e.m.read("C:\\KEX16\\CDROM.CFG"), "CURRENT_ID = 1\r\n");
    EXPECT_NE(e.m.read("C:\\KEX16\\TONEKIT.CFG").find("[SETTINGS]"), std::string::npos);
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\DOSSTART.BAT"), "C:\\KEX16\\CARDTUNE /b\r\nC:\\MOUSE\\MOUSE\r\n");
    for (const users_file& f : files) EXPECT_EQ(e.m.read(f.path), f.bytes()) << f.path;
    // The three backups are the only names allowed to appear. The home directory gets none, so its
    // listing must be exactly the one from before.
    root.insert({"AUTOEXEC.TKB", "CONFIG.TKB"});
    windows.insert("DOSSTART.KEX");
    EXPECT_EQ(e.m.names_in("C:\\"), root) << "no working file stays";
    EXPECT_EQ(e.m.names_in("C:\\KEX16"), home) << "no working file stays";
    EXPECT_EQ(e.m.names_in("C:\\WINDOWS"), windows) << "no working file stays";
}

}  // namespace

namespace {

// A last line without its line end keeps it apart from whatever an editor
// writes after it.
TEST(unterminated_last_line, stays_a_line_of_its_own) {
    {
        dos_editor e;
        ASSERT_EQ(e.autoexec("@ECHO OFF\r\nPATH C:\\DOS"), 0);
        const std::string out = e.m.read("C:\\AUTOEXEC.BAT");
        // The user's PATH line must get its own CR LF before the new one; joined together, DOS
        // would read the two as one long command.
        EXPECT_NE(out.find("\r\nPATH C:\\DOS\r\nPATH  %PATH%;C:\\KEX16\r\n"), std::string::npos) << out;
    }
    {
        // The configuration manager's driver as the last line: the card's lines follow on lines of their own.
        config_editor e;
        ASSERT_EQ(e.config("FILES=30\r\nDEVICE=C:\\DOS\\DWCFGMG.SYS"), 0);
        EXPECT_EQ(e.m.read("C:\\CONFIG.SYS"), crlf("FILES=30\nDEVICE=C:\\DOS\\DWCFGMG.SYS\n"
                                                   "DEVICE=C:\\KEX16\\dskinit.sys /T:M /P:340 /I:X /D:X\n"
                                                   "DEVICE=C:\\KEX16\\mtmcdai.sys /D:MSCD000 /P:340\n"));
    }
    {
        // A line longer than one read, unterminated at the end of the file.
        dos_editor e;
        // Long enough that the end of the file falls into a later read than the start of the line.
        // The missing line end must then be added once, behind the last piece, and not between
        // pieces.
        const std::string long_path = "PATH C:\\" + std::string(1500, 'D');
        ASSERT_EQ(e.autoexec("@ECHO OFF\r\n" + long_path), 0);
        const std::string out = e.m.read("C:\\AUTOEXEC.BAT");
        EXPECT_NE(out.find("\r\n" + long_path + "\r\nPATH  %PATH%;C:\\KEX16\r\n"), std::string::npos);
    }
}

TEST(config_sys, a_template_with_a_path_still_finds_the_last_drives_line) {
    config_editor e;
    cdrom_drive_type& sony = e.db.types[1];
    std::snprintf(sony.driver_template, sizeof sony.driver_template, "C:\\CDROM\\CDDRV.SYS /B:$ADDR");
    // As the database keeps it: cut to its field.
    std::snprintf(sony.driver_file, sizeof sony.driver_file, "%.15s", "c:\\cdrom\\cddrv.sys");
    ASSERT_EQ(e.config("DEVICE=C:\\CDROM\\CDDRV.SYS /B:340\r\nFILES=30\r\n"), 0);
    EXPECT_EQ(e.m.read("C:\\CONFIG.SYS"), crlf("DEVICE=C:\\KEX16\\dskinit.sys /T:M /P:340 /I:X /D:X\n"
                                               "DEVICE=C:\\KEX16\\mtmcdai.sys /D:MSCD000 /P:340\n"
                                               "FILES=30\n"));
}

}  // namespace
