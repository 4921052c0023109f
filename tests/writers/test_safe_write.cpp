// The program-side writer: a new version takes the file's place only once it
// is whole, by way of working files no other file's name is taken for.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/dos/kernel.h"
#include "platform/doslib/safe_write.h"
#include "platform/dosrt/dos.h"
#include "tests/support/dos_fault.h"
#include "tests/support/machine_fixture.h"

namespace {

std::set<std::string> names_in(const std::string& host_folder) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(host_folder)) out.insert(e.path().filename().string());
    return out;
}

// The new file written as a working file beside the target, then put in place.
int replace_with_text(const char* target, const std::string& text, const char* backup) {
    char temp[safe_write::PATH_SIZE];
    dos::FILE* f = safe_write::open_working_file(target, temp, "wb");
    if (!f) return -1;
    dos::fputs(text.c_str(), f);
    if (dos::fclose(f) != 0) return -1;
    return safe_write::replace_file(target, temp, backup);
}

TEST(SafeWrite, TheNewFileTakesThePlaceAndTheOldOneGoesOrBecomesTheBackup) {
    struct row {
        const char* name;
        const char* old_text;     // nullptr: no file yet
        const char* old_backup;   // nullptr: none
        const char* backup;       // the name asked for, or nullptr
        uint8_t attributes;       // of the old file
        int result;
        const char* after;        // the target's content
        const char* backup_after; // nullptr: no backup file
    };
    const row rows[] = {
        {"replaced, the old file dropped", "old", nullptr, nullptr, 0, 0, "new", nullptr},
        {"no file yet", nullptr, nullptr, nullptr, 0, 0, "new", nullptr},
        {"the old file becomes the backup", "old", "older", "C:\\WORK\\FILE.BAK", 0, 0, "new", "old"},
        {"hidden and system marks stay", "old", nullptr, nullptr, dos::FA_HIDDEN | dos::FA_SYSTEM, 0, "new",
         nullptr},
        {"a read-only file is refused", "old", "older", "C:\\WORK\\FILE.BAK", dos::FA_RDONLY, 5, "old", "older"},
    };
    for (const row& r : rows) {
        kit_test::test_machine tm;
        ASSERT_EQ(dos::make_dir("C:\\WORK"), 0);
        // The user's files under the names a writer might once have used.
        for (const char* name : {"FILE.TMP", "FILE.OLD", "FILE.NEW", "ZELTSWAP.OLD", "HVROLD.TMP"})
            tm.write(std::string("C:\\WORK\\") + name, std::string("the user's ") + name);
        if (r.old_text) tm.write("C:\\WORK\\FILE.TXT", r.old_text);
        if (r.old_backup) tm.write("C:\\WORK\\FILE.BAK", r.old_backup);
        if (r.attributes) {
            ASSERT_EQ(dos::set_attributes("C:\\WORK\\FILE.TXT", r.attributes), 0);
        }
        std::set<std::string> expected = names_in(tm.drive_folder('C') + "/WORK");
        expected.insert("FILE.TXT");
        if (r.backup_after) expected.insert("FILE.BAK");

        EXPECT_EQ(replace_with_text("C:\\WORK\\FILE.TXT", "new", r.backup), r.result) << r.name;

        EXPECT_EQ(tm.read("C:\\WORK\\FILE.TXT"), r.after) << r.name;
        if (r.backup_after) {
            EXPECT_EQ(tm.read("C:\\WORK\\FILE.BAK"), r.backup_after) << r.name;
        }
        EXPECT_EQ(names_in(tm.drive_folder('C') + "/WORK"), expected) << r.name << ": no working file stays";
        for (const char* name : {"FILE.TMP", "FILE.OLD", "FILE.NEW", "ZELTSWAP.OLD", "HVROLD.TMP"})
            EXPECT_EQ(tm.read(std::string("C:\\WORK\\") + name), std::string("the user's ") + name) << r.name;
        uint8_t attributes = 0;
        ASSERT_EQ(dos::get_attributes("C:\\WORK\\FILE.TXT", attributes), 0);
        EXPECT_EQ(attributes & (dos::FA_RDONLY | dos::FA_HIDDEN | dos::FA_SYSTEM), r.attributes) << r.name;
    }
}

TEST(SafeWrite, AWholeFileThatDoesNotFitLeavesTheOldOne) {
    kit_test::test_machine tm;
    const std::string old(3000, 'o');
    tm.write("C:\\FILE.DAT", old);
    const std::set<std::string> before = names_in(tm.drive_folder('C'));
    pc::dos_set_drive_size(tm.m, 'C', 16);  // far less than another copy needs
    const std::string big(64 * 1024, 'n');
    EXPECT_NE(safe_write::write_whole_file("C:\\FILE.DAT", big.data(), big.size()), 0);
    EXPECT_EQ(tm.read("C:\\FILE.DAT"), old);
    EXPECT_EQ(names_in(tm.drive_folder('C')), before);
    pc::dos_set_drive_size(tm.m, 'C', 0);
    EXPECT_EQ(safe_write::write_whole_file("C:\\FILE.DAT", big.data(), big.size()), 0);
    EXPECT_EQ(tm.read("C:\\FILE.DAT"), big);
    EXPECT_EQ(names_in(tm.drive_folder('C')), before);
}

// A rename DOS refuses, at either step: the old file is where it was, with or
// without a backup asked for, and no working file stays.
TEST(SafeWrite, ARefusedRenameLeavesTheOldFileInPlace) {
    const struct {
        const char* name;
        int refused;  // which rename (INT 21h 56h) of the replace fails: 1 steps aside, 2 puts in place
        const char* backup;
    } rows[] = {
        {"stepping aside refused", 1, nullptr},
        {"putting in place refused", 2, nullptr},
        {"putting in place refused, a backup asked for", 2, "C:\\WORK\\FILE.BAK"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        kit_test::test_machine tm;
        ASSERT_EQ(dos::make_dir("C:\\WORK"), 0);
        tm.write("C:\\WORK\\FILE.TXT", "old");
        const std::set<std::string> before = names_in(tm.drive_folder('C') + "/WORK");
        char temp[safe_write::PATH_SIZE];
        dos::FILE* f = safe_write::open_working_file("C:\\WORK\\FILE.TXT", temp, "wb");
        ASSERT_TRUE(f);
        dos::fputs("new", f);
        ASSERT_EQ(dos::fclose(f), 0);
        int renames = 0;
        kit_test::dos_fault refuse(tm.m, [&](const pc::cpu_regs& regs) {
            return regs.ah() == 0x56 && ++renames == r.refused ? 5 : 0;
        });
        EXPECT_EQ(safe_write::replace_file("C:\\WORK\\FILE.TXT", temp, r.backup), 5);
        EXPECT_EQ(tm.read("C:\\WORK\\FILE.TXT"), "old");
        EXPECT_EQ(names_in(tm.drive_folder('C') + "/WORK"), before) << "no working file stays";
    }
}

}  // namespace
