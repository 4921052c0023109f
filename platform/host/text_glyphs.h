// The glyphs pcsim draws text screens with (screenshots, the SDL window): the
// code page 437 8x16 font of a VGA's character generator, all 256 characters.
#pragma once
#include <cstdint>

namespace host {

constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;

// Sixteen rows a character, bit 7 the leftmost pixel (vga_font.cmake makes it
// from the font file at build time).
extern const uint8_t VGA_FONT_8X16[256 * GLYPH_HEIGHT];

// Whether pixel (x, y) of an 8x16 cell shows the foreground colour.
bool glyph_pixel(uint8_t ch, int x, int y);

}  // namespace host
