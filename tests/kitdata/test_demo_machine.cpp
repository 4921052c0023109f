// End to end: pcsim boots a copy of the demo machine the build assembled.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/demo_copy.h"
#include "tests/support/pcsim_machine.h"

namespace {

namespace fs = std::filesystem;
using kit_test::contains;

class demo_machine : public testing::Test {
protected:
    kit_test::pcsim_machine machine_dir{"kitdata_demo"};

    void SetUp() override {
        ASSERT_TRUE(fs::exists(fs::path(KIT_BUILD_DIR) / "demo" / "machine.ini"));
        kit_test::copy_demo_machine(machine_dir.dir);
    }
    // words: the DOS command line, one word each, passed to the host shell as they stand.
    kit_test::pcsim_result run(const std::vector<std::string>& words = {}) {
        std::string args = "--clock fast --display none --";
        for (const std::string& w : words) args += " '" + w + "'";
        kit_test::pcsim_result r = machine_dir.run(args);
        r.out = kit_test::without_cr(r.out);
        return r;
    }
};

TEST_F(demo_machine, boots_the_cd_rom_driver_mscdex_and_the_card) {
    // The card's line as an installation on DOS writes it, with the program it names.
    EXPECT_TRUE(contains(machine_dir.read("c/AUTOEXEC.BAT"), "\r\nC:\\KEX16\\AUDPREP1 /b\r\n"));
    EXPECT_TRUE(machine_dir.exists("c/KEX16/AUDPREP1.EXE"));
    kit_test::pcsim_result r = run();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // In boot order: CONFIG.SYS's driver, then AUTOEXEC.BAT's greeting, MSCDEX and the card.
    const char* const reports[] = {
        "  Device Name        : MSCD001\n",
        "  Drive 0:  Port= 0170  IRQ= 15 Master\n",
        "Welcome to the simulated PC of the multimedia upgrade kit.\n",
        "Drive E: = Driver MSCD001 unit 0\n",
        "Initializing sound card in Sound Blaster Pro Mode...\n",
        "Port Address: 220\n",
    };
    size_t at = 0;
    for (const char* report : reports) {
        size_t found = r.out.find(report, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << report << "\n" << r.out;
        at = found;
    }
    for (const char* fault : {"Bad or missing", "Bad command", "Cannot execute", "not found"})
        EXPECT_FALSE(contains(r.out, fault)) << fault << "\n" << r.out;
}

TEST_F(demo_machine, diskette_one_in_a_unpacks_with_its_own_unpacker) {
    fs::create_directories(machine_dir.dir / "c/UNPACKED");
    kit_test::pcsim_result r = run({"A:\\PKUNZIP", "-o", "A:\\SETUP.ZIP", "C:\\UNPACKED\\"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string program = kit_test::read_host_file(fs::path(KIT_STRIPPED_DIR) / "AUDPREP1.EXE");
    EXPECT_EQ(machine_dir.read("c/UNPACKED/CARDTUNE.EXE"), program);
    EXPECT_EQ(machine_dir.read("c/UNPACKED/AUDPREP1.EXE"), program);
}

// On a first start (PNP=0) the set-up program in AUTOEXEC.BAT places the card's
// resources; the codec, at 530h in the card's ten-bit decode, keeps 130h.
TEST_F(demo_machine, first_start_places_the_codec_at_its_own_ten_bit_address) {
    const std::string cfg_file = "c/KEX16/TONEKIT.cfg";
    std::string cfg = machine_dir.read(cfg_file);
    size_t pnp = cfg.find("\nPNP=1");
    ASSERT_NE(pnp, std::string::npos) << cfg;
    cfg.replace(pnp, 6, "\nPNP=0");
    machine_dir.file(cfg_file, cfg);

    // A key for the changed-resources notice, one for escdfix's power-down notice.
    kit_test::pcsim_result r = machine_dir.run_keys("Enter\nEnter\nEnter\n", "--clock fast --display none");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "Sound Card PNP Device Resource has been changed.")) << r.out;
    // DOS names are matched in any case: the rewritten file may carry another.
    cfg.clear();
    for (const auto& e : fs::directory_iterator(machine_dir.dir / "c/KEX16")) {
        std::string name = e.path().filename().string();
        for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (name == "TONEKIT.CFG") cfg = kit_test::without_cr(kit_test::read_host_file(e.path()));
    }
    EXPECT_TRUE(contains(cfg, "\nPORT2=530,130\n")) << cfg;
    EXPECT_TRUE(contains(cfg, "\nPNP=1")) << cfg;
}

// A build lays the demo again over the user's machine: what the user changed
// stays, the programs are the ones just built, and what is missing comes back.
TEST_F(demo_machine, a_build_keeps_the_users_edits_and_brings_the_programs_up_to_date) {
    const std::string edited_ini = machine_dir.read("machine.ini") + "; the user's own line\n";
    machine_dir.file("machine.ini", edited_ini);
    machine_dir.file("c/AUTOEXEC.BAT", "@ECHO OFF\r\nECHO mine\r\n");
    // As the set-up program rewrites it, and a program copied in under another case.
    fs::remove(machine_dir.path("c/KEX16/TONEKIT.cfg"));
    machine_dir.file("c/KEX16/TONEKIT.CFG", "[the user's settings]\r\n");
    fs::remove(machine_dir.path("c/CDROM/DTR.EXE"));
    machine_dir.file("c/CDROM/dtr.exe", "an older build");
    machine_dir.file("c/MINE.TXT", "a file of the user's");
    machine_dir.file("a/AUDPREP1.EXE", "an older build");
    fs::remove(machine_dir.path("c/CONFIG.SYS"));
    fs::remove(machine_dir.path("c/KEX16/ESCDFIX.EXE"));

    const std::string lay = std::string("'") + KIT_CMAKE_COMMAND + "' -DMANIFEST='" + KIT_DEMO_MANIFEST +
                            "' -DDEMO_DIR='" + machine_dir.dir.string() + "' -P '" + KIT_LAY_DEMO_SCRIPT + "'";
    ASSERT_EQ(std::system(lay.c_str()), 0) << lay;

    EXPECT_EQ(machine_dir.read("machine.ini"), edited_ini);
    EXPECT_EQ(machine_dir.read("c/AUTOEXEC.BAT"), "@ECHO OFF\r\nECHO mine\r\n");
    EXPECT_EQ(machine_dir.read("c/KEX16/TONEKIT.CFG"), "[the user's settings]\r\n");
    EXPECT_FALSE(machine_dir.exists("c/KEX16/TONEKIT.cfg")) << "one host file for one DOS name";
    EXPECT_EQ(machine_dir.read("c/MINE.TXT"), "a file of the user's");
    const fs::path modules = KIT_MODULE_DIR;
    EXPECT_EQ(machine_dir.read("c/CDROM/dtr.exe"), kit_test::read_host_file(modules / "DTR.EXE"));
    EXPECT_FALSE(machine_dir.exists("c/CDROM/DTR.EXE")) << "one host file for one DOS name";
    EXPECT_EQ(machine_dir.read("c/KEX16/ESCDFIX.EXE"), kit_test::read_host_file(modules / "ESCDFIX.EXE"));
    EXPECT_EQ(machine_dir.read("a/AUDPREP1.EXE"), kit_test::read_host_file(fs::path(KIT_DISK_DIR) / "disk1/AUDPREP1.EXE"));
    EXPECT_EQ(machine_dir.read("c/CONFIG.SYS"),
              kit_test::read_host_file(fs::path(KIT_SOURCE_DIR) / "kitdata/demo/c/CONFIG.SYS"));
}

}  // namespace
