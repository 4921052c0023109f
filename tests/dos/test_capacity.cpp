// A drive's capacity: free space from what its folder holds, short writes on
// a full disk, and no new directory entry without room.
#include <gtest/gtest.h>

#include <fstream>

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

}  // namespace
