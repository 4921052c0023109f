// AUDPREP1.EXE on pcsim from the welcome screen through the main menu: the
// logo, the README viewer, and the way out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/setup_startup/startup_machine.h"
#include "tests/support/pcsim_machine.h"
#include "tests/support/png_screenshot.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t FACE = 0xAAAAAA;

struct menu_run {
    kit_test::pcsim_machine machine{"menu_pcsim"};
    const std::string autoexec = "@ECHO OFF\r\nSET TONEKIT=C:\\KEX16\r\nSET BLASTER=A220 I5 D1 T4\r\n";

    menu_run() {
        machine.ini("[machine]\nclock = fast\nmax_seconds = 60\n[drives]\nC = c\n[card]\npresent = yes\n"
                    "[pnp]\nmanager = yes\n");
        machine.module("AUDPREP1.EXE", "c/KEX16/CARDTUNE.EXE");
        machine.file("c/KEX16/TONEKIT.cfg", startup_test::placed_cfg());
        for (const char* f : {"cdrom.cfg", "INSTALL.DAT", "README.TXT"})
            machine.file(std::string("c/KEX16/") + f, startup_test::kit_file(f));
        machine.copy_in(KIT_LOGO_FILE, "c/KEX16/LOGO.BMP");
        machine.file("c/AUTOEXEC.BAT", autoexec);
    }

    kit_test::pcsim_result run(const std::string& keys) {
        machine.file("keys.txt", keys);
        return machine.run("--keys '" + machine.path("keys.txt").string() + "' --screenshot '" +
                           machine.path("shot.png").string() + "' 'C:\\KEX16\\CARDTUNE'");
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
    EXPECT_GE(result.exit_code, 125) << result.err;
    EXPECT_GT(r.marked(222, 284, 418, 367), 1000) << "the logo inside its panel";
    EXPECT_GT(r.marked(160, 232, 480, 250), 100) << "the welcome page's first line";
}

TEST(menu_pcsim, ReadmeViewerPagesThroughTheFile) {
    menu_run r;
    kit_test::pcsim_result result = r.run("Enter\nAlt+V\nwait:1\n");
    EXPECT_GE(result.exit_code, 125) << result.err;
    const int first_page = r.marked(20, 400, 400, 413);
    EXPECT_GT(first_page, 100) << "the first line";

    result = r.run("Enter\nAlt+V\nAlt+D\nwait:1\n");
    EXPECT_GE(result.exit_code, 125) << result.err;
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

}  // namespace
