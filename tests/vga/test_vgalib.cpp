// The graphics library on a test machine: what its calls leave in the planes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "platform/host/screenshot.h"
#include "platform/vga/vga.h"
#include "platform/doslib/vgalib/vgalib.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace vgalib;
using pixel_set = std::set<std::pair<int, int>>;

// Draws through the graphics library and checks the result in the emulated adapter, so a drawing
// fault cannot hide behind the library's own read-back. SetUp registers the driver and the font
// before it starts graphics, and TearDown closes graphics again, even after a test that has closed
// it itself. Most checks collect the pixels of one colour and compare their count or their
// positions, which is why the tests give each shape its own colour. The last test builds its
// machine without the fixture, because the adapter has to be gone before graphics starts.
struct vgalib_fixture : ::testing::Test {
    kit_test::test_machine tm;
    void SetUp() override {
        ASSERT_GE(register_vga_driver(), 0);
        ASSERT_GE(register_small_font(), 0);
        ASSERT_EQ(init_graphics(), GR_OK);
    }
    void TearDown() override { close_graphics(); }
    int at(int x, int y) { return pc::vga_pixel_value(*tm.m.vga, x, y); }
    // Every pixel of a colour within a box.
    pixel_set pixels_of(int colour, int left = 0, int top = 0, int right = MAX_X, int bottom = MAX_Y) {
        pixel_set s;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if (at(x, y) == colour) s.insert({x, y});
        return s;
    }
};

TEST_F(vgalib_fixture, StartsInMode12hWithTheDefaults) {
    EXPECT_TRUE(tm.m.vga->graphics);
    EXPECT_EQ(get_colour(), 15);
    palette p;
    get_palette(p);
    EXPECT_EQ(p.size, 16);
    // The palette holds hardware colour values, not colour numbers: entry 6 is 0x14 and entry 15
    // is 0x3F.
    EXPECT_EQ(p.colours[6], 0x14);
    EXPECT_EQ(p.colours[15], 0x3F);
    EXPECT_EQ(text_width("PLAY"), 24) << "size 4: 6 pixels a character";
    close_graphics();
    EXPECT_FALSE(tm.m.vga->graphics);
}

TEST_F(vgalib_fixture, LinesAndRectanglesHitExactlyTheirPixels) {
    set_colour(3);
    line(529, 150, 582, 150);
    // Both ends are drawn: 582 - 529 + 1 = 54. The two checks after it look one pixel past each
    // end.
    EXPECT_EQ(pixels_of(3).size(), 54u);
    EXPECT_EQ(at(528, 150), 0);
    EXPECT_EQ(at(583, 150), 0);

    set_colour(4);
    line(310, 141, 200, 370);  // a floor line of the splash screen
    pixel_set diagonal = pixels_of(4);
    // The line spans 230 rows (141 to 370) but only 111 columns, so y is the axis that advances at
    // every step.
    EXPECT_EQ(diagonal.size(), 230u) << "one pixel per row of the steeper axis";
    EXPECT_TRUE(diagonal.count({310, 141}) && diagonal.count({200, 370}));

    set_colour(12);
    rectangle(25, 214, 440, 235);
    pixel_set box = pixels_of(12);
    // The top and bottom edges have 416 pixels each (25 to 440). The sides add only the 20 rows
    // between them, so no corner is counted twice.
    EXPECT_EQ(box.size(), size_t(2 * 416 + 2 * 20));
    EXPECT_EQ(at(26, 215), 0) << "outline only";
}

TEST_F(vgalib_fixture, BarsFillWithTheFillColourAndClipAtTheEdges) {
    set_fill_style(SOLID_FILL, 15);
    bar(75, 75, 575, 375);
    // The box searched is 5 pixels wider than the bar on each side, so a bar drawn too large would
    // change the count.
    EXPECT_EQ(pixels_of(15, 70, 70, 580, 380).size(), size_t(501 * 301));
    set_fill_style(SOLID_FILL, 3);
    bar(531, 160, 531 + 49, 165);  // the longest progress bar
    EXPECT_EQ(pixels_of(3).size(), size_t(50 * 6));
    // This row lies inside the white bar drawn above, so ten pixels of colour 0 show that the fill
    // painted over it and ignored colour 9.
    set_fill_style(EMPTY_FILL, 9);
    bar(100, 100, 109, 100);
    EXPECT_EQ(pixels_of(0, 100, 100, 109, 100).size(), 10u) << "an empty fill paints the background";

    set_fill_style(SOLID_FILL, 1);
    // Only 630 to 639 by 470 to 479 is on the screen from the first bar (100 pixels), and 0 to 2
    // by 0 to 2 from the second (9).
    bar(630, 470, 700, 500);
    bar(-5, -5, 2, 2);
    EXPECT_EQ(pixels_of(1).size(), size_t(10 * 10 + 3 * 3));
}

