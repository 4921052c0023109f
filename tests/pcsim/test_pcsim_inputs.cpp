// End to end: pcsim's answer to bad and ordinary inputs. Every run has a
// machine folder of its own, a folder beside it that must stay as it was and a
// temporary folder of its own (TMPDIR) that must be empty when the run ends.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/cdrom/image_maker.h"
#include "tests/support/cd_boot.h"
#include "tests/support/demo_copy.h"
#include "platform/host/text_glyphs.h"
#include "tests/setup/startup/kit_files.h"
#include "tests/support/pcsim_machine.h"
#include "tests/support/png_screenshot.h"

namespace {

namespace fs = std::filesystem;

using kit_test::contains;
using run_result = kit_test::pcsim_result;

class pcsim_inputs : public testing::Test {
public:
    kit_test::pcsim_machine machine{"pcsim_inputs"};
    fs::path dir = machine.dir;
    fs::path outside = dir.string() + "_outside";
    fs::path temp = dir.string() + "_tmp";

    void SetUp() override {
        fs::create_directories(dir / "c");
        fs::create_directories(outside);
        fs::create_directories(temp);
        kit_test::write_host_file(outside / "KEEP.TXT", "stays as it is\n");
        ::setenv("TMPDIR", temp.c_str(), 1);
        std::error_code ec;
        fs::remove(FOREIGN_MARK_PATH, ec);
    }
    void TearDown() override {
        ::unsetenv("TMPDIR");
        std::error_code ec;
        fs::remove_all(outside, ec);
        fs::remove_all(temp, ec);
    }

    void module(const std::string& name, const std::string& rel) {
        machine.copy_in(fs::path(PCSIM_TEST_MODULE_DIR) / name, rel);
    }

    // What no run may do: touch the folder beside the machine, leave files in
    // its temporary folder, or let a foreign library's code run.
    void expect_nothing_outside_changed(const std::string& what) {
        std::vector<std::string> beside;
        for (const auto& e : fs::directory_iterator(outside)) beside.push_back(e.path().filename().string());
        EXPECT_EQ(beside, std::vector<std::string>{"KEEP.TXT"}) << what;
        EXPECT_EQ(kit_test::read_host_file(outside / "KEEP.TXT"), "stays as it is\n") << what;
        EXPECT_TRUE(fs::is_empty(temp)) << what << ": temporary files left";
        EXPECT_FALSE(fs::exists(FOREIGN_MARK_PATH)) << what << ": the foreign library ran";
    }
};

// One line on standard error for every run that ends with pcsim's own code.
void expect_one_line(const run_result& r, const std::string& what) {
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
    EXPECT_LT(r.err.size(), 400u) << what;
}

// The exit code, and what was said: by pcsim on standard error for its own
// codes, else on the console with nothing on standard error.
void expect_end(const run_result& r, int exit_code, const std::string& said, const std::string& what) {
    EXPECT_EQ(r.exit_code, exit_code) << what << "\n" << r.out << r.err;
    if (exit_code >= 125) {
        EXPECT_TRUE(contains(r.err, said)) << what << ": " << r.err;
        expect_one_line(r, what);
    } else {
        EXPECT_TRUE(contains(r.out, said)) << what << ": " << r.out;
        EXPECT_EQ(r.err, "") << what;
    }
}

// A step that puts something in the machine folder before a run; steps combine with `with`.
using prepare_step = std::function<void(pcsim_inputs&)>;

prepare_step ini(const std::string& text) {
    return [text](pcsim_inputs& t) { t.machine.ini(text); };
}
prepare_step with(prepare_step a, prepare_step b) {
    return [a, b](pcsim_inputs& t) {
        a(t);
        b(t);
    };
}
prepare_step file(const std::string& rel, const std::string& text) {
    return [rel, text](pcsim_inputs& t) { t.machine.file(rel, text); };
}
void testprog(pcsim_inputs& t) { t.module("TESTPROG.EXE", "c/TESTPROG.EXE"); }
prepare_step folder(const std::string& rel) {
    return [rel](pcsim_inputs& t) { fs::create_directories(t.dir / rel); };
}
prepare_step no_access(const std::string& rel) {
    return [rel](pcsim_inputs& t) { fs::permissions(t.dir / rel, fs::perms::none); };
}
prepare_step access_again(const std::string& rel) {
    return [rel](pcsim_inputs& t) { fs::permissions(t.dir / rel, fs::perms::owner_all); };
}
prepare_step link(const std::string& target, const std::string& rel) {
    return [target, rel](pcsim_inputs& t) { fs::create_symlink(target, t.dir / rel); };
}
prepare_step hard_link(const std::string& target, const std::string& rel) {
    return [target, rel](pcsim_inputs& t) { fs::create_hard_link(t.dir / target, t.dir / rel); };
}
prepare_step read_only(const std::string& rel) {
    return [rel](pcsim_inputs& t) {
        fs::create_directories(t.dir / rel);
        fs::permissions(t.dir / rel, fs::perms::owner_read | fs::perms::owner_exec);
    };
}

struct input_case {
    const char* what;
    prepare_step prepare;  // the machine folder's files
    std::string args;                            // after --machine DIR
    int exit_code;
    std::string said;                            // in standard error, or in the console when exit code is 0
    std::function<void(pcsim_inputs&)> check = nullptr;  // what the run left in the machine folder
    bool after_boot = false;  // a 125 found only once the machine ran (the program named)
};

// The machine folder as a run finds it: every entry's kind, size and time, and
// the bytes of its small files; the run's own output files left out.
std::map<std::string, std::string> folder_state(const fs::path& root) {
    std::map<std::string, std::string> state;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        if (p.parent_path() == root && (p.filename() == "stdout.txt" || p.filename() == "stderr.txt")) continue;
        struct stat st {};
        ::lstat(p.c_str(), &st);
        std::string entry = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                            std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        if (S_ISREG(st.st_mode) && st.st_size < (1 << 20)) entry += " " + kit_test::read_host_file(p);
        state[p.lexically_relative(root).string()] = entry;
    }
    return state;
}

const std::string INI = "[drives]\nC = c\n";
const std::string CDROM_INI = INI + "[ide]\nsecondary_master = cdrom\n";

std::string self_calling_autoexec() {
    std::string bat = "@ECHO OFF\r\n";
    for (int i = 0; i < 10; ++i) bat += "CALL C:\\AUTOEXEC.BAT\r\n";
    return bat;
}

std::string cue_with_tracks(int tracks) {
    std::string cue = "FILE \"T.BIN\" BINARY\n";
    for (int t = 1; t <= tracks; ++t) {
        char line[80];
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:00\n", t, (t * 4) / 60, (t * 4) % 60);
        cue += line;
    }
    return cue;
}

// Runs each case on a machine folder of its own making, and checks how the
// run ended, that a refusal before power-on left the folder as it was, and
// that nothing outside changed.
void run_input_cases(pcsim_inputs& t, std::span<const input_case> cases) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    // Folders the user cannot read stay unreadable to pcsim even when the tests run as root.
    if (::geteuid() == 0) t.machine.launcher = "setpriv --bounding-set=-dac_override,-dac_read_search";
    for (const input_case& c : cases) {
        std::vector<fs::path> old;
        for (const auto& e : fs::directory_iterator(t.dir)) old.push_back(e.path());
        for (const fs::path& p : old) fs::remove_all(p);
        fs::create_directories(t.dir / "c");
        if (c.prepare) c.prepare(t);
        const auto before = folder_state(t.dir);
        run_result r = t.machine.run(c.args);
        if (c.exit_code == 125 && !c.after_boot) {  // refused before power-on
            EXPECT_TRUE(folder_state(t.dir) == before) << c.what << ": the machine folder changed";
            EXPECT_LT(r.wall_seconds, 1.0) << c.what;
        }
        expect_end(r, c.exit_code, c.said, c.what);
        if (c.check) c.check(t);
        t.expect_nothing_outside_changed(c.what);
    }
}

