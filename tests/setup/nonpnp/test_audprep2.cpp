// The edition without a configuration manager, in-process: its refusals and
// memory limits, the card programmed from the file at every start, its
// reading and writing of [SETTINGS], and the modem keys of SYSTEM.INI.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pnp/isapnp.h"
#include "platform/pnp/services.h"
#include "platform/sound/card.h"
#include "setup/card.h"
#include "setup/cfg_file.h"
#include "setup/nonpnp/focus_tab.h"
#include "setup/nonpnp/isapnp_prog.h"
#include "setup/nonpnp/startup2.h"
#include "setup/run_state.h"
#include "setup/win_files.h"
#include "tests/setup/startup/startup_machine.h"
#include "tests/support/pcsim_machine.h"

namespace {

using setup::run;

using kit_test::crlf;
using startup_test::with_setting;

// none attaches no manager at all. The other two attach one and differ in whether it reports the
// card, which is what decides between a normal run and a refusal.
enum class manager { none, without_card, listing_card };

// With chip false the card stays attached and on the Plug-and-Play bus, but its control device
// gets I/O base 0. The base options cover DOS memory, environment, files and the configuration
// text.
struct np2_options {
    bool chip = true;
    manager pnp = manager::none;
    startup_test::startup_options base;
};

np2_options with_cfg(std::string cfg) {
    np2_options o;
    o.base.cfg = std::move(cfg);
    return o;
}

// A machine with the card on the Plug-and-Play ports, and a manager as asked.
struct np2_machine {
    // The order matters. The card has to exist before it can be added to the bus, and the
    // manager's default resources are taken from the card's own settings. The kit files and the
    // program path come last, and nothing runs until run() is called.
    explicit np2_machine(const np2_options& o = {}) : tm(startup_test::machine_options_for(o.base)) {
        pc::sound_card_settings s;
        if (!o.chip) s.devices[pc::LD_CONTROL].io[0] = 0;
        pc::attach_sound_card(tm.m, s);
        pc::isa_pnp_bus& bus = pc::attach_isapnp(tm.m);
        pc::isapnp_add_card(bus, pc::sound_card_isapnp_ops(*tm.m.card));
        if (o.pnp != manager::none) {
            pc::pnp_config c;
            c.card_present = o.pnp == manager::listing_card;
            c.card_defaults = pc::pnp_resources_from_card(tm.m.card->settings.devices);
            pc::attach_pnp(tm.m, c);
        }
        startup_test::write_kit_files(tm, o.base);
        program = startup_test::program_path_for(o.base);
    }

    // Runs the program's entry in this process and returns its exit code; its output is then in
    // tm.console. Inside this struct the name `run` means this method, while the tests'
    // `run.volume_mode` reads the global setup::run.
    int run(std::vector<std::string> args) {
        return startup_test::run_entry(tm, setup::nonpnp::audprep2_main, program, std::move(args));
    }
    // What the card holds for a logical device after the run, which is how the tests see whether
    // programming reached it.
    const pc::card_resources& device(int n) const { return tm.m.card->res[size_t(n)]; }

