// The front panel on the 640x480 16-colour screen: palettes, the framed panel
// with its LCD window, the three button rows with icons and labels, the
// seven-segment digits, the command word, the repeat arrow, the progress
// field and the compact-disc sign. Every routine draws at fixed coordinates.
#pragma once

#include "platform/doslib/vgalib/vgalib.h"

namespace discdeck {

// Panel palette roles.
constexpr int COLOUR_BLACK = 0;
constexpr int COLOUR_RED = 1;
constexpr int COLOUR_LIT = 3;       // lit segments, highlighted icons
constexpr int COLOUR_YELLOW = 4;
constexpr int COLOUR_PURPLE = 6;    // status bar and help texts
constexpr int COLOUR_FACE = 15;

// LCD digit positions (x of the digit's left edge).
constexpr int LCD_TRACK_TENS = 210;
constexpr int LCD_TRACK_UNITS = 235;
constexpr int LCD_LAST_TENS = 300;
constexpr int LCD_LAST_UNITS = 325;
constexpr int LCD_MIN_TENS = 405;
constexpr int LCD_MIN_UNITS = 430;
constexpr int LCD_SEC_TENS = 465;
constexpr int LCD_SEC_UNITS = 490;
constexpr int LCD_DASH = 10;        // digit value of the track entry's dash

// The palette read after the graphics start: entry i's hardware colour.
void setsplashpalette(const vgalib::palette& pal);
void setpanelpalette(const vgalib::palette& pal);

void drawcdcolor();
void drawgradientborder();
void drawbuttonborder();
void drawword();
void drawpanel();
void drawtimerects();
void drawpanelwords();
void drawcompactsign(int x, int y);

// One seven-segment digit 0-9, or LCD_DASH; other values draw nothing.
void printLCDno(int value, int position);
void drawLCDnocd();
void clearpanel();
void drawcolon();   // in the current colour
void clearcolon();

void clearmsgpanelcmd();
// The command word of `command` in the message panel ('T' tray open, 'N'
// non-audio disc; any other letter draws nothing), then 50 ms.
void showmsgpanelcmd(char command);
const char* msgpanel_word(char command, int* x);  // nullptr when the command has no word

void clearmode();
void drawstraightplay();
void drawcircleplay();
void cleartimemonitor();

enum panel_icon { ICON_PLAY, ICON_PAUSE, ICON_SKIPB, ICON_REW, ICON_FF, ICON_SKIPF, ICON_STOP, ICON_EJECT, ICON_COUNT };
// An icon filled in the current fill colour, moved by (dx, dy) from its panel place.
void drawicon(panel_icon icon, int dx = 0, int dy = 0);
void drawquiticon(int dx = 0, int dy = 0);  // always colour 0

void highlightplay();
void highlightpause();
void highlightstop();
void highlighteject();
void highlightskipf();
void highlightskipb();
void highlightff();
void highlightrew();
void clearallbuttonhighlight();

// A text whose hot letter at `hot` is drawn in red over the rest in `colour`.
void drawhottext(int x, int y, const char* text, int hot, int colour);

}  // namespace discdeck
