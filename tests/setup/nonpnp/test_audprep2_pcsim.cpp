// AUDPREP2.EXE on pcsim, installed as CARDTUNE on a machine with the card and
// no configuration manager: the /b report, the card answering where the audio
// configuration file puts it, and the refusal where a manager lists the card.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/setup/startup/kit_files.h"

namespace {

namespace fs = std::filesystem;

using kit_test::pcsim_result;

using startup_test::headline_box;
using startup_test::kit_file;
using startup_test::with_setting;

// The kit's file with the Sound Blaster at 240h, IRQ 7, DMA 3 for this run.
std::string moved_cfg() {
    std::string cfg = with_setting(kit_file("TONEKIT.cfg"), "PORT1", "PORT1=220,240");
    cfg = with_setting(cfg, "IRQ1", "IRQ1=5,7");
    return with_setting(cfg, "DRQ1", "DRQ1=1,3");
}

const std::string AUTOEXEC = "@ECHO OFF\r\nSET TONEKIT=C:\\KEX16\r\n";

struct kit_machine {
    kit_test::pcsim_machine machine{"audprep2_pcsim"};

    explicit kit_machine(const std::string& cfg, bool manager = false) {
        startup_test::install_kit(machine, "AUDPREP2.EXE", cfg,
                                  std::string("[pnp]\nmanager = ") + (manager ? "yes" : "no") + "\n");
        machine.copy_in(fs::path(NONPNP_TEST_MODULE_DIR) / "CARDCHK.EXE", "c/CARDCHK.EXE");
        machine.file("c/AUTOEXEC.BAT", AUTOEXEC);
    }

    pcsim_result run(const std::string& args) { return startup_test::run_console(machine, args); }
};

TEST(Audprep2Pcsim, InitialisesTheCardFromTheFileAndReportsIt) {
    kit_machine km(moved_cfg());
    pcsim_result r = km.run("'C:\\KEX16\\CARDTUNE' /b");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, headline_box() + startup_test::sb_pro_report("240", "7", "3"));
    // Nothing is handed off or rewritten: the file's values are the card's.
    EXPECT_EQ(km.machine.read("c/KEX16/TONEKIT.cfg"), moved_cfg());
    EXPECT_FALSE(km.machine.exists("c/ZELTESCD.TMP"));
}

// As DOSSTART.BAT would: the installed program initialises the card at boot,
// and a program run after it finds the DSP and the codec where the file says.
TEST(Audprep2Pcsim, TheCardAnswersAtTheFilesResourcesAfterBoot) {
    kit_machine km(with_setting(moved_cfg(), "PORT2", "PORT2=530,F40"));
    km.machine.file("c/AUTOEXEC.BAT", AUTOEXEC + "C:\\KEX16\\CARDTUNE /b\r\n");
    pcsim_result r = km.run("'C:\\CARDCHK' dsp:240 dsp:220 codec:F40 codec:530");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("Port Address: 240\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("dsp 240 yes\ndsp 220 no\ncodec F40 yes\ncodec 530 no\n"), std::string::npos) << r.out;
}

// One IRQ and one DMA channel serve both modes; with the capture channel
// apart, the report names both.
TEST(Audprep2Pcsim, WindowsSoundSystemRunTakesTheSharedIrqAndDma) {
    kit_machine km(moved_cfg());
    pcsim_result r = km.run("'C:\\KEX16\\CARDTUNE' /B /W");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("     Initializing sound card in Windows Sound System Mode...\n"
                         "\n                       Port Address: 530\n"
                         "                        IRQ Channel: 7\n"
                         "               DMA Playback Channel: 3\n"
                         "                DMA Capture Channel: 0\n"),
              std::string::npos)
        << r.out;
}

TEST(Audprep2Pcsim, RefusedWhereTheManagerListsTheCard) {
    kit_machine km(moved_cfg(), true);
    pcsim_result r = km.run("'C:\\KEX16\\CARDTUNE' /b");
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_EQ(r.out, "\n        Error! AUDPREP2 can not run in a Plug and Play system. Program aborted.\n\n");
}

// The run's last step points DOSSTART.BAT at the installed program.
TEST(Audprep2Pcsim, DosstartStartsTheInstalledProgram) {
    kit_machine km(moved_cfg());
    km.machine.file("c/AUTOEXEC.BAT", AUTOEXEC + "SET WINBOOTDIR=C:\\WINDOWS\r\n");
    km.machine.file("c/WINDOWS/WIN.COM", "");
    pcsim_result r = km.run("'C:\\KEX16\\CARDTUNE' /b");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(kit_test::without_cr(km.machine.read("c/WINDOWS/DOSSTART.BAT")), "C:\\KEX16\\CARDTUNE /b\n");
}

}  // namespace
