// End to end: AUDPREP1.EXE started from the kit's first diskette installs over
// the three diskettes (A: changed between them by the key script) and goes on
// to the CD-ROM screens; the screenshots and the files on C: show the result.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/kit_install_machine.h"
#include "tests/support/pcsim_machine.h"
#include "tests/support/png_screenshot.h"

namespace {

namespace fs = std::filesystem;

using image = kit_test::png_screenshot;

constexpr uint32_t WHITE = 0xFFFFFF, BLUE = 0x0000AA, RED = 0xAA0000;

// Welcome, Start Installation, destination, Windows directory, confirmation;
// the diskette dialogs for #2, #3 and #1 again; the drive list and Sony. The
// copy reads keys between its archives: each diskette waits for its dialog,
// with room for a sanitizer build's larger programs.
const char* const INSTALL_KEYS =
    "Alt+C\nAlt+S\nAlt+O\nAlt+O\nAlt+O\n"
    "wait:90\ndisk:A,disk2\nEnter\nwait:90\ndisk:A,disk3\nEnter\nwait:90\ndisk:A,a\nEnter\n"
    "Tab\nDown\n";

struct install_run : ::testing::Test {
    kit_test::pcsim_machine machine{"inst_pcsim"};

    void SetUp() override {
        bound_runs(400);
        kit_test::lay_kit_install_machine(machine);
    }
    // C: as the user has it before the installation.
    void fresh_c() {
        fs::remove_all(machine.path("c"));
        kit_test::lay_users_c(machine);
    }
    // A run waits on its last screen once the keys are used up, until this bound of simulated time.
    void bound_runs(int seconds) {
        machine.ini("[machine]\nclock = fast\nmax_seconds = " + std::to_string(seconds) +
                    "\n[drives]\nA = a\nC = c\n[card]\npresent = yes\n[pnp]\nmanager = yes\n");
    }
    // The installation with `more` keys after it; the run ends when the keys are used up.
    kit_test::pcsim_result install(const std::string& more, image& shot) {
        machine.file("keys.txt", std::string(INSTALL_KEYS) + more);
        kit_test::pcsim_result r = machine.run("--keys '" + machine.path("keys.txt").string() + "' --screenshot '" +
                                               machine.path("shot.png").string() + "' 'A:\\AUDPREP1.EXE'");
        EXPECT_TRUE(shot.read(machine.path("shot.png"))) << r.err;
        return r;
    }
};

TEST_F(install_run, three_diskettes_then_the_cdrom_drive_list) {
    image shot;
    kit_test::pcsim_result r = install("", shot);
    kit_test::expect_keys_used_up(r, "still on the CD-ROM screen when the keys ran out: ");
    // Every diskette's archives unpacked into the home directory.
    for (const char* f : {"c/KEX16/AUDPREP1.EXE", "c/KEX16/DEMO8.WAV", "c/KEX16/CDATAPI.SYS",
                          "c/KEX16/WINAPP/TKMIXER.EXE", "c/KEX16/WINDRV/WVX16.DRV", "c/KEX16/INSTALL.DAT"})
        EXPECT_TRUE(machine.exists(f)) << f;
    EXPECT_FALSE(machine.exists("c/KEX16/PKUNZIP.EXE")) << "the helpers go at the end";
    // Windows was chosen: its steps ran after the last archive.
    EXPECT_TRUE(machine.exists("c/WINDOWS/SYSTEM/WVX16.DRV"));
    EXPECT_TRUE(machine.exists("c/WINDOWS/TKMIXER.EXE"));
    EXPECT_EQ(machine.read("c/AUTOEXEC.BAT"), "@ECHO OFF\r\nPATH C:\\DOS\r\n") << "written only on ACCEPT";
    ASSERT_EQ(shot.width, 640);
    // The drive list with Sony highlighted and the focus frame around it.
    EXPECT_EQ(shot.at(200, 153), BLUE);
    EXPECT_EQ(shot.at(290, 170), WHITE);
    EXPECT_EQ(shot.at(138, 130), RED);
}

TEST_F(install_run, no_mscdex_under_dos_622_shows_the_message_then_the_defaults) {
    image message, defaults;
    install("Alt+O\n", message);
    // The message screen's OK, framed.
    EXPECT_EQ(message.at(268, 135), RED);
    kit_test::pcsim_result r = install("Alt+O\nAlt+O\n", defaults);
    kit_test::expect_keys_used_up(r);
    // The defaults screen: OK framed at the right of the settings panel.
    EXPECT_EQ(defaults.at(408, 140), RED);
    EXPECT_NE(message.at(408, 140), RED);
}

// The installed kit in configure mode with a Sony-bus drive chosen before:
// CHANGE OPTIONS leads through the CD-ROM screens, ACCEPT writes what they decided.
TEST_F(install_run, configure_mode_through_the_cdrom_screens_to_accept) {
    image installed;
    install("", installed);
    ASSERT_TRUE(machine.exists("c/KEX16/AUDPREP1.EXE"));
    bound_runs(60);
    machine.file("c/AUTOEXEC.BAT", "@ECHO OFF\r\nSET TONEKIT=C:\\KEX16\r\nPATH C:\\DOS\r\n");
    std::string cfg = machine.read("c/KEX16/CDROM.CFG");
    const size_t id = cfg.rfind("CURRENT_ID");
    ASSERT_NE(id, std::string::npos);
    machine.file("c/KEX16/CDROM.CFG", cfg.substr(0, id) + "CURRENT_ID = 1\r\n");

    // Welcome, Configure, CHANGE OPTIONS; Sony kept; no MSCDEX on C: under
    // DOS 6.22: the message; CUSTOMIZE on the defaults screen.
    const std::string to_custom = "Alt+C\nAlt+C\nAlt+C\nAlt+O\nAlt+O\nAlt+C\n";
    machine.file("keys.txt", to_custom);
    kit_test::pcsim_result r = machine.run("--keys '" + machine.path("keys.txt").string() + "' --screenshot '" +
                                           machine.path("custom.png").string() + "' 'C:\\KEX16\\AUDPREP1.EXE'");
    kit_test::expect_keys_used_up(r);
    image custom;
    ASSERT_TRUE(custom.read(machine.path("custom.png")));
    EXPECT_EQ(custom.at(428, 160), RED) << "the custom screen's OK has the focus frame";
    EXPECT_EQ(machine.read("c/AUTOEXEC.BAT"), "@ECHO OFF\r\nSET TONEKIT=C:\\KEX16\r\nPATH C:\\DOS\r\n");

    // OK there, then ACCEPT: the MSCDEX decision reaches AUTOEXEC.BAT.
    machine.file("keys.txt", to_custom + "Alt+O\nAlt+A\n");
    r = machine.run("--keys '" + machine.path("keys.txt").string() + "' 'C:\\KEX16\\AUDPREP1.EXE'");
    const std::string autoexec = machine.read("c/AUTOEXEC.BAT");
    EXPECT_EQ(autoexec.substr(0, autoexec.find('\n') + 1), "REM C:\\KEX16\\MSCDEX.EXE /D:MSCD000 /V /M:12\r\n")
        << autoexec;
    EXPECT_EQ(machine.read("c/CONFIG.SYS"), "FILES=30\r\n") << "the same drive and settings: CONFIG.SYS stays";

    // The IDE drive type: the manager gives it the standard resources, and
    // ACCEPT writes its driver line and the new CURRENT_ID.
    machine.file("keys.txt", "Alt+C\nAlt+C\nAlt+C\nTab\nDown\nDown\nDown\nAlt+O\nAlt+O\nAlt+A\n");
    r = machine.run("--keys '" + machine.path("keys.txt").string() + "' 'C:\\KEX16\\AUDPREP1.EXE'");
    EXPECT_TRUE(kit_test::contains(machine.read("c/CONFIG.SYS"), "DEVICE=C:\\KEX16\\cdatapi.sys /D:MSCD000 /P:170,15\r\n"))
        << machine.read("c/CONFIG.SYS");
    EXPECT_TRUE(kit_test::contains(machine.read("c/KEX16/CDROM.CFG"), "CURRENT_ID = 4"));
}

// F3 typed at the start of the copy, then CANCEL in "Exit Program": the run
// ends on the CD-ROM screen as one without the keys does, with the same files.
TEST_F(install_run, f3_then_cancel_during_the_copy_ends_like_a_run_without_them) {
    auto files_on_c = [this] {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(machine.path("c")))
            if (e.is_regular_file()) out[fs::relative(e.path(), machine.path("c")).string()] = kit_test::read_host_file(e.path());
        return out;
    };
    image plain, with_f3;
    kit_test::expect_keys_used_up(install("", plain));
    const auto plain_files = files_on_c();
    fresh_c();

