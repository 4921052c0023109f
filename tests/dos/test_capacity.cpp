// A drive's capacity: free space from what its folder holds, short writes on
// a full disk, and no new directory entry without room.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/dos/kernel.h"
#include "platform/dosrt/dos.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr uint32_t CLUSTER = 2048;  // a small fixed disk's cluster

uint32_t free_bytes(int drive) {
    dos::disk_free d;
    if (dos::get_disk_free(drive, d) != 0) return 0;
    return uint32_t(d.free_clusters) * d.sectors_per_cluster * d.bytes_per_sector;
}

int write_bytes(const char* path, size_t n, uint16_t& written) {
    int h = -1;
    if (int err = dos::create_file(path, 0, h)) return err;
    std::string data(n, 'x');
    int err = dos::write_file(h, data.data(), uint16_t(n), written);
    dos::close_file(h);
    return err;
}

// What DOS tells of a drive: its free bytes and the names in its root.
struct drive_look {
    uint32_t free = 0;
    size_t names = 0;
    bool operator==(const drive_look&) const = default;
};

drive_look look_at(char letter) {
    drive_look l;
    l.free = free_bytes(letter - 'A' + 1);
    dos::ffblk f;
    const std::string all = std::string(1, letter) + ":\\*.*";
    for (int err = dos::find_first(all.c_str(), dos::FA_DIREC, f); err == 0; err = dos::find_next(f)) ++l.names;
    return l;
}

// The same told by a fresh run that maps `letter` to `folder`.
drive_look fresh_look(char letter, const std::string& folder, uint32_t size_kb) {
    kit_test::test_machine fresh;  // bound until it ends, then the running machine again
    pc::dos_map_drive(fresh.m, letter, folder);
    pc::dos_set_drive_size(fresh.m, letter, size_kb);
    return look_at(letter);
}

std::ostream& operator<<(std::ostream& os, const drive_look& l) {
    return os << l.free << " bytes free, " << l.names << " names";
}

TEST(DriveCapacity, FreeSpaceIsTheCapacityLessWhatTheFolderHolds) {
    kit_test::test_machine tm({.b = {.present = true}});
    struct row {
        const char* name;
        char letter;
        uint32_t size_kb;  // 0: the default
        uint16_t sectors_per_cluster;
        uint16_t total_clusters;
    };
    const row rows[] = {
        {"a default fixed disk", 'C', 0, 32, 32768},
        {"a default diskette", 'B', 0, 1, 2880},
        {"a small fixed disk", 'C', 1024, 4, 512},
        {"the largest fixed disk", 'C', pc::DOS_DRIVE_MAX_KB, 64, 65535},
    };
    for (const row& r : rows) {
        pc::dos_set_drive_size(tm.m, r.letter, r.size_kb);
        dos::disk_free d;
        ASSERT_EQ(dos::get_disk_free(r.letter - 'A' + 1, d), 0) << r.name;
        EXPECT_EQ(d.bytes_per_sector, 512) << r.name;
        EXPECT_EQ(d.sectors_per_cluster, r.sectors_per_cluster) << r.name;
        EXPECT_EQ(d.total_clusters, r.total_clusters) << r.name;
    }

    // Files count in whole clusters, a subdirectory in one at least; the host's
    // own free space plays no part.
    pc::dos_set_drive_size(tm.m, 'C', 1024);
    const uint32_t empty = free_bytes(3);
    EXPECT_LE(empty, 1024u * 1024u);
    tm.write("C:\\ONE.TXT", "1");
    tm.write("C:\\SUB\\TWO.TXT", std::string(CLUSTER + 1, '2'));
    EXPECT_EQ(free_bytes(3), empty - 4 * CLUSTER);
}

