// The whole loop on pcsim: the hand-off runs escdfix, the machine is powered
// down, and at the next power-on the manager reports the new resources and the
// card answers at them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct pcsim_result {
    int exit_code = -1;
    std::string out;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Owns one scratch machine directory. The process id in its name keeps test processes that run at
// the same time apart, the constructor clears whatever an earlier process with the same id left
// behind, and the destructor removes it all again.
struct machine_dir {
    fs::path dir = fs::temp_directory_path() / ("handoff_pcsim_" + std::to_string(::getpid()));

    machine_dir() {
        fs::remove_all(dir);
        fs::create_directories(dir / "c" / "KEX16");
        std::ofstream(dir / "machine.ini") << "[machine]\nclock = fast\nmax_seconds = 120\n"
                                              "[drives]\nC = c\n[card]\npresent = yes\n[pnp]\nmanager = yes\n";
        // The one key the update run is given; it reaches pcsim through --keys.
        std::ofstream(dir / "keys.txt") << "Enter\n";
        fs::copy_file(fs::path(SETUP_PNP_TEST_MODULE_DIR) / "HANDOFF.EXE", dir / "c" / "HANDOFF.EXE");
        fs::copy_file(fs::path(KIT_MODULE_DIR) / "ESCDFIX.EXE", dir / "c" / "KEX16" / "ESCDFIX.EXE");
    }
    ~machine_dir() { fs::remove_all(dir); }

    // Each call is a separate pcsim process on the same directory, which is what stands for a
    // power cycle here: memory is gone, and a later run sees just what earlier ones left on disk.
    // Standard error is merged into the captured text, and input comes from /dev/null so the run
    // cannot wait for the terminal.
    pcsim_result run(const std::string& args) {
        fs::path out = dir / "stdout.txt";
        std::string cmd = std::string(KIT_BUILD_DIR) + "/pcsim --machine '" + dir.string() + "' " + args + " >'" +
                          out.string() + "' 2>&1 </dev/null";
        int status = std::system(cmd.c_str());
        // A pcsim ended by a signal gives -1, so it cannot pass as exit code 0.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out)};
    }
};

TEST(HandoffPcsim, NextPowerOnReportsAndAnswersAtTheNewResources) {
    machine_dir md;
    pcsim_result before = md.run("HANDOFF /report");
    ASSERT_EQ(before.exit_code, 0) << before.out;
    EXPECT_NE(before.out.find("mpu flag 0\n"), std::string::npos) << before.out;

    pcsim_result update = md.run("--keys '" + (md.dir / "keys.txt").string() + "' HANDOFF C:\\KEX16");
    EXPECT_EQ(update.exit_code, 0) << update.out;
    EXPECT_NE(update.out.find("Updating sound card's PNP information...\n"), std::string::npos) << update.out;
    EXPECT_NE(update.out.find("You must POWER DOWN your system now.\n"), std::string::npos) << update.out;
    // The temporary file must not be left behind in the root of C:.
    EXPECT_FALSE(fs::exists(md.dir / "c" / "ZELTESCD.TMP"));

    // Same command as the first run; the mpu flag going from 0 to 1 and the silent old port show
    // that the update took effect.
    pcsim_result after = md.run("HANDOFF /report");
    ASSERT_EQ(after.exit_code, 0) << after.out;
    EXPECT_NE(after.out.find("audio 240 irq 10\nmpu flag 1\ndsp at 240 answers\ndsp at 220 is silent\n"),
              std::string::npos)
        << after.out;
}

}  // namespace
