// End to end: pcsim boots a machine whose CONFIG.SYS loads the kit's driver and
// whose AUTOEXEC.BAT starts the CD-ROM extensions, then runs DTR, DTRBETA and
// SEEKTEST; the console, DTR3.TXT and the exit codes are checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cdrom/image_maker.h"
#include "tests/support/cd_boot.h"

namespace {

namespace fs = std::filesystem;

using kit_test::contains;
using run_result = kit_test::pcsim_result;

// Runs the kit's DOS programs inside a simulated PC and judges them by what they print, how they
// exit and what they leave on drive C. The fixture keeps one machine folder per test: its setup
// installs the programs and a boot file, machine() chooses the disc and writes machine.ini, and
// run() starts a program and hands back its output without carriage returns. Setup writes no
// machine.ini, so a test calls machine() before run(). A test that needs a different boot rewrites
// AUTOEXEC.BAT between the two.
void write_text(const fs::path& p, const std::string& text) { kit_test::write_host_file(p, text); }
std::string read_text(const fs::path& p) { return kit_test::without_cr(kit_test::read_host_file(p)); }

// The two data discs are built the same way and differ only in their number of sectors, while none
// still configures a CD-ROM drive but gives it no image.
enum class disc { data, short_data, audio, none };

class tools_run : public testing::Test {
protected:
    // Must stay above dir, because members are initialised in the order they are declared and dir
    // is read from this object.
    kit_test::pcsim_machine machine_dir{"cdtools_run"};
    fs::path dir = machine_dir.dir;

    void SetUp() override {
        kit_test::install_cd_boot(machine_dir, {"DTR.EXE", "DTRBETA.EXE", "SEEKTEST.EXE"});
        autoexec(true);
    }
    // Writes the whole file, so a later call replaces what SetUp put there. The closing lines make
    // the root of C: the current directory, and the tests look for DTR3.TXT in the host folder
    // that stands for it.
    void autoexec(bool with_mscdex) {
        write_text(dir / "c" / "AUTOEXEC.BAT",
                   std::string("@ECHO OFF\r\n") +
                       (with_mscdex ? kit_test::CD_EXTENSIONS_LINE : "") + "C:\r\nCD \\\r\n");
    }

    // The ASSERT macros need a function returning void. A failure returns from here before
    // machine.ini is written, but it does not by itself end the calling test.
    void machine(disc d) {
        // The [ide] section comes last so that the image line appended below still falls inside
        // it.
        std::string ini = "[machine]\nclock = fast\nmax_seconds = 3000\n[drives]\nC = c\n[ide]\nsecondary_master = cdrom\n";
        if (d == disc::data || d == disc::short_data) {
            // Room for the warm-up read at sector 265000, or not.
            ASSERT_TRUE(pc::make_iso_image((dir / "disc.iso").string(), d == disc::data ? 270000 : 600, {}, true));
            ini += "secondary_master_image = disc.iso\n";
        } else if (d == disc::audio) {
            pc::cue_image_layout layout;
            // Two tracks flagged true and no data track, so the programs find a readable table of
            // contents but nothing they can measure.
            layout.tracks = {pc::cue_track_layout{true, 300}, pc::cue_track_layout{true, 300}};
            ASSERT_FALSE(pc::make_bin_cue_image(dir.string(), "AUDIO", layout).empty());
            ini += "secondary_master_image = AUDIO.CUE\n";
        }
        write_text(dir / "machine.ini", ini);
    }

    // Splits the command at white space and quotes each word, so "C:\CDROM\DTR.EXE 64 1000"
    // becomes -- 'C:\CDROM\DTR.EXE' '64' '1000'. Single quotes keep a POSIX shell from touching
    // the backslashes. An argument that itself holds a space or a single quote cannot be passed
    // this way.
    run_result run(const std::string& program, const std::string& keys = "") {
        std::string args = "--";
        std::istringstream words(program);
        for (std::string w; words >> w;) args += " '" + w + "'";
        // The key script holds one key name a line, such as "Y\nEsc\n". An empty script selects
        // the plain run, which feeds no keys.
        run_result r = keys.empty() ? machine_dir.run(args) : machine_dir.run_keys(keys, args);
        r.out = kit_test::without_cr(r.out);
        r.err = kit_test::without_cr(r.err);
        return r;
    }

