/*
 * Looks a single pixel up in the font table, treating coordinates outside the cell as background.
 */
#include "platform/host/text_glyphs.h"

namespace host {

bool glyph_pixel(uint8_t ch, int x, int y) {
    if (x < 0 || x >= GLYPH_WIDTH || y < 0 || y >= GLYPH_HEIGHT) return false;
    return (VGA_FONT_8X16[ch * GLYPH_HEIGHT + y] & (0x80 >> x)) != 0;
}

}  // namespace host
