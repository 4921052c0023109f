// AUDPREP2.EXE on pcsim without a configuration manager, from the main menu to
// the hardware and modem screens by key scripts: what ACCEPT and OK write,
// where the card answers afterwards, the clash test, and the lists switched off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/setup/startup/kit_files.h"
#include "tests/support/png_screenshot.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t RED = 0xAA0000;         // the focus frame
constexpr uint32_t LIGHT_CYAN = 0x55FFFF;  // a switched-off list's item

using startup_test::kit_file;

std::string with_line(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

const std::string AUTOEXEC = startup_test::INSTALLED_AUTOEXEC;
const std::string SYSTEM_INI =
    "[boot]\r\nshell=progman.exe\r\n\r\n[wvx16.drv]\r\nIOAddress=530\r\nInterrupt=5\r\nDMADAC=1\r\nDMAADC=0\r\n"
    "ModemIO=3e8\r\nModemInt=3\r\nModem=OFF\r\n";

// The main menu's CONFIGURE leads to the hardware screen with the focus on ACCEPT.
constexpr const char* TO_HARDWARE_SCREEN = "Alt+C\nAlt+C\n";

struct configure_run {
    kit_test::pcsim_machine machine{"np_screens_pcsim"};
    kit_test::pcsim_result result;

    // A run whose keys are used up waits until the bound of simulated time.
    explicit configure_run(const std::string& cfg = kit_file("TONEKIT.cfg"), int max_seconds = 30) {
        startup_test::install_kit(machine, "AUDPREP2.EXE", cfg, "[pnp]\nmanager = no\n", max_seconds);
        machine.copy_in(CARDCHK_MODULE, "c/CARDCHK.EXE");
        machine.file("c/KEX16/CONFIG.TXT", kit_file("CONFIG.TXT"));
        machine.file("c/AUTOEXEC.BAT", AUTOEXEC);
        machine.file("c/WINDOWS/SYSTEM.INI", SYSTEM_INI);
    }

    // CARDTUNE with no argument and the keys, one a line. A run whose keys
    // are used up ends at the time bound with exit code 126.
    void run(const std::string& keys, const std::string& program = "'C:\\KEX16\\CARDTUNE'") {
        result = machine.run_keys(TO_HARDWARE_SCREEN + keys,
                                  "--screenshot " + machine.quoted("shot.png") + " " + program);
    }
};

using screenshot = kit_test::centred_screenshot;

std::string tabs(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "Tab\n";
    return s;
}

// Open the focused list, move down `steps` items (each a choice), close it.
std::string pick_down(int steps) {
    std::string s = "Enter\n";
    for (int i = 0; i < steps; ++i) s += "Down\n";
    return s + "Enter\n";
}

// The box of a three-line INSTALL.DAT page has the focus frame round its OK.
bool irq_notice_shown(const screenshot& shot) {
    const int box_height = 20 * (3 + 7), box_bottom = (480 - box_height) / 2;
    return shot.png_screenshot::at(283, box_bottom + 20) == RED;
}

// Run from AUTOEXEC.BAT, so the program checking the card runs after it in
// the same power-on.
TEST(NonPnpScreensPcsim, AcceptStoresProgramsAndRewritesTheFiles) {
    // The DSP probe that finds nothing waits out its polls in simulated time.
    configure_run r(kit_file("TONEKIT.cfg"), 300);
    r.machine.file("c/AUTOEXEC.BAT",
                   AUTOEXEC + "C:\\KEX16\\CARDTUNE\r\nC:\\CARDCHK dsp:240 dsp:220 codec:530\r\n");
    // From ACCEPT over SOUND TEST, VOLUME and the mode list to the port list:
    // 240; then the IRQ list: 7 for both modes. ACCEPT's BLASTER notice: EXIT.
    r.run(tabs(4) + pick_down(1) + "Tab\n" + pick_down(1) + "Alt+A\nAlt+E\n", "");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.out << r.result.err;
    EXPECT_EQ(r.result.out, "dsp 240 yes\ndsp 220 no\ncodec 530 yes\n");
    const std::string cfg = r.machine.read("c/KEX16/TONEKIT.CFG");
    EXPECT_NE(cfg.find("PORT1=220,240\r\nIRQ1=5,7\r\nDRQ1=1,1\r\nPORT2=530,530\r\nIRQ2=5,7\r\nDRQ2=1,1\r\nDRQ3=0,0\r\n"),
              std::string::npos)
        << cfg;
    EXPECT_NE(cfg.find("\r\nPNP=0\r\n"), std::string::npos);
    EXPECT_EQ(r.machine.read("c/AUTOEXEC.BAT").substr(0, 27), "SET BLASTER=A240 I7 D1 T4\r\n");
    const std::string ini = r.machine.read("c/WINDOWS/SYSTEM.INI");
    EXPECT_NE(ini.find("IOAddress=530\r\nInterrupt=7\r\nDMADAC=1\r\nDMAADC=0\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("ModemIO=3e8\r\nModemInt=3\r\nModem=OFF\r\n"), std::string::npos)
        << "modem keys stay without the kit's modem";
}

TEST(NonPnpScreensPcsim, ClashBlocksAcceptWithItsNotice) {
    configure_run r;
    // To the MPU-401 IRQ list (the MODEM position passed over): 5, the audio IRQ.
    r.run(tabs(10) + pick_down(1) + "Alt+A\n");
    EXPECT_EQ(r.result.exit_code, 126) << "the notice waits for a key";
    EXPECT_EQ(r.machine.read("c/KEX16/TONEKIT.cfg"), kit_file("TONEKIT.cfg")) << "nothing stored";
    EXPECT_EQ(r.machine.read("c/AUTOEXEC.BAT"), AUTOEXEC);
    screenshot shot;
    ASSERT_TRUE(shot.read(r.machine.path("shot.png")));
    EXPECT_TRUE(irq_notice_shown(shot));
}

TEST(NonPnpScreensPcsim, VolumeScreensSoundTestRunsTheClashTest) {
    // The MPU-401 on the audio IRQ: VOLUME, then its SOUND TEST.
    configure_run r(with_line(kit_file("TONEKIT.cfg"), "IRQ3=9,9", "IRQ3=5,5"));
    r.run("Alt+V\nAlt+S\n");
    EXPECT_EQ(r.result.exit_code, 126);
    screenshot shot;
    ASSERT_TRUE(shot.read(r.machine.path("shot.png")));
    EXPECT_TRUE(irq_notice_shown(shot));
    // Without the clash the sound test's screen comes up instead.
    configure_run clear;
    clear.run("Alt+V\nAlt+S\n");
    ASSERT_TRUE(shot.read(clear.machine.path("shot.png")));
    EXPECT_FALSE(irq_notice_shown(shot));
}

// The largest sample of a run's sound capture.
int loudest_sample(const fs::path& wav) {
    int loudest = 0;
    for (int16_t v : kit_test::wav_samples(wav)) loudest = std::max(loudest, std::abs(int(v)));
    return loudest;
}

TEST(NonPnpScreensPcsim, SoundTestPlaysAtTheScreensChoiceBeforeAccept) {
    configure_run r;
    r.machine.copy_in(fs::path(KIT_BUILD_DIR) / "kitdata/sound/demo8.wav", "c/KEX16/DEMO8.WAV");
    // The Sound Blaster port moved to 240, then SOUND TEST and its 8-bit test.
    r.result = r.machine.run_keys(std::string(TO_HARDWARE_SCREEN) + tabs(4) + pick_down(1) + "Alt+S\nAlt+S\nwait:2\n",
                                  "--audio-out " + r.machine.quoted("out.wav") + " 'C:\\KEX16\\CARDTUNE'");
    EXPECT_EQ(r.result.exit_code, 126) << r.result.err;
    EXPECT_GT(loudest_sample(r.machine.path("out.wav")), 1000) << "the demo sound reached the speakers";
    EXPECT_EQ(r.machine.read("c/KEX16/TONEKIT.cfg"), kit_file("TONEKIT.cfg")) << "nothing stored";
}

TEST(NonPnpScreensPcsim, MpuSwitchedOffGreysItsListsAndTabPassesThem) {
    configure_run r;
    r.run(tabs(8) + pick_down(1) + "Tab\n");
    EXPECT_EQ(r.result.exit_code, 126);
    screenshot shot;
    ASSERT_TRUE(shot.read(r.machine.path("shot.png")));
    EXPECT_GT(shot.count_in_text(198, 90, 3, LIGHT_CYAN), 0) << "MPU-401 port greyed";
    EXPECT_GT(shot.count_in_text(198, 70, 3, LIGHT_CYAN), 0) << "MPU-401 IRQ greyed";
    EXPECT_GT(shot.count_in_text(-187, 32, 3, 0), 0) << "Sound Blaster port in the enabled look";
    EXPECT_GT(shot.count_in_text(3, 32, 3, LIGHT_CYAN), 0) << "WSS port greyed in Sound Blaster mode";
    EXPECT_EQ(shot.at(108, -70), RED) << "Tab from the switch lands on CHANGE OPTIONS";
}

// The mode list's drop-down lies over the big frame; once it closes, the
// captions around it on that frame are still there.
TEST(NonPnpScreensPcsim, ModeChoiceLeavesTheCaptionsAroundTheDropDownDrawn) {
    configure_run r;
    r.run(tabs(3) + pick_down(1));
    EXPECT_EQ(r.result.exit_code, 126);
    screenshot shot;
    ASSERT_TRUE(shot.read(r.machine.path("shot.png")));
    const struct {
        int dx, dy, cells;
        const char* text;
    } captions[] = {{105, 138, 16, "MPU401 Interface"}, {-275, -45, 18, "Additional Options"},
                    {-275, -78, 11, " Game Port:"}, {105, 33, 16, "CD-ROM Interface"}};
    for (const auto& c : captions) EXPECT_GT(shot.count_in_text(c.dx, c.dy, c.cells, 0x000000), 0) << c.text;
}

TEST(NonPnpScreensPcsim, ModemOkProgramsTheCardAndAcceptWritesItsKeys) {
    configure_run r(with_line(kit_file("TONEKIT.cfg"), "MODEM=NO", "MODEM=YES"));
    // MODEM; the Interface list switched on, port 2F8, IRQ 4; OK back; ACCEPT.
    r.run("Alt+M\nTab\nEnter\nUp\nEnter\nTab\n" + pick_down(1) + "Tab\n" + pick_down(1) + "Alt+O\nAlt+A\n");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.out << r.result.err;
    const std::string cfg = r.machine.read("c/KEX16/TONEKIT.CFG");
    EXPECT_NE(cfg.find("COMM_PORT=3e8,2f8\r\nCOMM_IRQ=3,4\r\nCOMM=OFF,ON\r\n"), std::string::npos) << cfg;
    const std::string ini = r.machine.read("c/WINDOWS/SYSTEM.INI");
    EXPECT_NE(ini.find("ModemIO=2f8\r\nModemInt=4\r\nModem=ON\r\n"), std::string::npos) << ini;
}

// The modem screen's jump (its switch off) does not follow the run back to the
// hardware screen: Tab from the mode list reaches the port list again.
TEST(NonPnpScreensPcsim, AfterTheModemScreenTabFromTheModeListReachesThePortList) {
    configure_run r(with_line(kit_file("TONEKIT.cfg"), "MODEM=NO", "MODEM=YES"));
    // MODEM and its OK with the modem off; then from ACCEPT over SOUND TEST,
    // VOLUME and the mode list.
    r.run("Alt+M\nAlt+O\n" + tabs(4));
    EXPECT_EQ(r.result.exit_code, 126) << r.result.err;
    screenshot shot;
    ASSERT_TRUE(shot.read(r.machine.path("shot.png")));
    EXPECT_EQ(shot.at(-108, 38), RED) << "the Sound Blaster port list framed";
    EXPECT_NE(shot.at(-108, -2), RED) << "not the DMA list";
}

TEST(NonPnpScreensPcsim, ModemSwitchedOffTabGoesFromInterfaceToOk) {
    configure_run r(with_line(kit_file("TONEKIT.cfg"), "MODEM=NO", "MODEM=YES"));
    r.run("Alt+M\nTab\nTab\n");
    EXPECT_EQ(r.result.exit_code, 126);
    screenshot shot;
    ASSERT_TRUE(shot.read(r.machine.path("shot.png")));
    EXPECT_GT(shot.count_in_text(-27, -110, 3, LIGHT_CYAN), 0) << "port list greyed";
    EXPECT_EQ(shot.at(88, -105), RED) << "the frame back on OK";
}

}  // namespace