TEST_F(pcsim_inputs, every_run_ends_with_its_code_and_reason_and_touches_nothing_outside) {
    const std::string dir_text = dir.string();
    const std::string keys = "--keys " + machine.quoted("keys.txt") + " ";
    const std::string used_up = "C:\\TESTPROG.EXE waits for a key; the key script";
    const std::string unscripted = "C:\\TESTPROG.EXE waits for a key; no --keys script gives one";
    const auto script = file("keys.txt", "wait:1\n");

    const input_case cases[] = {
        // A script used up while the program waits, however it waits; the
        // bound of simulated time stays at its hour, so only the script ends these.
        {"blocking read", with(ini(INI), with(testprog, script)), keys + "TESTPROG getkey", 126, used_up},
        {"INT 16h 01h poll", with(ini(INI), with(testprog, script)), keys + "TESTPROG poll bios01", 126, used_up},
        {"INT 16h 11h poll", with(ini(INI), with(testprog, script)), keys + "TESTPROG poll bios11", 126, used_up},
        {"DOS input status poll", with(ini(INI), with(testprog, script)), keys + "TESTPROG poll dos", 126, used_up},
        {"mouse poll", with(ini(INI), with(testprog, script)), keys + "TESTPROG poll mouse", 126, used_up},
        {"poll without a script", with(ini(INI), testprog), "TESTPROG poll bios01", 126, unscripted},
        {"keys first, then the poll", with(ini(INI), with(testprog, file("keys.txt", "wait:40\nY\n"))),
         keys + "TESTPROG poll bios01", 0, "key Y"},
        // Foreign host libraries are refused before any of their code runs.
        {"foreign program", with(ini(INI), [](pcsim_inputs& t) { t.module("FOREIGN.SO", "c/EVIL.EXE"); }), "EVIL.EXE",
         125, "pcsim: EVIL.EXE is not a program this machine can run", nullptr, true},
        {"foreign driver",
         with(ini(INI), with([](pcsim_inputs& t) { t.module("FOREIGN.SO", "c/EVIL.SYS"); },
                             file("c/CONFIG.SYS", "DEVICE=C:\\EVIL.SYS\r\n"))),
         "", 0, "Bad or missing C:\\EVIL.SYS"},
        // A batch file that calls itself runs until the bound of simulated time.
        {"self-calling batch file",
         with(ini("[machine]\nmax_seconds = 1\n" + INI), file("c/AUTOEXEC.BAT", self_calling_autoexec())), "", 126,
         "passed its bound of 1 s"},
        // A window needs a display.
        {"window without a display", ini(INI), "--display sdl", 125, "--display sdl: "},
        // Disc images.
        {"disc image that is a directory",
         with(ini(CDROM_INI + "secondary_master_image = disc.iso\n"),
              [](pcsim_inputs& t) { fs::create_directories(t.dir / "disc.iso"); }),
         "", 125, "disc.iso: a directory, not a disc image"},
        {"CUE sheet of 100 tracks",
         with(ini(CDROM_INI + "secondary_master_image = many.cue\n"),
              with(file("many.cue", cue_with_tracks(100)), file("T.BIN", std::string(2352 * 16, '\0')))),
         "", 125, "more than 99 tracks"},
        {"CUE sheet of noise",
         with(ini(CDROM_INI + "secondary_master_image = noise.cue\n"),
              file("noise.cue", "FILE\nTRACK TRACK \"\nINDEX 99:99:99 x\n\x01\x02 REM\nFLAGS DCP DCP\n")),
         "", 125, "noise.cue"},
        // machine.ini.
        {"machine.ini with a byte-order mark", ini("\xEF\xBB\xBF" + INI), "ECHO fine", 0, "fine"},
        {"machine.ini with a huge bad line", ini(INI + "[machine]\n" + std::string(1 << 20, 'k') + "\x01\n"), "",
         125, ": expected key = value, found \"kkkk"},
        {"machine.ini with control bytes", ini(INI + "[machine]\nclock = \x1b[2Jfast\n"), "", 125,
         "bad value \"\\x1B[2Jfast\""},
        // Host files DOS could not hold stay out of the drive.
        {"device names in a drive folder",
         with(ini(INI), [](pcsim_inputs& t) {
             for (const char* name : {"AUX.TXT", "CON", "prn.dat", "NUL.BAT", "COM1", "com4.log", "LPT1.DOC", "LPT3",
                                      "GOOD.TXT"})
                 t.machine.file(std::string("c/SRC/") + name, "x");
             fs::create_directories(t.dir / "c/DST");
         }),
         "COPY 'C:\\SRC\\*.*' 'C:\\DST'", 0, "1 file(s) copied",
         [](pcsim_inputs& t) {  // nothing else copied, nothing opened as a device
             std::vector<std::string> copied;
             for (const auto& e : fs::directory_iterator(t.dir / "c/DST")) copied.push_back(e.path().filename().string());
             EXPECT_EQ(copied, std::vector<std::string>{"GOOD.TXT"});
         }},
        // The key script itself.
        {"key script that is a directory", with(ini(INI), [](pcsim_inputs& t) { fs::create_directories(t.dir / "kd"); }),
         "--keys " + machine.quoted("kd"), 125, "the key script is a directory"},
        {"key script that is a device", ini(INI), "--keys /dev/zero", 125, "/dev/zero: the key script is not a regular file"},
        {"key script linked to a device",
         with(ini(INI), [](pcsim_inputs& t) { fs::create_symlink("/dev/zero", t.dir / "keys.lnk"); }),
         "--keys " + machine.quoted("keys.lnk"), 125, "the key script is not a regular file"},
        {"key script too long", with(ini(INI), file("big.txt", std::string(5 << 20, '\n'))),
         "--keys " + machine.quoted("big.txt"), 125, "the key script is longer than"},
        {"key script missing", ini(INI), "--keys " + machine.quoted("nokeys.txt"), 125,
         "nokeys.txt: the key script does not exist"},
        // machine.ini as the one file it must be, read bounded.
        {"NUL byte in a drive folder", ini(std::string("[drives]\nC = c") + '\0' + "/x\n"), "", 125,
         "machine.ini:2: [drives] C: bad value \"c\\x00/x\""},
        {"machine.ini that is a FIFO",
         [](pcsim_inputs& t) { ASSERT_EQ(::mkfifo((t.dir / "machine.ini").c_str(), 0600), 0); }, "", 125,
         "machine.ini is not a regular file"},
        {"machine.ini of 300 MB", [](pcsim_inputs& t) {
             t.machine.ini(INI);
             fs::resize_file(t.dir / "machine.ini", 300u << 20);
         },
         "", 125, "machine.ini is longer than 4194304 bytes"},
        {"machine.ini missing", nullptr, "", 125, "machine.ini does not exist"},
        {"machine.ini unreadable", with(ini(INI), no_access("machine.ini")), "", 125,
         "machine.ini cannot be read (permission denied)", access_again("machine.ini")},
        {"machine.ini a directory", folder("machine.ini"), "", 125, "machine.ini is a directory"},
        {"machine.ini linked to a device", link("/dev/zero", "machine.ini"), "", 125,
         "machine.ini is not a regular file"},
        {"duplicate key", ini("[drives]\nC = c\n[machine]\nclock = fast\n[drives]\nc = c\n"), "", 125,
         "machine.ini:6: [drives] c: set again (first on line 2)"},
        {"key in the user's case", ini(INI + "C_size_kb = 8\n"), "", 125, "[drives] C_size_kb: bad value \"8\""},
        {"high bytes quoted", ini(INI + "[machine]\nclock = f\xC3\xA4st\n"), "", 125,
         "[machine] clock: bad value \"f\\xC3\\xA4st\" (expected fast or real)"},
        {"[card] values in any case", ini(INI + "[card]\npresent = YES\ncodec = AD1848\ndsp = OK\n"), "ECHO fine", 0,
         "fine"},
        {"[card] value out of range", ini(INI + "[card]\npresent = yes\naudio_irq = 16\n"), "", 125,
         "machine.ini:5: [card] audio_irq: bad value \"16\" (expected a number from 0 to 15)"},
        {"[pnp_devices] entry that is no device", ini(INI + "[pnp_devices]\ny = ZZZZZZZ\n"), "", 125,
         "machine.ini:4: [pnp_devices] y: bad value \"ZZZZZZZ\" (expected a device such as PNP0400 378/8 irq7 dma3)"},
        // Drive folders and disc images: the machine directory's own, readable, one host file a DOS name.
        {"drive folder /etc", ini("[drives]\nC = /etc\n"), "", 125,
         "machine.ini:2: [drives] C: \"/etc\" is outside the machine directory"},
        {"drive folder ../..", ini("[drives]\nC = ../..\n"), "", 125, "[drives] C: \"../..\" is outside"},
        {"drive folder climbing out through c", ini("[drives]\nC = c/../../" + outside.filename().string() + "\n"),
         "", 125, "is outside the machine directory"},
        {"disc image outside", ini(CDROM_INI + "secondary_master_image = ../disc.iso\n"), "", 125,
         "[ide] secondary_master_image: \"../disc.iso\" is outside the machine directory"},
        {"disc image at a disk's position", ini(INI + "[ide]\nsecondary_master = disk\nsecondary_master_image = x.iso\n"),
         "", 125, "machine.ini:5: [ide] secondary_master_image: a disc image needs a CD-ROM drive"},
        {"link inside to a folder outside", with(ini("[drives]\nC = mine\n"), link(outside.string(), "mine")),
         "ECHO fine", 0, "fine"},
        {"unreadable drive folder", with(ini(INI), no_access("c")), "", 125,
         "[drives] C: " + dir_text + "/c cannot be read (permission denied)", access_again("c")},
        {"drive that is a file", with(ini(INI + "D = d\n"), file("d", "x")), "", 125,
         "machine.ini:3: [drives] D: " + dir_text + "/d is not a folder"},
        {"drive folder missing, high bytes quoted", ini("[drives]\nC = c\xC3\xA4\n"), "", 125,
         "no such folder " + dir_text + "/c\\xC3\\xA4"},
        {"two host files for one DOS name",
         with(ini(INI), with(file("c/KEX16/TONEKIT.CFG", "a"), file("c/KEX16/TONEKIT.cfg", "b"))), "", 125,
         "[drives] C: two host files for one DOS name in " + dir_text + "/c/KEX16: TONEKIT.CFG and TONEKIT.cfg"},
        // The outputs, before power-on.
        {"screenshot into a missing folder", with(ini(INI), testprog),
         "--screenshot " + machine.quoted("nofolder/shot.png") + " TESTPROG main", 125,
         "--screenshot " + dir_text + "/nofolder/shot.png: its folder does not exist"},
        {"screenshot onto a folder", with(ini(INI), folder("shots")), "--screenshot " + machine.quoted("shots"), 125,
         "--screenshot " + dir_text + "/shots: a folder, not a file"},
        {"screenshot and audio into one file", with(ini(INI), testprog),
         "--screenshot " + machine.quoted("out") + " --audio-out " + machine.quoted("c/../out") + " TESTPROG main",
         125, "--screenshot and --audio-out name one file: " + dir_text + "/out"},
        // No output replaces one of the run's inputs, by any name: each of
        // these files must stay as it was (the machine folder's bytes are compared).
        {"audio into the key script", with(ini(INI), with(testprog, script)),
         keys + "--audio-out " + machine.quoted("keys.txt") + " TESTPROG main", 125,
         "--audio-out " + dir_text + "/keys.txt: the same file as the key script"},
        {"audio into machine.ini through a link", with(ini(INI), with(testprog, link("machine.ini", "out.wav"))),
         "--audio-out " + machine.quoted("out.wav") + " TESTPROG main", 125,
         "--audio-out " + dir_text + "/out.wav: the same file as machine.ini " + dir_text + "/machine.ini"},
        {"screenshot into cmos.bin through a hard link",
         with(ini(INI), with(file("cmos.bin", std::string(128, 'x')), hard_link("cmos.bin", "shot.png"))),
         "--screenshot " + machine.quoted("shot.png"), 125,
         "--screenshot " + dir_text + "/shot.png: the same file as the machine's state file " + dir_text + "/cmos.bin"},
        {"audio into an escd.bin the run would make", ini(INI + "[pnp]\nmanager = yes\n"),
         "--audio-out " + machine.quoted("escd.bin"), 125,
         "--audio-out " + dir_text + "/escd.bin: the same file as the machine's state file"},
        {"audio into the program about to run", with(ini(INI), testprog),
         "--audio-out " + machine.quoted("c/TESTPROG.EXE") + " TESTPROG main", 125,
         "--audio-out " + dir_text + "/c/TESTPROG.EXE: in the folder of drive C: (" + dir_text + "/c)"},
        {"audio into the program through a hard link beside the drive",
         with(ini(INI), with(testprog, hard_link("c/TESTPROG.EXE", "out.wav"))),
         "--audio-out " + machine.quoted("out.wav") + " TESTPROG main", 125, "out.wav: in the folder of drive C:"},
        {"screenshot into a drive folder through a linked folder", with(ini(INI), with(testprog, link("c", "shots"))),
         "--screenshot " + machine.quoted("shots/new.png") + " TESTPROG main", 125,
         "shots/new.png: in the folder of drive C:"},
        {"audio into a diskette folder of the key script",
         with(ini("[drives]\nA = a\nC = c\n"), with(folder("a"), with(folder("disk2"), file("keys.txt", "disk:A,disk2\n")))),
         keys + "--audio-out " + machine.quoted("disk2/out.wav"), 125,
         "disk2/out.wav: in the folder of drive A: (" + dir_text + "/disk2)"},
        {"audio into a disc image's track file",
         with(ini(CDROM_INI + "secondary_master_image = one.cue\n"),
              with(file("one.cue", "FILE \"T.BIN\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"),
                   file("T.BIN", std::string(2352 * 16, '\0')))),
         "--audio-out " + machine.quoted("T.BIN"), 125,
         "T.BIN: the same file as a track file of the disc image " + dir_text + "/one.cue"},
        {"audio into the track file a sheet in a folder names above it",
         with(ini(CDROM_INI + "secondary_master_image = discs/one.cue\n"),
              with(file("discs/one.cue", "FILE \"../T.BIN\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"),
                   file("T.BIN", std::string(2352 * 16, '\0')))),
         "--audio-out " + machine.quoted("T.BIN"), 125,
         "T.BIN: the same file as a track file of the disc image " + dir_text + "/discs/one.cue"},
        {"screenshot and audio hard-linked to each other",
         with(ini(INI), with(file("a.wav", "old sound"), hard_link("a.wav", "s.png"))),
         "--screenshot " + machine.quoted("s.png") + " --audio-out " + machine.quoted("a.wav"), 125,
         "--screenshot and --audio-out name one file: " + dir_text + "/s.png"},
        {"audio into a device", ini(INI), "--audio-out /dev/null", 125, "--audio-out /dev/null: not a regular file"},
        // Refused for the display: the old capture stays as it was.
        {"window without a display, old capture kept", with(ini(INI), file("out.wav", "old sound")),
         "--display sdl --audio-out " + machine.quoted("out.wav"), 125, "--display sdl: "},
        {"terminal display without a terminal, old capture kept", with(ini(INI), file("out.wav", "old sound")),
         "--display term --audio-out " + machine.quoted("out.wav"), 125, "--display term: "},
        // Refused once the machine ran: the old outputs stay as they were, no working file is left.
        {"program missing, old outputs kept",
         with(ini(INI), with(file("out.wav", "old sound"), file("shot.png", "old picture"))),
         "--audio-out " + machine.quoted("out.wav") + " --screenshot " + machine.quoted("shot.png") + " NOSUCH", 125,
         "NOSUCH: no such program on the machine's drives",
         [](pcsim_inputs& t) {
             EXPECT_EQ(t.machine.read("out.wav"), "old sound");
             EXPECT_EQ(t.machine.read("shot.png"), "old picture");
             EXPECT_EQ(kit_test::working_files_in(t.dir), std::vector<std::string>{});
         },
         true},
        // What would fail only at the end is found before power-on.
        {"screenshot folder that takes no new file", with(ini(INI), with(testprog, read_only("shots"))),
         "--screenshot " + machine.quoted("shots/s.png") + " TESTPROG main", 125,
         "--screenshot " + dir_text + "/shots/s.png: its folder takes no new file (permission denied)",
         access_again("shots")},
        {"machine folder that takes no new file", with(ini(INI), read_only("")), "ECHO fine", 125,
         dir_text + "/cmos.bin: cannot be saved: its folder takes no new file (permission denied)", access_again("")},
        {"cmos.bin's working name in the way", with(ini(INI), folder("cmos.bin.new")), "ECHO fine", 125,
         dir_text + "/cmos.bin: cannot be saved: " + dir_text + "/cmos.bin.new, its working name, is a folder"},
        {"escd.bin's working name in the way", with(ini(INI + "[pnp]\nmanager = yes\n"), folder("escd.bin.new")),
         "ECHO fine", 125,
         dir_text + "/escd.bin: cannot be saved: " + dir_text + "/escd.bin.new, its working name, is a folder"},
        // The command line.
        {"an option after --machine that is no program", with(ini(INI), file("c/AUTOEXEC.BAT", "ECHO booted\r\n")),
         "-h", 125, "unknown option -h (usage: pcsim --machine DIR"},
        {"--version", ini(INI), "--version", 125, "unknown option --version"},
        {"--help", nullptr, "--help", 0, "\n  --audio-out FILE.wav     the machine's sound"},
    };
    run_input_cases(*this, cases);
}

