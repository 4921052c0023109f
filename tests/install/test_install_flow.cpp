// The installer's checks and its flow, run in-process on a test machine with
// the kit's floppy in A: and keys typed ahead.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "install/install.h"
#include "install/insttui.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "platform/dos/kernel.h"
#include "tests/support/dos_fault.h"
#include "tests/support/machine_fixture.h"

namespace {

// The driver line that the default choices lead to: /P gives the port, the interrupt and M or S
// for master or slave, here the secondary channel's master.
constexpr const char* DEFAULT_DEVICE_LINE = "DEVICE=C:\\HVRCDROM\\QLFN.SYS /D:MSCD001 /P:170,15,M /V";

// A machine with drive A: present and N: as a network drive, the installer being started from A:.
// Tests change single fields of the result before building a rig from it.
kit_test::machine_options rig_options(uint8_t dos_major = 6, bool write_protected = false) {
    kit_test::machine_options o;
    o.dos.version_major = dos_major;
    o.a.present = true;
    o.a.write_protected = write_protected;
    o.remote_drive = 'N';
    o.program_path = "A:\\INSTALL.EXE";
    return o;
}

// A test lays out the drives with floppy() and hard_disk(), queues keys, calls run(), and then
// reads files and screen rows. The machine lives as long as the rig, so a second run() finds the
// files the first one left.
struct install_rig {
    explicit install_rig(const kit_test::machine_options& o = rig_options()) : tm(o) {}

    // Each file's text carries its own name, so a copy that ended up under the wrong name would be
    // noticed.
    void floppy() {
        for (const char* name : {"MSCDEX.EXE", "QLFN.SYS", "INSTALL.EXE", "UTIL.EXE", "README.TXT", "MCICDA.DRV"})
            tm.write(std::string("A:\\") + name, std::string("contents of ") + name);
    }
    // WIN.COM is what the installer looks for before it accepts a Windows directory, so C:\WINDOWS
    // passes that check here.
    void hard_disk(const std::string& config, const std::string& autoexec, const std::string& system_ini) {
        tm.write("C:\\CONFIG.SYS", config);
        tm.write("C:\\AUTOEXEC.BAT", autoexec);
        tm.write("C:\\WINDOWS\\SYSTEM.INI", system_ini);
        tm.write("C:\\WINDOWS\\WIN.COM", "win");
        // Gives C:\WINDOWS a SYSTEM directory for MCICDA.DRV to be copied into.
        tm.write("C:\\WINDOWS\\SYSTEM\\placeholder", "");
    }
    // Key names as the key script has them; "text:..." types each character.
    void keys(std::initializer_list<std::string> names) {
        for (const std::string& name : names) {
            // The prefix counts only at the very start, and only its 5 characters are dropped, so
            // the colon in "text:C:\CDKIT" is typed as part of the path.
            if (name.rfind("text:", 0) == 0) {
                for (char c : name.substr(5)) push(std::string(1, c));
            } else {
                push(name);
            }
        }
    }
    // True when the installer ended; false when it waited for a key past the typed ones.
    bool run() {
        // A writable array, because argv holds char pointers and a string literal is const.
        char arg0[] = "A:\\INSTALL.EXE";
        char* argv[] = {arg0, nullptr};
        try {
            EXPECT_EQ(install::install_main(1, argv), 0);
            return true;
        } catch (const pc::machine_stop&) {
            // The stop unwinds out of the installer but leaves the machine as it was, so the
            // dialog that wanted a key can still be read from the screen.
            return false;
        }
    }
    std::string row(int r) const { return pc::text_screen_row(tm.m, r); }
    // The error box's text rows inside its frame, trimmed, joined by blanks.
    std::string dialog_text() const {
        std::string out;
        // The box covers rows 10 to 15, with its text in the 36 columns from 22. Blank rows and
        // the row with the OK button are skipped, so a message wrapped after "on" is joined up
        // again as "on network!". Call it with a box showing: substr throws when a row is shorter
        // than 22 characters.
        for (int r = 10; r < 16; ++r) {
            std::string inside = row(r).substr(22, 36);
            size_t first = inside.find_first_not_of(' '), last = inside.find_last_not_of(' ');
            if (first == std::string::npos || inside.find("OK") != std::string::npos) continue;
            if (!out.empty()) out += ' ';
            out.append(inside, first, last - first + 1);
        }
        return out;
    }
    std::string screen() const {
        std::string s;
        for (int r = 0; r < pc::TEXT_ROWS; ++r) s += row(r) + "\n";
        return s;
    }