// Each drawing call crosses the clip window's edges: with the window set it
// hits exactly its unclipped pixels that lie inside the window.
TEST_F(vgalib_fixture, EveryDrawingCallStaysInsideTheClipWindow) {
    const clip_window window{100, 100, 199, 149};
    struct drawing {
        const char* name;
        void (*draw)();
    };
    const drawing drawings[] = {
        {"bar", [] { bar(80, 90, 220, 160); }},
        {"line", [] { line(90, 95, 210, 155); }},
        {"horizontal line", [] { line(50, 120, 300, 120); }},
        {"rectangle", [] { rectangle(150, 130, 250, 170); }},
        {"pixel", [] { put_pixel(100, 100, 5); put_pixel(99, 100, 5); put_pixel(199, 150, 5); }},
        {"polygon", [] {
             const point p[] = {{90, 90}, {210, 100}, {150, 170}};
             fill_poly(3, p);
         }},
        {"arc", [] { arc(100, 125, 0, 359, 30); }},
        {"text", [] {
             set_text_style(SMALL_FONT, HORIZ_DIR, 8);
             out_text_xy(180, 140, "HELLO");
         }},
    };
    for (const drawing& d : drawings) {
        set_colour(5);
        set_fill_style(SOLID_FILL, 5);
        // The previous drawing left the small window set; without this reset the reference picture
        // would be clipped as well.
        set_clip_window({});
        clear_device();
        d.draw();
        const pixel_set whole = pixels_of(5);
        pixel_set inside;
        for (const auto& p : whole)
            if (p.first >= window.left && p.first <= window.right && p.second >= window.top && p.second <= window.bottom)
                inside.insert(p);
        // These two checks keep the comparison from passing emptily: a drawing needs pixels on
        // both sides of the edge. The pixel case has one inside, (100,100), and two outside.
        ASSERT_FALSE(inside.empty()) << d.name;
        ASSERT_LT(inside.size(), whole.size()) << d.name << " does not cross the window's edge";

        // The screen is cleared before the window is set, since pixels of the reference picture
        // left outside the window would count as a failure.
        clear_device();
        set_clip_window(window);
        d.draw();
        EXPECT_EQ(pixels_of(5), inside) << d.name;
    }
}

TEST_F(vgalib_fixture, ClipWindowIsCutToTheScreenEmptyDrawsNothingAndStartsWhole) {
    set_clip_window({-20, 470, 10, 600});
    const clip_window cut = get_clip_window();
    EXPECT_EQ(cut.left, 0);
    EXPECT_EQ(cut.top, 470);
    EXPECT_EQ(cut.right, 10);
    EXPECT_EQ(cut.bottom, MAX_Y);
    set_fill_style(SOLID_FILL, 2);
    bar(0, 0, MAX_X, MAX_Y);
    // Columns 0 to 10 and rows 470 to 479 remain of the window, 110 pixels.
    EXPECT_EQ(pixels_of(2).size(), size_t(11 * 10));

    // The right edge is one less than the left, so the window has no columns.
    set_clip_window({300, 300, 299, 310});
    set_fill_style(SOLID_FILL, 4);
    bar(0, 0, MAX_X, MAX_Y);
    set_colour(4);
    line(0, 305, MAX_X, 305);
    put_pixel(300, 305, 4);
    EXPECT_TRUE(pixels_of(4).empty()) << "an empty window lets nothing through";

    // The empty window is still set here; starting graphics again must bring back the whole
    // screen.
    close_graphics();
    ASSERT_EQ(init_graphics(), GR_OK);
    const clip_window fresh = get_clip_window();
    EXPECT_EQ(fresh.left, 0);
    EXPECT_EQ(fresh.top, 0);
    EXPECT_EQ(fresh.right, MAX_X);
    EXPECT_EQ(fresh.bottom, MAX_Y);
}

TEST_F(vgalib_fixture, FilledPolygonCoversItsInsideAndOutline) {
    set_colour(2);
    set_fill_style(SOLID_FILL, 2);
    point triangle[] = {{100, 100}, {110, 100}, {100, 110}};
    fill_poly(3, triangle);
    pixel_set filled = pixels_of(2);
    // The rows hold 11, 10, and so on down to 1 pixels, 66 in all. Outline and fill share colour
    // 2, so they are counted together.
    EXPECT_EQ(filled.size(), size_t(11 * 12 / 2)) << "a right triangle of legs 11, edges included";
    EXPECT_TRUE(filled.count({101, 101}));
    EXPECT_FALSE(filled.count({109, 109}));
}