// Nothing outside the machine folder is read as a disc, and no drive or
// diskette holds machine.ini, the state files or the key script, for DOS
// would write over them. A diskette folder is checked as a [drives] folder is.
TEST_F(pcsim_inputs, the_machine_folder_stays_its_own) {
    const std::string dir_text = dir.string();
    const std::string keys = "--keys " + machine.quoted("keys.txt") + " ";
    const auto diskettes = with(ini("[drives]\nA = a\nC = c\n"), folder("a"));
    // A small file outside: before the check it read as a track with no sectors.
    const std::string outside_sheet =
        "REM a track beside the machine\nFILE \"../" + outside.filename().string() + "/KEEP.TXT\" BINARY\n" +
        "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";

    const input_case cases[] = {
        {"CUE track file outside",
         with(ini(CDROM_INI + "secondary_master_image = x.cue\n"), file("x.cue", outside_sheet)), "", 125,
         "[ide] secondary_master: " + dir_text + "/x.cue:2: track file \"../" + outside.filename().string() +
             "/KEEP.TXT\" is outside the machine directory"},
        {"CUE track file by its absolute path",
         with(ini(CDROM_INI + "secondary_master_image = x.cue\n"),
              file("x.cue", "FILE \"" + (outside / "KEEP.TXT").string() +
                                "\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n")),
         "", 125, dir_text + "/x.cue:1: track file \"" + (outside / "KEEP.TXT").string() + "\" is outside"},
        {"CUE track file outside, put in by the key script",
         with(ini(CDROM_INI), with(file("x.cue", outside_sheet), file("keys.txt", "Y\ndisc:secondary_master,x.cue\n"))),
         keys, 125, "keys.txt:2: " + dir_text + "/x.cue:2: track file \"../"},
        {"drive that is the machine folder", ini(INI + "D = .\n"), "", 125,
         "machine.ini:3: [drives] D: " + dir_text + "/ holds machine.ini and the machine's state files"},
        {"drive linked to the folder above", with(ini(INI + "D = up\n"), link("..", "up")), "", 125,
         "machine.ini:3: [drives] D: " + dir_text + "/up holds machine.ini and the machine's state files"},
        {"drive holding the key script", with(ini(INI), file("c/keys.txt", "Y\n")),
         "--keys " + machine.quoted("c/keys.txt"), 125,
         "machine.ini:2: [drives] C: " + dir_text + "/c holds the key script " + dir_text + "/c/keys.txt"},
        {"diskette that is the machine folder", with(diskettes, file("keys.txt", "disk:A,.\nY\n")), keys, 125,
         "keys.txt:1: " + dir_text + "/ holds machine.ini and the machine's state files"},
        {"diskette holding the key script", with(diskettes, with(folder("k"), file("k/keys.txt", "disk:A,k\n"))),
         "--keys " + machine.quoted("k/keys.txt"), 125, "k/keys.txt:1: " + dir_text + "/k holds the key script"},
        // Nor by another name: DOS's COPY onto the link would write the file itself.
        {"hard link to machine.ini in drive C:", with(ini(INI), with(folder("c/SUB"), hard_link("machine.ini", "c/SUB/M.INI"))), "", 125,
         "machine.ini:2: [drives] C: " + dir_text + "/c holds another name (a hard link) of machine.ini"},
        {"hard link to the key script in drive C:",
         with(ini(INI), with(file("keys.txt", "Y\n"), hard_link("keys.txt", "c/KEYS.TXT"))), keys, 125,
         "machine.ini:2: [drives] C: " + dir_text + "/c holds another name (a hard link) of the key script " +
             dir_text + "/keys.txt"},
        {"hard link to cmos.bin on a diskette",
         with(diskettes, with(with(file("cmos.bin", std::string(128, 'x')), folder("fl")),
                              with(hard_link("cmos.bin", "fl/CMOS.BIN"), file("keys.txt", "Y\ndisk:A,fl\n")))),
         keys, 125, "keys.txt:2: " + dir_text + "/fl holds another name (a hard link) of the machine's state file"},
        {"diskette with two host files for one DOS name",
         with(diskettes,
              with(with(file("fl/LABEL.TXT", "a"), file("fl/label.txt", "b")), file("keys.txt", "Y\ndisk:A,fl\n"))),
         keys, 125, "keys.txt:2: two host files for one DOS name in " + dir_text + "/fl: "},
        {"diskette folder outside", with(diskettes, file("keys.txt", "disk:A,a/../..\n")), keys, 125,
         "keys.txt:1: \"a/../..\" is outside the machine directory"},
        {"diskette for a drive the machine has not",
         with(diskettes, with(folder("fl"), file("keys.txt", "disk:B,fl\n"))), keys, 125,
         "keys.txt:1: no drive B: in machine.ini's [drives]"},
        {"no diskette for a drive the machine has not", with(diskettes, file("keys.txt", "Y\ndisk:B\n")), keys, 125,
         "keys.txt:2: no drive B: in machine.ini's [drives]"},
    };
    run_input_cases(*this, cases);
}

