// The set-up program's start-up checks, in-process: each refusal's message and
// exit code, and the order in which they are met.
#include <gtest/gtest.h>


#include "platform/chipset/sysboard.h"
#include "setup/card.h"
#include "setup/chip.h"
#include "setup/pnp_client.h"
#include "setup/run_state.h"
#include "setup/startup.h"
#include "tests/setup/startup/startup_machine.h"
#include "tests/support/dos_fault.h"

namespace {

using startup_test::startup_machine;
using startup_test::startup_options;

using kit_test::crlf;

// Runs the set-up program's entry in-process on simulated DOS machines, then compares the exit
// code, console text, files and global set-up state with what each scenario should leave. Options
// describe the machine before it is built; files and keys that a test adds must be in place before
// the run, because the entry goes straight through to its exit. Many endings share exit code 1, so
// the console text tells which check stopped the program. The later groups cover starting from the
// installation diskette and handing changed card resources to escdfix.
std::string box_rule(char left, char right, int width) { return "       " + (left + std::string(size_t(width), char(0xCD))) + right + "\n"; }

TEST(StartupChecks, WindowsInAnyModeIsRefusedWithTheBox) {
    // The rule width of 54 matches the text rows between their side bars: two blanks, 48
    // characters of text and four blanks in the first one. Changing a text row's length means
    // changing both rules.
    const std::string box = crlf("\n\n" + box_rule(char(0xC9), char(0xBB), 54) +
                                 "       \xBA  Warning! This program cannot be executed under a    \xBA\n"
                                 "       \xBA  Windows MS-DOS Prompt Session. Please type EXIT     \xBA\n"
                                 "       \xBA  to return to Windows and quit your Windows session  \xBA\n"
                                 "       \xBA  before running this program again.                  \xBA\n" +
                                 box_rule(char(0xC8), char(0xBC), 54) + "\n\n");
    for (pc::windows_mode w : {pc::windows_mode::enhanced, pc::windows_mode::standard}) {
        startup_options o;
        o.dos.windows = w;
        startup_machine sm(o);
        EXPECT_EQ(sm.run({"/b"}), 1);
        // The whole console is compared, not a part of it, so this also proves that nothing is
        // printed before the box or after it.
        EXPECT_EQ(sm.tm.console, box);
    }
}

TEST(StartupChecks, EachRefusalPrintsItsMessageAndEndsWithItsCode) {
    struct row {
        const char* name;
        startup_options options;
        std::vector<std::string> args;
        int exit_code;
        const char* message;
    };
    // Each set of options starts as a complete machine and loses exactly one thing, so the refusal
    // can come only from that loss.
    startup_options no_manager, no_card, no_home, no_cfg, no_cdrom_cfg, no_install_dat;
    no_manager.manager = false;
    no_card.card = false;
    no_home.home_variable = false;
    no_cfg.kit_files = {"cdrom.cfg", "INSTALL.DAT"};
    no_cdrom_cfg.kit_files = {"TONEKIT.cfg", "INSTALL.DAT"};
    no_install_dat.kit_files = {"TONEKIT.cfg", "cdrom.cfg"};
    // The exit codes are not uniform: a missing home variable ends with 0, while the other
    // refusals here end with 1. The last two rows use a complete machine, and {"/2", "/b"} shows
    // that a valid mode in second place does not rescue a first argument that selects none.
    const std::vector<row> rows = {
        {"no configuration manager", no_manager, {"/b"}, 1,
         "\n        Error! Plug & Play System Configuration Manger not detected. \n        AUDPREP1 aborted.\n\n"},
        {"no card", no_card, {"/b"}, 1, "\n        Error! Sound Card is not installed. Program aborted.\n\n"},
        {"no home variable", no_home, {"/b"}, 0,
         "\nSound Card Initialization Error!\n\nYour SET TONEKIT environment variable is not defined. \n"
         "Please verify that the above variable is defined in your AUTOEXEC.BAT file.\n\n"},
        {"no audio configuration file", no_cfg, {"/b"}, 1,
         "\nInitialization Error!\nThe Audio Configuration file TONEKIT.cfg could not be found at the\n"
         "following location:  C:\\KEX16 "},
        {"no cdrom.cfg", no_cdrom_cfg, {"/b"}, 1,
         "\nInitialization Error!\nThe CDROM Configuration file CDROM.CFG could not be found \n"
         "at the following location:  C:\\KEX16 "},
        {"no INSTALL.DAT", no_install_dat, {"/b"}, 1, "\n        INSTALL.DAT not found. Program Aborted.\n"},
        {"unknown first argument", {}, {"/x"}, 1,
         "\nUsage: AUDPREP <option>\nWhere <option> =  /b     - Setup and initialize sound card (Normal Usage)\n"},
        {"an option in first place", {}, {"/2", "/b"}, 1, "\nUsage: AUDPREP <option>\n"},
    };
    for (const row& r : rows) {
        startup_machine sm(r.options);
        EXPECT_EQ(sm.run(r.args), r.exit_code) << r.name;
        // Only a part of the console has to match, so a row may give just the start of a longer
        // message, as the usage rows do.
        EXPECT_NE(sm.tm.console.find(crlf(r.message)), std::string::npos) << r.name << ":\n" << sm.tm.console;
    }
}

TEST(StartupChecks, TheCardIsCheckedBeforeTheHomeVariable) {
    startup_options o;
    o.card = false;
    o.home_variable = false;
    startup_machine sm(o);
    EXPECT_EQ(sm.run({"/b"}), 1);
    // The home variable's message names TONEKIT, so its absence shows that the program stopped
    // before that check.
    EXPECT_EQ(sm.tm.console.find("TONEKIT"), std::string::npos) << sm.tm.console;
}

// The screens are not part of this program yet: every screen mode ends at
// their seam, after the memory check.
TEST(StartupChecks, ScreenModesReachTheScreensSeam) {
    // The empty list is a start without arguments. /m counts as an initialising first argument in
    // classify_first_argument, yet as the first of these arguments it ends at the screens, with
    // the games flag set.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"/i"}, {"/v", "/c"}, {"/m", "/b"}}) {
        startup_machine sm;
        EXPECT_EQ(sm.run(args), 1);
        EXPECT_NE(sm.tm.console.find("set-up screens"), std::string::npos) << sm.tm.console;
        // parse_option would reject /v as invalid, so this also shows that the mode argument is
        // not handed to it as an option.
        EXPECT_EQ(sm.tm.console.find("invalid option"), std::string::npos) << sm.tm.console;
        EXPECT_EQ(setup::run.volume_mode, args.size() > 0 && args[0] == "/v" ? 1 : 0);
        // The variable is set on the way to the screens; the initialisation test below expects it
        // to be absent.
        EXPECT_STREQ(dos::getenv("FG_DISPLAY"), "FG_VGA12");
        EXPECT_EQ(setup::card_opts.games_flag, args.size() > 0 && args[0] == "/m" ? 1 : 0);
    }
}

