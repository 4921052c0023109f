// --screenshot: the screen as the run ends, as a PNG file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc {
struct memory;
}

namespace host {

constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;

// An RGB image, 3 bytes a pixel, row by row.
struct rgb_image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Renders the text screen at B800:0000 (columns and rows from the BIOS data
// area, 80x25 when unset) with block glyphs in the 16 text colours.
rgb_image render_text_screen(const pc::memory& mem);

bool write_png(const rgb_image& image, const std::string& path);

}  // namespace host