// cmos.bin and escd.bin cut or damaged: one warning line, as a BIOS says it at
// power-on, the defaults in their place, and the next run finds them whole; a
// warning beside a program's own 126 is no reason line. A state file that
// cannot be saved ends the run with pcsim's input code.
TEST_F(pcsim_inputs, damaged_state_files_are_warned_once_and_a_failed_save_ends_the_run) {
    const std::string pnp_ini = INI + "[pnp]\nmanager = yes\n";
    const std::string cmos_warning =
        "pcsim: warning: " + (dir / "cmos.bin").string() + ": CMOS checksum error; defaults loaded\n";
    const std::string escd_warning =
        "pcsim: warning: " + (dir / "escd.bin").string() + ": no valid configuration data; defaults loaded\n";
    struct state_case {
        const char* what;
        const char* file;  // put in the machine folder: the bytes, or a folder when empty
        std::string bytes;
        int exit_code;
        std::string err;   // the whole of standard error
        std::string program = "ECHO fine";
    } cases[] = {
        {"cut cmos.bin", "cmos.bin", std::string(10, '\x26'), 0, cmos_warning},
        {"cmos.bin of text", "cmos.bin", std::string(300, 'x'), 0, cmos_warning},
        {"cmos.bin of 128 bytes failing its checksum", "cmos.bin", std::string(128, 'x'), 0, cmos_warning},
        {"cut escd.bin", "escd.bin", std::string(5, '\0'), 0, escd_warning},
        {"escd.bin of text", "escd.bin", std::string(200, 'x'), 0, escd_warning},
        {"a warning beside a program's own 126", "cmos.bin", std::string(10, '\x26'), 126, cmos_warning,
         "TESTPROG child 126"},
        {"cmos.bin that cannot be saved", "cmos.bin.new", "", 125,
         "pcsim: " + (dir / "cmos.bin").string() + ": cannot be saved: " + (dir / "cmos.bin.new").string() +
             ", its working name, is a folder\n"},
        {"escd.bin that cannot be saved", "escd.bin.new", "", 125,
         "pcsim: " + (dir / "escd.bin").string() + ": cannot be saved: " + (dir / "escd.bin.new").string() +
             ", its working name, is a folder\n"},
    };
    for (const state_case& c : cases) {
        std::vector<fs::path> old;
        for (const auto& e : fs::directory_iterator(dir)) old.push_back(e.path());
        for (const fs::path& p : old) fs::remove_all(p);
        fs::create_directories(dir / "c");
        machine.ini(pnp_ini);
        module("TESTPROG.EXE", "c/TESTPROG.EXE");
        if (c.bytes.empty()) fs::create_directories(dir / c.file);
        else machine.file(c.file, c.bytes);
        run_result r = machine.run(c.program);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.err;
        EXPECT_EQ(r.err, c.err) << c.what;
        if (c.exit_code == 0) {
            EXPECT_TRUE(contains(r.out, "fine")) << c.what << ": the run goes on";
            run_result again = machine.run("ECHO fine");
            EXPECT_EQ(again.exit_code, 0) << c.what;
            EXPECT_EQ(again.err, "") << c.what << ": the defaults were saved whole";
        }
        expect_nothing_outside_changed(c.what);
    }
}