    std::string results() { return read_text(dir / "c" / "DTR3.TXT"); }
};

const char* const TITLE =
    "\nCD-ROM Drive Test Software. (Version 1.03)\n\n"
    "Copyright (c) 1995 Varnel Storage. All rights reserved.\n"
    "Varnel Storage Drive Test Laboratory\n";

// Collects the number that directly follows each occurrence of the label, in output order. Parsing
// stops at the first character that is not a digit, and a label with no number after it yields 0.
// No occurrence yields an empty list, so callers assert the size before they index.
std::vector<long> rates_after(const std::string& out, const std::string& label) {
    std::vector<long> rates;
    for (size_t at = out.find(label); at != std::string::npos; at = out.find(label, at + 1))
        rates.push_back(std::atol(out.c_str() + at + label.size()));
    return rates;
}

TEST_F(tools_run, DtrMeasuresEachRunAndWritesOneLineARun) {
    machine(disc::data);
    // 63 KB is not a whole number of 2 KB sectors, so the program works with 31 sectors and
    // reports 62 KB. The loop counter runs down, which is why two loops print as 1 and then 0.
    run_result r = run("C:\\CDROM\\DTR.EXE 63 0 2");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, TITLE)) << r.out;
    EXPECT_TRUE(contains(r.out, "Num_loop =  1\nTesting DTR of 62 KB Block Size, starting from sector location 0\n"
                                "Sector Location      = \nNumber of Bytes Read = \nTime Elapsed         = \n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "Num_loop =  0\n")) << r.out;
    std::vector<long> r30 = rates_after(r.out, "DTR for 62 KBytes Block Read (after 30 seconds): ");
    std::vector<long> r60 = rates_after(r.out, "DTR for 62 KBytes Block Read (after 60 seconds): ");
    ASSERT_EQ(r30.size(), 2u) << r.out;
    ASSERT_EQ(r60.size(), 2u) << r.out;
    for (long rate : {r30[0], r60[0], r30[1], r60[1]}) {
        EXPECT_GT(rate, 500000) << "the drive's 600 KB/s, less the commands between blocks";
        // The ceiling is 614400 bytes a second, as the drive's KB is 1024 bytes.
        EXPECT_LE(rate, 600 * 1024);
    }
    // 31-sector blocks: every count of bytes is a multiple of 63488.
    EXPECT_TRUE(contains(r.out, "63488 ")) << r.out;
    // Each loop adds one line: the rate after 30 seconds, a tab, then the rate after 60 seconds.
    // The file must agree with the figures just taken from the console.
    EXPECT_EQ(results(), std::to_string(r30[0]) + "\t" + std::to_string(r60[0]) + "\n" + std::to_string(r30[1]) +
                             "\t" + std::to_string(r60[1]) + "\n");
}

TEST_F(tools_run, DtrCommandLineFaults) {
    machine(disc::data);
    // A block size without a start sector is not enough and brings up the syntax text.
    run_result r = run("C:\\CDROM\\DTR.EXE 64");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(contains(r.out, std::string(TITLE) +
                                    "\nCommand Line Syntax :\n"
                                    "DTR [Block size in KBytes] [Start sector location] [Num of Loops]\n\n"))
        << r.out;
    EXPECT_TRUE(fs::exists(dir / "c" / "DTR3.TXT")) << "opened before anything else";
    EXPECT_EQ(results(), "");

    r = run("C:\\CDROM\\DTR.EXE 64 1000 21");
    EXPECT_EQ(r.exit_code, 1);
    // The message is 32 characters long and must be the very end of the output, with no newline
    // after it. The size is tested first because the subtraction is unsigned and would wrap on
    // shorter output.
    EXPECT_TRUE(r.out.size() >= 32 && r.out.substr(r.out.size() - 32) == "Loop number must be less than 21") << r.out;

    r = run("C:\\CDROM\\DTR.EXE 130 1000");
    EXPECT_EQ(r.exit_code, 1) << "a block larger than the work area";
    EXPECT_TRUE(contains(r.out, "\nBlock size must be 2 to 64 KBytes\n")) << r.out;

    // Zero runs: nothing measured, an empty results file.
    write_text(dir / "c" / "DTR3.TXT", "old results\r\n");
    r = run("C:\\CDROM\\DTR.EXE 64 1000 0");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // The old line written above must be gone, which shows that the file is truncated on opening
    // even if no loop runs.
    EXPECT_EQ(results(), "");
}

TEST_F(tools_run, DtrCannotOpenItsResultsFile) {
    machine(disc::data);
    fs::create_directories(dir / "c" / "DTR3.TXT");  // a folder in its place
    run_result r = run("C:\\CDROM\\DTR.EXE 64 1000");
    EXPECT_EQ(r.exit_code, 1);
    // Both streams are searched, so the test does not depend on which one carries the message.
    EXPECT_TRUE(contains(r.out + r.err, "Cannot open output file DTR3.TXT.\n")) << r.out << r.err;
    // The title must be missing here, which fixes the order: the results file is opened before the
    // title is printed.
    EXPECT_FALSE(contains(r.out, "CD-ROM Drive Test Software")) << r.out;
}

TEST_F(tools_run, WithoutMscdexBothEditionsAskForADataDiscUntilEsc) {
    machine(disc::data);
    // Replaces the boot file that SetUp wrote, leaving out only the line that starts the
    // extensions.
    autoexec(false);
    run_result r = run("C:\\CDROM\\DTR.EXE 64 1000", "Esc\n");
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.out,
                         "\nMSCDEX is not installed.\n\nNo CDROM drives attached.\n\nNo CDROM drives found.\n"
                         "Please insert an data CD into the drive.\nPress a key to continue. ESC to quit.\n"))
        << r.out;

    r = run("C:\\CDROM\\DTRBETA.EXE", "Esc\n");
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "\nMSCDEX is not installed.\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "Please insert an data CD into the drive.\nPress a key to continue. ESC to quit.\n"))
        << r.out;
}

