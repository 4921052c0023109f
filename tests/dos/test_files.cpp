// File, directory and search services through the runtime.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/dosrt/dos.h"
#include "tests/support/machine_fixture.h"

namespace {

// Exercises the DOS file calls through the runtime and checks the DOS error codes as closely as
// the data. Files are made either through DOS, with write_text or the create calls, or straight on
// the host with the fixture's tm.write; tm.read then looks at the host side, independent of the
// DOS calls under test. Many tests are sequences in which a later step needs the state left by an
// earlier one, such as a refused rename leaving its source in place. write_text returns the first
// error from create or write and closes the handle even when the write failed.
int write_text(const char* path, const std::string& text) {
    int h = -1;
    if (int err = dos::create_file(path, 0, h)) return err;
    uint16_t written = 0;
    int err = dos::write_file(h, text.data(), uint16_t(text.size()), written);
    dos::close_file(h);
    return err;
}

TEST(DosFiles, ReadWriteSeekAndTruncateByEmptyWrite) {
    kit_test::test_machine tm;
    int h = -1;
    ASSERT_EQ(dos::create_file("C:\\DATA.BIN", 0, h), 0);
    std::string big(20000, 'x');  // larger than one transfer slot
    big[19999] = 'E';
    uint16_t n = 0;
    ASSERT_EQ(dos::write_file(h, big.data(), uint16_t(big.size()), n), 0);
    EXPECT_EQ(n, 20000);
    uint32_t pos = 0;
    // Five back from the end of 20000 bytes is position 19995.
    ASSERT_EQ(dos::seek_file(h, -5, dos::SEEK_FROM_END, pos), 0);
    EXPECT_EQ(pos, 19995u);
    char tail[10] = {};
    // Ten bytes are asked for and five remain: a short read at the end of the file is a success
    // with a smaller count.
    ASSERT_EQ(dos::read_file(h, tail, 10, n), 0);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(std::string(tail, 5), "xxxxE");
    // The empty write cuts the file at the current position, so the seek to 100 decides the final
    // size.
    ASSERT_EQ(dos::seek_file(h, 100, dos::SEEK_FROM_START, pos), 0);
    ASSERT_EQ(dos::write_file(h, "", 0, n), 0);  // sets the end here
    dos::close_file(h);
    EXPECT_EQ(tm.read("C:\\DATA.BIN").size(), 100u);

    ASSERT_EQ(dos::open_file("C:\\DATA.BIN", dos::O_READ, h), 0);
    EXPECT_EQ(dos::write_file(h, "x", 1, n), 5);  // opened for reading only
    dos::close_file(h);
    // The first close gave the handle up, so a second one gets error 6, as does a handle that was
    // never opened.
    EXPECT_EQ(dos::close_file(h), 6);
    EXPECT_EQ(dos::read_file(77, tail, 1, n), 6);
}

TEST(DosFiles, RenameDeleteAndAttributes) {
    // Drive B: has to exist for the rename across drives to fail with 17, not the same device, and
    // not for want of a drive.
    kit_test::test_machine tm({.b = {.present = true}});
    ASSERT_EQ(write_text("C:\\OLD.TXT", "old"), 0);
    ASSERT_EQ(write_text("C:\\TAKEN.TXT", "taken"), 0);
    ASSERT_EQ(dos::make_dir("C:\\SUB"), 0);

    EXPECT_EQ(dos::rename_file("C:\\OLD.TXT", "C:\\TAKEN.TXT"), 5);  // never onto an existing file
    EXPECT_EQ(tm.read("C:\\TAKEN.TXT"), "taken");
    EXPECT_EQ(dos::rename_file("C:\\OLD.TXT", "B:\\OLD.TXT"), 17);
    EXPECT_EQ(dos::rename_file("C:\\MISSING.TXT", "C:\\X.TXT"), 2);
    // A missing folder in the target gives 3, while a missing source file gives 2.
    EXPECT_EQ(dos::rename_file("C:\\OLD.TXT", "C:\\NOWHERE\\X.TXT"), 3);
    // Succeeds only because the refused renames above left OLD.TXT where it was.
    EXPECT_EQ(dos::rename_file("C:\\OLD.TXT", "C:\\SUB\\NEW.TXT"), 0);
    EXPECT_EQ(tm.read("C:\\SUB\\NEW.TXT"), "old");

    uint8_t attr = 0;
    ASSERT_EQ(dos::set_attributes("C:\\SUB\\NEW.TXT", dos::FA_RDONLY | dos::FA_HIDDEN), 0);
    ASSERT_EQ(dos::get_attributes("C:\\SUB\\NEW.TXT", attr), 0);
    // Masked, because the file may carry other bits such as the archive bit.
    EXPECT_EQ(attr & (dos::FA_RDONLY | dos::FA_HIDDEN), dos::FA_RDONLY | dos::FA_HIDDEN);
    int h = -1;
    // Read-only refuses a write open, a delete and a create over the file alike, each with error
    // 5.
    EXPECT_EQ(dos::open_file("C:\\SUB\\NEW.TXT", dos::O_WRITE, h), 5);
    EXPECT_EQ(dos::delete_file("C:\\SUB\\NEW.TXT"), 5);
    EXPECT_EQ(dos::create_file("C:\\SUB\\NEW.TXT", 0, h), 5);
    // The read-only bit has to go before the delete can succeed.
    ASSERT_EQ(dos::set_attributes("C:\\SUB\\NEW.TXT", 0), 0);
    EXPECT_EQ(dos::delete_file("C:\\SUB\\NEW.TXT"), 0);
    EXPECT_EQ(dos::delete_file("C:\\SUB\\NEW.TXT"), 2);
    ASSERT_EQ(dos::get_attributes("C:\\SUB", attr), 0);
    EXPECT_EQ(attr & dos::FA_DIREC, dos::FA_DIREC);
}

// Create-new (5Bh) never takes an existing name; create-unique (5Ah) makes a
// name no entry of the folder has, and hands back the whole path.
TEST(DosFiles, CreateNewAndCreateUniqueNeverTakeAnExistingFile) {
    kit_test::test_machine tm;
    ASSERT_EQ(dos::make_dir("C:\\WORK"), 0);
    ASSERT_EQ(write_text("C:\\WORK\\USER.TXT", "the user's"), 0);
    int h = -1;
    EXPECT_EQ(dos::create_new_file("C:\\WORK\\USER.TXT", 0, h), 80);
    EXPECT_EQ(dos::create_new_file("C:\\NOWHERE\\NEW.TXT", 0, h), 3);
    ASSERT_EQ(dos::create_new_file("C:\\WORK\\NEW.TXT", 0, h), 0);
    uint16_t n = 0;
    ASSERT_EQ(dos::write_file(h, "new", 3, n), 0);
    ASSERT_EQ(dos::close_file(h), 0);
    // A file made by create-new a moment ago counts as existing too, and its contents stay.
    EXPECT_EQ(dos::create_new_file("C:\\WORK\\NEW.TXT", 0, h), 80);
    EXPECT_EQ(tm.read("C:\\WORK\\NEW.TXT"), "new");

    struct row {
        const char* folder;
        const char* made_in;  // the full path's start
    };
    // A folder is accepted with or without its closing backslash, and the returned path has
    // exactly one.
    const row rows[] = {{"C:\\WORK\\", "C:\\WORK\\"}, {"C:\\WORK", "C:\\WORK\\"}, {"", ""}};
    std::set<std::string> made;
    for (const row& r : rows) {
        char path[128] = {};
        ASSERT_EQ(dos::create_unique_file(r.folder, 0, path, sizeof path, h), 0) << r.folder;
        dos::FILE* f = dos::fdopen(h, "w");
        ASSERT_NE(f, nullptr);
        dos::fprintf(f, "in %s\n", r.folder);
        // Closing the stream also gives up the handle that fdopen wrapped, so h needs no close of
        // its own.
        ASSERT_EQ(dos::fclose(f), 0);
        const std::string p = path;
        EXPECT_EQ(p.rfind(r.made_in, 0), 0u) << p;
        // The made-up name has eight characters and no extension: after C:\WORK\, itself eight
        // long, the path is 16.
        EXPECT_EQ(p.size(), std::strlen(r.made_in) + 8) << p;
        // A path returned without a folder is relative to the root here, while the host lookup
        // needs it in full.
        const std::string full = r.made_in[0] ? p : "C:\\" + p;
        // The stream was opened in text mode, so the newline written above is stored as carriage
        // return and line feed.
        EXPECT_EQ(tm.read(full), std::string("in ") + r.folder + "\r\n");
        // insert reports false for a name already in the set, so a repeated name fails here.
        EXPECT_TRUE(made.insert(full).second) << p;
    }
    // The clock stands still: the name DOS would make next is taken, and passed by.
    char first[128] = {}, second[128] = {};
    ASSERT_EQ(dos::create_unique_file("C:\\WORK\\", 0, first, sizeof first, h), 0);
    dos::close_file(h);
    ASSERT_EQ(dos::delete_file(first), 0);
    ASSERT_EQ(write_text(first, "taken meanwhile"), 0);
    ASSERT_EQ(dos::create_unique_file("C:\\WORK\\", 0, second, sizeof second, h), 0);
    dos::close_file(h);
    EXPECT_STRNE(first, second);
    // Has to be read before the last call below, which reuses first as its output buffer.
    EXPECT_EQ(tm.read(first), "taken meanwhile");
    EXPECT_EQ(tm.read("C:\\WORK\\USER.TXT"), "the user's");
    EXPECT_EQ(dos::create_unique_file("C:\\NOWHERE\\", 0, first, sizeof first, h), 3);
}

TEST(DosFiles, DirectoriesAndCurrentDirectoryPerDrive) {
    kit_test::test_machine tm({.a = {.present = true}});
    ASSERT_EQ(dos::make_dir("C:\\KEX16"), 0);
    EXPECT_EQ(dos::make_dir("C:\\KEX16"), 5);
    EXPECT_EQ(dos::make_dir("C:\\NO\\SUB"), 3);
    ASSERT_EQ(dos::make_dir("A:\\DISK"), 0);
    ASSERT_EQ(dos::change_dir("C:\\KEX16"), 0);
    // Changes the directory A: remembers without making A: the current drive; get_drive still
    // answers 2 below.
    ASSERT_EQ(dos::change_dir("A:\\DISK"), 0);
    EXPECT_EQ(dos::change_dir("C:\\MISSING"), 3);
    char cwd[80];
    // get_cwd counts drives with 0 as the current one and 1 as A:, whereas get_drive and set_drive
    // count A: as 0 and C: as 2.
    ASSERT_EQ(dos::get_cwd(0, cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "\\KEX16");
    ASSERT_EQ(dos::get_cwd(1, cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "\\DISK");
    EXPECT_EQ(dos::get_drive(), 2);

    ASSERT_EQ(write_text("REL.TXT", "here"), 0);  // relative to C:\KEX16
    EXPECT_EQ(tm.read("C:\\KEX16\\REL.TXT"), "here");
    ASSERT_EQ(write_text("A:FLOP.TXT", "a"), 0);  // relative to A:'s own directory
    EXPECT_EQ(tm.read("A:\\DISK\\FLOP.TXT"), "a");

    dos::set_drive(0);
    EXPECT_EQ(dos::get_drive(), 0);
    ASSERT_EQ(dos::get_cwd(0, cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "\\DISK");
    EXPECT_EQ(dos::set_drive(7), 26);  // no H: to select: the drive stays
    EXPECT_EQ(dos::get_drive(), 0);

    EXPECT_EQ(dos::remove_dir("C:\\KEX16"), 16);  // C:'s current directory
    // Each refusal hides the next: C: must leave the directory before "not empty" can be seen, and
    // the file must go before the removal works.
    ASSERT_EQ(dos::change_dir("C:\\"), 0);
    EXPECT_EQ(dos::remove_dir("C:\\KEX16"), 5);  // not empty
    ASSERT_EQ(dos::delete_file("C:\\KEX16\\REL.TXT"), 0);
    EXPECT_EQ(dos::remove_dir("C:\\KEX16"), 0);
    EXPECT_EQ(dos::remove_dir("C:\\KEX16"), 3);
}

TEST(DosFiles, FullPathCanonicalisesWithoutTouchingTheDisk) {
    // The drive exists but holds no diskette, so a lookup on the disk would fail with a drive
    // error.
    kit_test::test_machine tm({.a = {.present = true, .inserted = false}});
    ASSERT_EQ(dos::make_dir("C:\\KEX16"), 0);
    ASSERT_EQ(dos::change_dir("C:\\KEX16"), 0);
    struct full_case {
        const char* in;
        int error;
        const char* out;
    };
    // The folders named need not exist. For c:/a/./b/../longfilename.text the slashes turn round,
    // the single dot drops out, the double dot takes b away, and the last name is cut to
    // LONGFILE.TEX.
    const full_case cases[] = {
        {"tonekit.cfg", 0, "C:\\KEX16\\TONEKIT.CFG"},
        {"..\\new\\", 0, "C:\\NEW"},
        {"c:/a/./b/../longfilename.text", 0, "C:\\A\\LONGFILE.TEX"},
        {"A:x", 0, "A:\\X"},  // no diskette needed
        {"C:\\", 0, "C:\\"},
        {"C:\\..", 3, ""},
        {"C:\\A|B\\C", 3, ""},
        {"Q:\\X", 15, ""},
    };
    for (const full_case& c : cases) {
        char out[80] = {};
        EXPECT_EQ(dos::full_path(c.in, out, sizeof out), c.error) << c.in;
        if (c.error == 0) {
            EXPECT_STREQ(out, c.out) << c.in;
        }
    }
    // The answer C:\KEX16\TONEKIT.CFG needs 21 bytes with its terminator, so four are refused with
    // an error, not filled with a cut path.
    char tiny[4];
    EXPECT_EQ(dos::full_path("tonekit.cfg", tiny, sizeof tiny), 3);
}

// Gathers names into a set because the order of a search is not promised. The loop stops at any
// error, so a bad folder and a search without matches both give an empty set; tests that care call
// find_first themselves.
std::set<std::string> find_all(const char* pattern, uint8_t attr) {
    std::set<std::string> names;
    dos::ffblk f;
    for (int err = dos::find_first(pattern, attr, f); err == 0; err = dos::find_next(f)) names.insert(f.name);
    return names;
}

TEST(DosFiles, FindFirstNextHonoursAttributesAndPatterns) {
    kit_test::test_machine tm;
    tm.write("C:\\DISK1", "1");
    // Written in lower case on the host, it has to show up as DISK2.
    tm.write("C:\\disk2", "22");
    tm.write("C:\\DISK3.ZIP", "z");
    tm.write("C:\\SECRET.SYS", "s");
    tm.write("C:\\SUB\\INNER.TXT", "i");
    ASSERT_EQ(dos::set_attributes("C:\\SECRET.SYS", dos::FA_HIDDEN), 0);

    using names = std::set<std::string>;
    // The attribute argument adds kinds of entries to the plain files and does not filter for
    // them: asking for directories still lists the files.
    EXPECT_EQ(find_all("C:\\*.*", 0), (names{"DISK1", "DISK2", "DISK3.ZIP"}));
    EXPECT_EQ(find_all("C:\\*.*", dos::FA_HIDDEN), (names{"DISK1", "DISK2", "DISK3.ZIP", "SECRET.SYS"}));
    EXPECT_EQ(find_all("C:\\*.*", dos::FA_DIREC), (names{"DISK1", "DISK2", "DISK3.ZIP", "SUB"}));
    // The question mark stands in the name half only, so DISK3.ZIP with its extension does not
    // match.
    EXPECT_EQ(find_all("C:\\DISK?", 0), (names{"DISK1", "DISK2"}));
    // A subdirectory lists its dot entries; the search of the root above does not.
    EXPECT_EQ(find_all("C:\\SUB\\*.*", dos::FA_DIREC), (names{".", "..", "INNER.TXT"}));
    EXPECT_EQ(find_all("C:\\SUB", dos::FA_DIREC), (names{"SUB"}));
    EXPECT_EQ(find_all("C:\\NONE.*", 0), names{});
    EXPECT_EQ(find_all("C:\\*.*", dos::FA_LABEL), names{});

    dos::ffblk f;
    EXPECT_EQ(dos::find_first("C:\\NOWHERE\\*.*", 0, f), 3);
    ASSERT_EQ(dos::find_first("C:\\DISK2", 0, f), 0);
    EXPECT_EQ(f.size, 2u);
    EXPECT_EQ(f.attrib, dos::FA_ARCH);
    // The pattern names one file, so the search is used up after the first hit and goes on
    // answering 18.
    EXPECT_EQ(dos::find_next(f), 18);
    EXPECT_EQ(dos::find_next(f), 18);
}

TEST(DosFiles, FileTimeIsKeptThroughClose) {
    kit_test::test_machine tm;
    int h = -1;
    ASSERT_EQ(dos::create_file("C:\\STAMP.TXT", 0, h), 0);
    uint16_t n = 0;
    dos::write_file(h, "abc", 3, n);
    // DOS packs the year since 1980, month and day into one word, and hours, minutes and
    // two-second units into the other: 14 March 1995, 09:26:52.
    const uint16_t date = uint16_t((15 << 9) | (3 << 5) | 14), time = uint16_t((9 << 11) | (26 << 5) | 26);
    // Set after the write and before the close, so a close that stamped the file again would show
    // below.
    ASSERT_EQ(dos::set_file_time(h, date, time), 0);
    dos::close_file(h);
    ASSERT_EQ(dos::open_file("C:\\STAMP.TXT", dos::O_READ, h), 0);
    uint16_t d = 0, t = 0;
    ASSERT_EQ(dos::get_file_time(h, d, t), 0);
    dos::close_file(h);
    EXPECT_EQ(d, date);
    EXPECT_EQ(t, time);
}

}  // namespace
