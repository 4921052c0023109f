// The welcome screen, the main menu and the text viewer: the memory line,
// paging, and the screens' ways out on a machine with the kit installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/chipset/cmos.h"
#include "setup/screens/menu_screens.h"
#include "tests/setup/bmp/bmp_file.h"
#include "tests/setup/screens/menu/screen_machine.h"

namespace {

using namespace setup;
using kit_test::key;
using kit_test::alt;
using menu_test::STOPPED;

// ---- memory --------------------------------------------------------------------------------------
TEST(memory_size, ExtendedMemoryPlusBaseRaisedToAWholeMegabyte) {
    struct memory_case {
        uint16_t extended_kb;
        uint32_t shown_kb;
    };
    // The sum is the extended memory plus 640 KB, rounded up to a multiple of 1024. For 384 it is
    // exactly 1024 and stays so; 1024 gives 1664 and becomes 2048; 65535 gives 66175 and becomes
    // 66560, which needs more than 16 bits.
    const memory_case cases[] = {
        {0, 1024}, {384, 1024}, {1024, 2048}, {3072, 4096}, {3456, 4096}, {15360, 16384},
        {65535, 66560},  // the largest CMOS value is not folded into a few KB
    };
    for (const auto& c : cases) EXPECT_EQ(memory_size_kb(c.extended_kb), c.shown_kb) << c.extended_kb;
}

TEST(memory_size, ReadFromCmos) {
    kit_test::test_machine tm;
    tm.m.cmos->bytes[pc::CMOS_EXTENDED_KB_LOW] = 0x00;
    // The two bytes form 0x0C00, or 3072 KB; with the 640 KB base that is 3712, shown as 4096.
    tm.m.cmos->bytes[pc::CMOS_EXTENDED_KB_HIGH] = 0x0C;  // 3 MB
    EXPECT_EQ(read_cmos_memory_size(), 4096u);
}

// ---- the text viewer -----------------------------------------------------------------------------
constexpr int PAGE = 20;

std::string numbered_lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
}

struct viewer_fixture : ::testing::Test {
    kit_test::test_machine tm;
    text_viewer v;
    // The buffer lives as long as the fixture, so a test can see that a read returning -1 leaves
    // the previous page in it.
    char lines[PAGE][VIEWER_LINE_SIZE] = {};

    void open(const std::string& text) {
        tm.write("C:\\KEX16\\README.TXT", text);
        ASSERT_EQ(text_viewer_open(v, "C:\\KEX16", PAGE, "readme.txt"), 0);
    }
    void TearDown() override { text_viewer_close(v); }
    int read(int direction) { return text_viewer_read_page(v, lines, PAGE, direction); }
    std::string first() const { return lines[0]; }
    std::string last() const { return lines[PAGE - 1]; }
};

TEST_F(viewer_fixture, PagesForwardAndBack) {
    open(numbered_lines(45));
    struct step {
        int direction;
        // PAGE + 1 for a full page, 0 when the file ended inside the page, -1 when there was no
        // page to read.
        int result;
        const char* first;
        const char* last;
    };
    const step steps[] = {
        {VIEWER_FORWARD, PAGE + 1, "line 1 ", "line 20 "},
        {VIEWER_FORWARD, PAGE + 1, "line 21 ", "line 40 "},
        {VIEWER_FORWARD, 0, "line 41 ", ""},       // the end inside the page empties the rest
        {VIEWER_FORWARD, -1, "line 41 ", ""},      // nothing further
        {VIEWER_BACKWARD, PAGE + 1, "line 21 ", "line 40 "},
        {VIEWER_BACKWARD, PAGE + 1, "line 1 ", "line 20 "},
        {VIEWER_BACKWARD, PAGE + 1, "line 1 ", "line 20 "},  // the first page again
        {VIEWER_FORWARD, PAGE + 1, "line 21 ", "line 40 "},
    };
    int n = 0;
    for (const step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(n++));
        EXPECT_EQ(read(s.direction), s.result);
        EXPECT_EQ(first(), s.first);
        EXPECT_EQ(last(), s.last);
    }
}

TEST_F(viewer_fixture, OneFullPageThenAnEmptyPageThenNothing) {
    open(numbered_lines(PAGE));
    // The page is filled before the end of the file is met, so this still counts as a full page.
    // Only the next read finds the end: it returns 0, empties the lines and sets at_end, and the
    // one after that is refused.
    EXPECT_EQ(read(VIEWER_FORWARD), PAGE + 1);
    EXPECT_EQ(read(VIEWER_FORWARD), 0);
    EXPECT_EQ(first(), "");
    EXPECT_TRUE(v.at_end);
    EXPECT_EQ(read(VIEWER_FORWARD), -1);
}

