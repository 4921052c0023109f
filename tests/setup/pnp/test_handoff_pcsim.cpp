// The whole loop on pcsim: the hand-off runs escdfix, the machine is powered
// down, and at the next power-on the manager reports the new resources and the
// card answers at them.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/pcsim_machine.h"

namespace {

namespace fs = std::filesystem;

struct machine_dir {
    kit_test::pcsim_machine machine{"handoff_pcsim"};
    fs::path dir = machine.dir;

    machine_dir() {
        machine.ini("[machine]\nclock = fast\nmax_seconds = 120\n"
                    "[drives]\nC = c\n[card]\npresent = yes\n[pnp]\nmanager = yes\n");
        machine.file("keys.txt", "Enter\n");
        machine.copy_in(fs::path(SETUP_PNP_TEST_MODULE_DIR) / "HANDOFF.EXE", "c/HANDOFF.EXE");
        machine.module("ESCDFIX.EXE", "c/KEX16/ESCDFIX.EXE");
    }

    kit_test::pcsim_result run(const std::string& args) { return machine.run_merged(args); }
};

TEST(HandoffPcsim, NextPowerOnReportsAndAnswersAtTheNewResources) {
    machine_dir md;
    kit_test::pcsim_result before = md.run("HANDOFF /report");
    ASSERT_EQ(before.exit_code, 0) << before.out;
    EXPECT_NE(before.out.find("mpu flag 0\n"), std::string::npos) << before.out;

    kit_test::pcsim_result update = md.run("--keys " + md.machine.quoted("keys.txt") + " HANDOFF C:\\KEX16");
    EXPECT_EQ(update.exit_code, 0) << update.out;
    EXPECT_NE(update.out.find("Updating sound card's PNP information...\n"), std::string::npos) << update.out;
    EXPECT_NE(update.out.find("You must POWER DOWN your system now.\n"), std::string::npos) << update.out;
    EXPECT_FALSE(fs::exists(md.dir / "c" / "ZELTESCD.TMP"));

    kit_test::pcsim_result after = md.run("HANDOFF /report");
    ASSERT_EQ(after.exit_code, 0) << after.out;
    EXPECT_NE(after.out.find("audio 240 irq 10\nmpu flag 1\ndsp at 240 answers\ndsp at 220 is silent\n"),
              std::string::npos)
        << after.out;
}

TEST(HandoffPcsim, EscdfixWaitsForAKeyAfterTheNotice) {
    machine_dir md;
    // No key script: a run that ended by itself would exit 0; pcsim stops a wait with 126.
    kit_test::pcsim_result update = md.run("HANDOFF C:\\KEX16");
    EXPECT_EQ(update.exit_code, 126) << update.out;
    size_t notice = update.out.find("You must POWER DOWN your system now.\n");
    ASSERT_NE(notice, std::string::npos) << update.out;
    EXPECT_NE(update.out.find("waits for a key", notice), std::string::npos) << update.out;
}

}  // namespace