TEST(StartupChecks, MemoryCheckAcceptsExactly6150Paragraphs) {
    // The two values sit on either side of the limit: 6150 passes and 6149 is refused.
    for (int free : {6150, 6149}) {
        startup_options o;
        o.dos.leave_free_paragraphs = free;
        startup_machine sm(o);
        EXPECT_EQ(sm.run({}), 1);
        // The exit code is 1 both times, since an accepted run still ends at the screens, so only
        // the message tells a refusal from a pass.
        bool refused = sm.tm.console.find("have the recommended 490 KBytes of conventional") != std::string::npos;
        EXPECT_EQ(refused, free < 6150) << free << ":\n" << sm.tm.console;
    }
}

// /b and /f never reach the memory check; /m after /b sets the games flag,
// and only /f writes the system-board port pair at the end.
TEST(StartupChecks, InitialisationSkipsTheMemoryCheckAndTakesItsOptions) {
    struct row {
        std::vector<std::string> args;
        uint8_t games_flag;
        bool board_port_written;
    };
    const row rows[] = {{{"/b"}, 0, false}, {{"/b", "/m"}, 1, false}, {{"/F"}, 0, true}, {{"/b", "/f"}, 0, true}};
    for (const row& r : rows) {
        startup_options o;
        // Far below the 6150 paragraphs the screens need, so a run that did reach the memory check
        // would be refused.
        o.dos.leave_free_paragraphs = 100;
        // Equal to the default card's settings, so the program has no reason to ask about BLASTER
        // and the test needs no keys.
        o.environment = {{"BLASTER", "A220 I5 D1 T4"}};
        startup_machine sm(o);
        EXPECT_EQ(sm.run(r.args), 0) << sm.tm.console;
        EXPECT_EQ(sm.tm.console.find("Warning!"), std::string::npos) << sm.tm.console;
        EXPECT_EQ(dos::getenv("FG_DISPLAY"), nullptr);
        EXPECT_EQ(setup::card_opts.games_flag, r.games_flag) << r.args.size();
        std::vector<pc::sysboard_write> want;
        if (r.board_port_written) want = {{0x22, 0x01}, {0x23, 0xE8}};
        // The whole log is compared, so order counts: 0x22 is written before 0x23. Without /f the
        // expected log is empty, and a single stray write fails the row.
        EXPECT_EQ(sm.tm.m.sysboard->log, want) << r.args.back();
    }
}