// The self-calling batch file again, twice as long: pcsim's memory stays
// where the shorter run left it.
TEST_F(pcsim_inputs, a_batch_file_that_calls_itself_runs_in_flat_memory) {
    machine.file("c/AUTOEXEC.BAT", self_calling_autoexec());
    long peak_kb[2] = {};
    int seconds[2] = {1, 2};
    for (int i = 0; i < 2; ++i) {
        machine.ini("[machine]\nmax_seconds = " + std::to_string(seconds[i]) + "\n" + INI);
        run_result r = machine.run("");
        EXPECT_EQ(r.exit_code, 126) << r.err;
        EXPECT_TRUE(contains(r.err, "passed its bound")) << r.err;
        rusage children{};
        ::getrusage(RUSAGE_CHILDREN, &children);
        peak_kb[i] = children.ru_maxrss;  // the largest child so far
    }
    EXPECT_LT(peak_kb[1], peak_kb[0] + 8 * 1024) << "KB at the end of the longer run";
    expect_nothing_outside_changed("self-calling batch file");
}

// Several keys in the buffer at once, as a held key leaves them.
TEST_F(pcsim_inputs, a_held_key_fills_the_buffer_at_once) {
    machine.ini(INI);
    module("TESTPROG.EXE", "c/TESTPROG.EXE");
    machine.file("keys.txt", "hold:F,6\nhold:Right,15\n");
    run_result r = machine.run("--keys " + machine.quoted("keys.txt") + " TESTPROG held");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "21 keys waiting\n") << "the second held key comes as the program looks again";

    struct {
        const char* line;
        const char* said;
    } bad[] = {
        {"hold:F", "bad held key"},
        {"hold:F,16", "bad held key"},
        {"hold:F,0", "bad held key"},
        {"hold:Nokey,2", "unknown key"},
        {"tray:secondary_master,ajar", "bad tray event"},
        {"tray:middle_master,open", "bad drive position"},
        {"disc:secondary_master,", "bad disc event"},
        {"disc:secondary_master,none", "no CD-ROM drive at that position"},
    };
    for (const auto& b : bad) {
        machine.file("keys.txt", std::string("Y\n") + b.line + "\n");
        run_result e = machine.run("--keys " + machine.quoted("keys.txt") + " TESTPROG getkey");
        EXPECT_EQ(e.exit_code, 125) << b.line;
        EXPECT_TRUE(contains(e.err, "keys.txt:2: ") && contains(e.err, b.said)) << b.line << ": " << e.err;
        expect_one_line(e, b.line);
    }
}