    kit_test::test_machine tm;
    std::string program;
};

TEST(Audprep2Startup, RefusalsAndWhatRunsDespiteAManager) {
    struct row {
        const char* name;
        np2_options options;
        int exit_code;
        const char* message;
    };
    np2_options listed, no_chip, manager_elsewhere, listed_without_files;
    listed.pnp = manager::listing_card;
    no_chip.chip = false;
    manager_elsewhere.pnp = manager::without_card;
    // Refused before any file is looked at.
    listed_without_files.pnp = manager::listing_card;
    // No kit files and no home variable would be trouble enough for a later step, so getting the
    // same Plug-and-Play message shows that the manager check comes before them.
    listed_without_files.base.kit_files = {};
    listed_without_files.base.home_variable = false;
    const row rows[] = {
        {"manager lists the card", listed, 1,
         "\n        Error! AUDPREP2 can not run in a Plug and Play system. Program aborted.\n\n"},
        {"listed, no files", listed_without_files, 1,
         "\n        Error! AUDPREP2 can not run in a Plug and Play system. Program aborted.\n\n"},
        {"no chip", no_chip, 1, "\n        Error! Sound Card is not installed. Program aborted.\n\n"},
        {"manager without the card", manager_elsewhere, 0, "     Initializing sound card in Sound Blaster Pro Mode...\n"},
    };
    for (const row& r : rows) {
        np2_machine nm(r.options);
        EXPECT_EQ(nm.run({"/b"}), r.exit_code) << r.name;
        // A refusal must be the entire console output, so it is compared whole. A normal run
        // prints more around the expected line, so that line is just searched for.
        if (r.exit_code == 1) EXPECT_EQ(nm.tm.console, crlf(r.message)) << r.name;
        else EXPECT_NE(nm.tm.console.find(crlf(r.message)), std::string::npos) << r.name << ":\n" << nm.tm.console;
    }
}

// The limits are counted in paragraphs of 16 bytes left free, so 5050 means 80,800 bytes, while
// the refusal texts speak of 470 and 505 KBytes. Each limit is tried at the last value accepted
// and at one paragraph less.
TEST(Audprep2Startup, MemoryLimitsOfThisEdition) {
    struct row {
        bool installer;
        int free_paragraphs;
        const char* refusal;  // nullptr: the screens are reached
    };
    const row rows[] = {
        {false, 5050, nullptr},
        {false, 5049, "have the recommended 470 KBytes of conventional"},
        {true, 7250, nullptr},
        {true, 7249, "have the recommended 505 KBytes of conventional"},
    };
    for (const row& r : rows) {
        np2_options o;
        o.base.dos.leave_free_paragraphs = r.free_paragraphs;
        // Started from diskette with no home variable and the diskette's set of files, the program
        // takes the installer's path and with it the higher limit of 7250.
        if (r.installer) {
            o.base.from_diskette = true;
            o.base.home_variable = false;
            o.base.kit_files = {"DISK1", "TONEKIT.cfg", "cdrom.cfg", "INSTALL.DAT"};
        }
        np2_machine nm(o);
        // The exit code is 1 whether memory is refused or the screens are reached, so the console
        // text has to tell the two apart.
        EXPECT_EQ(nm.run({}), 1);
        const std::string& console = nm.tm.console;
        if (r.refusal) {
            EXPECT_NE(console.find(r.refusal), std::string::npos) << r.free_paragraphs << ":\n" << console;
        } else {
            EXPECT_EQ(console.find("Warning!"), std::string::npos) << r.free_paragraphs << ":\n" << console;
            EXPECT_NE(console.find("set-up screens"), std::string::npos) << console;
        }
    }
}

// Screens, volume control and installer alike program the card from the
// file's current values before the memory check; /b does it in the command line.
TEST(Audprep2Startup, EveryModeProgramsTheCardFromTheFile) {
    // The first values stay 220 and 5 while the current ones become 240 and 7. Finding 240h and
    // IRQ 7 in the card therefore proves that the current column was used.
    std::string cfg = with_setting(startup_test::placed_cfg(), "PORT1", "PORT1=220,240");
    cfg = with_setting(cfg, "IRQ1", "IRQ1=5,7");
    struct row {
        std::vector<std::string> args;
        int exit_code;
        uint8_t volume_mode;
    };
    // The columns are arguments, exit code and volume mode. /b alone ends with 0, but together
    // with /m it ends with 1, and the card has to be programmed all the same.
    const row rows[] = {{{}, 1, 0}, {{"/v"}, 1, 1}, {{"/i"}, 1, 0}, {{"/b"}, 0, 0}, {{"/m", "/b"}, 1, 0}};
    for (const row& r : rows) {
        // A new machine for each row, so the resources checked below cannot be left over from the
        // row before.
        np2_machine nm(with_cfg(cfg));
        EXPECT_EQ(nm.run(r.args), r.exit_code) << nm.tm.console;
        EXPECT_EQ(run.volume_mode, r.volume_mode);
        EXPECT_EQ(nm.device(pc::LD_AUDIO).io[0], 0x240) << r.args.size();
        EXPECT_EQ(nm.device(pc::LD_AUDIO).irq, 7) << r.args.size();
        EXPECT_EQ(nm.tm.console.find("Warning!"), std::string::npos) << nm.tm.console;
    }
}

TEST(Audprep2CommandLine, UsageErrorsAndOptionsAsInTheOtherEdition) {
    struct row {
        std::vector<std::string> args;
        int exit_code;
        const char* printed;
    };
    // An unknown option is fatal when it stands alone, as /x does, but next to /b the unknown /q
    // is reported and ignored and the run still ends with 0. /2 gives the usage text even with /b
    // beside it.
    const row rows[] = {
        {{"/x"}, 1, "\nUsage: AUDPREP <option>\n"},
        {{"/2", "/b"}, 1, "\nUsage: AUDPREP <option>\n"},
        {{"/v", "/c"}, 1, "set-up screens"},
        {{"/b", "/q"}, 0, "\nError! /q is an invalid option; option ignored.\n"},
        {{"/b", "/INFO:qmvfr"}, 0, "edition for systems without Plug and Play"},
    };
    for (const row& r : rows) {
        np2_machine nm;
        EXPECT_EQ(nm.run(r.args), r.exit_code) << r.args[0];
        EXPECT_NE(nm.tm.console.find(crlf(r.printed)), std::string::npos) << r.args[0] << ":\n" << nm.tm.console;
    }
}

// No BLASTER question however the variable stands, and the file stays as it was.
TEST(Audprep2CommandLine, InitialisationAsksNothingAndRewritesNothing) {
    // The variable is set on purpose, so that there is something a question could be about. The
    // file is then compared whole, so even a rewrite that changed just its layout would fail.
    np2_options o;
    o.base.environment = {{"BLASTER", "A240 I7 D3 T4"}};
    np2_machine nm(o);
    EXPECT_EQ(nm.run({"/b"}), 0);
    EXPECT_EQ(nm.tm.console.find("Sound Blaster environment variable"), std::string::npos) << nm.tm.console;
    EXPECT_EQ(nm.tm.read("C:\\KEX16\\TONEKIT.cfg"), startup_test::placed_cfg());
}

}  // namespace

