// AUDPREP1.EXE on pcsim from the welcome screen through the main menu: the
// logo, the README viewer and the way out; and an installation to the finish
// screen and its restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/setup/startup/kit_files.h"
#include "tests/support/png_screenshot.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t FACE = 0xAAAAAA;

struct menu_run {
    kit_test::pcsim_machine machine{"menu_pcsim"};
    const std::string autoexec = startup_test::INSTALLED_AUTOEXEC;

    menu_run() {
        startup_test::install_kit(machine, "AUDPREP1.EXE", startup_test::placed_cfg(), "[pnp]\nmanager = yes\n", 60);
        machine.file("c/KEX16/README.TXT", startup_test::kit_file("README.TXT"));
        machine.copy_in(KIT_LOGO_FILE, "c/KEX16/LOGO.BMP");
        machine.file("c/AUTOEXEC.BAT", autoexec);
    }

    kit_test::pcsim_result run(const std::string& keys) {
        return machine.run_keys(keys, "--screenshot " + machine.quoted("shot.png") + " 'C:\\KEX16\\CARDTUNE'");
    }

    // Pixels of a rectangle (kit coordinates) that are not the window's face.
    int marked(int x0, int y0, int x1, int y1) {
        kit_test::png_screenshot shot;
        EXPECT_TRUE(shot.read(machine.path("shot.png")));
        if (shot.width != 640) return -1;
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (shot.at(x, y) != FACE) ++n;
        return n;
    }
};

TEST(menu_pcsim, WelcomeShowsTheLogo) {
    menu_run r;
    // The script ends while the welcome screen waits: the run stops with it on the screen.
    kit_test::pcsim_result result = r.run("wait:1\n");
    kit_test::expect_keys_used_up(result);
    EXPECT_GT(r.marked(222, 284, 418, 367), 1000) << "the logo inside its panel";
    EXPECT_GT(r.marked(160, 232, 480, 250), 100) << "the welcome page's first line";
}

// The kit's headline carries the blanks that close the /b report's box; the
// screens centre their title, so it looks as the bare headline does.
TEST(menu_pcsim, WindowTitleOfTheKitsHeadlineLooksAsTheBareHeadline) {
    auto welcome = [](const std::string& headline) {
        menu_run r;
        std::string cfg = startup_test::placed_cfg();
        const std::string head = "[HEADLINES]\r\n\"";
        const size_t open = cfg.find(head) + head.size(), close = cfg.find('"', open);
        if (!headline.empty()) cfg.replace(open, close - open, headline);
        r.machine.file("c/KEX16/TONEKIT.cfg", cfg);
        kit_test::expect_keys_used_up(r.run("wait:1\n"));
        kit_test::png_screenshot shot;
        EXPECT_TRUE(shot.read(r.machine.path("shot.png")));
        return shot.rgb;
    };
    const std::vector<uint8_t> kit = welcome("");
    ASSERT_FALSE(kit.empty());
    EXPECT_TRUE(kit == welcome("Sound Card Setup and Configuration"));
    EXPECT_FALSE(kit == welcome("Sound Card Setup")) << "the title is on the screenshot";
}

TEST(menu_pcsim, ReadmeViewerPagesThroughTheFile) {
    menu_run r;
    kit_test::pcsim_result result = r.run("Enter\nAlt+V\nwait:1\n");
    kit_test::expect_keys_used_up(result);
    const int first_page = r.marked(20, 400, 400, 413);
    EXPECT_GT(first_page, 100) << "the first line";

    result = r.run("Enter\nAlt+V\nAlt+D\nwait:1\n");
    kit_test::expect_keys_used_up(result);
    // README.TXT has 34 lines: the second page leaves its last six lines empty.
    EXPECT_GT(r.marked(20, 400, 400, 413), 0);
    EXPECT_EQ(r.marked(20, 20, 600, 120), 0);
}