TEST_F(tools_run, AnAudioDiscIsEjectedAndADataDiscAskedFor) {
    machine(disc::audio);
    for (const char* program : {"C:\\CDROM\\DTR.EXE 64 1000", "C:\\CDROM\\DTRBETA.EXE"}) {
        // Any other key closes the tray and reads the table again; ESC ends.
        run_result r = run(program, "Y\nEsc\n");
        EXPECT_EQ(r.exit_code, 1) << program << r.out << r.err;
        const std::string ask = "Please insert an data CD into the drive.\nPress a key to continue. ESC to quit.\n";
        // The later checks search only behind this first prompt. Otherwise the first prompt would
        // also satisfy the check for the second one.
        size_t first = r.out.find(ask);
        ASSERT_NE(first, std::string::npos) << program << r.out;
        EXPECT_TRUE(contains(r.out.substr(first + ask.size()), "Reading TOC...")) << program << r.out;
        EXPECT_TRUE(contains(r.out.substr(first + ask.size()), ask)) << program << r.out;
    }
}

TEST_F(tools_run, NoDiscGivesNoTableOfContents) {
    machine(disc::none);
    for (const char* program : {"C:\\CDROM\\DTR.EXE 64 1000", "C:\\CDROM\\DTRBETA.EXE"}) {
        run_result r = run(program);
        // An empty drive ends with code 2 and needs no key, unlike the wrong kind of disc, which
        // prompts and ends with code 1 on ESC.
        EXPECT_EQ(r.exit_code, 2) << program << r.out << r.err;
        EXPECT_TRUE(contains(r.out, "Failed to read TOC !\n")) << program << r.out;
    }
}

TEST_F(tools_run, ADiscTooShortForTheWarmUpGivesNoMeasurement) {
    machine(disc::short_data);
    // Start sector 100 does lie on the 600-sector disc, so it is the warm-up read that cannot
    // succeed. The program still exits with 0 and leaves its results file empty.
    run_result r = run("C:\\CDROM\\DTR.EXE 64 100");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "Num_loop =  0\nDrive not ready")) << r.out;
    EXPECT_FALSE(contains(r.out, "Testing DTR")) << r.out;
    EXPECT_EQ(results(), "");

    r = run("C:\\CDROM\\DTRBETA.EXE");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_FALSE(contains(r.out, "Testing DTR")) << r.out;
}