namespace {

// The edition is set before init_settings_defaults runs, so the defaults are filled with it
// already in place.
setup::setup_settings non_pnp_settings() {
    setup::setup_settings s;
    s.edition = setup::EDITION_NON_PNP;
    setup::init_settings_defaults(s);
    return s;
}

// One line of [SETTINGS] as text, before any conversion. A key with a single value, such as PNP,
// has an empty `current`.
struct setting_line {
    const char* key;
    const char* first;
    const char* current;
};

// Lines read in order into a fresh non-PnP record, then every row's text.
TEST(Audprep2Settings, OneIrqAndOneDmaChannelServeBothModes) {
    struct row {
        const char* name;
        std::vector<setting_line> lines;
        int row;
        int first, current;
        const char* written;
    };
    using namespace setup;
    // IRQ1=5,7 fills the IRQ2 row as well, and a following IRQ2=11,11 no longer changes it. DRQ1
    // does the same for DRQ2, whichever line comes first. The 10-bit form of a port is its low ten
    // bits: 530h becomes 130h and E80h becomes 280h. It is widened again as a current value, but
    // as a first value it makes the line be passed over.
    const std::vector<row> rows = {
        {"IRQ1 sets the WSS IRQ", {{"IRQ1", "5", "7"}, {"IRQ2", "11", "11"}}, ROW_IRQ2, 5, 7, "5,7"},
        {"IRQ1 itself", {{"IRQ1", "5", "7"}, {"IRQ2", "11", "11"}}, ROW_IRQ1, 5, 7, "5,7"},
        {"IRQ2 alone is passed over", {{"IRQ2", "9", "9"}}, ROW_IRQ2, 11, 11, "11,11"},
        {"IRQ1 outside its list", {{"IRQ1", "9", "9"}}, ROW_IRQ2, 11, 11, "11,11"},
        {"DRQ1 sets the playback channel", {{"DRQ2", "0", "0"}, {"DRQ1", "1", "3"}}, ROW_DRQ2, 1, 3, "1,3"},
        {"DRQ2 before DRQ1 is passed over", {{"DRQ1", "1", "3"}, {"DRQ2", "0", "0"}}, ROW_DRQ2, 1, 3, "1,3"},
        {"PORT2 current in its 10-bit form", {{"PORT2", "530", "130"}}, ROW_PORT2, 0x530, 0x530, "530,530"},
        {"PORT2 280 is E80", {{"PORT2", "F40", "280"}}, ROW_PORT2, 0xF40, 0xE80, "F40,E80"},
        {"PORT2 whole", {{"PORT2", "604", "F40"}}, ROW_PORT2, 0x604, 0xF40, "604,F40"},
        {"PORT2 first value in 10-bit form passes the line over", {{"PORT2", "130", "F40"}}, ROW_PORT2, 0x530, 0x530,
         "530,530"},
        {"PNP 1 is 0", {{"PNP", "1", ""}}, ROW_PNP, 0, 0, "0"},
        {"PNP never read", {}, ROW_PNP, 1, 1, "0"},
        {"COMM_IRQ text longer than ten", {{"COMM_IRQ", "-1000", "-1000"}}, ROW_COMM_IRQ, -1000, -1000, "-1000,-1000"},
    };
    for (const row& r : rows) {
        setup_settings s = non_pnp_settings();
        // A line that is passed over still returns true, so the result says nothing about whether
        // a value was stored. The table checks below do that.
        for (const setting_line& l : r.lines) EXPECT_TRUE(store_setting_text(s, l.key, l.first, l.current)) << r.name;
        EXPECT_EQ(s.table[r.row].first, r.first) << r.name;
        EXPECT_EQ(s.table[r.row].current, r.current) << r.name;
        // The texts are built from the table in one go, so this has to follow the last stored
        // line. The table and the text can differ: PNP never read stays 1 in the table but is
        // written as 0.
        build_value_lists(s);
        EXPECT_STREQ(s.entries[r.row].value_text, r.written) << r.name;
    }
}

// The other edition reads the same lines its own way.
TEST(Audprep2Settings, ThePlugAndPlayEditionKeepsItsRules) {
    using namespace setup;
    // The edition is left at its initial value here. IRQ2 then keeps its own 9, and the COMM_IRQ
    // text is cut to "-1000,-10", nine characters, where the non-PnP edition writes all eleven of
    // "-1000,-1000".
    setup_settings s;
    init_settings_defaults(s);
    for (setting_line l : {setting_line{"IRQ1", "5", "7"}, {"IRQ2", "9", "9"}, {"PORT2", "530", "130"},
                           {"PNP", "0", ""}, {"COMM_IRQ", "-1000", "-1000"}})
        store_setting_text(s, l.key, l.first, l.current);
    EXPECT_EQ(s.table[ROW_IRQ2].current, 9);
    EXPECT_EQ(s.table[ROW_PORT2].current, 0x530);
    build_value_lists(s);
    EXPECT_STREQ(s.entries[ROW_PNP].value_text, "0");
    EXPECT_STREQ(s.entries[ROW_COMM_IRQ].value_text, "-1000,-10");
}

TEST(Audprep2Settings, FileReadAndWrittenBack) {
    kit_test::test_machine tm;
    std::string cfg = with_setting(startup_test::kit_file("TONEKIT.cfg"), "IRQ1", "IRQ1=5,7");
    cfg = with_setting(cfg, "DRQ1", "DRQ1=1,3");
    cfg = with_setting(cfg, "PNP", "PNP=1");
    tm.write("C:\\KEX16\\TONEKIT.CFG", cfg);
    setup::setup_settings s = non_pnp_settings();
    // The path is passed as a writable array together with its size, so a string literal would not
    // do.
    char path[80] = "C:\\KEX16\\TONEKIT.CFG";
    ASSERT_EQ(setup::parse_audio_cfg(s, path, sizeof path), 0);
    // The capture channel apart from playback 3 becomes 0.
    EXPECT_EQ(s.table[setup::ROW_DRQ3].current, 0);
    setup::card_settings stored;
    stored.settings_stored = 1;
    ASSERT_EQ(setup::write_cfg_file(s, stored, path, "", "", 1, 0), 0);
    std::string written = kit_test::without_cr(tm.read("C:\\KEX16\\TONEKIT.CFG"));
    // The line breaks at both ends of each text tie it to a complete line, so IRQ1=5,7 cannot
    // match inside a longer one. IRQ2 and DRQ2 were not edited above and must come out equal to
    // IRQ1 and DRQ1, and the PNP=1 that was read must come back as 0.
    for (const char* line : {"\nIRQ1=5,7\n", "\nIRQ2=5,7\n", "\nDRQ1=1,3\n", "\nDRQ2=1,3\n", "\nDRQ3=0,0\n",
                             "\nPORT2=530,530\n", "\nPNP=0\n"})
        EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
}

}  // namespace

