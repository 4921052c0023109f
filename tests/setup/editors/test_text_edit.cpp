#include <gtest/gtest.h>

#include "setup/text_edit.h"
#include "tests/setup/editors/editor_machine.h"

namespace {

using namespace setup;
using editors_test::editor_machine;

TEST(text_edit, normalised_line) {
    struct row {
        const char* raw;
        const char* normalised;
    };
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
    squeeze_line("  LH  C:\\DOS\\MSCDEX.EXE   /L:E\n", out, sizeof out);
    EXPECT_STREQ(out, "LH C:\\DOS\\MSCDEX.EXE /L:E");
}

TEST(text_edit, names_that_may_stand_in_a_command_line) {
    struct row {
        const char* text;
        bool plain_name;
        bool command_path;
    };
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
    EXPECT_NE(commit_edit("C:\\A.TXT", "C:\\A.NEW", "C:\\B.BAK", false), 0);
    EXPECT_EQ(m.read("C:\\A.TXT"), "new");
    EXPECT_FALSE(m.exists("C:\\A.NEW"));

    // Without a backup the old file is dropped only once the new one is in place.
    m.write("C:\\A.NEW", "newest");
    EXPECT_EQ(commit_edit("C:\\A.TXT", "C:\\A.NEW", nullptr, false), 0);
    EXPECT_EQ(m.read("C:\\A.TXT"), "newest");
    EXPECT_FALSE(m.exists("C:\\ZELTSWAP.OLD"));
}

}  // namespace
