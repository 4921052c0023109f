// End to end: pcsim runs on machine directories made here.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "tests/support/pcsim_machine.h"
#include "tests/support/zip_file.h"

namespace {

namespace fs = std::filesystem;

using run_result = kit_test::pcsim_result;
using kit_test::contains;
using kit_test::le32;
using kit_test::read_host_file;
using kit_test::write_host_file;


// A machine directory of its own for each test.
class pcsim_run : public ::testing::Test {
protected:
    // Must stay declared before `dir`: members are initialised in the order they are declared, and
    // `dir` copies its path from this one.
    kit_test::pcsim_machine machine{"pcsim_e2e"};
    fs::path dir = machine.dir;

    // Only the folders are made here. A test still has to write its machine.ini, which decides
    // whether `c` and `a` become drives, before its first run.
    void SetUp() override {
        fs::create_directories(dir / "c");
        fs::create_directories(dir / "a");
    }

    void ini(const std::string& text) { machine.ini(text); }
    void file(const std::string& rel, const std::string& text) { machine.file(rel, text); }
    // Copies a built test module into the machine folder under whatever name `rel` gives, so one
    // module can play two parts, as TESTPROG.EXE does again as CHILD.EXE.
    void module(const std::string& name, const std::string& rel) {
        machine.copy_in(fs::path(PCSIM_TEST_MODULE_DIR) / name, rel);
    }
    run_result run(const std::string& args) { return machine.run(args); }
};

// One line on stderr, naming what is at fault.
void expect_pcsim_failure(const run_result& r, const std::string& names) {
    kit_test::expect_pcsim_end(r, kit_test::PCSIM_INPUTS_REFUSED, names);
}

// Checks the whole chain in one run: faults in CONFIG.SYS and AUTOEXEC.BAT are reported and the
// boot goes on, then the program uses the driver and the diskette and hands over to the child,
// whose 42 comes back as the exit code of pcsim.
TEST_F(pcsim_run, boots_loads_a_driver_and_runs_a_program_to_its_in_place_child) {
    ini("[machine]\nclock = fast\nmax_seconds = 300\n[drives]\nA = a\nC = c\n[test]\ndma_device = yes\n");
    module("TESTDRV.SYS", "c/DRV/TESTDRV.SYS");
    module("TESTPROG.EXE", "c/BIN/TESTPROG.EXE");
    module("TESTPROG.EXE", "c/BIN/CHILD.EXE");
    file("a/INPUT.TXT", "line on the diskette\r\n");
    file("c/CONFIG.SYS",
         "FILES=30\r\n"
         "LASTDRIVE=F\r\n"
         "DEVICE=C:\\DRV\\MISSING.SYS /X\r\n"
         "FROBNICATE=1\r\n"
         "DEVICEHIGH SIZE=1A0 C:\\DRV\\TESTDRV.SYS /NONE\r\n"
         "DEVICE=C:\\DRV\\TESTDRV.SYS /N:ONE");  // a last line without CR LF
    // NOSUCH.EXE and MSCDEX.EXE are not on the drive. Each accounts for one "Bad command or file
    // name" below, and "boot done" after them shows that a failed command does not end the batch
    // file.
    file("c/AUTOEXEC.BAT",
         "@ECHO OFF\r\n"
         "REM the test's boot\r\n"
         "SET KITVAR=set at boot\r\n"
         "PATH C:\\BIN\r\n"
         "ECHO KITVAR is %KITVAR%, path %PATH%\r\n"
         "NOSUCH.EXE /Q\r\n"
         "LH C:\\MSCDEX.EXE /D:MSCD001\r\n"
         "ECHO boot done\r\n");

    run_result r = run("TESTPROG main");

    EXPECT_EQ(r.exit_code, 42) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    // The console is compared whole, so order counts as well as wording. The driver's line ends in
    // [CR LF] although the last line of CONFIG.SYS has no line end. The 546 ticks are the
    // 30-second wait at about 18.2 timer ticks a second.
    const std::string expected =
        "\nBad or missing C:\\DRV\\MISSING.SYS\nError in CONFIG.SYS line 3\n"
        "\nUnrecognized command in CONFIG.SYS\nError in CONFIG.SYS line 4\n"
        "TESTDRV: nothing to serve, not installed\n"
        "TESTDRV: installed\n"
        "KITVAR is set at boot, path C:\\BIN\n"
        "Bad command or file name\n"
        "Bad command or file name\n"
        "boot done\n"
        "KITVAR=set at boot\n"
        "driver status 0100: C:\\DRV\\TESTDRV.SYS /N:ONE [CR LF]\n"
        "read A: \"line on the diskette\"\n"
        "irq 5 seen: 200 bytes, sum right\n"
        "no key in 546 ticks\n"
        "exec in place\n"
        "child runs with 42\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(read_host_file(dir / "c/OUT.TXT"), "from A: line on the diskette\r\n");
    EXPECT_EQ(read_host_file(dir / "a/BACK.TXT"), "written on A:");
    EXPECT_LT(r.wall_seconds, 10.0) << "the 30-second wait runs in simulated time";
    EXPECT_TRUE(fs::exists(dir / "cmos.bin")) << "CMOS saved at power-off";
}

// CONFIG.SYS lines end at CR LF, at LF, or at a CR alone, as DOS reads them.
TEST_F(pcsim_run, config_sys_lines_end_at_cr_lf_lf_or_a_cr_alone) {
    ini("[machine]\nclock = fast\nmax_seconds = 60\n[drives]\nC = c\n");
    module("TESTDRV.SYS", "c/DRV/TESTDRV.SYS");
    // `end` is a std::string because "FILES=30" + end would not compile with two plain character
    // pointers.
    for (const std::string end : {"\r\n", "\n", "\r"}) {
        file("c/CONFIG.SYS", "FILES=30" + end + "FROBNICATE=1" + end + "DEVICE=C:\\DRV\\TESTDRV.SYS /N:ONE" + end +
                                 "LASTDRIVE=Q" + end);
        run_result r = run("");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "\nUnrecognized command in CONFIG.SYS\nError in CONFIG.SYS line 2\nTESTDRV: installed\n")
            << "line end " << (end == "\r" ? "CR" : end == "\n" ? "LF" : "CR LF");
    }
}