namespace {

// The modem keys are spelt three different ways, one of them with spaces inside the name and round
// the equals sign, so replacing them depends on a comparison that ignores case and spaces. A
// further section follows, so the end of the driver section can be checked too.
constexpr const char* OLD_SYSTEM_INI =
    "[boot]\r\nshell=progman.exe\r\n\r\n"
    "[wvx16.drv]\r\nIOAddress=530\r\nInterrupt=11\r\nDMADAC=0\r\nDMAADC=1\r\n"
    "MPU401=YES\r\nMPU401IO=330\r\nMPU401Int=9\r\nMODEM=OFF\r\nmodemio=3e8\r\nModem Int = 3\r\n"
    "[mci]\r\nCDAudio=mcicda.drv\r\n";

// The settings update's view of the driver section's modem keys: replaced only
// in this edition and only with a modem in the kit, never added.
TEST(Audprep2SystemIni, ModemKeysFollowTheSettings) {
    struct row {
        const char* name;
        setup::program_edition edition;
        uint8_t modem_option;
        const char* section;  // the [wvx16.drv] lines after the settings update
    };
    // The name refers to the modem keys. The audio lines are updated here as well: Interrupt goes
    // from 11 to 7, DMADAC from 0 to 1 and DMAADC from 1 to 0.
    const char* unchanged =
        "IOAddress=530\r\nInterrupt=7\r\nDMADAC=1\r\nDMAADC=0\r\n"
        "MPU401=YES\r\nMPU401IO=330\r\nMPU401Int=9\r\nMODEM=OFF\r\nmodemio=3e8\r\nModem Int = 3\r\n";
    const row rows[] = {
        {"modem in the kit", setup::EDITION_NON_PNP, 1,
         "IOAddress=530\r\nInterrupt=7\r\nDMADAC=1\r\nDMAADC=0\r\n"
         "MPU401=YES\r\nMPU401IO=330\r\nMPU401Int=9\r\nModem=ON\r\nModemIO=2f8\r\nModemInt=5\r\n"},
        {"no modem in the kit", setup::EDITION_NON_PNP, 0, unchanged},
        {"other edition", setup::EDITION_PNP, 1, unchanged},
    };
    for (const row& r : rows) {
        kit_test::test_machine tm;
        tm.write("C:\\WINDOWS\\SYSTEM.INI", OLD_SYSTEM_INI);
        setup::setup_settings s = non_pnp_settings();
        // Replaces the edition after the defaults were filled for the non-PnP one, so the rows
        // start from the same values and differ just in edition and modem option.
        s.edition = r.edition;
        s.modem_option = r.modem_option;
        std::snprintf(s.windows_dir, sizeof s.windows_dir, "C:\\WINDOWS");
        std::snprintf(s.backup_ext, sizeof s.backup_ext, "tkb");
        s.table[setup::ROW_IRQ2].current = 7;
        s.table[setup::ROW_DRQ2].current = 1;
        // These three rows become Modem=ON, ModemIO=2f8 and ModemInt=5, with the port written in
        // lower-case hex.
        s.table[setup::ROW_COMM].current = 1;
        s.table[setup::ROW_COMM_PORT].current = 0x2F8;
        s.table[setup::ROW_COMM_IRQ].current = 5;
        ASSERT_EQ(setup::update_system_ini(s), 0) << r.name;
        std::string ini = tm.read("C:\\WINDOWS\\SYSTEM.INI");
        // The section header and the next section's name enclose the expected lines, so an extra
        // line added anywhere in between fails the search.
        std::string want = std::string("[wvx16.drv]\r\n") + r.section + "[mci]";
        EXPECT_NE(kit_test::without_cr(ini).find(kit_test::without_cr(want)), std::string::npos) << r.name << ":\n" << ini;
    }
}

// Here the installer writes a new driver section into a file that has none. modem_lines decides
// whether the modem keys appear at all, and without it modem_on has no effect. A modem that is off
// still gets its port and IRQ written.
TEST(Audprep2SystemIni, InstallersDriverSectionNamesTheModem) {
    struct row {
        bool modem_lines;
        bool modem_on;
        const char* tail;
    };
    const row rows[] = {
        {true, true, "MPU401IO=330\nMPU401Int=9\n\nMODEM=ON\nMODEMIO=2f8\nMODEMInt=5\n\n"},
        {true, false, "MPU401IO=330\nMPU401Int=9\n\nMODEM=OFF\nMODEMIO=2f8\nMODEMInt=5\n\n"},
        {false, true, "MPU401IO=330\nMPU401Int=9\n\n"},
    };
    for (const row& r : rows) {
        kit_test::test_machine tm;
        tm.write("C:\\WINDOWS\\SYSTEM.INI", "[boot]\r\ndrivers=mmsystem.dll\r\n\r\n[mci]\r\nCDAudio=mcicda.drv\r\n");
        setup::install_lists lists;
        std::snprintf(lists.custom.windrv, sizeof lists.custom.windrv, "wvx16.drv");
        std::snprintf(lists.custom.vxd, sizeof lists.custom.vxd, "vwvx16d.386");
        std::snprintf(lists.custom.backup, sizeof lists.custom.backup, "tkb");
        setup::windows_driver_values v;
        v.modem_lines = r.modem_lines;
        v.modem_on = r.modem_on;
        v.modem_port = 0x2F8;
        v.modem_irq = 5;
        ASSERT_EQ(setup::update_windows_files("C:\\WINDOWS", "C:\\KEX16", false, false, lists, v), 0);
        std::string ini = kit_test::without_cr(tm.read("C:\\WINDOWS\\SYSTEM.INI"));
        // The length is checked first because the subtraction would wrap round for a file shorter
        // than the tail, and compare would throw for a start past the end. The match is made at
        // the very end of the file, so nothing may follow the driver section.
        EXPECT_TRUE(ini.size() >= std::string(r.tail).size() &&
                    ini.compare(ini.size() - std::strlen(r.tail), std::string::npos, r.tail) == 0)
            << ini;
    }
}

}  // namespace