TEST(menu_pcsim, ExitFromTheMenuEndsTheRunCleanly) {
    menu_run r;
    kit_test::pcsim_result result = r.run("Enter\nAlt+V\nAlt+Q\nAlt+E\nAlt+C\nAlt+E\nEnter\n");
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_EQ(result.out.find("not available"), std::string::npos) << result.out;
    EXPECT_EQ(r.machine.read("c/AUTOEXEC.BAT"), r.autoexec);
}

// The installation from the kit's diskettes through the CD-ROM and mode
// screens to the system-file updates: DOS OK, Windows OK, applications OK.
// The copy reads keys between its archives: each diskette waits for its dialog,
// with room for a sanitizer build's larger programs.
const char* const TO_FINISH_KEYS =
    "Alt+C\nAlt+S\nAlt+O\nAlt+O\nAlt+O\n"
    "wait:90\ndisk:A,disk2\nEnter\nwait:90\ndisk:A,disk3\nEnter\nwait:90\ndisk:A,a\nEnter\n"
    "Tab\nDown\nAlt+O\nAlt+O\nAlt+O\nAlt+A\n"
    "Alt+O\nAlt+O\nAlt+O\n";

struct install_to_finish : ::testing::Test {
    kit_test::pcsim_machine machine{"menu_finish"};

    void SetUp() override {
        machine.ini("[machine]\nclock = fast\nmax_seconds = 900\n[drives]\nA = a\nC = c\n[card]\npresent = yes\n"
                    "[pnp]\nmanager = yes\n");
        const fs::path kit = fs::path(KIT_BUILD_DIR) / "kit";
        for (const char* d : {"disk1", "disk2", "disk3"}) ASSERT_TRUE(fs::exists(kit / d)) << d;
        fs::copy(kit / "disk1", machine.path("a"), fs::copy_options::recursive);
        fs::copy(kit / "disk2", machine.path("disk2"), fs::copy_options::recursive);
        fs::copy(kit / "disk3", machine.path("disk3"), fs::copy_options::recursive);
    }
    // A machine without the kit installed, then the installation with `more` keys.
    kit_test::pcsim_result run(const std::string& more) {
        fs::remove_all(machine.path("c"));
        machine.file("c/AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
        machine.file("c/CONFIG.SYS", "FILES=30\r\n");
        machine.file("c/WINDOWS/WIN.INI", "[windows]\r\n");
        machine.file("c/WINDOWS/SYSTEM.INI", "[boot]\r\n");
        fs::create_directories(machine.path("c/WINDOWS/SYSTEM"));
        return machine.run_keys(std::string(TO_FINISH_KEYS) + more,
                                "--screenshot " + machine.quoted("shot.png") + " 'A:\\AUDPREP1.EXE'");
    }
};

// The card's resources moved, so the finish offers only REBOOT, and REBOOT
// first hands the new resources to escdfix.
TEST_F(install_to_finish, HandOffBeforeTheRestart) {
    kit_test::pcsim_result r = run("wait:1\n");
    kit_test::expect_keys_used_up(r);
    kit_test::png_screenshot shot;
    ASSERT_TRUE(shot.read(machine.path("shot.png")));
    EXPECT_EQ(shot.at(268, 105), 0xAA0000u) << "REBOOT, centred and framed";
    for (int x = 375; x <= 450; ++x) ASSERT_EQ(shot.at(x, 105), FACE) << "no EXIT at " << x;
    const std::string autoexec = machine.read("c/AUTOEXEC.BAT");
    EXPECT_NE(autoexec.find("SET TONEKIT=C:\\KEX16\r\n"), std::string::npos) << autoexec;
    EXPECT_EQ(machine.read("c/AUTOEXEC.TKB"), "@ECHO OFF\r\nPATH C:\\DOS\r\n");
    EXPECT_NE(machine.read("c/WINDOWS/SYSTEM.INI").find("[wvx16.drv]"), std::string::npos);

    r = run("Alt+R\nEnter\n");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("You must POWER DOWN your system now.\n"), std::string::npos) << r.out;
    EXPECT_FALSE(machine.exists("c/ZELTESCD.TMP"));
}

}  // namespace