// One fault at a time: first in machine.ini, then, once that file is good, in the program named
// and in the options of the command line.
TEST_F(pcsim_run, pcsim_own_inputs_fail_with_one_line_naming_them) {
    ini("[drives]\nC = c\n[machine]\nspeed = turbo\n");
    expect_pcsim_failure(run(""), "speed");

    ini("[drives]\nC = c\nA = no_such_folder\n");
    expect_pcsim_failure(run(""), "no_such_folder");

    ini("[drives]\nC = c\n[ide]\nsecondary_master = cdrom\nsecondary_master_image = nodisc.iso\n");
    expect_pcsim_failure(run(""), "secondary_master");

    ini("[drives]\nC = c\n[ide]\nsecondary_master = cdrom\nsecondary_master_tray = ajar\n");
    run_result tray = run("");
    expect_pcsim_failure(tray, "machine.ini:5: [ide] secondary_master_tray: bad value \"ajar\"");
    EXPECT_EQ(tray.exit_code, 125);

    ini("[drives]\nC = c\n");
    expect_pcsim_failure(run("NOTHERE.EXE /x"), "NOTHERE.EXE");

    module("TESTPROG.EXE", "c/TESTPROG.EXE");
    // A DOS command tail holds at most 126 characters before its closing CR, so 130 cannot be
    // passed on; the run is refused instead of the tail being cut.
    expect_pcsim_failure(run("TESTPROG " + std::string(130, 'x')), "TESTPROG");

    // Starts with MZ, the mark of a DOS program, so the refusal has to rest on more than those two
    // letters.
    file("c/FOREIGN.EXE", "MZ not one of ours");
    expect_pcsim_failure(run("FOREIGN.EXE"), "FOREIGN.EXE");

    expect_pcsim_failure(run("--clock slow"), "--clock");
    expect_pcsim_failure(run("--machine '" + (dir / "elsewhere").string() + "'"), "elsewhere");
    // This folder exists, unlike the one before, but has no machine.ini in it, and so the message
    // names the missing file and not the folder.
    expect_pcsim_failure(run("--machine '" + (dir / "c").string() + "'"), "machine.ini");
    expect_pcsim_failure(run("--keys missing_keys.txt"), "missing_keys.txt");
}