TEST(DriveCapacity, AWriteThatDoesNotFitWritesWhatFitsAndSaysHowMuch) {
    kit_test::test_machine tm;
    pc::dos_set_drive_size(tm.m, 'C', 32);
    const uint32_t room = free_bytes(3);
    ASSERT_GT(room, 0u);

    uint16_t written = 0;
    EXPECT_EQ(write_bytes("C:\\BIG.BIN", room + 100, written), 0);  // no carry: a short count
    EXPECT_EQ(written, room);
    EXPECT_EQ(tm.read("C:\\BIG.BIN").size(), room);
    EXPECT_EQ(free_bytes(3), 0u);

    // The disk is full: a write gets nothing, a new name no entry in a full
    // subdirectory, a new directory no cluster.
    int h = -1;
    ASSERT_EQ(dos::open_file("C:\\BIG.BIN", dos::O_READWRITE, h), 0);
    uint32_t pos = 0;
    dos::seek_file(h, 0, dos::SEEK_FROM_END, pos);
    EXPECT_EQ(dos::write_file(h, "more", 4, written), 0);
    EXPECT_EQ(written, 0);
    // Rewriting bytes the file holds takes no room.
    dos::seek_file(h, 0, dos::SEEK_FROM_START, pos);
    EXPECT_EQ(dos::write_file(h, "head", 4, written), 0);
    EXPECT_EQ(written, 4);
    dos::close_file(h);
    EXPECT_EQ(dos::make_dir("C:\\NEWDIR"), 5);

    // Freeing room lets the next write through.
    ASSERT_EQ(dos::delete_file("C:\\BIG.BIN"), 0);
    EXPECT_EQ(free_bytes(3), room);
    EXPECT_EQ(write_bytes("C:\\SMALL.BIN", 10, written), 0);
    EXPECT_EQ(written, 10);
    EXPECT_EQ(dos::make_dir("C:\\NEWDIR"), 0);
}

TEST(DriveCapacity, ANewEntryNeedsRoomInItsDirectory) {
    kit_test::test_machine tm({.b = {.present = true}});
    // A subdirectory whose cluster is full of entries grows by one: on a full
    // disk the next name is refused.
    pc::dos_set_drive_size(tm.m, 'C', 64);
    ASSERT_EQ(dos::make_dir("C:\\SUB"), 0);
    const size_t per_cluster = CLUSTER / 32 - 2;  // "." and ".." take two entries
    for (size_t i = 0; i < per_cluster; ++i) tm.write("C:\\SUB\\F" + std::to_string(i), "");
    uint16_t written = 0;
    ASSERT_EQ(write_bytes("C:\\FILL.BIN", free_bytes(3), written), 0);
    ASSERT_EQ(free_bytes(3), 0u);
    int h = -1;
    EXPECT_EQ(dos::create_file("C:\\SUB\\ONEMORE", 0, h), 5);
    EXPECT_FALSE(tm.exists("C:\\SUB\\ONEMORE"));
    // An existing name is truncated in place: no new entry.
    ASSERT_EQ(dos::create_file("C:\\SUB\\F0", 0, h), 0);
    dos::close_file(h);

    // A diskette's root holds 224 entries, however much room is left.
    std::string b = tm.drive_folder('B');
    for (int i = 0; i < 224; ++i) std::ofstream(b + "/R" + std::to_string(i));
    EXPECT_EQ(dos::create_file("B:\\LAST", 0, h), 5);
    ASSERT_EQ(dos::make_dir("B:\\DIR"), 5);
}

// The free space each change leaves, as the drive counted afresh (its size
// set again) would tell it.
TEST(DriveCapacity, EachChangeLeavesTheCountAFreshLookGives) {
    kit_test::test_machine tm;
    constexpr uint32_t SIZE_KB = 1024;
    pc::dos_set_drive_size(tm.m, 'C', SIZE_KB);
    const size_t per_cluster = CLUSTER / 32 - 2;
    ASSERT_EQ(dos::make_dir("C:\\SUB"), 0);
    for (size_t i = 0; i + 1 < per_cluster; ++i) tm.write("C:\\SUB\\F" + std::to_string(i), "");
    ASSERT_EQ(dos::make_dir("C:\\OTHER"), 0);
    uint16_t written = 0;
    int h = -1;
    struct step {
        const char* what;
        std::function<int()> change;
    };
    const step steps[] = {
        {"a new name fills the subdirectory's cluster", [&] { return write_bytes("C:\\SUB\\FULL", 10, written); }},
        {"the next one takes a second cluster", [&] { return write_bytes("C:\\SUB\\NEXT", CLUSTER * 2, written); }},
        {"a file grows", [&] {
             if (int err = dos::open_file("C:\\SUB\\FULL", dos::O_READWRITE, h)) return err;
             uint32_t pos = 0;
             dos::seek_file(h, 0, dos::SEEK_FROM_END, pos);
             int err = dos::write_file(h, std::string(CLUSTER * 3, 'g').data(), CLUSTER * 3, written);
             dos::close_file(h);
             return err;
         }},
        {"an empty write cuts a file short", [&] {
             if (int err = dos::open_file("C:\\SUB\\FULL", dos::O_READWRITE, h)) return err;
             uint32_t pos = 0;
             dos::seek_file(h, CLUSTER + 1, dos::SEEK_FROM_START, pos);
             int err = dos::write_file(h, "", 0, written);
             dos::close_file(h);
             return err;
         }},
        {"a file made again is emptied", [&] { return write_bytes("C:\\SUB\\NEXT", 0, written); }},
        {"a rename moves an entry out", [] { return dos::rename_file("C:\\SUB\\FULL", "C:\\OTHER\\MOVED"); }},
        {"a rename in place", [] { return dos::rename_file("C:\\OTHER\\MOVED", "C:\\OTHER\\STAYED"); }},
        {"a deleted file", [] { return dos::delete_file("C:\\OTHER\\STAYED"); }},
        {"a new directory", [] { return dos::make_dir("C:\\SUB\\INNER"); }},
        {"a file in it", [&] { return write_bytes("C:\\SUB\\INNER\\DATA", CLUSTER + 1, written); }},
        {"the file gone again", [] { return dos::delete_file("C:\\SUB\\INNER\\DATA"); }},
        {"the directory removed", [] { return dos::remove_dir("C:\\SUB\\INNER"); }},
        {"a deleted name", [] { return dos::delete_file("C:\\SUB\\F0"); }},
    };
    free_bytes(3);  // counted once before the changes
    for (const step& s : steps) {
        ASSERT_EQ(s.change(), 0) << s.what;
        const uint32_t kept = free_bytes(3);
        pc::dos_set_drive_size(tm.m, 'C', SIZE_KB);
        EXPECT_EQ(kept, free_bytes(3)) << s.what;
    }
}

