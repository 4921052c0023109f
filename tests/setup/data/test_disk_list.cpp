/*
 * Checks the parser for the installation lists DISK1, DISK2 and so on, which fill one
 * install_lists. A result of zero or more is the number of archives under the list's file section;
 * DISK_LIST_SYNTAX and DISK_LIST_NOT_FOUND stand for failures. The first diskette's list sets the
 * values for the whole installation, and later lists bring only their own archives. The order of
 * parse calls on one reader therefore matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "setup/disk_list.h"
#include "tests/setup/data/data_machine.h"

namespace {

using namespace setup;
using setup_test::data_machine;

struct list_reader {
    data_machine m;
    install_lists lists;

    // The disk number makes the file name and is also what the parser expects in the list's [DISK]
    // section, so one argument serves both. lists is not reset between calls.
    int16_t parse(const std::string& text, int disk, bool probe = false) {
        m.write("DISK" + std::to_string(disk), text);
        int16_t result = 0;
        m.run([&] { result = parse_disk_list(lists, "C:", disk, probe); });
        return result;
    }
};

TEST(disk_list, list_with_every_section) {
    list_reader r;
    int16_t result = r.parse(
        "; installation list\r\n"
        "[DISK]\r\n 1 / 3 \r\n"
        "[TITL]\r\n  \"Sound Kit Installation\"  ; caption\r\n"
        "[SIZE]\r\n 2 500 000\r\n"
        "[CUSTOMIZE]\r\n"
        "HOMEDIR = C:\\KEX16\r\nSET_HOME=TONEKIT\r\nWINDRV=wvx16.drv\r\nVxD=vwvx16.386\r\n"
        "COMPANY=Maker\r\nPRODUCT=Kit\r\nWINAPP=YES\r\nCDROM=yes\r\nMODEM=No\r\nMPUDRV=x\r\nBACKUP=TKB\r\n"
        "[CONFIG]\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n"
        "[AUTOEXEC]\r\n+  SET X=1\r\nPATH  C:\\DOS\r\n"
        "[FILE]\r\nsnd.zip , \"Sound  drivers\" , - , 40\r\nwin.zip,\"Windows\",windrv,60\r\n"
        "[DELETE]\r\n old drv.drv \r\n"
        "[WINDOW]\r\nmixer.exe\r\n"
        "[CONTROL.INI]\r\nKey = Value\r\nbare\r\na=b=c\r\n",
        1);
    ASSERT_EQ(result, 2);
    const install_lists& l = r.lists;
    EXPECT_EQ(l.disk_count, 3);
    EXPECT_STREQ(l.title, "Sound Kit Installation");
    // Blanks between digits are dropped, so "2 500 000" reads as one number.
    EXPECT_EQ(l.size_bytes, 2500000u);
    EXPECT_STREQ(l.custom.home, "C:\\KEX16");
    EXPECT_STREQ(l.custom.set_home, "TONEKIT");
    EXPECT_STREQ(l.custom.windrv, "wvx16.drv");
    EXPECT_STREQ(l.custom.vxd, "vwvx16.386");
    // The backup extension is turned to lower case, while the home directory above keeps its
    // capitals.
    EXPECT_STREQ(l.custom.backup, "tkb");
    EXPECT_EQ(l.custom.winapp, 1);
    EXPECT_EQ(l.custom.cdrom, 1);
    EXPECT_EQ(l.custom.modem, 0);
    // The text has no WIN31 line, so this is the default, and WINAPP=YES may stand because of it.
    EXPECT_EQ(l.custom.win31, 1);
    ASSERT_EQ(l.config_lines.size(), 1u);
    EXPECT_STREQ(l.config_lines[0].text, "DEVICE=C:\\DOS\\HIMEM.SYS");
    ASSERT_EQ(l.autoexec_lines.size(), 2u);
    // A leading plus sets add and is removed with the blanks after it. The PATH line has none, so
    // its add is 0, and its doubled blank shrinks to one.
    EXPECT_STREQ(l.autoexec_lines[0].text, "SET X=1");
    EXPECT_EQ(l.autoexec_lines[0].add, 1);
    EXPECT_STREQ(l.autoexec_lines[1].text, "PATH C:\\DOS");
    EXPECT_EQ(l.autoexec_lines[1].add, 0);
    EXPECT_STREQ(l.files[0].name, "snd.zip");
    EXPECT_STREQ(l.files[0].description, "Sound drivers");
    EXPECT_STREQ(l.files[0].subdir, "-");
    EXPECT_EQ(l.files[0].share, 40);
    EXPECT_STREQ(l.files[1].subdir, "windrv");
    ASSERT_EQ(l.delete_names.size(), 1u);
    // Blanks inside a file name are removed, not only those around it.
    EXPECT_STREQ(l.delete_names[0].name, "olddrv.drv");
    EXPECT_STREQ(l.window_names[0].name, "mixer.exe");
    ASSERT_EQ(l.control_ini.size(), 3u);
    EXPECT_STREQ(l.control_ini[0].key, "Key");
    // The key loses its trailing blank, but the value keeps everything after the equals sign,
    // including the leading blank.
    EXPECT_STREQ(l.control_ini[0].value, " Value");
    EXPECT_STREQ(l.control_ini[1].key, "bare");
    // A line without an equals sign fills key and value with the same text. With two of them, as
    // in "a=b=c", the value ends before the second.
    EXPECT_STREQ(l.control_ini[1].value, "bare");
    EXPECT_STREQ(l.control_ini[2].value, "b");
}

TEST(disk_list, later_lists_name_their_diskette_and_archives) {
    list_reader r;
    r.parse("[DISK]\n1/2\n[CUSTOM]\nHOME=C:\\A\n[FILES]\na.zip,\"A\",-,50\n", 1);
    // The line without a key would be a syntax error on the first diskette; here its whole section
    // is skipped.
    EXPECT_EQ(r.parse("[DISK]\n2/4\n[CUSTOM]\nHOME=C:\\B\nnot a key line\n[FILES]\nb.zip,\"B\",-,50\n", 2), 1);
    EXPECT_STREQ(r.lists.files[0].name, "b.zip");
    EXPECT_STREQ(r.lists.custom.home, "C:\\A");  // DISK1-only sections are skipped
    // The total stays at 2 from the first list's "1/2", although this list says "2/4".
    EXPECT_EQ(r.lists.disk_count, 2);
    // The list calls itself diskette 2 but was asked for as diskette 3, which counts as a syntax
    // error.
    EXPECT_EQ(r.parse("[DISK]\n2/4\n", 3), DISK_LIST_SYNTAX);
    EXPECT_EQ(r.parse("", 2), 0);
    EXPECT_EQ(r.parse("[DISK]\n2/2\n[FILES]\n", 2), 0);
}

// WIN31=no turns WINAPP off whether it comes before or after it, so the outcome must not depend on
// the order of the lines.
TEST(disk_list, windows_applications_need_windows) {
    struct custom_case {
        const char* text;
        uint8_t winapp;
    } cases[] = {
        {"WIN31=no\nWINAPP=yes\n", 0},
        {"WINAPP=yes\nWIN31=no\n", 0},
        {"WINAPP=yes\n", 1},
        {"WINAPP=yes\nWIN31=yes\n", 1},
    };
    for (const auto& c : cases) {
        list_reader r;
        EXPECT_EQ(r.parse(std::string("[CUSTOM]\n") + c.text, 1), 0) << c.text;
        EXPECT_EQ(r.lists.custom.winapp, c.winapp) << c.text;
    }
}

TEST(disk_list, syntax_errors) {
    const std::string long_name(16, 'n');
    const char* cases[] = {
        "PORT=1\n[DISK]\n1/1\n",               // a line before any section
        "[disk]\n1/1\n",                       // names are case-sensitive
        "[DISK]\n1/1\n[DISK]\n",               // a section twice
        "[FILES]\n[FILES]\n",
        "[SETUP]\n",
        "[DISK]\n1\n",                         // no "/"
        "[DISK]\n1/2/3\n",
        "[TITL]\n\"half\n",
        "[TITL]\n\"a\"b\"\n",
        "[CUSTOM]\nVXD=x.386\n",               // keys are case-sensitive
        "[CUSTOM]\nHome = C:\\SND\n",
        "[CUSTOM]\nHOME\n",
        "[CUSTOM]\nHOME=a=b\n",
        "[FILES]\na.zip,\"A\",-\n",
        "[FILES]\na.zip,\"A,B\",-,5\n",
        "[FILES]\na.zip,A,-,5\n",
    };
    for (const char* text : cases) {
        list_reader r;
        // The entry put in beforehand makes the last check meaningful: a failed parse must empty
        // the list, not merely add nothing to it.
        r.lists.files.push_back({});
        EXPECT_EQ(r.parse(text, 1), DISK_LIST_SYNTAX) << text;
        EXPECT_TRUE(r.lists.files.empty()) << text;
    }
}

TEST(disk_list, values_longer_than_their_field) {
    // Lengths on both sides of a limit are tried: "C:\" with 76 letters makes 79 characters and
    // fits, with 77 it makes 80 and is refused. Names, paths and lines that are too long are
    // errors, since a shortened one would mean something else; descriptions and titles are only
    // shown, so they are cut.
    struct width_case {
        std::string text;
        int16_t result;
    } cases[] = {
        {"[CUSTOM]\nHOME=C:\\" + std::string(76, 'd') + "\n", 0},
        {"[CUSTOM]\nHOME=C:\\" + std::string(77, 'd') + "\n", DISK_LIST_SYNTAX},
        {"[CUSTOM]\nSET_HOME=TONEKITXXX\n", DISK_LIST_SYNTAX},
        {"[CUSTOM]\nBACKUP=tkbk\n", DISK_LIST_SYNTAX},
        {"[CUSTOM]\nWINDRV=" + std::string(16, 'w') + "\n", DISK_LIST_SYNTAX},
        {"[CUSTOM]\nVxD=" + std::string(15, 'v') + "\n", 0},
        {"[CUSTOM]\nVxD=" + std::string(16, 'v') + "\n", DISK_LIST_SYNTAX},
        {"[FILES]\n" + std::string(16, 'a') + ",\"A\",-,5\n", DISK_LIST_SYNTAX},
        {"[FILES]\na.zip,\"A\"," + std::string(16, 's') + ",5\n", DISK_LIST_SYNTAX},
        {"[AUTOEXEC]\n" + std::string(40, 'e') + "\n", DISK_LIST_SYNTAX},
        {"[DELETE]\n" + std::string(16, 'x') + "\n", DISK_LIST_SYNTAX},
        {"[CONTROL.INI]\n" + std::string(16, 'k') + "=v\n", DISK_LIST_SYNTAX},
        {"[CONTROL.INI]\nk=" + std::string(40, 'v') + "\n", DISK_LIST_SYNTAX},
        {"[FILES]\na.zip,\"" + std::string(60, 'd') + "\",-,5\n", 1},  // a description is cut
        {"[TITL]\n\"" + std::string(100, 't') + "\"\n", 0},
    };
    for (const auto& c : cases) {
        list_reader r;
        EXPECT_EQ(r.parse(c.text, 1), c.result) << c.text;
    }
    list_reader r;
    r.parse("[FILES]\na.zip,\"" + std::string(60, 'd') + "\",-,5\n[TITL]\n\"" + std::string(100, 't') + "\"\n", 1);
    // 60 letters are cut to 39 here, and the title's 100 to 64 below.
    EXPECT_EQ(std::string(r.lists.files[0].description), std::string(39, 'd'));
    EXPECT_EQ(std::string(r.lists.title), std::string(64, 't'));
}

TEST(disk_list, missing_file_and_probe) {
    list_reader r;
    int16_t result = 0;
    // The parser is called directly because the reader's parse() would first create the file that
    // must be missing.
    r.m.run([&] { result = parse_disk_list(r.lists, "C:", 1, false); });
    EXPECT_EQ(result, DISK_LIST_NOT_FOUND);
    r.lists.files.push_back({});
    // The same text without the probe would fail on its unknown section. The probe returns 0 and
    // must leave the entry added above in place.
    EXPECT_EQ(r.parse("[bad]\n", 1, true), 0);
    EXPECT_EQ(r.lists.files.size(), 1u);  // a probe parses nothing
}

}  // namespace