TEST_F(pcsim_run, keys_come_from_the_script_and_a_used_up_script_ends_the_run) {
    ini("[drives]\nC = c\n");
    module("TESTPROG.EXE", "c/TESTPROG.EXE");
    file("keys.txt", "wait:2\nY\n");
    run_result r = run("--keys " + machine.quoted("keys.txt") + " TESTPROG getkey");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "key Y\n");

    // A script with only a comment line supplies no key. The program would wait for ever, so the
    // run is stopped with a message naming both the program and the script.
    file("keys.txt", "; nothing\n");
    r = run("--keys " + machine.quoted("keys.txt") + " TESTPROG getkey");
    kit_test::expect_pcsim_end(r, kit_test::PCSIM_RUN_STOPPED,
                               "C:\\TESTPROG.EXE waits for a key; the key script " +
                                   machine.path("keys.txt").string() + " is used up");
}

TEST_F(pcsim_run, a_key_script_takes_the_names_of_the_keys_a_terminal_delivers_and_their_long_forms) {
    ini("[drives]\nC = c\n");
    module("TESTPROG.EXE", "c/TESTPROG.EXE");
    file("keys.txt", "Shift+Tab\nF11\nShift+F1\nAlt+1\nAlt+F4\nCtrl+Left\nCtrl+Enter\nDelete\nPageDown\nEscape\nReturn\n");
    run_result r = run("--keys " + machine.quoted("keys.txt") + " TESTPROG words 11");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Each word is what the PC BIOS returns for a key: scan code in the high byte, character in
    // the low byte, zero if the key has none. Escape gives 011B, scan code 01 and character 1B.
    // The eleven words stand in the order of the script's lines.
    EXPECT_TRUE(contains(r.out, "words: 0F00 8500 5400 7800 6B00 7300 1C0A 5300 5100 011B 1C0D end")) << r.out;
}

TEST_F(pcsim_run, the_simulated_time_bound_ends_a_run_that_would_go_on) {
    ini("[machine]\nmax_seconds = 5\n[drives]\nC = c\n");
    module("TESTPROG.EXE", "c/TESTPROG.EXE");
    run_result r = run("TESTPROG wait 60");
    kit_test::expect_pcsim_end(r, kit_test::PCSIM_RUN_STOPPED, "the run passed its bound of 5 s of simulated time ([machine] max_seconds)");
    // Tells a run ended at its 5-second bound from one that sat through the program's 60 seconds.
    EXPECT_LT(r.wall_seconds, 10.0);
}

TEST_F(pcsim_run, a_reboot_boots_again_without_rerunning_the_program) {
    ini("[drives]\nC = c\n");
    module("TESTPROG.EXE", "c/TESTPROG.EXE");
    file("c/AUTOEXEC.BAT", "@ECHO OFF\r\nECHO boot\r\n");
    run_result r = run("TESTPROG reboot");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // "boot" appears twice because AUTOEXEC.BAT runs at each boot, "rebooting" once because the
    // program from the command line is started only after the first. Starting it again would
    // reboot without end.
    EXPECT_EQ(r.out, "boot\nrebooting\nboot\n");
}