// Names and sizes the host changes in folders the kernel has looked at are
// seen at the next call, in any case.
TEST(DriveCapacity, ChangesMadeOutsideTheMachineAreSeenAtTheNextCall) {
    kit_test::test_machine tm;
    pc::dos_set_drive_size(tm.m, 'C', 1024);
    ASSERT_EQ(dos::make_dir("C:\\SUB"), 0);
    uint16_t written = 0;
    ASSERT_EQ(write_bytes("C:\\SUB\\A.TXT", 10, written), 0);
    const std::string sub = tm.host("C:\\SUB");
    auto opens = [](const char* path) {
        int h = -1;
        int err = dos::open_file(path, dos::O_READ, h);
        if (err == 0) dos::close_file(h);
        return err;
    };
    const uint32_t before = free_bytes(3);

    tm.write("C:\\SUB\\MiXed.TxT", std::string(CLUSTER * 2, 'm'));
    std::rename((sub + "/A.TXT").c_str(), (sub + "/b.txt").c_str());
    EXPECT_EQ(opens("C:\\SUB\\MIXED.TXT"), 0);
    EXPECT_EQ(opens("C:\\SUB\\A.TXT"), 2);
    EXPECT_EQ(opens("C:\\sub\\B.TXT"), 0);
    EXPECT_EQ(free_bytes(3), before - 2 * CLUSTER);

    // In a folder the kernel made itself, too.
    ASSERT_EQ(dos::make_dir("C:\\MADE"), 0);
    const uint32_t made = free_bytes(3);
    tm.write("C:\\MADE\\BIG.BIN", std::string(CLUSTER * 3, 'b'));
    EXPECT_EQ(free_bytes(3), made - 3 * CLUSTER);
    std::remove(tm.host("C:\\MADE\\BIG.BIN").c_str());
    EXPECT_EQ(free_bytes(3), made);

    // Through another letter that shows the same folder.
    pc::dos_map_drive(tm.m, 'D', sub);
    pc::dos_set_drive_size(tm.m, 'D', 1024);
    const uint32_t on_d = free_bytes(4);
    ASSERT_EQ(write_bytes("C:\\SUB\\VIA_C.BIN", CLUSTER, written), 0);
    EXPECT_EQ(free_bytes(4), on_d - CLUSTER);

    // Of two host names that differ only in case DOS sees one; once it is
    // deleted, the other.
    tm.write("C:\\SUB\\TWIN.TXT", "upper");
    tm.write("C:\\SUB\\twin.txt", "lower");
    EXPECT_EQ(opens("C:\\SUB\\TWIN.TXT"), 0);
    ASSERT_EQ(dos::delete_file("C:\\SUB\\TWIN.TXT"), 0);
    char text[8] = {};
    int h = -1;
    ASSERT_EQ(dos::open_file("C:\\SUB\\TWIN.TXT", dos::O_READ, h), 0);
    dos::read_file(h, text, 5, written);
    dos::close_file(h);
    EXPECT_EQ(std::string(text, written), "lower");
}