TEST_F(tools_run, DtrBetaRunsOneMinute) {
    machine(disc::data);
    run_result r = run("C:\\CDROM\\DTRBETA.EXE");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "CD-ROM Drive Test Software. (Beta Test Version 1.00)\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "All rights reserved.\n\nUse data disk with disk size of 30 minutes data.\n\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "Testing DTR of 60 KB Block Size. Testing takes one minute.\n"
                                "Number of Bytes Read = \nTime Elapsed         = \n"))
        << r.out;
    // 60 KB is 30 sectors of 2048 bytes, so the first byte count is 61440.
    EXPECT_TRUE(contains(r.out, "61440 ")) << "60 KB blocks";
    EXPECT_TRUE(contains(r.out, "60 seconds\n")) << r.out;
    std::vector<long> rate = rates_after(r.out, "\nDTR for 60 KBytes Block Read (after 60 seconds): ");
    ASSERT_EQ(rate.size(), 1u) << r.out;
    EXPECT_GT(rate[0], 500000);
    EXPECT_LE(rate[0], 600 * 1024);
    // This edition gives its rate on the console and creates no results file.
    EXPECT_FALSE(fs::exists(dir / "c" / "DTR3.TXT"));
}

TEST_F(tools_run, SeektestRunsItsLoopsAndEnds) {
    machine(disc::data);
    // The argument is the number of loops, and it returns as the second figure in "1 of 2" and "2
    // of 2".
    run_result r = run("C:\\CDROM\\SEEKTEST.EXE 2");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "\nDiscGate 3.0 08-Jun-95 VSL\n"
                                "Varnel Storage CD-ROM Drive Seek Performance Test\n"
                                "(for models up to 8X Speed)\n"))
        << r.out;
    EXPECT_FALSE(contains(r.out, "CMD Line Syntax")) << r.out;
    EXPECT_TRUE(contains(r.out, "  The Average Seek Time (1 of 2) without read = ")) << r.out;
    EXPECT_TRUE(contains(r.out, "  The Average Seek Time (2 of 2) without read = ")) << r.out;
    // The closing line is 21 characters with its newline, and nothing may follow it.
    EXPECT_TRUE(r.out.size() > 21 && r.out.substr(r.out.size() - 21) == "Seek Test completed!\n") << r.out;
}

TEST_F(tools_run, ExtensionsWithoutTheirDriverStayOutAndAnUnansweredSeekFails) {
    machine(disc::data);
    // The extensions are told to use a driver name that no loaded driver answers to, so they
    // refuse to stay resident. SEEKTEST then meets the same state as if they had never been
    // started.
    write_text(dir / "c" / "AUTOEXEC.BAT", "@ECHO OFF\r\nC:\\CDROM\\MSCDEX.EXE /D:MSCD009 /L:E\r\nC:\r\n");
    run_result r = run("C:\\CDROM\\SEEKTEST.EXE 1");
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "CD-ROM Extensions Version 2.21\nDevice driver not found: 'MSCD009'\n")) << r.out;
    // SEEKTEST prints the same three notices as DTR but does not ask for a disc. It goes straight
    // on to the seek, which fails with code 3.
    EXPECT_TRUE(contains(r.out, "\nMSCDEX is not installed.\n\nNo CDROM drives attached.\n\nNo CDROM drives found.\n"
                                "Error in seeking ! (3)\n"))
        << r.out;
    EXPECT_FALSE(contains(r.out, "Seek Test completed!")) << r.out;
}

TEST_F(tools_run, SeektestWithoutMscdexExitsOne) {
    machine(disc::data);
    autoexec(false);
    run_result r = run("C:\\CDROM\\SEEKTEST.EXE");
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    const std::string failed = "Error in seeking ! (3)\n";
    // Comparing the tail shows that the program stops at the first failed seek, with nothing
    // printed after the error.
    EXPECT_TRUE(r.out.size() > failed.size() && r.out.substr(r.out.size() - failed.size()) == failed) << r.out;
}

}  // namespace