TEST_F(viewer_fixture, TheEighty_firstPageIsOutOfReach) {
    open(numbered_lines(81 * PAGE));
    // The file has 1620 lines. Page 80 starts at 79 * 20 + 1 = 1581; page 81 would start at 1601,
    // but it is refused and the buffer keeps page 80. One page back is page 79, starting at 78 *
    // 20 + 1 = 1561.
    for (int page = 1; page <= VIEWER_MAX_PAGES; ++page) ASSERT_EQ(read(VIEWER_FORWARD), PAGE + 1) << page;
    EXPECT_EQ(first(), "line 1581 ");
    EXPECT_EQ(read(VIEWER_FORWARD), -1);
    EXPECT_EQ(first(), "line 1581 ");
    EXPECT_EQ(read(VIEWER_BACKWARD), PAGE + 1);
    EXPECT_EQ(first(), "line 1561 ");
}

TEST_F(viewer_fixture, LinesAsShown) {
    const std::string long_line(75, 'x');
    // Covers a tab, a line ended by LF alone, a line too long for the viewer and a last line
    // without an end. The tab becomes four blanks, and either line end becomes one blank.
    open("a\tb\r\nplain\n" + long_line + "\r\nend");
    EXPECT_EQ(read(VIEWER_FORWARD), 0);
    EXPECT_EQ(std::string(lines[0]), "a    b ");
    EXPECT_EQ(std::string(lines[1]), "plain ");
    EXPECT_EQ(std::string(lines[2]), std::string(VIEWER_LINE_CHARS, 'x'));  // cut, no line end yet
    // The rest of the 75 characters moves to the next line instead of being lost, and the blank
    // for the line end comes only here.
    EXPECT_EQ(std::string(lines[3]), "xxxx ");
    EXPECT_EQ(std::string(lines[4]), "end");
    EXPECT_EQ(std::string(lines[5]), "");
}

TEST(viewer, OpenFailsForAMissingFileAndReadsNothing) {
    kit_test::test_machine tm;
    text_viewer v;
    char lines[PAGE][VIEWER_LINE_SIZE] = {};
    EXPECT_EQ(text_viewer_open(v, "C:\\KEX16", PAGE, "readme.txt"), -1);
    // After a failed open, reading is still allowed and returns -1 in both directions.
    EXPECT_EQ(text_viewer_read_page(v, lines, PAGE, VIEWER_FORWARD), -1);
    EXPECT_EQ(text_viewer_read_page(v, lines, PAGE, VIEWER_BACKWARD), -1);
    // Without a directory the name alone is opened, in the current directory.
    tm.write("C:\\CONFIG.TXT", "x\r\n");
    EXPECT_EQ(text_viewer_open(v, "", PAGE, "config.txt"), 0);
    text_viewer_close(v);
}

// ---- the screens -----------------------------------------------------------------------------------
screen_table menu_table() {
    // The mode selection, destination and exit states are left without a screen, so reaching one
    // ends the loop and returns it.
    screen_table t{};
    t[STATE_WELCOME] = welcome_screen;
    t[STATE_MAIN_MENU] = main_menu_screen;
    t[STATE_README] = readme_viewer_screen;
    t[STATE_CONFIG_VIEWER] = config_viewer_screen;
    return t;
}

struct menu_fixture : ::testing::Test {
    menu_test::screen_machine m;
    void SetUp() override { ASSERT_EQ(m.start(), 0); }
};

constexpr uint32_t FACE = 0xAAAAAA;  // the window's light grey
constexpr uint32_t RED = 0xAA0000;   // the focus frame