    std::string keys = INSTALL_KEYS;
    const std::string confirmed = "Alt+C\nAlt+S\nAlt+O\nAlt+O\nAlt+O\n";
    ASSERT_EQ(keys.rfind(confirmed, 0), 0u);
    keys.insert(confirmed.size(), "F3\nAlt+C\n");
    machine.file("keys.txt", keys);
    kit_test::pcsim_result r = machine.run("--keys '" + machine.path("keys.txt").string() + "' --screenshot '" +
                                           machine.path("shot.png").string() + "' 'A:\\AUDPREP1.EXE'");
    kit_test::expect_keys_used_up(r, "still on the CD-ROM screen when the keys ran out: ");
    ASSERT_TRUE(with_f3.read(machine.path("shot.png")));
    EXPECT_TRUE(with_f3.rgb == plain.rgb) << "the same screen at the end";
    EXPECT_TRUE(files_on_c() == plain_files);
}

// F3 typed at the start of the copy, then OK in "Exit Program": the program
// ends with the system files as they were, and neither the unpacker nor the
// program's second copy stays in the home directory.
TEST_F(install_run, f3_then_ok_during_the_copy_leaves_no_helper_files) {
    machine.file("keys.txt", "Alt+C\nAlt+S\nAlt+O\nAlt+O\nAlt+O\nF3\nAlt+O\n");
    kit_test::pcsim_result r = machine.run("--keys '" + machine.path("keys.txt").string() + "' 'A:\\AUDPREP1.EXE'");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(machine.exists("c/KEX16/AUDPREP1.EXE")) << "the first archive";
    for (const char* helper : {"c/KEX16/PKUNZIP.EXE", "c/KEX16/CARDTUNE.EXE", "c/KEX16/AUDPREP.ZIP"})
        EXPECT_FALSE(machine.exists(helper)) << helper;
    EXPECT_EQ(machine.read("c/AUTOEXEC.BAT"), "@ECHO OFF\r\nPATH C:\\DOS\r\n");
    EXPECT_EQ(machine.read("c/CONFIG.SYS"), "FILES=30\r\n");
}