TEST(CdromChoices, ChipValuesMapToScreenChoices) {
    struct row {
        uint16_t port, irq, dma;
        uint16_t port_choice, irq_choice, dma_choice;
    };
    // The choices don't follow numeric order: port 0x340 is choice 0 while 0x320 is 1, and IRQ 10
    // is choice 1 while 5 is 2. IRQ 0 gives choice 0, and DMA 4 gives choice 0 while DMA 0 gives
    // 1.
    const row rows[] = {
        {0x320, 0, 0, 1, 0, 1},  {0x330, 5, 1, 2, 2, 2},  {0x340, 7, 3, 0, 3, 3},
        {0x360, 9, 4, 3, 4, 0},  {0x360, 10, 4, 3, 1, 0}, {0x360, 11, 4, 3, 5, 0},
        {0x300, 3, 2, 9, 9, 9},  // outside the tables: the choices stay
    };
    for (const row& r : rows) {
        // 9 is not a choice in any table, so a value that was left alone can be told from one that
        // was set. The last row relies on this.
        uint16_t p = 9, i = 9, d = 9;
        setup::cdrom_choices_from_chip(r.port, r.irq, r.dma, p, i, d);
        EXPECT_EQ(p, r.port_choice) << std::hex << r.port;
        EXPECT_EQ(i, r.irq_choice) << r.irq;
        EXPECT_EQ(d, r.dma_choice) << r.dma;
    }
}

}  // namespace

