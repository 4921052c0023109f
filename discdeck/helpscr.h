// The status bar with its help hint, clock and date, and help mode, which
// explains each control on a strip at the top of the screen.
#pragma once

namespace discdeck {

// The last second and day drawn in the status bar.
struct status_clock {
    int oldsec = -1;
    int oldday = -1;
};

void drawstatusbar();
void readtime();
void readdate();
void showhelp();
void showreset();
void clearstatus();
// Redraws the clock and the date when they changed since `c` was last updated.
void refreshclock(status_clock& c);

// The 12-hour clock: 13-23 become 1-11 PM, 12 stays 12 PM, 0-11 stay AM.
int clockhour(int hour24, bool* pm);

void displayhelp();
void clearinsidehelp();
void drawgradientbuttonhelp();
// Shows the text of a help command ('G' its first page only); false when
// the command has no text.
bool showhelptext(char command);
void msgpanelhelppage(int page);

// The command a right-button press at (x, y) asks help for: the panel's
// buttons, 'G' the message panel, 'A' the status bar; 0 elsewhere.
char helphit(int x, int y);

// The help-mode loop; returns when the user leaves help. Without a mouse
// driver (`mouse` false) only the keyboard is read.
void help(status_clock& c, bool mouse);

}  // namespace discdeck
