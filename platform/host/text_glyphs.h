// The glyphs pcsim draws text-mode screenshots with: printable ASCII in a small
// dot font, the code page's box-drawing, block and shade characters by shape.
#pragma once
#include <cstdint>

namespace host {

constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;

// Whether pixel (x, y) of an 8x16 cell shows the foreground colour.
bool glyph_pixel(uint8_t ch, int x, int y);

}  // namespace host