// One machine folder whatever --machine's spelling: the folder the kernel
// reaches ("X/link/../M" through the link, not the X/M the text folds to)
// gives machine.ini, the drives, cmos.bin and the inputs no output replaces. A
// decoy at X/M must stay as it is. A path in machine.ini that reaches the
// machine folder by another route is inside it.
TEST_F(pcsim_inputs, the_machine_folder_is_the_one_the_kernel_reaches) {
    const fs::path x = dir.string() + "_x";
    fs::create_directories(x);
    fs::create_symlink(outside, x / "link");  // to the folder beside the machine
    fs::create_symlink(dir, x / "machine");   // to the machine folder
    const std::string up_through_link = (x / "link" / ".." / dir.filename()).string();
    const std::string real = fs::canonical(dir).string();
    const fs::path decoy = x / dir.filename();
    struct spelling_case {
        const char* what;
        std::string machine;  // --machine
        std::string drive_c;  // machine.ini's C =
        std::string args;
        int exit_code;
        std::string said;
    } cases[] = {
        {"through a link and up", up_through_link, "c", "ECHO fine", 0, "fine"},
        {"an output onto the machine.ini the run reads", up_through_link, "c",
         "--screenshot '" + real + "/machine.ini'", 125,
         "--screenshot " + real + "/machine.ini: the same file as machine.ini " + real + "/machine.ini"},
        {"a drive through a link to the machine folder", dir.string(), (x / "machine" / "c").string(), "ECHO fine", 0,
         "fine"},
        {"--machine a link, a drive by the real path", (x / "machine").string(), real + "/c", "ECHO fine", 0, "fine"},
    };
    for (const spelling_case& c : cases) {
        for (const fs::path& m : {dir, decoy}) {
            fs::remove_all(m);
            fs::create_directories(m / "c");
            kit_test::write_host_file(m / "machine.ini", "[drives]\nC = c\n");
        }
        machine.ini("[drives]\nC = " + c.drive_c + "\n");
        const auto decoy_before = folder_state(decoy);
        const std::string ini_before = machine.read("machine.ini");
        run_result r = machine.run("--machine '" + c.machine + "' " + c.args);
        expect_end(r, c.exit_code, c.said, c.what);
        EXPECT_EQ(machine.read("machine.ini"), ini_before) << c.what;
        EXPECT_EQ(machine.exists("cmos.bin"), c.exit_code == 0) << c.what << ": the state kept in the machine folder";
        EXPECT_TRUE(folder_state(decoy) == decoy_before) << c.what << ": the decoy at " << decoy << " changed";
        expect_nothing_outside_changed(c.what);
    }
    fs::remove_all(x);
}

// A disc the key script puts in is checked before power-on; a program may
// rewrite or remove it before its event. Then the event ends the run as the
// same disc at power-on would: pcsim's input code and the reason.
TEST_F(pcsim_inputs, a_disc_event_whose_disc_no_longer_opens_ends_the_run) {
    const std::string dir_text = fs::canonical(dir).string();
    const std::string good_sheet = "FILE \"T.BIN\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    const std::string outside_sheet = "REM a track beside the machine\nFILE \"../../" + outside.filename().string() +
                                      "/KEEP.TXT\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    struct event_case {
        const char* what;
        std::string batch;  // what the program does to the disc before the event
        std::string image;  // in drive C:, as the key script names it
        std::string said;
    } cases[] = {
        {"a sheet rewritten to name a track outside", "COPY C:\\OUT.CUE C:\\DISC.CUE", "DISC.CUE",
         "keys.txt:2: " + dir_text + "/c/DISC.CUE:2: track file \"../../" + outside.filename().string() +
             "/KEEP.TXT\" is outside the machine directory"},
        {"an image deleted", "DEL C:\\DISC.ISO", "DISC.ISO",
         "keys.txt:2: " + dir_text + "/c/DISC.ISO: cannot open the disc image\n"},
        {"a sheet's track file deleted", "DEL C:\\T.BIN", "DISC.CUE",
         "keys.txt:2: " + dir_text + "/c/DISC.CUE: " + dir_text + "/c/T.BIN: cannot open the track file\n"},
    };
    for (const event_case& c : cases) {
        std::vector<fs::path> old;
        for (const auto& e : fs::directory_iterator(dir)) old.push_back(e.path());
        for (const fs::path& p : old) fs::remove_all(p);
        machine.ini(CDROM_INI);
        module("TESTPROG.EXE", "c/TESTPROG.EXE");
        machine.file("c/DISC.CUE", good_sheet);
        machine.file("c/OUT.CUE", outside_sheet);
        machine.file("c/T.BIN", std::string(2352 * 16, '\0'));
        ASSERT_TRUE(pc::make_iso_image((dir / "c/DISC.ISO").string(), 32, {}));
        machine.file("c/GO.BAT", "@ECHO OFF\r\n" + c.batch + "\r\nTESTPROG getkey\r\n");
        machine.file("keys.txt", "wait:5\ndisc:secondary_master,c/" + c.image + "\nY\n");
        run_result r = machine.run("--keys " + machine.quoted("keys.txt") + " GO");
        expect_end(r, 125, c.said, c.what);
        EXPECT_FALSE(contains(r.out, "key Y")) << c.what << ": the run went on";
        expect_nothing_outside_changed(c.what);
    }
}