TEST_F(pcsim_run, a_reboot_loop_is_stopped) {
    ini("[drives]\nC = c\n");
    module("TESTPROG.EXE", "c/TESTPROG.EXE");
    // Here the reboot is in AUTOEXEC.BAT, which does run again at each boot, so nothing inside the
    // machine would break the loop and the limit on reboots has to.
    file("c/AUTOEXEC.BAT", "@ECHO OFF\r\nTESTPROG reboot\r\n");
    run_result r = run("");
    kit_test::expect_pcsim_end(r, kit_test::PCSIM_RUN_STOPPED, "the machine rebooted 8 times in one run");
}

using kit_test::make_zip;

TEST_F(pcsim_run, command_processor_copies_deletes_and_unzips) {
    ini("[drives]\nA = a\nC = c\n");
    module("TESTPROG.EXE", "c/TESTPROG.EXE");
    // Plain text with no program code in it, so the unpacking done later under the name
    // C:\HOME\pkunzip cannot come from the contents of this file.
    file("a/PKUNZIP.EXE", "stand-in");
    file("a/ONE.TXT", "one");
    file("a/TWO.TXT", "two");
    file("a/SKIP.DAT", "skip");
    fs::create_directories(dir / "c/HOME/SUB");
    file("c/HOME/OLD.TXT", "old");
    // The first two entries unpack under upper-case names, the second without its folder `win`.
    // The other two are refused: one climbs out of the target folder, the other has eleven
    // characters before the dot where DOS allows eight.
    make_zip(dir / "a/KIT.ZIP", {{"readme.txt", "unpacked"}, {"win/midimap.cfg", "map"}, {"../../evil.txt", "x"},
                                 {"toolongname.txt", "x"}});

    file("c/CMDS.TXT",
         "copy a:\\*.txt c:\\home > NUL\r\n"
         "COPY A:\\PKUNZIP.EXE C:\\HOME\r\n"
         "del c:\\home\\old.txt\r\n"
         "C:\\HOME\\pkunzip -o A:\\KIT.ZIP C:\\HOME\\SUB\r\n"
         "copy a:\\none.txt\r\n"
         "del c:\\home\\nothing.*\r\n");

    run_result r = run("TESTPROG shell 'C:\\CMDS.TXT'");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_host_file(dir / "c/HOME/ONE.TXT"), "one");
    EXPECT_EQ(read_host_file(dir / "c/HOME/TWO.TXT"), "two");
    EXPECT_FALSE(fs::exists(dir / "c/HOME/SKIP.DAT"));
    EXPECT_FALSE(fs::exists(dir / "c/HOME/OLD.TXT"));
    EXPECT_EQ(read_host_file(dir / "c/HOME/SUB/README.TXT"), "unpacked");
    EXPECT_EQ(read_host_file(dir / "c/HOME/SUB/MIDIMAP.CFG"), "map");
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    // Two levels up from C:\HOME\SUB is the root of C:, which is where the entry would land if its
    // path were followed.
    EXPECT_FALSE(fs::exists(dir / "c/evil.txt"));
    EXPECT_FALSE(fs::exists(dir / "c/HOME/SUB/EVIL.TXT"));
    // What a command prints comes before its bracketed line with the result. The first copy shows
    // no count because its output goes to NUL. PKUNZIP returns 1 for the refused entries although
    // it unpacked the good ones.
    EXPECT_EQ(r.out,
              "[copy a:\\*.txt c:\\home > NUL] -> 0\n"
              "        1 file(s) copied\n"
              "[COPY A:\\PKUNZIP.EXE C:\\HOME] -> 0\n"
              "[del c:\\home\\old.txt] -> 0\n"
              "  Inflating: README.TXT\n"
              "  Inflating: MIDIMAP.CFG\n"
              "PKUNZIP: refused entry with bad name \"../../evil.txt\"\n"
              "PKUNZIP: refused entry with bad name \"toolongname.txt\"\n"
              "[C:\\HOME\\pkunzip -o A:\\KIT.ZIP C:\\HOME\\SUB] -> 1\n"
              "File not found - A:\\NONE.TXT\n"
              "        0 file(s) copied\n"
              "[copy a:\\none.txt] -> 1\n"
              "File not found\n"
              "[del c:\\home\\nothing.*] -> 1\n");
}

