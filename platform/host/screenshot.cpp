/*
 * Builds an RGB picture of the machine's screen and writes it as a PNG. render_screen picks the
 * VGA's own rendering in graphics mode and otherwise draws the text cells from video memory, with
 * the size text_screen_size reads from the BIOS data area. The machine is only read, so a picture
 * can be taken at any point of a run.
 */
#include "platform/host/screenshot.h"

#include <png.h>

#include <cstdio>

#include "platform/bios/video.h"
#include "platform/core/machine.h"
#include "platform/core/memory.h"
#include "platform/host/text_glyphs.h"
#include "platform/vga/vga.h"

namespace host {

namespace {

// These limits bound the picture and the read: 132 * 60 cells of 2 bytes are 15840 bytes.
constexpr int MAX_COLUMNS = 132;
constexpr int MAX_ROWS = 60;

struct rgb {
    uint8_t r, g, b;
};

// Indexed by attribute bits: 1 is blue, 2 green, 4 red, 8 bright. Entry 6 has its green halved to
// give brown.
constexpr rgb TEXT_PALETTE[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

}  // namespace

text_size text_screen_size(const pc::memory& mem) {
    // The BIOS stores the number of the last row, so 24 means 25 rows. An unset 0 becomes 1, which
    // the check below replaces with the default.
    text_size size{mem.rd16(pc::BDA_VIDEO_COLUMNS), mem.rd8(pc::BDA_VIDEO_ROWS) + 1};
    if (size.columns <= 0 || size.columns > MAX_COLUMNS) size.columns = pc::TEXT_COLUMNS;
    if (size.rows <= 1 || size.rows > MAX_ROWS) size.rows = pc::TEXT_ROWS;
    return size;
}

rgb_image render_text_screen(const pc::memory& mem) {
    auto [columns, rows] = text_screen_size(mem);

    rgb_image img;
    img.width = columns * GLYPH_WIDTH;
    img.height = rows * GLYPH_HEIGHT;
    img.pixels.resize(size_t(img.width) * size_t(img.height) * 3);
    uint32_t text = uint32_t(pc::TEXT_SEGMENT) << 4;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            // A cell is the character, then its attribute. At 80 columns, row 1 column 2 is cell
            // 82, at byte 164.
            uint32_t cell = text + uint32_t((row * columns + col) * 2);
            uint8_t ch = mem.rd8(cell);
            uint8_t attr = mem.rd8(cell + 1);
            rgb fg = TEXT_PALETTE[attr & 0x0F];
            rgb bg = TEXT_PALETTE[(attr >> 4) & 0x07];  // bit 7 blinks
            for (int y = 0; y < GLYPH_HEIGHT; ++y) {
                for (int x = 0; x < GLYPH_WIDTH; ++x) {
                    rgb c = glyph_pixel(ch, x, y) ? fg : bg;
                    size_t at = (size_t(row * GLYPH_HEIGHT + y) * size_t(img.width) + size_t(col * GLYPH_WIDTH + x)) * 3;
                    img.pixels[at] = c.r;
                    img.pixels[at + 1] = c.g;
                    img.pixels[at + 2] = c.b;
                }
            }
        }
    }
    return img;
}

rgb_image render_screen(const pc::machine& m) {
    // A machine without a VGA is drawn as text too.
    if (!m.vga || !m.vga->graphics) return render_text_screen(m.mem);
    rgb_image img;
    img.width = pc::VGA_WIDTH;
    img.height = pc::VGA_HEIGHT;
    img.pixels = pc::vga_render_rgb(*m.vga);
    return img;
}

bool write_png(const rgb_image& image, const std::string& path) {
    if (image.width <= 0 || image.height <= 0) return false;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGB;
    // The row stride equals the width in bytes, so pixels must hold width * height * 3 bytes
    // without padding.
    int ok = png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), image.width * 3, nullptr);
    png_image_free(&png);
    return ok != 0;
}

}  // namespace host