TEST_F(vgalib_fixture, ArcsGoCounterClockwiseFromThreeOClock) {
    set_colour(3);
    arc(532, 150, 90, 270, 3);  // the left end of the repeat arrow
    pixel_set left = pixels_of(3);
    // With y growing downwards, 90 degrees is the top (y 147), 180 the left (x 529) and 270 the
    // bottom (y 153).
    EXPECT_TRUE(left.count({532, 147}) && left.count({529, 150}) && left.count({532, 153}));
    for (const auto& p : left) EXPECT_LE(p.first, 532) << "only the left half";
}

TEST_F(vgalib_fixture, StrokedTextScalesWithSize) {
    set_colour(6);
    out_text_xy(10, 460, "H");
    pixel_set h = pixels_of(6);
    EXPECT_EQ(h.size(), 17u) << "two uprights of 7 and a bar of 3 between them";
    // The set sorts by x and then y, so its first element is the top of the left upright and its
    // last the foot of the right one.
    EXPECT_EQ(*h.begin(), std::make_pair(10, 460));
    EXPECT_EQ(*h.rbegin(), std::make_pair(14, 466));

    set_colour(9);
    set_text_style(SMALL_FONT, HORIZ_DIR, 14);
    // Nine characters of 21 pixels, 3.5 times the 6 of size 4.
    EXPECT_EQ(text_width("CD-PLAYER"), 189);
    out_text_xy(219, 174, "CD-PLAYER");
    pixel_set title = pixels_of(9);
    ASSERT_FALSE(title.empty());
    int left = MAX_X, right = 0, top = MAX_Y, bottom = 0;
    for (const auto& [x, y] : title) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    EXPECT_EQ(left, 219);
    EXPECT_EQ(top, 174);
    EXPECT_EQ(bottom, 174 + 21) << "capitals 3.5 times as tall as at size 4";
    EXPECT_LT(right, 219 + 189);
}

TEST_F(vgalib_fixture, PaletteCallsReachTheAdapter) {
    // The DAC is indexed by the hardware colour 0x39, not by colour number 9; its components run
    // from 0 to 63.
    set_rgb_palette(0x39, 60, 0, 0);  // colour 9's hardware colour to red
    EXPECT_EQ(tm.m.vga->dac[0x39].r, 60);
    EXPECT_EQ(tm.m.vga->dac[0x39].g, 0);
    set_palette(4, 0x3F);
    EXPECT_EQ(tm.m.vga->attr[4], 0x3F);
    palette p;
    get_palette(p);
    EXPECT_EQ(p.colours[4], 0x3F);
    // The background is colour 0, so choosing colour 1 rewrites attribute entry 0 and leaves the
    // pixels alone.
    set_background_colour(1);
    EXPECT_EQ(tm.m.vga->attr[0], 0x01);
    EXPECT_EQ(get_background_colour(), 1);
}

TEST_F(vgalib_fixture, GetPixelReadsBackEveryColour) {
    for (int c = 0; c < 16; ++c) put_pixel(300 + c, 200, c);
    for (int c = 0; c < 16; ++c) EXPECT_EQ(get_pixel(300 + c, 200), c);
    EXPECT_EQ(at(315, 200), 15);
}

TEST_F(vgalib_fixture, ScreenshotOfTheGraphicsScreen) {
    set_fill_style(SOLID_FILL, 4);
    bar(0, 0, 9, 9);
    host::rgb_image img = host::render_screen(tm.m);
    ASSERT_EQ(img.width, 640);
    ASSERT_EQ(img.height, 480);
    EXPECT_EQ(img.pixels[0], 0xAA);
    EXPECT_EQ(img.pixels[1], 0x00);
    // Three bytes a pixel: this is the red byte of (10,10), the first pixel diagonally past the
    // bar.
    EXPECT_EQ(img.pixels[(10 * 640 + 10) * 3], 0x00);

    // The process id keeps test processes running side by side from sharing one file.
    auto path = std::filesystem::temp_directory_path() / ("vgalib_shot_" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(host::write_png(img, path.string()));
    std::ifstream in(path, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    // A PNG file starts with a non-text byte, and the letters follow at offsets 1 to 3.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    std::filesystem::remove(path);
}

TEST(vgalib_detection, NoVgaMeansNoGraphicsCard) {
    kit_test::test_machine tm;
    tm.m.vga.reset();
    register_vga_driver();
    EXPECT_EQ(init_graphics(), GR_NOT_DETECTED);
    // Reading the result also resets it, so the second call returns GR_OK.
    EXPECT_EQ(graphics_result(), GR_NOT_DETECTED);
    EXPECT_EQ(graphics_result(), GR_OK);
}

}  // namespace