TEST_F(menu_fixture, WaysOutOfTheMainMenu) {
    struct way_case {
        const char* name;
        bool installer;
        kit_test::script keys;
        // The state that ended the loop; none of the rows stops with a screen still up.
        int end;
        int reboot;
    };
    // The first Enter in each row leaves the welcome screen. In the cancel row two Tabs take the
    // focus from the first button to EXIT, Enter opens the question, one Alt+C cancels it and the
    // next Alt+C chooses configure in the menu. In the README row Alt+D and Alt+U turn pages and
    // Alt+Q returns to the menu.
    const way_case cases[] = {
        {"configure", false, {key(KEY_ENTER), key(KEY_ENTER)}, STATE_MODE_SELECTION, 0},
        {"start installation", true, {key(KEY_ENTER), alt('S')}, STATE_DESTINATION, 0},
        {"exit confirmed", false, {key(KEY_ENTER), alt('E'), key(KEY_ENTER)}, STATE_EXIT, 0},
        {"F3 confirmed", false, {key(KEY_ENTER), key(KEY_F3), alt('O')}, STATE_EXIT, 0},
        {"exit cancelled, then configure", false,
         {key(KEY_ENTER), key(KEY_TAB), key(KEY_TAB), key(KEY_ENTER), alt('C'), alt('C')}, STATE_MODE_SELECTION, 0},
        {"README and back, then exit", false,
         {key(KEY_ENTER), alt('V'), alt('D'), alt('U'), alt('Q'), alt('E'), alt('O')}, STATE_EXIT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode decides what the menu's first button offers: installation or configuration. It
        // is set together with dialog_type for every row, since `run` keeps the values of the row
        // before.
        run.installer_mode = c.installer;
        run.dialog_type = c.installer ? 1 : 3;
        run.reboot_pending = 0;
        EXPECT_EQ(m.show(menu_table(), STATE_WELCOME, c.keys), c.end);
        EXPECT_EQ(run.reboot_pending, c.reboot);
    }
}

TEST_F(menu_fixture, ExitCancelledKeepsTheMenuWithItsFocus) {
    EXPECT_EQ(m.show(menu_table(), STATE_MAIN_MENU, {alt('E'), alt('C')}), STOPPED);
    // With the question closed, the menu's own window is the current one again.
    EXPECT_EQ(screens.current_window, screens.screen_window);
    // Positions count from zero, so 2 is the third button, EXIT.
    EXPECT_EQ(screens.focus_position, 2);
    // The frame is around EXIT (x -120..120, y -180..-160 from the centre, grown by 2).
    EXPECT_EQ(menu_test::pixel(m.last, 320 - 122, 240 - 170), RED);
    // The same spot beside the first button is plain grey, so the frame is drawn around one button
    // only.
    EXPECT_EQ(menu_test::pixel(m.last, 320 - 122, 240 - 110), FACE);
}

TEST_F(menu_fixture, MenuShowsTheMemoryAndThePage) {
    m.sm.tm.m.cmos->bytes[pc::CMOS_EXTENDED_KB_LOW] = 0x00;
    m.sm.tm.m.cmos->bytes[pc::CMOS_EXTENDED_KB_HIGH] = 0x0C;
    EXPECT_EQ(m.show(menu_table(), STATE_MAIN_MENU, {}), STOPPED);
    // The memory text inside its panel, the frame on the first button.
    EXPECT_GT(menu_test::pixels_not(m.last, 320 - 140, 240 - 40, 320 + 140, 240 - 5, FACE), 200);
    // The buttons' centres lie 30 apart, at y -110, -140 and -170 from the screen's centre. Two
    // pixels left of the first one's edge at x -120 is its frame.
    EXPECT_EQ(menu_test::pixel(m.last, 320 - 122, 240 - 110), RED);
}

TEST_F(menu_fixture, ViewerShowsTheFileAndReturnsToTheMenu) {
    EXPECT_EQ(m.show(menu_table(), STATE_MAIN_MENU, {alt('V')}), STOPPED);
    // The viewer is a screen of its own here, and return_state is where Alt+Q leads.
    EXPECT_EQ(screens.screen_state, STATE_README);
    EXPECT_EQ(screens.return_state, STATE_MAIN_MENU);
    // The first line's text at (20, 400).
    EXPECT_GT(menu_test::pixels_not(m.last, 20, 400, 300, 413, FACE), 50);

    EXPECT_EQ(m.show(menu_table(), STATE_MAIN_MENU, {alt('V'), alt('Q')}), STOPPED);
    EXPECT_EQ(screens.screen_state, STATE_MAIN_MENU);
    // The menu state is entered anew on return, so the frame is on the first button and not on
    // README, which was chosen before.
    EXPECT_EQ(menu_test::pixel(m.last, 320 - 122, 240 - 110), RED) << "a fresh menu";
}

TEST_F(menu_fixture, MissingFileIsReportedAndTheViewerReturns) {
    std::remove(m.sm.tm.host("C:\\KEX16\\README.TXT").c_str());
    // The notice, then back to the menu, which the script leaves up.
    EXPECT_EQ(m.show(menu_table(), STATE_MAIN_MENU, {alt('V')}), STOPPED);
    // The notice comes up while the viewer's state is still current; the menu returns only once it
    // is dismissed, as the second run below shows.
    EXPECT_EQ(screens.screen_state, STATE_README);
    // Ends the test if there is no box, because the next line reads its title.
    ASSERT_NE(screens.box, nullptr);
    EXPECT_EQ(screens.box->title, "Error!");
    EXPECT_EQ(m.show(menu_table(), STATE_MAIN_MENU, {alt('V'), key(KEY_ENTER)}), STOPPED);
    EXPECT_EQ(screens.screen_state, STATE_MAIN_MENU);
    EXPECT_EQ(screens.box, nullptr);
}

// The edition without a manager opens the viewer over the menu.
TEST_F(menu_fixture, NonPnpViewerStaysOverTheMenu) {
    // Set after start-up and before the menu is shown. The machine's constructor resets the
    // program state, so the next test does not inherit it.
    run.settings.edition = EDITION_NON_PNP;
    EXPECT_EQ(m.show(menu_table(), STATE_MAIN_MENU, {alt('V'), alt('D')}), STOPPED);
    // In this edition the viewer is a window over the menu and not a state, so the state does not
    // change while it is open.
    EXPECT_EQ(screens.screen_state, STATE_MAIN_MENU);
    EXPECT_GT(menu_test::pixels_not(m.last, 20, 400, 300, 413, FACE), 50) << "the viewer's text";

    EXPECT_EQ(m.show(menu_table(), STATE_MAIN_MENU, {alt('V'), alt('Q')}), STOPPED);
    EXPECT_EQ(screens.screen_state, STATE_MAIN_MENU);
    EXPECT_EQ(screens.current_window, screens.screen_window);
    // The menu was never left, so the focus stays on the second button, at y -140.
    EXPECT_EQ(menu_test::pixel(m.last, 320 - 122, 240 - 140), RED) << "the frame stays on README";

    std::remove(m.sm.tm.host("C:\\KEX16\\README.TXT").c_str());
    // With the file gone, Enter dismisses the notice and the menu below must still take keys:
    // Alt+E asks and Alt+O confirms.
    EXPECT_EQ(m.show(menu_table(), STATE_MAIN_MENU, {alt('V'), key(KEY_ENTER), alt('E'), alt('O')}), STATE_EXIT);
}

TEST_F(menu_fixture, WelcomeDrawsTheLogoWhenThereIsOne) {
    // The logo panel's inside, x -100..100, y 42..129 from the centre.
    EXPECT_EQ(m.show(menu_table(), STATE_WELCOME, {}), STOPPED);
    EXPECT_EQ(menu_test::pixels_not(m.last, 222, 284, 418, 367, FACE), 0) << "no logo: an empty panel";

    // Opened as binary so that no byte of the picture is changed as a line end on the way into the
    // machine.
    std::ifstream logo(KIT_LOGO_FILE, std::ios::binary);
    std::stringstream bytes;
    bytes << logo.rdbuf();
    m.sm.tm.write("C:\\KEX16\\logo.bmp", bytes.str());
    EXPECT_EQ(m.show(menu_table(), STATE_WELCOME, {}), STOPPED);
    EXPECT_GT(menu_test::pixels_not(m.last, 222, 284, 418, 367, FACE), 1000);
}

// A logo larger than its panel is cut to the panel: the title bar, the
// welcome frame and the desktop around it keep their own colours.
TEST_F(menu_fixture, WelcomeCutsAnOversizedLogoToItsPanel) {
    constexpr uint32_t MAGENTA = 0xFF55FF;  // no other part of the screen uses it
    // The panel from the centre: x -102..102, y 40..131.
    const int px0 = 320 - 102, px1 = 320 + 102, py0 = 240 + 40, py1 = 240 + 131;
    // The panel is 205 by 92 pixels. The first picture exceeds it both ways, the second only in
    // width and the third only in height, so the cut in each direction is tested by itself.
    const struct {
        uint32_t width, height;
        const char* shape;
    } logos[] = {{640, 480, "full screen"}, {600, 60, "wide"}, {150, 400, "tall"}};
    for (const auto& l : logos) {
        bmp_test::bmp_file f;
        f.width = l.width;
        f.height = l.height;
        // With one palette colour and every pixel set to index 0, the whole picture is magenta,
        // and any magenta pixel on the screen must come from the logo.
        f.colours = {MAGENTA};
        f.pixels = bmp_test::raw_pixels(bmp_test::picture(l.height, std::vector<uint8_t>(l.width, 0)), 8);
        m.sm.tm.write("C:\\KEX16\\logo.bmp", bmp_test::bytes_of(f));
        EXPECT_EQ(m.show(menu_table(), STATE_WELCOME, {}), STOPPED) << l.shape;
        int inside = 0, outside = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                if (menu_test::pixel(m.last, x, y) != MAGENTA) continue;
                (x >= px0 && x <= px1 && y >= py0 && y <= py1 ? inside : outside)++;
            }
        // Without this check a logo that was not drawn at all would pass, as nothing would lie
        // outside the panel either.
        EXPECT_GT(inside, 0) << l.shape;
        EXPECT_EQ(outside, 0) << l.shape;
        // Drops this round's picture before the next file is written and shown.
        setup::free_logo();
    }
}

}  // namespace
