/*
 * Checks the helpers that the editors of system files share, then what those editors leave behind
 * when a step fails. The first two tests are plain tables of text in and answer out. The others
 * work on a simulated DOS machine: they put files there, take away a name or refuse a working
 * file, run the step and compare contents and directory listings with the state before. The rule
 * behind them is that the user's file is either completely replaced or left as it was, with no
 * working file beside it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "setup/text_edit.h"
#include "tests/setup/editors/editors.h"

namespace {

using namespace setup;
using editors_test::editor_machine;
using editors_test::fixture;

TEST(text_edit, normalised_line) {
    struct row {
        const char* raw;
        const char* normalised;
    };
    // Blanks at both ends and the line end go, runs of blanks shrink to one, blanks around =
    // vanish and letters become lower case. So "  set  Blaster = A220 " gives "set blaster=a220",
    // which lets lines be compared whatever their spacing and case.
    const row rows[] = {
        {"  set  Blaster = A220 \r\n", "set blaster=a220"},
        {"\tDEVICE\t=\tC:\\X.SYS  /A  /B\n", "device=c:\\x.sys /a /b"},
        {"a = = b\n", "a==b"},
        {"   \n", ""},
    };
    char out[EDIT_LINE_SIZE];
    for (const row& r : rows) {
        normalise_line(r.raw, out, sizeof out);
        EXPECT_STREQ(out, r.normalised) << r.raw;
    }
    // squeeze_line treats blanks alike but keeps the case, for text that is written back and not
    // just compared.
    squeeze_line("  LH  C:\\DOS\\MSCDEX.EXE   /L:E\n", out, sizeof out);
    EXPECT_STREQ(out, "LH C:\\DOS\\MSCDEX.EXE /L:E");
}

TEST(text_edit, names_that_may_stand_in_a_command_line) {
    struct row {
        const char* text;
        bool plain_name;
        bool command_path;
    };
    // A command path may have a drive and backslashes, a plain name may not. Both refuse what a
    // command line would read in its own way: blanks, redirection, pipes, switches, wildcards, %
    // and "..", and also the empty text.
    const row rows[] = {
        {"setup.zip", true, true},
        {"winapp", true, true},
        {"C:\\KEX16", false, true},
        {"A:\\", false, true},
        {"\\KEX16\\SUB", false, true},
        {"a b.zip", false, false},
        {"x.zip>c:\\autoexec.bat", false, false},
        {"x|del", false, false},
        {"-d", false, false},
        {"..", false, false},
        {"C:\\..\\X", false, false},
        {"c:\\x /y", false, false},
        {"x/y", false, false},
        {"%PATH%", false, false},
        {"*.*", false, false},
        {"a;b", false, false},
        {"", false, false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(is_plain_name(r.text), r.plain_name) << r.text;
        EXPECT_EQ(is_command_path(r.text), r.command_path) << r.text;
    }
}

TEST(text_edit, commit_keeps_the_old_file_when_a_step_fails) {
    editor_machine m;
    m.write("C:\\A.TXT", "old");
    m.write("C:\\A.NEW", "new");
    EXPECT_EQ(commit_edit("C:\\A.TXT", "C:\\A.NEW", "C:\\A.BAK", false), 0);
    EXPECT_EQ(m.read("C:\\A.TXT"), "new");
    EXPECT_EQ(m.read("C:\\A.BAK"), "old");

    // The backup name is taken by a directory: the old file cannot step aside.
    m.write("C:\\A.NEW", "newer");
    m.block("C:\\B.BAK");
    // The earlier commit left "new" in A.TXT, so that is the text that must survive. The rejected
    // A.NEW is removed by commit_edit itself, not by its caller.
    EXPECT_NE(commit_edit("C:\\A.TXT", "C:\\A.NEW", "C:\\B.BAK", false), 0);
    EXPECT_EQ(m.read("C:\\A.TXT"), "new");
    EXPECT_FALSE(m.exists("C:\\A.NEW"));

    // Without a backup the old file is dropped only once the new one is in place.
    m.write("C:\\A.NEW", "newest");
    EXPECT_EQ(commit_edit("C:\\A.TXT", "C:\\A.NEW", nullptr, false), 0);
    EXPECT_EQ(m.read("C:\\A.TXT"), "newest");
    EXPECT_FALSE(m.exists("C:\\ZELTSWAP.OLD"));
}

// Every editor whose write fails, wherever in its steps: it says so, the
// user's file is as it was and no working file stays.
TEST(text_edit, every_editor_leaves_its_file_when_a_write_fails) {
    // Built afresh for each row. The Windows rows run on dos.m as well, since windows brings only
    // lists and values.
    struct the_editors {
        editors_test::config_editor dos;
        editors_test::windows_values windows;
    };
    struct edited_file {
        const char* folder;
        const char* name;  // also the fixture's
        int failed;        // what the editor returns then
        // A plain function pointer, so the lambdas below capture nothing and get their state
        // through the argument.
        int (*edit)(the_editors&);
    };
    const edited_file autoexec{"C:\\", "AUTOEXEC.BAT", 1,
                               [](the_editors& e) { return update_autoexec_bat(e.dos.v, nullptr, false, true); }};
    const edited_file config{"C:\\", "CONFIG.SYS", -1,
                             [](the_editors& e) { return update_config_sys(e.dos.v, false); }};
    const edited_file system_ini{"C:\\WINDOWS\\", "SYSTEM.INI", 1, [](the_editors& e) {
                                     return update_windows_files("C:\\WINDOWS", "C:\\KEX16", false, false,
                                                                 e.windows.lists, e.windows.v);
                                 }};
    struct row {
        const char* name;
        // Refers to one of the constants above, which therefore have to be declared before the
        // table and outlive it.
        const edited_file& file;
        int refused;          // the working file DOS refuses to make, from 1; 0 none
        const char* blocked;  // a folder where a file is to go
    };
    const row rows[] = {
        {"AUTOEXEC.BAT: the new file cannot be made", autoexec, 1, nullptr},
        {"AUTOEXEC.BAT: the backup name is a folder", autoexec, 0, "C:\\AUTOEXEC.TKB"},
        {"CONFIG.SYS: the first pass's file cannot be made", config, 1, nullptr},
        {"CONFIG.SYS: the second pass's file cannot be made", config, 2, nullptr},
        {"CONFIG.SYS: the first pass's file finds no name to step aside under", config, 3, nullptr},
        {"CONFIG.SYS: the backup name is a folder", config, 0, "C:\\CONFIG.TKB"},
        {"SYSTEM.INI: the new file cannot be made", system_ini, 1, nullptr},
        {"SYSTEM.INI: the backup name is a folder", system_ini, 0, "C:\\WINDOWS\\SYSTEM.TKB"},
    };
    for (const row& r : rows) {
        the_editors e;
        const std::string path = std::string(r.file.folder) + r.file.name;
        // The folder is made before the names are listed, so it cannot count as a difference
        // afterwards.
        if (r.blocked) e.dos.m.block(r.blocked);
        e.dos.m.write(path, fixture(r.file.name));
        // Taken with the user's file in place but before the editor runs; an equal set later rules
        // out a left-over backup as well as a working file.
        const std::set<std::string> before = e.dos.m.names_in(r.file.folder);
        // In force until the end of this turn of the loop, so the edit below runs under it; with 0
        // nothing is refused.
        editors_test::refused_working_file refused(e.dos.m, r.refused);
        EXPECT_EQ(r.file.edit(e), r.file.failed) << r.name;
        EXPECT_EQ(e.dos.m.read(path), fixture(r.file.name)) << r.name;
        EXPECT_EQ(e.dos.m.names_in(r.file.folder), before) << r.name << ": no working file stays";
    }
}

}  // namespace