namespace {

// A machine started from A: with the kit's files in the diskette's root and no TONEKIT variable,
// as before a first installation. Leaving a name out of the list makes that file missing.
startup_options installer(std::vector<std::string> files = {"DISK1", "TONEKIT.cfg", "cdrom.cfg", "INSTALL.DAT"}) {
    startup_options o;
    o.from_diskette = true;
    o.home_variable = false;
    o.kit_files = std::move(files);
    return o;
}

TEST(InstallerStartup, TakesItsDestinationFromTheListAndReachesTheScreens) {
    startup_machine sm(installer());
    EXPECT_EQ(sm.run({}), 1);
    EXPECT_NE(sm.tm.console.find("set-up screens"), std::string::npos) << sm.tm.console;
    const setup::run_state& r = setup::run;
    EXPECT_EQ(r.installer_mode, 1);
    EXPECT_EQ(r.dialog_type, 1);
    EXPECT_STREQ(r.home_variable, "TONEKIT");
    // The home directory is the destination drive and directory joined: "C:" and "\KEX16" give
    // "C:\KEX16". No environment variable supplies it here.
    EXPECT_STREQ(r.home_dir, "C:\\KEX16");
    EXPECT_STREQ(r.dest_drive, "C:");
    EXPECT_STREQ(r.dest_dir, "\\KEX16");
    EXPECT_STREQ(r.source_dir, "A:");
    EXPECT_STREQ(r.window_title, "Sound Card Software Installation");
    // The file is not at the destination yet: the diskette's copy was read.
    EXPECT_STREQ(r.cfg_path, "TONEKIT.cfg");
    // This must stop the test on failure, because the next line indexes into the list.
    ASSERT_FALSE(r.fixed_drive_names.empty());
    EXPECT_EQ(r.fixed_drive_names[r.dest_drive_index], "C:");
}

TEST(InstallerStartup, RefusalsOfTheInstaller) {
    struct row {
        const char* name;
        startup_options options;
        int exit_code;
        const char* message;
    };
    startup_options low_memory = installer();
    // The installed program accepts 6150 paragraphs, but the installer refuses even 8399: it has a
    // higher limit and its own message, with 525 KBytes in place of 490.
    low_memory.dos.leave_free_paragraphs = 8399;
    // A missing DISK1 ends with 0, unlike the other two refusals.
    const row rows[] = {
        {"no DISK1", installer({"TONEKIT.cfg", "cdrom.cfg", "INSTALL.DAT"}), 0, "\nCould not find list file for DISK 1\n"},
        {"no audio configuration file", installer({"DISK1", "cdrom.cfg", "INSTALL.DAT"}), 1,
         "The Audio Configuration file TONEKIT.cfg could not be found at the\ninstallation disk. \n"},
        {"too little memory", low_memory, 1, "have the recommended 525 KBytes of conventional"},
    };
    for (const row& r : rows) {
        startup_machine sm(r.options);
        EXPECT_EQ(sm.run({}), r.exit_code) << r.name;
        EXPECT_NE(sm.tm.console.find(crlf(r.message)), std::string::npos) << r.name << ":\n" << sm.tm.console;
    }
}

}  // namespace

