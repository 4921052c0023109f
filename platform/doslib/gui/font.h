// The GUI kit's text font, one 8 x 14 cell a character (code page 437).
#pragma once
#include <cstdint>

#include "platform/doslib/gui/kit.h"

namespace gui {

// Whether pixel (x, y) of a character's cell (0, 0 its top left) is lit.
bool font_pixel(uint8_t ch, int x, int y);

}  // namespace gui