TEST_F(pcsim_run, a_file_is_never_copied_onto_itself) {
    ini("[drives]\nC = c\n");
    module("TESTPROG.EXE", "c/TESTPROG.EXE");
    file("c/KEEP.TXT", "keep me");
    // The target is a folder, so the copy resolves to C:\KEEP.TXT, the source itself. Opening that
    // for writing would empty the file before it was read.
    file("c/CMDS.TXT", "copy c:\\keep.txt c:\\\r\n");
    run_result r = run("TESTPROG shell 'C:\\CMDS.TXT'");
    EXPECT_TRUE(contains(r.out, "File cannot be copied onto itself")) << r.out;
    EXPECT_EQ(read_host_file(dir / "c/KEEP.TXT"), "keep me");
}

// Reads a big-endian number, the byte order of PNG. The casts to uint8_t matter where char is
// signed: the width 640 is 00 00 02 80, and 80 would otherwise count as -128. The caller makes
// sure that four bytes are there.
uint32_t be32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint8_t(s[at + 3]);
}

// Each replaces the old file as a whole at the end, through a link to it, and
// leaves no working file beside it.
TEST_F(pcsim_run, screenshot_and_audio_capture_are_written_at_the_end) {
    ini("[drives]\nC = c\n");
    module("TESTPROG.EXE", "c/TESTPROG.EXE");
    file("out/a.wav", "an old capture, longer than its header will be");
    // A relative link target is resolved from the folder the link is in, so this names out/a.wav
    // of the machine folder whatever the current directory is.
    fs::create_symlink("out/a.wav", dir / "a.wav");
    run_result r = run("--screenshot '" + (dir / "s.png").string() + "' --audio-out '" + (dir / "a.wav").string() +
                       "' TESTPROG wait 2");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "a.wav")) << "the link stays, the file it names is replaced";
    // Both folders are searched, since a working file could be left beside the link or beside the
    // file it points to.
    for (const fs::path& folder : {dir, dir / "out"})
        EXPECT_EQ(kit_test::working_files_in(folder), std::vector<std::string>{}) << "working files left in " << folder;
    std::string png = read_host_file(dir / "s.png");
    // Width and height end at byte 24: 8 bytes of signature, 4 of chunk length, 4 of chunk type,
    // then 4 for each of the two numbers.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(be32(png, 16), 640u);  // 80 columns of 8 pixels
    EXPECT_EQ(be32(png, 20), 400u);  // 25 rows of 16
    std::string wav = read_host_file(dir / "a.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(wav, 24), 44100u);
    // The data size in the header has to match what follows the 44 header bytes, so it must be
    // right for the final length of the capture.
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    // Two seconds of 44100 frames at 4 bytes each are 352800 bytes; the boot before the program
    // may add more.
    EXPECT_GE(wav.size() - 44, 2u * 44100 * 4) << "at least the program's two seconds";
}

TEST_F(pcsim_run, a_key_script_changes_the_diskette_while_a_program_runs) {
    ini("[machine]\nclock = fast\nmax_seconds = 60\n[drives]\nA = a\nC = c\n");
    module("TESTPROG.EXE", "c/TESTPROG.EXE");
    file("a/LABEL.TXT", "first\r\n");
    file("disk2/LABEL.TXT", "second\r\n");
    // The disk line comes before Enter: the program has read the first label and waits for a key,
    // so the folder behind A: is changed by the time the key lets it read again.
    file("keys.txt", "disk:A,disk2\nEnter\n");
    run_result r = run("--keys " + machine.quoted("keys.txt") + " TESTPROG label");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(kit_test::without_cr(r.out), "label first\nlabel second")) << r.out;

    // A path that climbs out of the machine folder is refused, and the message points to the line
    // of the script.
    file("keys.txt", "disk:A,../elsewhere\nEnter\n");
    expect_pcsim_failure(run("--keys " + machine.quoted("keys.txt") + " TESTPROG label"), "keys.txt:1");

    // A link the user made inside the machine folder leads where it points,
    // for a diskette as for a [drives] folder.
    const fs::path beside = dir.string() + "_diskette";
    write_host_file(beside / "LABEL.TXT", "linked\r\n");
    fs::create_symlink(beside, dir / "fl");
    file("keys.txt", "disk:A,fl\nEnter\n");
    r = run("--keys " + machine.quoted("keys.txt") + " TESTPROG label");
    // This folder lies beside the machine folder, not in it, so the test removes it itself.
    fs::remove_all(beside);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(kit_test::without_cr(r.out), "label first\nlabel linked")) << r.out;
}

}  // namespace

