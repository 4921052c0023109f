// The mouse driver wrappers (INT 33h) and the splash screen shown while the
// drive is prepared at start-up.
#pragma once

namespace discdeck {

// Vertical mouse ranges: the panel's button rows, and help mode.
constexpr int PANEL_MOUSE_TOP = 229, PANEL_MOUSE_BOTTOM = 294;
constexpr int HELP_MOUSE_TOP = 110, HELP_MOUSE_BOTTOM = 470;

// True when a mouse driver answered the reset (AX = FFFFh).
bool initmouse();
void setgrphmse();
void displaymse();
void hidemse();
void initposmse();
void horlimitmse();
void verlimitmse();
void helpverlimitmse();
void accelmse();
void motionmse();
// Reset, cursor, show, position and limits: the panel's mouse. True when a
// mouse driver answered the reset.
bool setupmouse();

// Presses of `button` (0 left, 1 right) since the last call; the last one's place.
struct mouse_presses {
    int count = 0;
    int x = 0, y = 0;
};
// Without a driver (`driver` false) nothing answers function 5, so its
// registers would come back as sent: no presses, and the driver is not asked.
mouse_presses mousepresses(bool driver, int button);

// The command of the panel area holding (x, y) (bounds inclusive); 0 outside every area.
char panelhit(int x, int y);

void drawsplashscreen();
void clearsplashscreen();

}  // namespace discdeck
