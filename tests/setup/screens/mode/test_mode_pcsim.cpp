// AUDPREP1.EXE on pcsim, from the welcome screen to the mode selection and
// modem screens by key scripts: what ACCEPT writes and what the screen shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/setup/screens/mode/mode_machine.h"
#include "tests/support/pcsim_machine.h"
#include "tests/support/png_screenshot.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t LIGHT_CYAN = 0x55FFFF;  // the greyed look of the other mode's values
constexpr uint32_t RED = 0xAA0000;         // the focus frame

struct configure_run {
    kit_test::pcsim_machine machine{"mode_pcsim"};
    kit_test::pcsim_result result;

    explicit configure_run(const std::string& cdrom_cfg = startup_test::kit_file("cdrom.cfg")) {
        startup_test::install_kit(machine, "AUDPREP1.EXE", startup_test::placed_cfg(), "[pnp]\nmanager = yes\n", 30);
        machine.file("c/KEX16/cdrom.cfg", cdrom_cfg);
        machine.file("c/AUTOEXEC.BAT", startup_test::INSTALLED_AUTOEXEC);
        machine.file("c/WINDOWS/SYSTEM.INI", mode_test::SYSTEM_INI);
    }

    // CARDTUNE with no argument: the welcome screen and the main menu's
    // CONFIGURE lead to the mode selection screen, then the keys, one a line.
    // A run whose keys are used up ends at the time bound with exit code 126.
    void run(const std::string& keys) {
        result = machine.run_keys("Alt+C\nAlt+C\n" + keys,
                                  "--screenshot " + machine.quoted("shot.png") + " 'C:\\KEX16\\CARDTUNE'");
    }
};

using screenshot = kit_test::centred_screenshot;

TEST(ModePcsim, AcceptWithNothingToReportWritesTheFilesAndEnds) {
    configure_run r(mode_test::cdrom_cfg_with_current(4));
    r.run("Alt+A\n");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.out << r.result.err;
    const std::string cfg = r.machine.read("c/KEX16/TONEKIT.CFG");
    EXPECT_NE(cfg.find("PORT1=220,220\r\nIRQ1=5,5\r\nDRQ1=1,1\r\n"), std::string::npos) << cfg;
    // The manager gives the card's codec IRQ 5 and DMA channels 1 and 0.
    EXPECT_NE(cfg.find("IRQ2=11,5\r\nDRQ2=0,1\r\nDRQ3=0,0\r\n"), std::string::npos) << cfg;
    EXPECT_EQ(r.machine.read("c/AUTOEXEC.BAT"),
              "SET BLASTER=A220 I5 D1 T4\r\n@ECHO OFF\r\nSET TONEKIT=C:\\KEX16\r\n");
    EXPECT_NE(r.machine.read("c/WINDOWS/SYSTEM.INI").find("IOAddress=530\r\nInterrupt=5\r\nDMADAC=1\r\nDMAADC=0\r\n"),
              std::string::npos);
}

TEST(ModePcsim, ChoosingWindowsSoundSystemGreysTheSoundBlasterValues) {
    configure_run r;
    // Tab from ACCEPT over SOUND TEST and VOLUME to the mode list, open it, move, confirm.
    r.run("Tab\nTab\nTab\nEnter\nDown\nEnter\n");
    EXPECT_EQ(r.result.exit_code, 126) << "the keys end while the screen waits";
    screenshot shot;
    ASSERT_TRUE(shot.read(r.machine.path("shot.png")));
    EXPECT_GT(shot.count_in_text(-190, 30, 3, LIGHT_CYAN), 0) << "Sound Blaster port greyed";
    EXPECT_EQ(shot.count_in_text(0, 30, 3, LIGHT_CYAN), 0) << "WSS port in the enabled look";
    EXPECT_EQ(shot.at(-157, 112), RED) << "the focus frame stays on the mode list";
    EXPECT_EQ(r.machine.read("c/KEX16/TONEKIT.cfg"), startup_test::placed_cfg()) << "nothing written before ACCEPT";
}

TEST(ModePcsim, ModemSwitchedOnReachesTheSettingsThroughAccept) {
    configure_run r;
    std::string cfg = startup_test::placed_cfg();
    cfg.replace(cfg.find("MODEM=NO"), 8, "MODEM=YES");
    r.machine.file("c/KEX16/TONEKIT.cfg", cfg);
    // MODEM, the Interface list switched on, OK, then ACCEPT: the new modem
    // resources make the hand-off due, and its notice waits for a key.
    r.run("Alt+M\nTab\nEnter\nDown\nEnter\nAlt+O\nAlt+A\n");
    EXPECT_EQ(r.result.exit_code, 126) << r.result.err;
    const std::string written = r.machine.read("c/KEX16/TONEKIT.CFG");
    EXPECT_NE(written.find("COMM=OFF,ON\r\n"), std::string::npos) << written;
    screenshot shot;
    ASSERT_TRUE(shot.read(r.machine.path("shot.png")));
    EXPECT_EQ(shot.at(-37, -87), RED) << "the OK of the hand-off notice has the focus";
}

}  // namespace
