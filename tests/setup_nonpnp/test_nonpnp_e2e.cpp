// End to end: pcsim powers on a machine with the card and no configuration
// manager; a test program finds the chip and programs the card over the
// Plug-and-Play ports, and the self-tests pass at the new resources.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Starts the pcsim executable on a machine directory built for the test, runs NPPROG.EXE there and
// judges it by exit code and captured output. Both tests share one runner and differ only in the
// card's control port: 36D lets the program find the chip, 0 leaves none to find.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

struct run_result {
    int code;
    std::string console;
};

run_result run_on(const std::string& card_keys) {
    // The process id and test name keep parallel runs apart.
    fs::path dir = fs::temp_directory_path() /
                   ("nonpnp_e2e_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    // card_keys is appended last so that it falls in the [card] section; a section added after it
    // would break that.
    write_file(dir / "machine.ini", "[machine]\nclock = fast\nmax_seconds = 60\n[drives]\nC = c\n"
                                    "[pnp]\nmanager = no\n[card]\npresent = yes\n" + card_keys);
    fs::create_directories(dir / "c");
    fs::copy_file(fs::path(NONPNP_TEST_MODULE_DIR) / "NPPROG.EXE", dir / "c/NPPROG.EXE");
    fs::path out = dir / "stdout.txt";
    // The shell halves the doubled backslash, so pcsim receives C:\NPPROG.EXE.
    std::string cmd = std::string(KIT_BUILD_DIR) + "/pcsim --machine '" + dir.string() + "' C:\\\\NPPROG.EXE >'" +
                      out.string() + "' 2>&1 </dev/null";
    int status = std::system(cmd.c_str());
    // A pcsim ended by a signal gives -1, which matches no expected code.
    run_result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out)};
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
    return r;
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