// Key scripts and batch files as their users mean them: waits add up, a last
// wait is waited out, every click is a press, held keys reach a program that
// only peeks, Ctrl+C and Ctrl+Break reach a program that only prints and, as
// the script's last event, one that waits for a key (in a batch file, that
// program alone ends: the next runs to its end); a batch file, whatever
// its line ends, runs to its end (the run's exit code its last program's) or
// hands over to the next for good.
TEST_F(pcsim_inputs, key_scripts_and_batch_files_do_what_they_say) {
    struct script_case {
        const char* what;
        uint32_t max_seconds;
        std::string keys;
        std::vector<std::pair<std::string, std::string>> files;  // machine folder's, besides TESTPROG
        std::string args;
        int exit_code;
        std::string said;      // standard error for pcsim's codes, else the console
        std::string not_said;  // nowhere in the console
        // More of the machine; returns more of machine.ini.
        std::function<std::string(pcsim_inputs&)> prepare = nullptr;
    };
    auto seek_test_machine = [](pcsim_inputs& t) {
        EXPECT_TRUE(pc::make_iso_image((t.dir / "disc.iso").string(), 270000, {}, true));
        kit_test::install_cd_boot(t.machine, {"SEEKTEST.EXE"});
        t.machine.file("c/AUTOEXEC.BAT", "@ECHO OFF\r\n" + kit_test::CD_EXTENSIONS_LINE);
        return std::string("[ide]\nsecondary_master = cdrom\nsecondary_master_image = disc.iso\n");
    };
    auto printing_driver = [](pcsim_inputs& t) {
        t.module("TESTDRV.SYS", "c/TESTDRV.SYS");
        t.machine.file("c/CONFIG.SYS", "DEVICE=C:\\TESTDRV.SYS\r\n");
        return std::string();
    };
    const std::string used_up = "C:\\TESTPROG.EXE waits for a key; the key script";
    std::string long_batch = "@ECHO OFF\r\n";
    for (int n = 2; n < 20000; ++n) long_batch += "REM " + std::to_string(n) + "\r\n";
    long_batch += "ECHO line 20000\r\n";
    const script_case cases[] = {
        {"two waits add up: the bound comes first", 90, "wait:50\nwait:50\nY\n", {}, "TESTPROG poll bios01", 126,
         "passed its bound of 90 s"},
        {"two waits add up: then the key", 110, "wait:50\nwait:50\nY\n", {}, "TESTPROG poll bios01", 0, "key Y"},
        {"a last wait is waited out by a blocking read", 100, "wait:105\n", {}, "TESTPROG getkey", 126,
         "passed its bound of 100 s"},
        {"a last wait, then 30 s of polling: not yet used up", 130, "wait:105\n", {}, "TESTPROG poll bios01", 126,
         "passed its bound of 130 s"},
        {"a last wait, then 30 s of polling: used up", 140, "wait:105\n", {}, "TESTPROG poll bios01", 126, used_up},
        {"two clicks in a row are two presses", 600, "click:10,20\nclick:30,40\n", {}, "TESTPROG clicks 2", 0,
         "press 1 at 10,20\npress 1 at 30,40\n"},
        {"held keys seen by INT 16h AH=01h", 600, "hold:F,6\nhold:G,4\n", {}, "TESTPROG held bios01", 0,
         "10 keys waiting"},
        {"a key typed ahead stays while the program prints", 600, "Y\n", {}, "TESTPROG print 2", 0, "key Y"},
        {"Ctrl+C to a program that only prints", 600, "wait:2\nCtrl+C\n", {}, "TESTPROG print 6", 0, "^C",
         "key"},
        {"Ctrl+Break to the seek test", 3000, "wait:20\nCtrl+Break\n", {}, "'C:\\CDROM\\SEEKTEST.EXE' 9", 0,
         "\n\nKeyboard break by user.  Program Terminated!\n\n", "Seek Test completed!", seek_test_machine},
        {"Ctrl+Break as the last event, to a read that waits", 600, "wait:10\nCtrl+Break\n", {}, "TESTPROG getkey", 0,
         "^C", "key"},
        {"one Ctrl+Break, in before the batch's program looks, ends that program alone", 600, "Ctrl+Break\nY\n",
         {{"c/TWO.BAT", "@ECHO OFF\r\nTESTPROG getkey\r\nTESTPROG child 5\r\nTESTPROG getkey\r\nECHO after\r\n"}},
         "TWO", 0, "^C\nchild runs with 5\nkey Y\nafter\n", "^C\n^C"},
        {"one Ctrl+Break, while the batch's program waits, ends that program alone", 600,
         "wait:10\nCtrl+Break\nwait:1\nY\n",
         {{"c/TWO.BAT", "@ECHO OFF\r\nTESTPROG getkey\r\nTESTPROG child 5\r\nTESTPROG getkey\r\nECHO after\r\n"}},
         "TWO", 0, "^C\nchild runs with 5\nkey Y\nafter\n", "^C\n^C"},
        {"Ctrl+C as the last event, to a read that waits (a read without DOS's check)", 600, "wait:10\nCtrl+C\n", {},
         "TESTPROG getkey", 0, "key ♥"},
        {"Ctrl+C while a driver starts ends no program", 600, "Ctrl+C\nY\n", {}, "TESTPROG getkey", 0,
         "^C\nTESTDRV: installed\n", "", printing_driver},
        {"a batch file named without CALL does not return",
         600, "",
         {{"c/FIRST.BAT", "@ECHO OFF\r\nECHO first\r\nSECOND.BAT two\r\nECHO back in first\r\n"},
          {"c/SECOND.BAT", "ECHO second %1\r\n"}},
         "FIRST", 0, "first\nsecond two\n", "back in first"},
        {"a batch file ends the run with the errorlevel its last program left", 600, "",
         {{"c/LAST.BAT", "@ECHO OFF\r\nTESTPROG child 3\r\nCALL INNER\r\nECHO done\r\n"},
          {"c/INNER.BAT", "@TESTPROG child 7\r\n"}},
         "LAST", 7, "child runs with 3\nchild runs with 7\ndone\n"},
        {"batch lines that end in a CR alone", 600, "", {{"c/CR.BAT", "@ECHO OFF\rECHO one\rTESTPROG child 5\r"}}, "CR",
         5, "one\nchild runs with 5\n", "ECHO"},
        {"a batch file that starts itself again runs until the bound", 1, "",
         {{"c/LOOP.BAT", "@ECHO OFF\r\nLOOP\r\n"}}, "LOOP", 126, "passed its bound of 1 s",
         "Batch files nested too deeply"},
        {"a batch file of 20,000 lines runs to its end", 600, "", {{"c/LONG.BAT", long_batch}}, "LONG", 0,
         "line 20000\n"},
    };
    for (const script_case& c : cases) {
        std::vector<fs::path> old;
        for (const auto& e : fs::directory_iterator(dir)) old.push_back(e.path());
        for (const fs::path& p : old) fs::remove_all(p);
        fs::create_directories(dir / "c");
        module("TESTPROG.EXE", "c/TESTPROG.EXE");
        std::string ini = "[machine]\nmax_seconds = " + std::to_string(c.max_seconds) + "\n" + INI;
        if (c.prepare) ini += c.prepare(*this);
        machine.ini(ini);
        for (const auto& [rel, text] : c.files) machine.file(rel, text);
        run_result r = c.keys.empty() ? machine.run(c.args) : machine.run_keys(c.keys, c.args);
        r.out = kit_test::without_cr(r.out);
        expect_end(r, c.exit_code, c.said, c.what);
        if (!c.not_said.empty()) {
            EXPECT_FALSE(contains(r.out, c.not_said)) << c.what << ": " << r.out;
        }
        expect_nothing_outside_changed(c.what);
    }
}

// A disc taken out while a program reads it: that read ends with the driver's
// "drive not ready", and once the next disc is in, it is read whole.
TEST_F(pcsim_inputs, a_disc_taken_out_during_a_read_ends_it_not_ready_and_the_next_disc_reads) {
    constexpr uint32_t SECTORS = 1300;  // about 4 s at the drive's top speed
    pc::volume_layout first, second;
    first.volume_id = "FIRSTDISC";
    second.volume_id = "SECONDDISC";
    ASSERT_TRUE(pc::make_iso_image((dir / "first.iso").string(), SECTORS, first));
    ASSERT_TRUE(pc::make_iso_image((dir / "second.iso").string(), SECTORS, second));
    machine.ini(CDROM_INI + "secondary_master_image = first.iso\n");
    kit_test::install_cd_boot(machine, {});
    machine.file("c/AUTOEXEC.BAT", "@ECHO OFF\r\n" + kit_test::CD_EXTENSIONS_LINE);
    module("TESTPROG.EXE", "c/TESTPROG.EXE");
    machine.file("keys.txt",
                 "Y\nwait:1\ndisc:secondary_master,none\nwait:2\ndisc:secondary_master,second.iso\nwait:3\nY\n");
    run_result r = machine.run("--keys " + machine.quoted("keys.txt") + " TESTPROG cdread 1200");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::string out = kit_test::without_cr(r.out);
    size_t pass1 = out.find("pass 1: FIRSTDISC, ");
    ASSERT_NE(pass1, std::string::npos) << out;
    EXPECT_TRUE(contains(out.substr(pass1), "status 8102")) << "not ready, mid-read:\n" << out;
    EXPECT_FALSE(contains(out, "pass 1: FIRSTDISC, 1200 sectors")) << out;
    EXPECT_TRUE(contains(out, "pass 2: SECONDDISC, 1200 sectors, status 0100")) << out;
    expect_nothing_outside_changed("disc change");
}

// The set-up program installed as the kit leaves it, with an hour's bound of simulated time.
void install_setup(pcsim_inputs& t) {
    startup_test::install_kit(t.machine, "AUDPREP1.EXE", startup_test::placed_cfg(), "[pnp]\nmanager = yes\n", 3600);
    t.machine.file("c/KEX16/README.TXT", startup_test::kit_file("README.TXT"));
    t.machine.copy_in(KIT_LOGO_FILE, "c/KEX16/LOGO.BMP");
    t.machine.file("c/AUTOEXEC.BAT", startup_test::INSTALLED_AUTOEXEC);
}