namespace {

// The next position is one further on, wrapping at the count, so 3 of 4 goes to 0 and a single
// position stays at 0. A jump replaces that step when the position is its start and its target is
// not 0. In state 10 position 5 is then passed over without a modem and 9 without a CD-ROM, so a
// jump from 6 to 9 ends at 10. State 11 passes over nothing.
TEST(Audprep2FocusTab, JumpsOverSwitchedOffControls) {
    using setup::nonpnp::tab_context;
    struct row {
        const char* name;
        tab_context c;
        int next;
    };
    // position, count, state, jump from, jump to, CD-ROM option, modem option
    const row rows[] = {
        {"plain step", {2, 4, 20, 0, 0, 1, 1}, 3},
        {"wraps", {3, 4, 20, 0, 0, 1, 1}, 0},
        {"modem off: Interface to OK", {0, 4, 20, 0, 3, 1, 1}, 3},
        {"jump elsewhere is no step", {1, 4, 20, 0, 3, 1, 1}, 2},
        {"jump to 0 is none", {0, 4, 20, 0, 0, 1, 1}, 1},
        {"one position keeps it", {0, 1, 12, 5, 0, 1, 1}, 0},
        {"hardware, no modem: 4 to 6", {4, 14, 10, 0, 0, 0, 0}, 6},
        {"hardware, no CD-ROM: 8 to 10", {8, 14, 10, 0, 0, 0, 0}, 10},
        {"hardware, kit has both", {4, 14, 10, 0, 0, 1, 1}, 5},
        {"hardware jump from 6 without CD-ROM", {6, 14, 10, 6, 9, 0, 1}, 10},
        {"hardware jump from 6 with CD-ROM", {6, 14, 10, 6, 9, 1, 1}, 9},
        {"other screen, no modem: 4 steps on", {4, 14, 11, 0, 0, 0, 0}, 5},
    };
    for (const row& r : rows) EXPECT_EQ(setup::nonpnp::next_tab_position(r.c), r.next) << r.name;
}

}  // namespace
