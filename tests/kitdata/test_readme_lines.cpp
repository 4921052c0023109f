// The README's lines that run each program of the kit, run as they stand on a
// copy of the demo machine (and on a fresh machine): with no display and the
// fast clock, and keys where a program waits for them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/demo_copy.h"
#include "tests/support/pcsim_machine.h"

namespace {

namespace fs = std::filesystem;
using kit_test::contains;

constexpr char SECTION[] = "## Running each program of the kit";

// The code blocks of the README's section, each its lines joined.
std::vector<std::string> readme_blocks() {
    std::ifstream in(fs::path(KIT_SOURCE_DIR) / "README.md");
    std::vector<std::string> blocks;
    bool inside = false;
    std::string block;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("## ")) {
            inside = line == SECTION;
            continue;
        }
        if (inside && line.starts_with("    ")) {
            block += line.substr(4) + "\n";
            continue;
        }
        if (!block.empty()) blocks.push_back(block);
        block.clear();
    }
    if (!block.empty()) blocks.push_back(block);
    return blocks;
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

struct program_line {
    const char* program;   // as the block names it
    const char* keys;      // added to the block's key script, or the script when it has none
    int exit_code;
    const char* says;      // on the console
};

const program_line PROGRAMS[] = {
    {"'C:\\KEX16\\AUDPREP1'", "F3\nAlt+O\n", 0, "Port Address: 220"},
    {"'C:\\KEX16\\AUDPREP2' /b", "", 1, "Error! AUDPREP2 can not run in a Plug and Play system."},
    {"PNP=0", "Enter\nEnter\nEnter\n", 0, "You must POWER DOWN your system now."},
    {"QLFNX.SYS", "", 0, "CD-ROM DEVICE DRIVER REV. 1.10"},
    {"'C:\\CDROM\\DISCDECK'", "wait:5\nP\nwait:4\nQ\n", 0, ""},
    {"'C:\\CDROM\\DTR'", "", 0, "DTR for 64 KBytes Block Read (after 60 seconds): "},
    {"'C:\\CDROM\\DTRBETA'", "", 0, "DTR for 60 KBytes Block Read (after 60 seconds): "},
    {"'C:\\CDROM\\SEEKTEST'", "", 0, "Seek Test completed!"},
    {"'B:\\INSTALL'", "Alt+E\nEnter\n", 0, ""},
    {"install.keys", "", 0, "You must POWER DOWN your system now."},
};

class readme_lines : public testing::Test {
protected:
    kit_test::pcsim_machine demo{"readme_demo"};
    kit_test::pcsim_machine fresh{"readme_fresh"};

    void SetUp() override { kit_test::copy_demo_machine(demo.dir); }

    // The block as the shell runs it from the top of the repository, on this
    // test's machines; the console in out, what pcsim said on standard error in err.
    kit_test::pcsim_result run(std::string block, const program_line& p) {
        replace_all(block, "build/demo", demo.dir.string());
        replace_all(block, "build/fresh", fresh.dir.string());
        replace_all(block, "build/", std::string(KIT_BUILD_DIR) + "/");
        replace_all(block, "--display sdl", "--display none");
        replace_all(block, "--display term", "--display none");
        const std::string pcsim = std::string(KIT_BUILD_DIR) + "/pcsim ";
        std::string options;
        if (!contains(block, "--clock")) options += "--clock fast ";
        if (*p.keys) {
            size_t keys = block.find("--keys ");
            if (keys == std::string::npos) {
                demo.file("more.keys", p.keys);
                options += "--keys " + demo.quoted("more.keys") + " ";
            } else {
                size_t from = keys + 7, to = block.find(' ', from);
                fs::path script = block.substr(from, to - from);
                std::ofstream(script, std::ios::app) << p.keys;
            }
        }
        if (contains(block, "DISCDECK")) options += "--audio-out " + demo.quoted("sound.wav") + " ";
        replace_all(block, pcsim, pcsim + options);
        demo.file("block.sh", "set -e\ncd '" + std::string(KIT_SOURCE_DIR) + "'\n" + block);
        const fs::path out = demo.path("out.txt"), err = demo.path("err.txt");
        int status = std::system(("bash '" + demo.path("block.sh").string() + "' >'" + out.string() + "' 2>'" +
                                  err.string() + "' </dev/null")
                                     .c_str());
        kit_test::pcsim_result r;
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = kit_test::without_cr(kit_test::read_host_file(out));
        r.err = kit_test::read_host_file(err);
        return r;
    }
};

TEST_F(readme_lines, each_program_of_the_kit_runs_as_the_readme_shows) {
    std::vector<std::string> blocks = readme_blocks();
    ASSERT_FALSE(blocks.empty()) << "no code in the README's section \"" << SECTION << "\"";
    std::set<std::string> shown;
    for (const std::string& block : blocks) {
        const program_line* p = nullptr;
        for (const program_line& candidate : PROGRAMS)
            if (contains(block, candidate.program)) p = &candidate;
        ASSERT_NE(p, nullptr) << "a README block for no program of the table:\n" << block;
        SCOPED_TRACE(block);
        EXPECT_TRUE(shown.insert(p->program).second) << "shown twice";
        // A script of the README in the source tree stays as it is: its own keys suffice.
        if (contains(block, "kitdata/")) {
            EXPECT_STREQ(p->keys, "");
        }
        // Each block on machines of its own.
        SetUp();
        kit_test::pcsim_result r = run(block, *p);
        EXPECT_EQ(r.exit_code, p->exit_code) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(contains(r.out, p->says)) << r.out;
        for (const char* fault : {"Bad or missing", "Bad command", "not found"})
            EXPECT_FALSE(contains(r.out, fault)) << fault;
        if (contains(block, "DISCDECK")) {
            // The audio disc sounds: a sawtooth, loud, after the player's start-up.
            std::vector<int16_t> samples = kit_test::wav_samples(demo.path("sound.wav"));
            int loudest = 0;
            for (int16_t s : samples) loudest = std::max(loudest, std::abs(int(s)));
            EXPECT_GT(loudest, 10000);
        }
        if (contains(block, "'B:\\INSTALL'")) {
            EXPECT_FALSE(demo.exists("c/HVRCDROM")) << "Exit leaves the machine as it was";
        }
        if (contains(block, "install.keys")) {
            for (const char* f : {"c/KEX16/AUDPREP1.EXE", "c/KEX16/WINDRV/WVX16.DRV", "c/KEX16/DEMO16.WAV"})
                EXPECT_TRUE(fresh.exists(f)) << f;
            EXPECT_TRUE(contains(fresh.read("c/AUTOEXEC.BAT"), "C:\\KEX16\\AUDPREP1 /b")) << fresh.read("c/AUTOEXEC.BAT");
        }
    }
    for (const program_line& p : PROGRAMS) EXPECT_TRUE(shown.count(p.program)) << p.program << " is not in the README";
}

}  // namespace