// CANCEL typed while the first archive is unpacked stops the copy before the
// second one; its OK ends the program with the system files as they were.
TEST_F(install_run, cancel_typed_during_the_copy_stops_it_before_the_next_archive) {
    machine.file("keys.txt", "Alt+C\nAlt+S\nAlt+O\nAlt+O\nAlt+O\nAlt+C\nEnter\n");
    kit_test::pcsim_result r = machine.run("--keys '" + machine.path("keys.txt").string() + "' 'A:\\AUDPREP1.EXE'");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(machine.exists("c/KEX16/AUDPREP1.EXE")) << "the first archive";
    EXPECT_FALSE(machine.exists("c/KEX16/DEMO8.WAV")) << "the second archive is not unpacked";
    EXPECT_EQ(machine.read("c/AUTOEXEC.BAT"), "@ECHO OFF\r\nPATH C:\\DOS\r\n");
    EXPECT_EQ(machine.read("c/CONFIG.SYS"), "FILES=30\r\n");
    EXPECT_EQ(machine.read("c/WINDOWS/SYSTEM.INI"), "[boot]\r\n");
    EXPECT_FALSE(machine.exists("c/WINDOWS/SYSTEM/WVX16.DRV"));
}

// Installed twice over a Windows directory: the user's own MIDI map is kept
// under the backup name however often the card's map comes again.
TEST_F(install_run, two_installations_keep_the_users_midi_map_under_the_backup_name) {
    machine.file("c/WINDOWS/SYSTEM/MIDIMAP.CFG", "the user's own map");
    for (int run = 1; run <= 2; ++run) {
        image shot;
        // The drive list, the MSCDEX message, the defaults; ACCEPT; OK to the DOS and the Windows files.
        install("Alt+O\nAlt+O\nAlt+O\nAlt+A\nAlt+O\nAlt+O\n", shot);
        EXPECT_EQ(machine.read("c/WINDOWS/SYSTEM/MIDIMAP.TKB"), "the user's own map") << run;
        EXPECT_EQ(machine.read("c/WINDOWS/SYSTEM/MIDIMAP.CFG"), machine.read("c/KEX16/WINDRV/MIDIMAP.CFG")) << run;
        EXPECT_NE(machine.read("c/WINDOWS/SYSTEM/MIDIMAP.CFG"), "the user's own map") << run;
    }
}

