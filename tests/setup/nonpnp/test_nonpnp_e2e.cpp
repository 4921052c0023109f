// End to end: pcsim powers on a machine with the card and no configuration
// manager; a test program finds the chip and programs the card over the
// Plug-and-Play ports, and the self-tests pass at the new resources.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/pcsim_machine.h"

namespace {

namespace fs = std::filesystem;

struct run_result {
    int code;
    std::string console;
};

run_result run_on(const std::string& card_keys) {
    kit_test::pcsim_machine machine("nonpnp_e2e");
    machine.ini("[machine]\nclock = fast\nmax_seconds = 60\n[drives]\nC = c\n"
                "[pnp]\nmanager = no\n[card]\npresent = yes\n" + card_keys);
    machine.copy_in(fs::path(NONPNP_TEST_MODULE_DIR) / "NPPROG.EXE", "c/NPPROG.EXE");
    kit_test::pcsim_result r = machine.run("C:\\\\NPPROG.EXE");
    return {r.exit_code, r.out + r.err};
}

TEST(NonPnpOnPcsim, CardIsFoundAndProgrammedOverThePlugAndPlayPorts) {
    run_result r = run_on("control_port = 36D\n");
    EXPECT_EQ(r.code, 0) << r.console;
    EXPECT_NE(r.console.find("mc F6D csn 1 result 0"), std::string::npos) << r.console;
}

TEST(NonPnpOnPcsim, NoChipIsReported) {
    run_result r = run_on("control_port = 0\n");
    EXPECT_EQ(r.code, 2) << r.console;
    EXPECT_NE(r.console.find("no chip"), std::string::npos) << r.console;
}

}  // namespace
