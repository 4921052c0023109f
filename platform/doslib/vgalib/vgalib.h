// The VGA graphics library a DOS program links: 640x480 in 16 colours (mode
// 12h), palette and DAC calls, lines, rectangles, arcs, filled bars and
// polygons, and text in a small stroked font that scales by size.
//
// Like the library it stands for, it keeps one state for the program that
// started it, and uses nothing but the DOS runtime: INT 10h for the mode and
// the palette, the VGA's ports and the A000h window for drawing. Coordinates
// are screen pixels, (0, 0) top left; drawing outside the screen is clipped.
#pragma once
#include <cstdint>

namespace vgalib {

constexpr int MAX_X = 639;
constexpr int MAX_Y = 479;
constexpr int MAX_COLOURS = 16;

// Results of init_graphics and the registrations (0 = ok).
enum graph_result : int {
    GR_OK = 0,
    GR_NOT_INITIALISED = -1,
    GR_NOT_DETECTED = -2,      // no VGA answers
    GR_FILE_NOT_FOUND = -3,
    GR_INVALID_DRIVER = -4,    // the adapter would not take the mode
    GR_NO_MEMORY = -5,
    GR_INVALID_FONT = -13,
};

enum line_style : int { SOLID_LINE = 0 };
enum line_width : int { NORM_WIDTH = 1 };
enum fill_pattern : int { EMPTY_FILL = 0, SOLID_FILL = 1 };
enum font_id : int { SMALL_FONT = 2 };
enum text_direction : int { HORIZ_DIR = 0 };

// The palette as the library keeps it: the hardware colour (attribute
// register value, a DAC entry) of each of the 16 drawing colours.
struct palette {
    uint8_t size = MAX_COLOURS;
    int8_t colours[MAX_COLOURS] = {};
};

struct point {
    int x = 0, y = 0;
};

// The linked driver and font: registered once before init_graphics.
// Each returns a handle (>= 0) or a negative graph_result.
int register_vga_driver();
int register_small_font();

// Detects the VGA (INT 10h 1A00h), sets mode 12h and the library's defaults:
// colour 15, solid lines of normal width, solid fill in colour 15, the small
// font at size 4, background 0, the default palette. Returns a graph_result.
int init_graphics();
void close_graphics();    // back to text mode 03h
int graphics_result();    // the last result, then cleared to GR_OK

// Palette (INT 10h AH=10h).
void get_palette(palette& out);
void set_palette(int colour, int hardware_colour);  // one attribute register
void set_all_palette(const palette& p);
void set_rgb_palette(int hardware_colour, int red, int green, int blue);  // DAC entry, 0-63 each
void set_background_colour(int colour);  // drawing colour 0 shows this palette entry's hardware colour
int get_background_colour();

// Drawing state.
void set_colour(int colour);
int get_colour();
// Lines are solid and one pixel wide, the only style the library draws.
void set_line_style(int style, uint16_t user_pattern, int thickness);
void set_fill_style(int pattern, int colour);
void set_text_style(int font, int direction, int size);

// The clip window, screen pixels inclusive: drawing (clear_device included)
// leaves every pixel outside it as it was. The whole screen after
// init_graphics; a window reaching off the screen is cut to it, and one with
// left > right or top > bottom lets nothing through.
struct clip_window {
    int left = 0, top = 0, right = MAX_X, bottom = MAX_Y;
};
void set_clip_window(const clip_window& w);
clip_window get_clip_window();

// Drawing.
void clear_device();                                  // the whole screen in colour 0
void put_pixel(int x, int y, int colour);
int get_pixel(int x, int y);
void line(int x1, int y1, int x2, int y2);            // current colour and line style
void rectangle(int left, int top, int right, int bottom);
void bar(int left, int top, int right, int bottom);   // filled with the fill style, no outline
void fill_poly(int count, const point* points);       // filled, then outlined in the current colour
void arc(int x, int y, int start_degrees, int end_degrees, int radius);  // counter-clockwise from 3 o'clock

// Text, left to right whatever the direction asked: (x, y) is the top left of
// the first character. At size 4 a character is 6 pixels wide and capitals 7 high.
void out_text_xy(int x, int y, const char* text);
int text_width(const char* text);
int text_height(const char* text);

}  // namespace vgalib