// The set-up program's working files get names DOS makes unique: a user's own
// files under the names it once used stay as they are in every folder it writes,
// the start-up files' new versions and the MIDI map in use on its way included;
// only the kit's own driver folder is copied into SYSTEM whole.
TEST_F(install_run, the_users_files_named_like_the_working_copies_survive) {
    const char* const folders[] = {"c", "c/KEX16", "c/KEX16/WINDRV", "c/KEX16/WINAPP", "c/WINDOWS",
                                   "c/WINDOWS/SYSTEM"};
    const char* const names[] = {"ZELTESCD.NEW", "ZELT203.OLD",  "Z_ZELTCD.OLD", "ZELTSWAP.OLD", "PKUNZIP.$$$",
                                 "ZELT201.BAT",  "ZELT203.SYS",  "ZELT204.SYS",  "MSCDEX.OPT",   "ZELT617.TMP",
                                 "ZELT203.TMP",  "ZELT203.WIN",  "ZELT.TMP",     "MIDIMAP.OLD",  "Z_ZELTCD.TMP",
                                 "ZELT203.LST"};
    // Each folder's file its own bytes: one copied over its namesake in another folder shows.
    auto planted = [](const std::string& path) { return "the user's " + path; };
    for (const char* folder : folders)
        for (const char* name : names) {
            const std::string path = std::string(folder) + "/" + name;
            machine.file(path, planted(path));
        }
    // CONFIG.SYS's second pass puts the card's lines behind the configuration manager.
    machine.file("c/CONFIG.SYS", "DEVICE=C:\\DOS\\DWCFGMG.SYS\r\nFILES=30\r\n");
    machine.file("c/WINDOWS/SYSTEM/MIDIMAP.CFG", "the user's own map");
    image shot;
    // The drive list, the MSCDEX message, the defaults; ACCEPT; OK to the DOS and the Windows files.
    install("Alt+O\nAlt+O\nAlt+O\nAlt+A\nAlt+O\nAlt+O\n", shot);
    EXPECT_NE(machine.read("c/AUTOEXEC.BAT").find("AUDPREP1"), std::string::npos) << machine.read("c/AUTOEXEC.BAT");
    EXPECT_EQ(machine.read("c/CONFIG.SYS").rfind("DEVICE=C:\\DOS\\DWCFGMG.SYS\r\nDEVICE=C:\\KEX16\\dskinit.sys", 0), 0u)
        << machine.read("c/CONFIG.SYS");
    EXPECT_NE(machine.read("c/WINDOWS/SYSTEM.INI"), "[boot]\r\n");
    EXPECT_EQ(machine.read("c/WINDOWS/SYSTEM/MIDIMAP.TKB"), "the user's own map");
    EXPECT_NE(machine.read("c/KEX16/CDROM.CFG").find("CURRENT_ID"), std::string::npos);
    EXPECT_TRUE(machine.exists("c/KEX16/AUDPREP1.EXE"));
    // By design the Windows drivers' copy takes every file of the kit's own
    // WINDRV folder into SYSTEM, a file planted there included.
    auto source_of = [](const std::string& folder) {
        return folder == "c/WINDOWS/SYSTEM" ? std::string("c/KEX16/WINDRV") : folder;
    };
    for (const char* folder : folders)
        for (const char* name : names)
            EXPECT_EQ(machine.read(std::string(folder) + "/" + name), planted(source_of(folder) + "/" + name))
                << folder << "/" << name;
}

// Start-up files whose lines end in a CR alone, as DOS reads them too: the
// installation leaves in them what it leaves in their CR LF form, the old
// kit's BLASTER, TONEKIT and interface driver gone and the card's lines behind
// the configuration manager.
TEST_F(install_run, start_up_files_ended_by_cr_alone_come_out_as_their_cr_lf_form) {
    const std::string autoexec = "@ECHO OFF\r\nSET BLASTER=A240 I5 D3 T4\r\nSET TONEKIT=C:\\OLDKIT\r\nPATH C:\\DOS\r\n";
    const std::string config =
        "FILES=30\r\nDEVICE=C:\\OLDKIT\\DSKINIT.SYS /T:X\r\nDEVICE=C:\\DOS\\DWCFGMG.SYS\r\nBUFFERS=20\r\n";
    std::map<std::string, std::string> crlf_form;
    for (bool cr_alone : {false, true}) {
        fresh_c();
        auto written = [cr_alone](std::string text) {
            if (cr_alone) std::erase(text, '\n');
            return text;
        };
        machine.file("c/AUTOEXEC.BAT", written(autoexec));
        machine.file("c/CONFIG.SYS", written(config));
        image shot;
        // The drive list, the MSCDEX message, the defaults; ACCEPT; OK to the DOS and the Windows files.
        install("Alt+O\nAlt+O\nAlt+O\nAlt+A\nAlt+O\nAlt+O\n", shot);
        for (const char* file : {"c/AUTOEXEC.BAT", "c/CONFIG.SYS"}) {
            const std::string result = machine.read(file);
            if (!cr_alone) {
                crlf_form[file] = result;
                EXPECT_EQ(result.find("OLDKIT"), std::string::npos) << result;
                EXPECT_EQ(result.find("A240"), std::string::npos) << result;
            } else {
                EXPECT_EQ(result, crlf_form[file]) << file;
            }
        }
    }
    const std::string placed = "FILES=30\r\nDEVICE=C:\\DOS\\DWCFGMG.SYS\r\nDEVICE=C:\\KEX16\\dskinit.sys";
    EXPECT_EQ(crlf_form["c/CONFIG.SYS"].rfind(placed, 0), 0u) << crlf_form["c/CONFIG.SYS"];
}

}  // namespace