namespace {

// The audio device stays where the program would place it, but the IDE
// interface is released (no drive type chosen): the system files follow and
// the hand-off runs, as for moved audio resources.
TEST(CardInitialisation, AnotherDeviceMovedHandsOffLikeMovedAudio) {
    startup_options o;
    o.cfg = startup_test::kit_file("TONEKIT.cfg");  // PNP=0: the program places the resources
    // Audio already sits at port 220, IRQ 7 and DMA 1, the same values as in BLASTER below, so the
    // change that is detected has to come from another device.
    o.card_resources[0] = {true, {{0x220, 16}, {0x130, 8}, {0x380, 12}}, {7}, {1}};
    o.environment = {{"BLASTER", "A220 I7 D1 T4"}};
    startup_machine sm(o);
    sm.tm.write("C:\\AUTOEXEC.BAT", "SET BLASTER=A220 I7 D1 T4\r\nSET TONEKIT=C:\\KEX16\r\n");
    // The keys are queued before the run, since nothing can be typed while the entry is running.
    sm.keys({"Enter", "Enter"});
    EXPECT_EQ(sm.run({"/b"}), 1);  // escdfix is not on this machine
    // The two results are separate: the audio start gives 0 even though resources_changed is set,
    // so the hand-off cannot be judged from the start result alone.
    EXPECT_EQ(setup::run.pnp_start_result, 0);
    EXPECT_EQ(setup::run.resources_changed, 1);
    EXPECT_NE(sm.tm.console.find(crlf("                Sound Card PNP Device Resource has been changed.\n\n"
                                      "                AUDPREP will update your system files. Press any key.\n\n"
                                      "Updating sound card's PNP information...\n")),
              std::string::npos)
        << sm.tm.console;
    EXPECT_NE(sm.tm.console.find("FAILED to update Sound card's PNP information"), std::string::npos);
    // Both SET lines already hold the right values and stay as they were; only the PATH line is
    // added at the end.
    EXPECT_EQ(sm.tm.read("C:\\AUTOEXEC.BAT"),
              "SET BLASTER=A220 I7 D1 T4\r\nSET TONEKIT=C:\\KEX16\r\nPATH  %PATH%;C:\\KEX16\r\n");
    // The kit's file starts with PNP=0, so the program has rewritten it by now, although escdfix
    // then failed to run.
    EXPECT_NE(sm.tm.read("C:\\KEX16\\TONEKIT.CFG").find("\nPNP=1"), std::string::npos);
    EXPECT_EQ(setup::proposed_devices[setup::PNP_IDE_CDROM].state, 0);
}

TEST(CardInitialisation, UnwritableAutoexecIsReportedAndNoRestartFollows) {
    startup_options o;
    // Differs from the card's 220, 5 and 1, which is what brings up the question.
    o.environment = {{"BLASTER", "A240 I7 D3 T4"}};
    startup_machine sm(o);
    const std::string autoexec = "SET BLASTER=A240 I7 D3 T4\r\n";
    sm.tm.write("C:\\AUTOEXEC.BAT", autoexec);
    sm.keys({"y"});
    {
        // The editor's new file cannot be made: DOS refuses a name of its own making.
        kit_test::dos_fault refused(sm.tm.m, [](const pc::cpu_regs& call) { return call.ah() == 0x5A ? 5 : 0; });
        // The fault object lives only in this block, so the file is read back below without it. A
        // failed update still ends with 0.
        EXPECT_EQ(sm.run({"/b"}), 0);
    }
    EXPECT_NE(sm.tm.console.find(crlf("(Y/N)? y\n\nAutoexec.bat could not be updated.\n")), std::string::npos)
        << sm.tm.console;
    EXPECT_EQ(sm.tm.console.find("reboot"), std::string::npos) << sm.tm.console;
    // The old file has to survive byte for byte when its replacement cannot be made.
    EXPECT_EQ(sm.tm.read("C:\\AUTOEXEC.BAT"), autoexec);
}

}  // namespace

namespace {

// A disabled audio device: the report says so, shows no audio resources, and
// neither programs the card nor asks about BLASTER.
TEST(CardInitialisation, DisabledAudioDeviceIsReportedWithoutResources) {
    startup_options o;
    o.card_resources[0].enabled = false;
    // These values differ from the default card's on purpose: if they matched, the missing
    // question would prove nothing.
    o.environment = {{"BLASTER", "A240 I7 D3 T4"}};
    startup_machine sm(o);
    EXPECT_EQ(sm.run({"/b"}), 0) << sm.tm.console;
    EXPECT_EQ(setup::run.pnp_start_result, 2);
    // The text is matched in one piece, so no audio resource line can stand between the disabled
    // notice and the MPU-401 line.
    EXPECT_NE(sm.tm.console.find(crlf("                Sound Card Audio Device is disabled.\n\n"
                                      "                  MPU-401 Interface: ON\n")),
              std::string::npos)
        << sm.tm.console;
    // The leading 2 catches any Sound Blaster base such as 220 or 240 without tying the check to
    // one address.
    EXPECT_EQ(sm.tm.console.find("Port Address: 2"), std::string::npos) << sm.tm.console;
    EXPECT_EQ(sm.tm.console.find("(Y/N)"), std::string::npos) << sm.tm.console;
    EXPECT_EQ(setup::card.settings_stored, 0);
}

}  // namespace