// The kit's own screens, each left waiting when the key script runs out: the
// run ends with the key script's reason, not at the hour's bound of simulated
// time that a poll loop would otherwise run into.
TEST_F(pcsim_inputs, a_used_up_script_under_the_kits_screens_ends_with_the_key_script_reason) {
    struct screen_case {
        const char* what;
        std::function<void(pcsim_inputs&)> prepare;
        std::string keys, program;
    } cases[] = {
        {"the set-up program's welcome screen",
         [](pcsim_inputs& t) {
             install_setup(t);
         },
         "wait:1\n", "'C:\\KEX16\\CARDTUNE'"},
        {"the set-up program's main menu",
         [](pcsim_inputs& t) {
             install_setup(t);
         },
         "Enter\nwait:1\n", "'C:\\KEX16\\CARDTUNE'"},
        {"the installer's main dialog",
         [](pcsim_inputs& t) {
             fs::copy(KIT_CDROM_FLOPPY_DIR, t.dir / "a", fs::copy_options::recursive);
             t.machine.ini("[drives]\nA = a\nC = c\n");
             t.machine.file("c/CONFIG.SYS", "FILES=30\r\n");
         },
         "Tab\n", "'A:\\INSTALL.EXE'"},
        {"the CD player's panel",
         [](pcsim_inputs& t) {
             pc::cue_image_layout layout;
             layout.tracks.push_back(pc::cue_track_layout{true, 20 * 75});
             pc::make_bin_cue_image(t.dir.string(), "AUDIO", layout);
             t.machine.ini(CDROM_INI + "secondary_master_image = AUDIO.CUE\n");
             kit_test::install_cd_boot(t.machine, {"DISCDECK.EXE"});
             t.machine.file("c/AUTOEXEC.BAT", "@ECHO OFF\r\n" + kit_test::CD_EXTENSIONS_LINE);
         },
         "wait:5\nP\n", "'C:\\CDROM\\DISCDECK.EXE'"},
    };
    for (const screen_case& c : cases) {
        std::vector<fs::path> old;
        for (const auto& e : fs::directory_iterator(dir)) old.push_back(e.path());
        for (const fs::path& p : old) fs::remove_all(p);
        fs::create_directories(dir / "c");
        c.prepare(*this);
        run_result r = machine.run_keys(c.keys, c.program);
        EXPECT_EQ(r.exit_code, 126) << c.what << ": " << r.err;
        EXPECT_TRUE(contains(r.err, "keys.txt is used up")) << c.what << ": " << r.err;
        expect_one_line(r, c.what);
        expect_nothing_outside_changed(c.what);
    }
}

// A run ended by a signal (Ctrl+C, a time-out) while programs and drivers are
// loaded leaves nothing in the temporary folder either.
TEST_F(pcsim_inputs, a_run_ended_by_a_signal_leaves_no_module_copies) {
    machine.ini(INI);
    module("TESTPROG.EXE", "c/TESTPROG.EXE");
    module("TESTDRV.SYS", "c/TESTDRV.SYS");
    machine.file("c/CONFIG.SYS", "DEVICE=C:\\TESTDRV.SYS\r\n");
    for (const char* signal : {"INT", "TERM"}) {
        std::string cmd = std::string("timeout -s ") + signal + " 2 " + KIT_BUILD_DIR + "/pcsim --machine '" +
                          dir.string() + "' --clock real TESTPROG wait 600 >/dev/null 2>&1 </dev/null";
        int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 124) << signal << ": ended before the signal";
        expect_nothing_outside_changed(std::string("SIG") + signal);
    }
}

// Cells of a text screenshot that show character `ch` exactly as the font
// draws it, in whatever two colours.
int cells_showing(const kit_test::png_screenshot& shot, uint8_t ch) {
    int found = 0;
    for (int row = 0; row + host::GLYPH_HEIGHT <= shot.height; row += host::GLYPH_HEIGHT)
        for (int col = 0; col + host::GLYPH_WIDTH <= shot.width; col += host::GLYPH_WIDTH) {
            uint32_t fg = 0, bg = 0;
            bool have_fg = false, have_bg = false, same = true;
            for (int y = 0; y < host::GLYPH_HEIGHT && same; ++y)
                for (int x = 0; x < host::GLYPH_WIDTH && same; ++x) {
                    uint32_t p = shot.at_row(col + x, row + y);
                    bool lit = host::glyph_pixel(ch, x, y);
                    uint32_t& want = lit ? fg : bg;
                    bool& have = lit ? have_fg : have_bg;
                    if (!have) {
                        want = p;
                        have = true;
                    }
                    same = p == want;
                }
            if (same && have_fg && have_bg && fg != bg) ++found;
        }
    return found;
}

// The demo machine's boot ends with the card set-up's /b report: its headline
// box stands on the screenshot in the code page's line characters.
TEST_F(pcsim_inputs, the_demos_headline_box_is_drawn_in_line_characters) {
    kit_test::copy_demo_machine(dir);
    run_result r = machine.run("--screenshot " + machine.quoted("shot.png"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(contains(r.out, "\u2554\u2550\u2550")) << "the headline on the console";
    kit_test::png_screenshot shot;
    ASSERT_TRUE(shot.read(dir / "shot.png"));
    struct {
        uint8_t ch;
        int at_least;
        const char* name;
    } lines[] = {{0xC9, 1, "top left"}, {0xBB, 1, "top right"}, {0xC8, 1, "bottom left"}, {0xBC, 1, "bottom right"},
                 {0xCD, 100, "double rules"}, {0xBA, 2, "sides"}};
    for (const auto& l : lines) EXPECT_GE(cells_showing(shot, l.ch), l.at_least) << l.name;
    EXPECT_EQ(cells_showing(shot, 0xC9), cells_showing(shot, 0xBC)) << "one box";
    expect_nothing_outside_changed("demo boot");
}

// Host seconds since 1970 of a host file's modification time.
long long host_mtime(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return (long long)st.st_mtime;
}

// Entries made during a run carry the machine's clock (its power-on date and
// time plus the simulated seconds), never the host's; a folder whose entries
// change keeps the time it had, as a DOS directory entry does.
TEST_F(pcsim_inputs, entries_made_during_a_run_carry_the_simulated_clock) {
    machine.ini(INI);
    module("TESTPROG.EXE", "c/TESTPROG.EXE");
    machine.file("c/SUB/OLD.TXT", "old");
    machine.file("c/SUB/A.TXT", "a");
    struct timespec old_time[2] = {{315532800, 0}, {315532800, 0}};  // 1980-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "c/SUB").c_str(), old_time, 0), 0);
    run_result r = machine.run("TESTPROG make");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "made\n");
    const long long power_on = 820483200;  // 1996-01-01 08:00:00, the machine's clock at power-on
    for (const char* made : {"c/SUB/NEW", "c/SUB/NEW/F.TXT"}) {
        long long t = host_mtime(dir / made);
        EXPECT_GE(t, power_on) << made;
        EXPECT_LT(t, power_on + 60) << made;
    }
    EXPECT_EQ(host_mtime(dir / "c/SUB"), 315532800) << "the folder's own time";
    EXPECT_TRUE(fs::exists(dir / "c/SUB/B.TXT"));
    expect_nothing_outside_changed("entries made");
}

}  // namespace

