// The small stroked font's glyphs: strokes on a grid 5 units wide, capitals
// from row 0 to the baseline at row 6, descenders to row 8.
#pragma once

namespace vgalib {

constexpr int FONT_ADVANCE_UNITS = 6;
constexpr int FONT_CAP_UNITS = 7;      // rows 0-6
constexpr int FONT_HEIGHT_UNITS = 9;   // rows 0-8, descenders included

// The strokes of a character: digit pairs "xy" are the points of one stroke,
// a blank lifts the pen. "" for a blank or a character the font lacks.
const char* glyph_strokes(unsigned char c);

}  // namespace vgalib
