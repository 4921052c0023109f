// DISK1's [SIZE] as the build works it out, held against the installation
// itself: on a C: with exactly that much free, the set-up program installs
// the whole kit, Windows part and all; with one cluster less it does not start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/kit_install_machine.h"
#include "tests/support/pcsim_machine.h"

namespace {

namespace fs = std::filesystem;

// The cluster of a fixed disk up to 128 MB, as the simulated DOS counts it.
constexpr uint64_t CLUSTER_BYTES = 2048, DIR_ENTRY_BYTES = 32;

fs::path kit_disk(int disk) { return fs::path(KIT_DISK_DIR) / ("disk" + std::to_string(disk)); }

uint64_t installation_size() {
    const std::string list = kit_test::without_cr(kit_test::read_host_file(kit_disk(1) / "DISK1"));
    size_t at = list.find("\n[SIZE]\n");
    if (at == std::string::npos) return 0;
    return std::stoull(list.substr(at + 8));
}

// What a folder of the drive takes, in clusters: its files, and each
// subfolder's entries ("." and ".." too) in one cluster at least.
uint64_t clusters_in(const fs::path& dir, bool root) {
    uint64_t entries = 0, used = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        ++entries;
        used += e.is_directory() ? clusters_in(e.path(), false) : (e.file_size() + CLUSTER_BYTES - 1) / CLUSTER_BYTES;
    }
    if (!root) used += std::max<uint64_t>(1, ((entries + 2) * DIR_ENTRY_BYTES + CLUSTER_BYTES - 1) / CLUSTER_BYTES);
    return used;
}

// Welcome, Start Installation, destination, Windows directory C:\WINDOWS,
// confirmation; diskettes 2, 3 and 1; CD-ROM drive None, ACCEPT, the DOS and
// the Windows files, the Windows applications; Setup Complete with A: empty,
// and the power-down notice.
const char* const INSTALL_KEYS =
    "Alt+C\nAlt+S\nAlt+O\nAlt+O\nAlt+O\n"
    "wait:90\ndisk:A,disk2\nEnter\nwait:90\ndisk:A,disk3\nEnter\nwait:90\ndisk:A,a\nEnter\n"
    "Alt+O\nAlt+A\nAlt+O\nAlt+O\nAlt+O\n"
    "disk:A\nAlt+R\nEnter\n";

struct sized_drive : ::testing::Test {
    kit_test::pcsim_machine machine{"kit_size"};

    void SetUp() override { kit_test::lay_kit_install_machine(machine); }
    // C: sized so that `free_bytes` (whole clusters) are free beside what it holds.
    void c_with_free(uint64_t free_bytes) {
        uint64_t clusters = clusters_in(machine.path("c"), true) + free_bytes / CLUSTER_BYTES;
        machine.ini("[machine]\nclock = fast\nmax_seconds = 600\n[drives]\nA = a\nC = c\nC_size_kb = " +
                    std::to_string(clusters * CLUSTER_BYTES / 1024) + "\n[card]\npresent = yes\n[pnp]\nmanager = yes\n");
    }
    kit_test::pcsim_result install(const std::string& keys) {
        return machine.run_keys(keys, "--screenshot " + machine.quoted("shot.png") + " 'A:\\AUDPREP1.EXE'");
    }
};

TEST_F(sized_drive, the_whole_installation_runs_through_on_exactly_its_size) {
    const uint64_t size = installation_size();
    ASSERT_GT(size, 0u) << "DISK1 names no size";
    ASSERT_EQ(size % CLUSTER_BYTES, 0u) << "whole clusters, so that a drive can have exactly that much free";
    c_with_free(size);
    kit_test::pcsim_result r = install(INSTALL_KEYS);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(kit_test::contains(r.out, "You must POWER DOWN your system now.")) << r.out;

    // Every file whole where the installation puts it, its helpers gone.
    const fs::path stand_in = fs::path(KIT_BUILD_DIR) / "kitdata/stand_in";
    const struct {
        const char* installed;
        fs::path built;
    } files[] = {
        {"c/KEX16/AUDPREP1.EXE", fs::path(KIT_STRIPPED_DIR) / "AUDPREP1.EXE"},
        {"c/KEX16/ESCDFIX.EXE", fs::path(KIT_STRIPPED_DIR) / "ESCDFIX.EXE"},
        {"c/KEX16/DSKINIT.SYS", fs::path(KIT_STRIPPED_DIR) / "DSKINIT.SYS"},
        {"c/KEX16/DEMO16.WAV", fs::path(KIT_BUILD_DIR) / "kitdata/sound/demo16.wav"},
        {"c/KEX16/LOGO.BMP", fs::path(KIT_BUILD_DIR) / "kitdata/logo/logo.bmp"},
        {"c/WINDOWS/SYSTEM/WVX16.DRV", stand_in / "WVX16.DRV"},
        {"c/WINDOWS/SYSTEM/VWVX16.386", stand_in / "VWVX16.386"},
        {"c/WINDOWS/TKMIXER.EXE", stand_in / "TKMIXER.EXE"},
        {"c/WINDOWS/TKMIXER.HLP", stand_in / "TKMIXER.HLP"},
    };
    for (const auto& f : files) EXPECT_EQ(machine.read(f.installed), kit_test::read_host_file(f.built)) << f.installed;
    EXPECT_TRUE(kit_test::contains(machine.read("c/WINDOWS/CUSTAPP0.INI"), "PATH=C:\\KEX16"));
    for (const char* helper : {"c/KEX16/PKUNZIP.EXE", "c/KEX16/CARDTUNE.EXE"}) EXPECT_FALSE(machine.exists(helper)) << helper;
    EXPECT_TRUE(kit_test::contains(machine.read("c/AUTOEXEC.BAT"), "C:\\KEX16\\AUDPREP1 /b"));
    EXPECT_TRUE(kit_test::contains(machine.read("c/WINDOWS/SYSTEM.INI"), "wvx16.drv")) << machine.read("c/WINDOWS/SYSTEM.INI");
}

TEST_F(sized_drive, one_cluster_less_stops_at_the_destination_screen) {
    const uint64_t size = installation_size();
    ASSERT_GT(size, CLUSTER_BYTES);
    c_with_free(size - CLUSTER_BYTES);
    // Welcome, Start Installation, OK on the destination: refused there.
    kit_test::pcsim_result r = install("Alt+C\nAlt+S\nAlt+O\n");
    kit_test::expect_keys_used_up(r);
    EXPECT_FALSE(machine.exists("c/KEX16"));
}

}  // namespace