// Counts kept while a program runs, each against a fresh run's look at the
// same folder: one folder under two letters however its root is written,
// content deeper than any absolute DOS path, and files the host adds while
// DOS writes.
TEST(DriveCapacity, TheCountDuringARunIsAFreshRunsCount) {
    kit_test::test_machine tm;
    constexpr uint32_t SIZE_KB = 100;
    uint16_t written = 0;
    struct row {
        const char* what;
        // Sets up the folders, maps the drives, does the work: the letter looked at and its folder.
        std::function<std::pair<char, std::string>(const std::string& top)> run;
    };
    // D: holds the folder as `as_d` names it; a write through E: on its plain
    // name fills it.
    auto two_letters = [&](const std::string& top, const std::string& as_d, const std::string& as_e) {
        pc::dos_map_drive(tm.m, 'D', as_d);
        pc::dos_map_drive(tm.m, 'E', as_e);
        pc::dos_set_drive_size(tm.m, 'D', SIZE_KB);
        pc::dos_set_drive_size(tm.m, 'E', SIZE_KB);
        free_bytes(4);  // D: counted before the write
        EXPECT_EQ(write_bytes("E:\\FILL.BIN", 60000, written), 0);
        return std::pair{'D', top + "/d"};
    };
    const row rows[] = {
        {"a link to the folder", [&](const std::string& top) {
             ::symlink((top + "/d").c_str(), (top + "/dl").c_str());
             return two_letters(top, top + "/d", top + "/dl");
         }},
        {"a root written with a trailing slash",
         [&](const std::string& top) { return two_letters(top, top + "/d/", top + "/d"); }},
        {"a root written with ./", [&](const std::string& top) { return two_letters(top, top + "/./d", top + "/d"); }},
        {"400,000 bytes 40 folders down, reached by relative MD and CD", [&](const std::string& top) {
             pc::dos_map_drive(tm.m, 'D', top + "/d");
             pc::dos_set_drive_size(tm.m, 'D', 8192);
             free_bytes(4);
             EXPECT_EQ(dos::change_dir("D:\\"), 0);
             for (int level = 0; level < 40; ++level) {
                 EXPECT_EQ(dos::make_dir("D:LEVEL"), 0);
                 EXPECT_EQ(dos::change_dir("D:LEVEL"), 0);
             }
             int h = -1;
             EXPECT_EQ(dos::create_file("D:DEEP.BIN", 0, h), 0);
             const std::string block(40000, 'd');
             for (int n = 0; n < 10; ++n) dos::write_file(h, block.data(), uint16_t(block.size()), written);
             dos::close_file(h);
             return std::pair{'D', top + "/d"};
         }},
        {"files the host adds while DOS writes", [&](const std::string& top) {
             pc::dos_map_drive(tm.m, 'D', top + "/d");
             pc::dos_set_drive_size(tm.m, 'D', 8192);
             free_bytes(4);
             int h = -1;
             EXPECT_EQ(dos::create_file("D:\\LOG.TXT", 0, h), 0);
             // One file at a time, whole at once (made beside, moved in) while
             // DOS writes, and looked at after each: a later outside change
             // lists the folder again and would hide one taken for DOS's own.
             for (size_t added = 1; added <= 100 && look_at('D').names == added; ++added) {
                 std::atomic<bool> done = false;
                 std::thread host([&] {
                     const std::string name = "/H" + std::to_string(added) + ".TXT";
                     std::ofstream(top + name) << std::string(added * 100, 'h');
                     std::this_thread::sleep_for(std::chrono::microseconds(200));
                     std::rename((top + name).c_str(), (top + "/d" + name).c_str());
                     done = true;
                 });
                 while (!done) dos::write_file(h, "w", 1, written);
                 host.join();
             }
             dos::close_file(h);
             return std::pair{'D', top + "/d"};
         }},
    };
    int n = 0;
    for (const row& r : rows) {
        const std::string top = tm.root + "/case" + std::to_string(n++);
        std::filesystem::create_directories(top + "/d");
        const auto [letter, folder] = r.run(top);
        const uint32_t size_kb = tm.m.dos->drives[size_t(letter - 'A')].size_kb;
        EXPECT_EQ(look_at(letter), fresh_look(letter, folder, size_kb)) << r.what;
    }
}

}  // namespace