    // Public, since the tests write, read and remove files on the drives directly.
    kit_test::test_machine tm;

private:
    // The assertion returns from this function alone: an unknown key name fails the test, but the
    // names after it are still pushed.
    void push(const std::string& name) {
        uint16_t word = 0;
        ASSERT_TRUE(pc::key_word_from_name(name, word)) << name;
        pc::keyboard_push_key(tm.m, word);
    }
};

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// A message-line text as the row shows it: centred.
std::string centred(const std::string& text) { return std::string((80 - text.size()) / 2, ' ') + text; }

// ---- the checks behind the fields ----------------------------------------------------

TEST(InstallChecks, DriveLetterRules) {
    // Both numbers count from A as 0, so firstdisk is the first free letter and also the number of
    // letters taken: with 8, H (7) is in use and I (8) is free. The LASTDRIVE letter is the higher
    // of lastdrive and the CD letter: 8 with G gives I, and 8 with K gives K.
    struct row {
        const char* name;
        int firstdisk, lastdrive;
        const char* field;
        bool in_use;
        char cd, lastdrive_line;
    };
    const row rows[] = {
        {"LASTDRIVE=H, proposed I", 8, 8, "I", false, 'I', 'I'},
        {"LASTDRIVE=H, G is in use", 8, 8, "G", true, 'G', 'I'},
        {"LASTDRIVE=H, H is in use", 8, 8, "H", true, 'H', 'I'},
        {"LASTDRIVE=H, K", 8, 8, "K", false, 'K', 'K'},
        {"no LASTDRIVE, E", 4, 4, "E", false, 'E', 'E'},
        {"no LASTDRIVE, D is in use", 4, 4, "D", true, 'D', 'E'},
        {"Z is used as X", 4, 4, "Z", false, 'X', 'X'},
        {"LASTDRIVE=Z keeps Z", 4, 25, "F", false, 'F', 'Z'},
        {"an empty field is in use", 4, 4, "", true, 0, 'E'},
    };
    for (const row& r : rows) {
        // The field is tested as typed, before cd_letter turns a Z into X. An empty field passes
        // its terminating zero, which counts as in use.
        EXPECT_EQ(install::letter_in_use(r.field[0], r.firstdisk), r.in_use) << r.name;
        char cd = install::cd_letter(r.field);
        EXPECT_EQ(cd, r.cd) << r.name;
        EXPECT_EQ(install::lastdrive_letter(r.lastdrive, cd), r.lastdrive_line) << r.name;
    }
}

TEST(InstallChecks, PreviewsFollowTheChannelPositionAndLetter) {
    struct row {
        int master, primary;
        const char* letter;
        int lastdrive;
        const char* device, *lastdrive_line, *mscdex;
    };
    // The channel picks port and interrupt, 170,15 or 1F0,14, and the position picks M or S. The
    // last row separates the two letters: Z is typed, MSCDEX gets X, and LASTDRIVE stays at Z
    // because 25 is already higher.
    const row rows[] = {
        {install::SLAVE, install::SECONDARY, "E", 4, "DEVICE=C:\\KIT\\QLFN.SYS /D:MSCD001 /P:170,15,S /V", "LASTDRIVE=E",
         "C:\\KIT\\MSCDEX.EXE /D:MSCD001 /M:12 /L:E /V"},
        {install::SLAVE, install::PRIMARY, "E", 4, "DEVICE=C:\\KIT\\QLFN.SYS /D:MSCD001 /P:1F0,14,S /V", "LASTDRIVE=E",
         "C:\\KIT\\MSCDEX.EXE /D:MSCD001 /M:12 /L:E /V"},
        {install::MASTER, install::PRIMARY, "K", 8, "DEVICE=C:\\KIT\\QLFN.SYS /D:MSCD001 /P:1F0,14,M /V", "LASTDRIVE=K",
         "C:\\KIT\\MSCDEX.EXE /D:MSCD001 /M:12 /L:K /V"},
        {install::MASTER, install::SECONDARY, "Z", 25, "DEVICE=C:\\KIT\\QLFN.SYS /D:MSCD001 /P:170,15,M /V", "LASTDRIVE=Z",
         "C:\\KIT\\MSCDEX.EXE /D:MSCD001 /M:12 /L:X /V"},
    };
    auto t = std::make_unique<textkit::tui_struct>();
    ASSERT_TRUE(install::register_insttui_tui(*t));
    // The installer's state is global and shared by the tests in this program, so it is reset
    // before use.
    install::install_globals& g = install::globals();
    g = install::install_globals{};
    g.tui = t.get();
    strcpy(g.szTargetPath, "C:\\KIT");
    for (const row& r : rows) {
        g.master = r.master;
        g.primary = r.primary;
        g.lastdrive = r.lastdrive;
        // The letter is set in the input field and not in the globals, because update_DD takes it
        // from there, together with the globals set above.
        textkit::set_input_strings(*t, install::ITEM_DRIVE_LETTER, r.letter, nullptr, nullptr);
        install::update_DD();
        EXPECT_STREQ(t->items[install::ITEM_DEVICE_LINE].text, r.device);
        EXPECT_STREQ(t->items[install::ITEM_LASTDRIVE_LINE].text, r.lastdrive_line) << r.letter;
        EXPECT_STREQ(t->items[install::ITEM_MSCDEX_LINE].text, r.mscdex);
    }
    // The longest install directory keeps its whole line.
    strcpy(g.szTargetPath, ("C:\\" + std::string(78, 'D')).c_str());
    // master and primary still hold the last row's values, which is why the expected line ends in
    // 170,15,M. The directory is 3 + 78 = 81 characters long.
    install::update_DD();
    EXPECT_EQ(std::string(t->items[install::ITEM_DEVICE_LINE].text),
              "DEVICE=" + std::string(g.szTargetPath) + "\\QLFN.SYS /D:MSCD001 /P:170,15,M /V");
    // The globals outlive this test but t does not, so the pointer must not stay behind.
    g.tui = nullptr;
}

TEST(InstallChecks, TypedPathsAreExpandedOrRefused) {
    // Expansion asks DOS for the current drive, so a machine has to be running even though nothing
    // is read from the variable.
    kit_test::test_machine tm;
    struct row {
        const char* typed;
        int result;
        const char* path;
    };
    // The last path has only valid parts but is too long: 2 characters for the drive and 9 times 9
    // for the directories make 83.
    const row rows[] = {
        {"c:\\hvrcdrom", 0, "C:\\HVRCDROM"},
        {"C:\\KIT\\CD", 0, "C:\\KIT\\CD"},
        {"\\CDROM", 0, "C:\\CDROM"},  // the current drive
        {"C:\\", 0, "C:"},            // a root adds no second backslash to the lines
        {"", -1, ""},
        {"C:\\MY CD", -1, ""},        // a blank would end the path inside the driver line
        {"C:\\CD /P:1F0,14,M", -1, ""},
        {"C:\\A,B", -1, ""},
        {"C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH\\IIIIIIII", -1, ""},
    };
    for (const row& r : rows) {
        char out[install::PATH_BUFFER] = {};
        EXPECT_EQ(install::expand_path(r.typed, out), r.result) << r.typed;
        // After a refusal the buffer is not looked at, so the empty paths in those rows are only
        // fillers.
        if (r.result == 0) {
            EXPECT_STREQ(out, r.path) << r.typed;
        }
    }
    // The drive letter comes back in upper case; a path without one takes the drive passed in.
    EXPECT_EQ(install::path_drive("a:\\x", 'C'), 'A');
    EXPECT_EQ(install::path_drive("\\x", 'C'), 'C');
}

TEST(InstallChecks, RemovableAndNetworkDrivesAndTheDosVersion) {
    install_rig rig;
    EXPECT_TRUE(install::is_removable('A'));
    EXPECT_TRUE(install::is_removable('n'));
    EXPECT_FALSE(install::is_removable('C'));
    EXPECT_EQ(install::check_version(), 0);

    // The first rig is still alive here. The checks answer for the machine built last, so the
    // order of the two rigs matters.
    install_rig dos7(rig_options(7));
    EXPECT_EQ(install::check_version(), -1);
}

TEST(InstallChecks, ACriticalErrorFailsTheCallInsteadOfEndingTheProgram) {
    install_rig rig(rig_options(6, true));
    // DOS calls interrupt 24h on a device error, here a write to a protected diskette. Its
    // standard handler lets the user abort the program; with this one installed, the failed create
    // returns to the caller.
    dos::setvect(0x24, &install::HardErr_Handler);
    int handle = -1;
    EXPECT_EQ(dos::create_file("A:\\NEW.TXT", 0, handle), 2);
    EXPECT_FALSE(rig.tm.exists("A:\\NEW.TXT"));
}

// ---- the flow ----------------------------------------------------------------------------

TEST(InstallFlow, InstallWithTheDefaultsWritesTheLinesBackupsAndFiles) {
    install_rig rig;
    rig.floppy();
    // The old driver line has another path and no line end after it. It is found by the driver's
    // name and replaced where it stands, and the result below has the missing line end.
    const std::string config = "FILES=30\r\nDEVICE=C:\\OLD\\QLFN.SYS /D:X";
    const std::string autoexec = "@ECHO OFF\r\nPATH C:\\DOS\r\n";
    const std::string ini = "[boot]\r\nshell=progman.exe\r\n[mci]\r\nWaveAudio=mciwave.drv\r\n";
    rig.hard_disk(config, autoexec, ini);
    rig.keys({"Alt+I", "Enter"});
    ASSERT_TRUE(rig.run()) << rig.screen();

    EXPECT_EQ(rig.tm.read("C:\\CONFIG.SYS"),
              "FILES=30\r\n" + std::string(DEFAULT_DEVICE_LINE) + "\r\nLASTDRIVE=E\r\n");
    // The MSCDEX line goes in front of everything already in the file, so it runs before the first
    // existing command.
    EXPECT_EQ(rig.tm.read("C:\\AUTOEXEC.BAT"),
              "C:\\HVRCDROM\\MSCDEX.EXE /D:MSCD001 /M:12 /L:E /V\r\n" + autoexec);
    // The new entry goes directly below the [mci] heading, ahead of the entries that were there.
    EXPECT_EQ(rig.tm.read("C:\\WINDOWS\\SYSTEM.INI"),
              "[boot]\r\nshell=progman.exe\r\n[mci]\r\n; Added by HVR Installer\r\nCDAudio=mcicda.drv\r\n"
              "WaveAudio=mciwave.drv\r\n");
    // The backups hold the former contents byte for byte, down to the missing line end in
    // CONFIG.SYS.
    EXPECT_EQ(rig.tm.read("C:\\CONFIG.HVR"), config);
    EXPECT_EQ(rig.tm.read("C:\\AUTOEXEC.HVR"), autoexec);
    EXPECT_EQ(rig.tm.read("C:\\WINDOWS\\SYSTEM.HVR"), ini);
    EXPECT_EQ(rig.tm.read("C:\\WINDOWS\\SYSTEM\\MCICDA.DRV"), "contents of MCICDA.DRV");
    for (const char* name : {"MSCDEX.EXE", "QLFN.SYS", "INSTALL.EXE", "UTIL.EXE", "README.TXT"})
        EXPECT_EQ(rig.tm.read(std::string("C:\\HVRCDROM\\") + name), std::string("contents of ") + name) << name;
    // The kit's hooks and timer are gone again.
    EXPECT_EQ(rig.row(0), "");
}

TEST(InstallFlow, ChoicesReachTheLinesAndASecondRunReplacesThemKeepingTheFirstBackups) {
    install_rig rig;
    rig.floppy();
    const std::string config = "LASTDRIVE=H\r\n";
    rig.hard_disk(config, "", "[mci]\r\n");
    rig.keys({"Alt+P", "Alt+L", "Alt+F", "K", "Enter", "Alt+D", "text:C:\\CDKIT", "Enter", "Alt+I", "Enter"});
    ASSERT_TRUE(rig.run()) << rig.screen();
    // An existing LASTDRIVE line is changed in place and the driver line is added after it, so the
    // order differs from a file that had neither.
    EXPECT_EQ(rig.tm.read("C:\\CONFIG.SYS"), "LASTDRIVE=K\r\nDEVICE=C:\\CDKIT\\QLFN.SYS /D:MSCD001 /P:1F0,14,S /V\r\n");
    EXPECT_EQ(rig.tm.read("C:\\AUTOEXEC.BAT"), "C:\\CDKIT\\MSCDEX.EXE /D:MSCD001 /M:12 /L:K /V\r\n");
    EXPECT_TRUE(rig.tm.exists("C:\\CDKIT\\QLFN.SYS"));

    const std::string ini_after_first = rig.tm.read("C:\\WINDOWS\\SYSTEM.INI");
    // The choices of the first run are not remembered: the directory is back at its default. The
    // letter offered is now L, the one after the LASTDRIVE=K that the first run wrote.
    rig.keys({"Alt+S", "Alt+M", "Alt+I", "Enter"});
    ASSERT_TRUE(rig.run()) << rig.screen();
    EXPECT_EQ(rig.tm.read("C:\\CONFIG.SYS"), "LASTDRIVE=L\r\nDEVICE=C:\\HVRCDROM\\QLFN.SYS /D:MSCD001 /P:170,15,M /V\r\n");
    EXPECT_EQ(rig.tm.read("C:\\AUTOEXEC.BAT"), "C:\\HVRCDROM\\MSCDEX.EXE /D:MSCD001 /M:12 /L:L /V\r\n");
    // The entry added by the first run is recognized and not added twice.
    EXPECT_EQ(rig.tm.read("C:\\WINDOWS\\SYSTEM.INI"), ini_after_first);
    // The backup still holds the file from before the first run; copying again would have replaced
    // it with the installer's own output.
    EXPECT_EQ(rig.tm.read("C:\\CONFIG.HVR"), config);
}

TEST(InstallFlow, TheMainDialogShowsTheDefaultsAndPreviews) {
    install_rig rig;
    rig.floppy();
    rig.hard_disk("LASTDRIVE=H\r\n", "", "");
    // With no keys queued, the run stops at the first place that waits for one, which is the main
    // dialog.
    ASSERT_FALSE(rig.run());
    const std::string s = rig.screen();
    EXPECT_TRUE(contains(rig.row(1), "Halvor Ridge CDROM Kit v1.00P")) << s;
    EXPECT_TRUE(contains(rig.row(4), "C:\\HVRCDROM")) << s;
    EXPECT_TRUE(contains(rig.row(4), "C:\\WINDOWS")) << s;
    EXPECT_TRUE(contains(rig.row(8), "[X] Secondary")) << s;
    EXPECT_TRUE(contains(rig.row(8), "[X] Master")) << s;
    EXPECT_TRUE(contains(rig.row(10), "[ ] Primary")) << s;
    EXPECT_TRUE(contains(rig.row(13), "First CD-ROM Drive Letter:")) << s;
    EXPECT_TRUE(contains(rig.row(13), " I ")) << s;
    EXPECT_TRUE(contains(rig.row(15), "CONFIG.SYS") && contains(rig.row(15), DEFAULT_DEVICE_LINE)) << s;
    EXPECT_TRUE(contains(rig.row(16), "LASTDRIVE=I")) << s;
    EXPECT_TRUE(contains(rig.row(18), "C:\\HVRCDROM\\MSCDEX.EXE /D:MSCD001 /M:12 /L:I /V")) << s;
    EXPECT_EQ(rig.row(24), centred("Select Fields Using Tab, Arrow Keys, or Mouse.  Press ENTER to edit.")) << s;
}

TEST(InstallFlow, RefusedEntriesWarnAndKeepTheFormerValue) {
    struct row {
        const char* name;
        std::vector<std::string> keys;
        const char* message;
        const char* advice;
    };
    // G lies below the first free letter I, N: is the network drive from rig_options, and C:\DOS
    // exists in no rig with a WIN.COM. The keys stop before the error box is answered.
    const std::vector<row> rows = {
        {"letter in use", {"Alt+F", "G", "Enter"}, "Warning!", "Select a letter past H"},
        {"floppy install directory", {"Alt+D", "text:A:\\CD", "Enter"}, "Drive is removable or on network!",
         "Please choose another."},
        {"network Windows directory", {"Alt+W", "text:N:\\WIN", "Enter"}, "Windows drive is removable or on network!",
         "Please choose another."},
        {"no WIN.COM", {"Alt+W", "text:C:\\DOS", "Enter"}, "WIN.COM not found in path!", "Please specify another."},
        {"a blank in the path", {"Alt+D", "text:C:\\MY CD", "Enter"}, "Invalid path.", "Please specify another."},
    };
    for (const row& r : rows) {
        install_rig rig;
        rig.floppy();
        rig.hard_disk("LASTDRIVE=H\r\n", "", "");
        // Queued one at a time, because keys() takes an initializer list and a vector does not
        // convert to one.
        for (const std::string& k : r.keys) rig.keys({k});
        ASSERT_FALSE(rig.run()) << r.name;  // waits at the error dialog
        // Each text whole, wrapped inside the error box.
        const std::string shown = rig.dialog_text();
        // dialog_text joins the wrapped rows, so message and advice can be compared as one
        // sentence wherever the box broke the lines.
        EXPECT_TRUE(contains(shown, std::string(r.message) + " " + r.advice)) << r.name << "\n" << rig.screen();
        // A refused entry must not have touched the disk: CONFIG.SYS is as before and has no
        // backup.
        EXPECT_EQ(rig.tm.read("C:\\CONFIG.SYS"), "LASTDRIVE=H\r\n") << r.name;
        EXPECT_FALSE(rig.tm.exists("C:\\CONFIG.HVR")) << r.name;
    }
}

TEST(InstallFlow, FieldsShowTheKeptValuesAfterARefusal) {
    install_rig rig;
    rig.floppy();
    rig.hard_disk("LASTDRIVE=H\r\n", "", "");
    // In each half, the first Enter ends the entry and the second answers the error box, so the
    // run stops at the main dialog with both fields drawn again.
    rig.keys({"Alt+F", "G", "Enter", "Enter", "Alt+W", "text:C:\\DOS", "Enter", "Enter"});
    ASSERT_FALSE(rig.run());
    EXPECT_TRUE(contains(rig.row(13), " I ")) << rig.screen();
    EXPECT_TRUE(contains(rig.row(4), "C:\\WINDOWS")) << rig.screen();
}

TEST(InstallFlow, AFailedStepShowsItsErrorAndReturnsToTheMainDialog) {
    install_rig rig;
    rig.floppy();
    rig.hard_disk("FILES=30\r\n", "", "[mci]\r\n");
    // Removed on the host side after the floppy was filled, so the copy starts normally and fails
    // at this file.
    std::remove(rig.tm.host("A:\\UTIL.EXE").c_str());
    // Can't open the source (OK), then the installer's own message.
    rig.keys({"Alt+I", "Enter"});
    ASSERT_FALSE(rig.run());
    EXPECT_TRUE(contains(rig.row(10), "Could not copy files.")) << rig.screen();
    // The message names the file that stopped the copy, so the user can tell which one is missing.
    EXPECT_TRUE(contains(rig.row(11), "\\UTIL.EXE may be missing.")) << rig.screen();
    EXPECT_TRUE(rig.tm.exists("C:\\HVRCDROM\\INSTALL.EXE"));  // files already copied stay

    // Its OK leads back to the main dialog.
    rig.keys({"Alt+I", "Enter", "Enter"});
    // This is a new run that meets the same failure. Its two Enters answer both boxes, and the
    // main dialog is what then waits for a key.
    ASSERT_FALSE(rig.run());
    EXPECT_TRUE(contains(rig.row(1), "Halvor Ridge CDROM Kit v1.00P")) << rig.screen();
    EXPECT_FALSE(contains(rig.screen(), "Could not copy files.")) << rig.screen();
}

TEST(InstallFlow, ADiskErrorShowsItsMessageInsideTheKitAndFailsTheCopy) {
    kit_test::machine_options o = rig_options();
    // The drive exists but is empty. Reading it raises a critical error, where a missing file
    // would only make the open fail.
    o.a.inserted = false;
    install_rig rig(o);
    rig.hard_disk("FILES=30\r\n", "", "[mci]\r\n");
    rig.tm.write("C:\\WINDOWS\\SYSTEM\\MCICDA.DRV", "there");
    // The start-up directory is A:, whose drive holds no diskette.
    rig.keys({"Alt+I"});
    // No key is left for the error box, so the run stops while the box is showing.
    ASSERT_FALSE(rig.run());
    EXPECT_TRUE(contains(rig.row(10), "Drive not ready.")) << rig.screen();
    EXPECT_TRUE(contains(rig.row(11), "Please insert disk and try again.")) << rig.screen();

    // OK fails the open: the copy's own error follows.
    rig.keys({"Alt+I", "Enter"});
    // The installer starts over and meets the same box, which the Enter now answers. MSCDEX.EXE is
    // the first file to be copied, so its name is the one shown.
    ASSERT_FALSE(rig.run());
    EXPECT_TRUE(contains(rig.row(10), "Can't open file")) << rig.screen();
    EXPECT_TRUE(contains(rig.row(11), "A:\\MSCDEX.EXE")) << rig.screen();
}

TEST(InstallFlow, UnderDos7OnlyTheWindows95AdviceIsShown) {
    install_rig rig(rig_options(7));
    rig.floppy();
    rig.hard_disk("FILES=30\r\n", "@ECHO OFF\r\n", "[mci]\r\n");
    // DOS 7 is the DOS under Windows 95. The notice appears in place of the main dialog and waits
    // for one key.
    ASSERT_FALSE(rig.run());
    EXPECT_TRUE(contains(rig.row(3), "Install has determined that you are")) << rig.screen();
    EXPECT_EQ(rig.row(24), centred("Special Notice for Windows 95 users")) << rig.screen();
    rig.keys({"Enter"});
    // The single Enter ends the program with a return value of 0, and the checks below show that
    // no file or directory was changed.
    ASSERT_TRUE(rig.run());
    EXPECT_EQ(rig.tm.read("C:\\CONFIG.SYS"), "FILES=30\r\n");
    EXPECT_FALSE(rig.tm.exists("C:\\CONFIG.HVR"));
    EXPECT_FALSE(rig.tm.exists("C:\\HVRCDROM"));
}

}  // namespace

