// --screenshot: the screen as the run ends, as a PNG file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/text_glyphs.h"

namespace pc {
struct memory;
struct machine;
}

namespace host {

// An RGB image, 3 bytes a pixel, row by row.
struct rgb_image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// The text screen's columns and rows from the BIOS data area; 80x25 when unset.
struct text_size {
    int columns = 0;
    int rows = 0;
};
text_size text_screen_size(const pc::memory& mem);

// Renders the text screen at B800:0000 (columns and rows from the BIOS data
// area, 80x25 when unset) in 8x16 cells and the 16 text colours.
rgb_image render_text_screen(const pc::memory& mem);

// The screen as it shows: 640x480 from the VGA's planes, palette and DAC in
// graphics mode, else the text screen.
rgb_image render_screen(const pc::machine& m);

bool write_png(const rgb_image& image, const std::string& path);

}  // namespace host