namespace {

// cmos.bin and escd.bin are the machine's own: a link, a folder or a device in
// their place ends the run before anything is read or written through it.
TEST_F(pcsim_run, state_files_that_are_no_regular_files_are_refused) {
    // Lies outside the machine folder. Its text is compared after each refusal, which would show a
    // write that went through a link.
    const fs::path outside = dir.parent_path() / (dir.filename().string() + "_outside.bin");
    write_host_file(outside, "not the machine's");
    // `make` puts the obstacle at the path of the state file, and `says` is the text that must
    // follow the file's name in the message, as in "cmos.bin is a symbolic link".
    struct row {
        const char* name;
        const char* file;
        std::function<void(const fs::path&)> make;
        const char* says;
    };
    // Some rows would hang a run that opened them without looking first: /dev/zero has no end, and
    // opening a FIFO to read normally waits for a writer. A failed ASSERT_EQ leaves only its
    // lambda, not the test.
    const std::vector<row> rows = {
        {"a link to a file outside", "cmos.bin", [&](const fs::path& p) { fs::create_symlink(outside, p); },
         "is a symbolic link"},
        {"a link to a file outside", "escd.bin", [&](const fs::path& p) { fs::create_symlink(outside, p); },
         "is a symbolic link"},
        {"a link to an endless device", "cmos.bin", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "is a symbolic link"},
        {"a folder", "cmos.bin", [](const fs::path& p) { fs::create_directories(p); }, "is a directory"},
        {"a folder", "escd.bin", [](const fs::path& p) { fs::create_directories(p); }, "is a directory"},
        {"a device", "escd.bin", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "is not a regular file"},
    };
    ini("[drives]\nC = c\n[pnp]\nmanager = yes\n");
    for (const row& r : rows) {
        const fs::path p = dir / r.file;
        // Both names are cleared so that a row meets only its own obstacle. remove_all deletes a
        // link itself and not what it points to, so the outside file survives.
        fs::remove_all(dir / "cmos.bin");
        fs::remove_all(dir / "escd.bin");
        r.make(p);
        run_result result = run("");
        EXPECT_EQ(result.exit_code, 125) << r.name << " " << r.file;
        expect_pcsim_failure(result, std::string(r.file) + " " + r.says);
        EXPECT_EQ(read_host_file(outside), "not the machine's") << r.name;
        EXPECT_FALSE(fs::exists(dir / (std::string(r.file) + ".new"))) << r.name;
    }
    fs::remove_all(dir / "cmos.bin");
    fs::remove_all(dir / "escd.bin");
    fs::remove(outside);

    // Regular files are read at most as large as they can be, and written whole.
    write_host_file(dir / "cmos.bin", std::string(1 << 20, 'x'));  // far too large: the defaults
    run_result fine = run("");
    EXPECT_EQ(fine.exit_code, 0) << fine.err;
    // The oversized file of 1048576 bytes did not stop the run and is back to 128 bytes after it.
    EXPECT_EQ(fs::file_size(dir / "cmos.bin"), 128u);
    // escd.bin was removed above, so this run has made it anew.
    EXPECT_TRUE(fs::is_regular_file(dir / "escd.bin"));
    EXPECT_FALSE(fs::exists(dir / "cmos.bin.new"));
    EXPECT_FALSE(fs::exists(dir / "escd.bin.new"));
}

}  // namespace