namespace {

// Source and target are the same files here. Creating the target empties it, so copying a file
// onto itself would leave nothing to read, and the installer must notice that the two are one
// file.
TEST(InstallFlow, RunFromItsInstalledCopyLeavesEveryFileWhole) {
    kit_test::machine_options o = rig_options();
    o.program_path = "C:\\HVRCDROM\\INSTALL.EXE";
    install_rig rig(o);
    for (const char* name : {"MSCDEX.EXE", "QLFN.SYS", "INSTALL.EXE", "UTIL.EXE", "README.TXT"})
        rig.tm.write(std::string("C:\\HVRCDROM\\") + name, std::string("contents of ") + name);
    rig.hard_disk("FILES=30\r\n", "", "[mci]\r\n");
    rig.tm.write("C:\\WINDOWS\\SYSTEM\\MCICDA.DRV", "there");
    rig.keys({"Alt+I", "Enter"});
    // Started as "install" from the installed folder, the copies' names differ only in spelling.
    char arg0[] = "c:\\hvrcdrom\\..\\HVRCDROM\\install.exe";
    char* argv[] = {arg0, nullptr};
    // Called directly because run() always passes the A: path as argv[0]. A run short of keys
    // would throw out of the test here and fail it.
    EXPECT_EQ(install::install_main(1, argv), 0);
    for (const char* name : {"MSCDEX.EXE", "QLFN.SYS", "INSTALL.EXE", "UTIL.EXE", "README.TXT"})
        EXPECT_EQ(rig.tm.read(std::string("C:\\HVRCDROM\\") + name), std::string("contents of ") + name) << name;
    EXPECT_EQ(rig.tm.read("C:\\CONFIG.SYS"), "FILES=30\r\n" + std::string(DEFAULT_DEVICE_LINE) + "\r\nLASTDRIVE=E\r\n");
}

TEST(InstallFlow, AnEmptyBackupLeftByAFailedRunIsMadeAgain) {
    install_rig rig;
    rig.floppy();
    rig.hard_disk("FILES=30\r\n", "PATH C:\\DOS\r\n", "[mci]\r\n");
    // An empty backup holds nothing worth keeping and is written anew. The other one has contents,
    // so it is kept even though it differs from the present AUTOEXEC.BAT.
    rig.tm.write("C:\\CONFIG.HVR", "");
    rig.tm.write("C:\\AUTOEXEC.HVR", "an earlier backup");
    rig.keys({"Alt+I", "Enter"});
    ASSERT_TRUE(rig.run()) << rig.screen();
    EXPECT_EQ(rig.tm.read("C:\\CONFIG.HVR"), "FILES=30\r\n");
    EXPECT_EQ(rig.tm.read("C:\\AUTOEXEC.HVR"), "an earlier backup");
}

// The driver line and LASTDRIVE reach CONFIG.SYS in one replacement: a failure
// after the first can no longer leave the driver without its drive letters.
TEST(InstallFlow, TheDriverLineAndLastdriveGoIntoConfigSysTogether) {
    install_rig rig;
    rig.floppy();
    rig.hard_disk("FILES=30\r\n", "", "[mci]\r\n");
    // Each rename onto CONFIG.SYS (INT 21h 56h) is one replacement of it; a second one would fail.
    int replacements = 0;
    // The callback sees the DOS calls of the run and returns the error code to fail one with, or 0
    // to let it through.
    kit_test::dos_fault second_fails(rig.tm.m, [&](const pc::cpu_regs& call) {
        // For a rename, AH is 56h and ES:DI points to the new name, so this picks out renames
        // whose target is CONFIG.SYS.
        bool onto_config = call.ah() == 0x56 &&
                           pc::dos_read_asciiz(rig.tm.m.mem, pc::make_far(call.es, call.di), 128) == "C:\\CONFIG.SYS";
        // The counter moves only for a matching rename, since && skips the increment otherwise.
        // The first match makes it 1 and passes; a second would make it 2 and fail with 5, access
        // denied.
        return onto_config && ++replacements == 2 ? 5 : 0;
    });
    rig.keys({"Alt+I", "Enter"});
    ASSERT_TRUE(rig.run()) << rig.screen();
    // Exactly one, which also shows that the new file did arrive through a rename; a direct write
    // would have left the count at 0.
    EXPECT_EQ(replacements, 1);
    EXPECT_EQ(rig.tm.read("C:\\CONFIG.SYS"), "FILES=30\r\n" + std::string(DEFAULT_DEVICE_LINE) + "\r\nLASTDRIVE=E\r\n");
}

}  // namespace
