// AUDPREP1.EXE /b on pcsim: the resource report as the console shows it, the
// hand-off to escdfix when the card's resources move, and the BLASTER question.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/setup/startup/kit_files.h"

namespace {

namespace fs = std::filesystem;

using kit_test::pcsim_result;

using startup_test::headline_box;

// The installed kit on C:\KEX16 of a machine with the card and the manager.
struct kit_machine {
    kit_test::pcsim_machine machine{"audprep1_pcsim"};
    fs::path dir = machine.dir;
    fs::path kex16 = dir / "c" / "KEX16";

    explicit kit_machine(const std::string& cfg = startup_test::placed_cfg(), const std::string& card_keys = "") {
        startup_test::install_kit(machine, "AUDPREP1.EXE", cfg, card_keys + "[pnp]\nmanager = yes\n");
        machine.module("ESCDFIX.EXE", "c/KEX16/ESCDFIX.EXE");
        autoexec(startup_test::INSTALLED_AUTOEXEC);
    }

    void autoexec(const std::string& text) { machine.file("c/AUTOEXEC.BAT", text); }
    std::string file(const std::string& relative) const { return machine.read(relative); }

    pcsim_result run(const std::string& args, const std::string& keys = "") {
        return startup_test::run_console(machine, args, keys);
    }
};

TEST(Audprep1Pcsim, InitialisesTheCardAndReportsItsResources) {
    kit_machine km;
    pcsim_result r = km.run("'C:\\KEX16\\CARDTUNE' /b");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, headline_box() + startup_test::sb_pro_report("220", "5", "1"));
    EXPECT_FALSE(fs::exists(km.dir / "c" / "ZELTESCD.TMP"));
}

// /W selects Windows Sound System for this run only; with two DMA channels the
// report names playback and capture apart. The file keeps its MODE.
TEST(Audprep1Pcsim, WindowsSoundSystemRunReportsBothDmaChannels) {
    kit_machine km(startup_test::placed_cfg(), "capture_dma = 0\n");
    std::string cfg_before = km.file("c/KEX16/TONEKIT.cfg");
    pcsim_result r = km.run("'C:\\KEX16\\CARDTUNE' /B /W /f /c /x");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("\nError! /x is an invalid option; option ignored.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("     Initializing sound card in Windows Sound System Mode...\n"
                         "\n                       Port Address: 530\n"
                         "                        IRQ Channel: 5\n"
                         "               DMA Playback Channel: 1\n"
                         "                DMA Capture Channel: 0\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(km.file("c/KEX16/TONEKIT.cfg"), cfg_before);
}

// The kit as shipped asks the program to place the card's resources; the
// placement moves the codec, so the system files follow and escdfix runs.
TEST(Audprep1Pcsim, MovedResourcesAreHandedOffToEscdfix) {
    kit_machine km(startup_test::kit_file("TONEKIT.cfg"));
    pcsim_result r = km.run("'C:\\KEX16\\CARDTUNE' /b", "Enter\nEnter\n");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find(headline_box() +
                         "                Sound Card PNP Device Resource has been changed.\n\n"
                         "                AUDPREP will update your system files. Press any key.\n\n"
                         "Updating sound card's PNP information...\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("You must POWER DOWN your system now.\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Port Address"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(km.dir / "c" / "ZELTESCD.TMP"));
    std::string autoexec = km.file("c/AUTOEXEC.BAT");
    EXPECT_EQ(autoexec.rfind("SET BLASTER=A220 I7 D1 T4\r\nSET TONEKIT=C:\\KEX16\r\n", 0), 0u) << autoexec;
    std::string cfg = km.file("c/KEX16/TONEKIT.CFG");
    EXPECT_NE(cfg.find("\nPNP=1"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\nIRQ1=5,7"), std::string::npos) << cfg;

    // After the power cycle the card answers at the placed resources and
    // nothing is handed off again.
    pcsim_result again = km.run("'C:\\KEX16\\CARDTUNE' /b");
    EXPECT_EQ(again.exit_code, 0) << again.out;
    EXPECT_NE(again.out.find("                        IRQ Channel: 7\n"), std::string::npos) << again.out;
    EXPECT_EQ(again.out.find("PNP Device Resource"), std::string::npos) << again.out;
}

TEST(Audprep1Pcsim, HandOffWithoutEscdfixEndsWithOne) {
    kit_machine km(startup_test::kit_file("TONEKIT.cfg"));
    fs::remove(km.kex16 / "ESCDFIX.EXE");
    pcsim_result r = km.run("'C:\\KEX16\\CARDTUNE' /b", "Enter\nEnter\n");
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.out.find("\nFAILED to update Sound card's PNP information"), std::string::npos) << r.out;
}

TEST(Audprep1Pcsim, BlasterQuestionAcceptsOnlyY) {
    const std::string question =
        "Your Sound Blaster environment variable in Autoexec.bat is different\n"
        "from the Sound card's current Sound Blaster setting. Do you want to\n"
        "update your Autoexec.bat Sound Blaster environement variable (Y/N)? ";
    const std::string old_autoexec = "@ECHO OFF\r\nSET TONEKIT=C:\\KEX16\r\nSET BLASTER=A240 I7 D3 T4\r\n";
    for (const char* no : {"Enter\n", "N\n"}) {
        kit_machine km;
        km.autoexec(old_autoexec);
        pcsim_result r = km.run("'C:\\KEX16\\CARDTUNE' /b", no);
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_NE(r.out.find("Input Source Select: MIC\n\n" + question), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("reboot"), std::string::npos) << r.out;
        EXPECT_EQ(km.file("c/AUTOEXEC.BAT"), old_autoexec);
    }

    kit_machine km;
    km.autoexec(old_autoexec);
    pcsim_result r = km.run("'C:\\KEX16\\CARDTUNE' /b", "y\nEnter\n");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find(question + "y\n\nYou must reboot the system now. Hit any key to reboot.\n"
                                    "Rebooting System, please wait.....\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(km.file("c/AUTOEXEC.BAT"), "SET BLASTER=A220 I5 D1 T4\r\n@ECHO OFF\r\nSET TONEKIT=C:\\KEX16\r\n");
    // The restart boots the rewritten AUTOEXEC.BAT: the question is not asked again.
    EXPECT_EQ(r.out.find(question), r.out.rfind(question)) << r.out;
}

// The same moved resources with a last AUTOEXEC.BAT line that has no line
// end: it stays whole, and the lines written after it stay lines of their own.
TEST(Audprep1Pcsim, MovedResourcesKeepAnUnterminatedLastLineWhole) {
    kit_machine km(startup_test::kit_file("TONEKIT.cfg"));
    km.autoexec("@ECHO OFF\r\nSET TONEKIT=C:\\KEX16\r\nPATH C:\\DOS");
    pcsim_result r = km.run("'C:\\KEX16\\CARDTUNE' /b", "Enter\nEnter\n");
    EXPECT_EQ(r.exit_code, 0) << r.out;
    const std::string autoexec = km.file("c/AUTOEXEC.BAT");
    EXPECT_NE(autoexec.find("\r\nPATH C:\\DOS\r\n"), std::string::npos) << autoexec;
    EXPECT_NE(autoexec.find("\r\nPATH  %PATH%;C:\\KEX16\r\n"), std::string::npos) << autoexec;
    EXPECT_EQ(autoexec.find("DOSPATH"), std::string::npos) << autoexec;
}

}  // namespace
