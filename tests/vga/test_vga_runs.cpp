// End to end: pcsim runs a program that draws in mode 12h or reads the mouse,
// with --screenshot and a --keys script of mouse events.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/pcsim_machine.h"
#include "tests/support/png_screenshot.h"

namespace {

namespace fs = std::filesystem;

using run_result = kit_test::pcsim_result;

// Runs pcsim as a whole program and judges it from outside, by exit code, printed text and the PNG
// it saves. Each test gets its own machine folder with DRAWTEST.EXE already in c, writes a
// machine.ini that makes that folder drive C, and only then calls run. The picture test reads the
// screenshot back pixel by pixel; the mouse tests compare the whole output.
class vga_run : public ::testing::Test {
protected:
    kit_test::pcsim_machine machine{"vga_e2e"};
    fs::path dir = machine.dir;

    void SetUp() override { machine.copy_in(fs::path(VGA_TEST_MODULE_DIR) / "DRAWTEST.EXE", "c/DRAWTEST.EXE"); }
    void write(const std::string& rel, const std::string& text) { machine.file(rel, text); }

    run_result run(const std::string& args) { return machine.run_merged(args); }
};

constexpr uint32_t WHITE = 0xFFFFFF, BLUE = 0x0000AA, BLACK = 0x000000, RED = 0xAA0000;

TEST_F(vga_run, ScreenshotShowsTheMode12hPicture) {
    write("machine.ini", "[drives]\nC = c\n");
    run_result r = run("--screenshot '" + (dir / "shot.png").string() + "' DRAWTEST draw");
    ASSERT_EQ(r.exit_code, 0) << r.out;
    kit_test::png_screenshot shot;
    ASSERT_TRUE(shot.read(dir / "shot.png"));
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    struct region {
        const char* name;
        int left, top, right, bottom;
        uint32_t colour;
    };
    // Both corners belong to a region: the first band is 489 columns by 9 rows, so 4401 pixels
    // must match.
    const region regions[] = {
        {"outside the box", 0, 0, 639, 73, BLACK},
        {"first band", 81, 81, 569, 89, BLUE},
        {"white face below the text", 400, 340, 560, 365, WHITE},
    };
    for (const auto& g : regions) {
        SCOPED_TRACE(g.name);
        int wrong = 0;
        for (int y = g.top; y <= g.bottom; ++y)
            for (int x = g.left; x <= g.right; ++x) wrong += shot.at_row(x, y) != g.colour;
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(shot.at_row(80, 200), BLACK) << "the frame";
    int title = 0;
    // The strokes cover only part of this box of 189 by 22 pixels, so the red ones are counted
    // against a floor instead of matched one by one.
    for (int y = 174; y <= 195; ++y)
        for (int x = 219; x < 408; ++x) title += shot.at_row(x, y) == RED;
    EXPECT_GT(title, 200) << "the title's strokes";
}

TEST_F(vga_run, ScriptedClicksReachTheMouseDriver) {
    write("machine.ini", "[drives]\nC = c\n");
    write("keys.txt", "click:100,50\nwait:0.5\nclick:300,70,right\n");
    run_result r = run("--keys '" + (dir / "keys.txt").string() + "' DRAWTEST mouse");
    // The text is compared whole, so an extra line or a changed order of clicks fails too.
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "reset FFFF buttons 2\nleft at 100,50\nright at 300,70\n");
}

TEST_F(vga_run, MachineWithoutAMouse) {
    write("machine.ini", "[machine]\nmouse = no\n[drives]\nC = c\n");
    run_result r = run("DRAWTEST mouse");
    // Exit code 2 comes with the missing driver, where the run with a mouse ends with 0.
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_EQ(r.out, "no mouse driver\n");
}

}  // namespace
