/*
 * Draws the status bar with its clock and runs the help screen. help() draws the help strip, then
 * loops: a right click is turned into a command letter by helphit, a key press serves as one
 * directly, showhelptext prints the matching topic and wait_key_or_right holds it until dismissed.
 * Both waiting loops call refreshclock, so the clock keeps running inside help; the caller's
 * status_clock remembers what was last drawn. On leaving, the help areas are painted black and the
 * usual hint returns to the status bar.
 */
#include "discdeck/helpscr.h"

#include <cctype>
#include <cstdio>

#include "discdeck/msespl.h"
#include "discdeck/screen.h"
#include "platform/dosrt/dos.h"
#include "platform/doslib/vgalib/vgalib.h"

namespace discdeck {

using namespace vgalib;

namespace {

constexpr int STRIP = 14;       // status bar and help strip face
constexpr int TEXT = COLOUR_PURPLE;
constexpr int KEY_ESC = 0x1B;

const char* const MONTHS[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

void fill(int colour, int left, int top, int right, int bottom) {
    set_fill_style(SOLID_FILL, colour);
    bar(left, top, right, bottom);
}

// Two digits at x, or a leading "0" at x and the digit at x + 6.
void two_digits(int value, int x, int y) {
    // The layout keeps the width of two digits: 7 is drawn as 0 at x and 7 at x + 6, while 42 goes
    // out as one string. Larger values keep their last two digits, 123 giving 23.
    char text[16];
    if (value < 10) {
        out_text_xy(x, y, "0");
        std::snprintf(text, sizeof text, "%d", value % 10);
        out_text_xy(x + 6, y, text);
    } else {
        std::snprintf(text, sizeof text, "%d", value % 100);
        out_text_xy(x, y, text);
    }
}

// Colour 9 draws the top and left edges and colour 5 the bottom and right ones; the difference
// between them gives the sunken look.
void sunken_box(int left, int right) {
    set_colour(9);
    line(left, 455, right, 455);
    line(left, 455, left, 475);
    set_colour(5);
    line(left, 475, right, 475);
    line(right, 455, right, 475);
}

// How a control's text shows its button.
enum help_button { NO_BUTTON, FACE_ONLY, FACE_ICON, FACE_QUIT, FACE_TEXT };

// One help topic. A null third line selects the two-line layout, and ICON_COUNT as the icon means
// there is none, so icon may serve as an index only with FACE_ICON.
struct control_help {
    char command;
    const char* title;   // nullptr: no title
    int lines_x;
    const char* lines[3];
    help_button button;
    panel_icon icon;
};

constexpr const char* RESUME = "Press any key or click right mouse button to resume help.";

// Topics found by command letter. The digits 1 to 9 are absent because showhelptext builds their
// text when asked, and 'G' has two pages of its own.
const control_help CONTROL_HELP[] = {
    {'Q', "QUIT", 130,
     {"Pressing this button or hitting 'Q' causes the program to quit to DOS.",
      "Press any key or click right mouse button to resume help", nullptr},
     FACE_QUIT, ICON_COUNT},
    {'P', "PLAY", 130,
     {"Pressing this button or hitting 'P' causes the program to start playing the",
      "selected track. Press any key or click right mouse button to resume help.", nullptr},
     FACE_ICON, ICON_PLAY},
    {'U', "PAUSE", 130,
     {"Pressing this button or hitting 'U' causes the program to pause the current track",
      "that is playing. To resume play, either press PAUSE again or press PLAY.", RESUME},
     FACE_ICON, ICON_PAUSE},
    {'B', "SKIPB", 130,
     {"Pressing this button or hitting 'B' will decrease the current track by one.",
      "If the previous track was subsequently playing, the changed track will also",
      "continue to play. Press any key or click right mouse button to resume help."},
     FACE_ICON, ICON_SKIPB},
    {'R', "REW", 130,
     {"Pressing this button or hitting 'R' will decrease the current track by 2 seconds.",
      "If this button is held down long enough, the amount of seconds decremented will",
      "increase. Press any key or click right mouse button to resume help."},
     FACE_ICON, ICON_REW},
    {'F', "FF", 130,
     {"Pressing this button or hitting 'F' will increase the current track by 2 seconds.",
      "If this button is held down long enough, the amount of seconds incremented will",
      "increase. Press any key or click right mouse button to resume help."},
     FACE_ICON, ICON_FF},
    {'K', "SKIPF", 130,
     {"Pressing this button or hitting 'K' will increase the current track by one.",
      "If the previous track was subsequently playing, the changed track will also",
      "continue to play. Press any key or click right mouse button to resume help."},
     FACE_ICON, ICON_SKIPF},
    {'S', "STOP", 130,
     {"Pressing this button or hitting 'S' will cause the CD to stop its current operation.", RESUME, nullptr},
     FACE_ICON, ICON_STOP},
    {'E', "EJECT", 130,
     {"Pressing this button or hitting 'E' will cause the CD tray to eject or close",
      "depending on whether the tray is currently open or close.", RESUME},
     FACE_ICON, ICON_EJECT},
    {'M', "MODE", 130,
     {"Pressing this button or hitting 'M' will change the setting to either replay on or off",
      "(i.e. whether a CD will continue playing from track one once the last track has",
      "finished playing). Press any key or click right mouse button to resume help."},
     FACE_ONLY, ICON_COUNT},
    {'-', nullptr, 100,
     {"Pressing this button or hitting '-' asks you to key in another 2 numbers for the required",
      "track. (e.g. if you want to move to track 13, press this button, followed by keying in the",
      "the numbers 1 and 3.) Press any key or click right mouse button to resume help."},
     FACE_TEXT, ICON_COUNT},
    {'0', nullptr, 130,
     {"This button can only be used in conjunction with the '--' button so as to make",
      "a jump to a track larger than 9, such as 10. Please refer to help on '--' button.", RESUME},
     FACE_TEXT, ICON_COUNT},
    {'A', "STATUS BAR", 180,
     {"This status bar shows basically how to obtain help and ", "to display the current system's time and date.",
      RESUME},
     NO_BUTTON, ICON_COUNT},
};

// Where a panel icon sits in the small help button: its middle on (37, 34).
struct icon_middle {
    int x, y;
};
// Indexed by panel_icon, so the entries must follow the order of that enum and stay in step with
// where the panel's icons are drawn.
constexpr icon_middle ICON_MIDDLES[ICON_COUNT] = {{80, 223}, {170, 222}, {230, 223}, {289, 223},
                                                  {349, 223}, {412, 223}, {470, 223}, {530, 223}};
constexpr int HELP_ICON_X = 37, HELP_ICON_Y = 34;

void draw_lines(int x, const char* const* lines, int count) {
    const int two[2] = {22, 32};
    const int three[3] = {18, 28, 38};
    set_colour(TEXT);
    for (int i = 0; i < count; ++i) out_text_xy(x, count == 3 ? three[i] : two[i], lines[i]);
}

void draw_button(const control_help& h, char command) {
    if (h.button == NO_BUTTON) return;
    drawgradientbuttonhelp();
    if (h.button == FACE_ICON) {
        set_fill_style(SOLID_FILL, COLOUR_BLACK);
        // The last two arguments shift the icon from its panel position so that its middle lands
        // on (37, 34): a middle of (80, 223) needs a shift of -43, -189.
        drawicon(h.icon, HELP_ICON_X - ICON_MIDDLES[h.icon].x, HELP_ICON_Y - ICON_MIDDLES[h.icon].y);
    } else if (h.button == FACE_QUIT) {
        drawquiticon(HELP_ICON_X - 585, HELP_ICON_Y - 224);
    } else if (h.button == FACE_TEXT) {
        char text[16];
        if (command == '-') std::snprintf(text, sizeof text, "--");
        else std::snprintf(text, sizeof text, " %d ", command - '0');
        set_colour(COLOUR_BLACK);
        out_text_xy(30, 27, text);
    }
}

void show_control(const control_help& h, char command) {
    clearinsidehelp();
    if (h.title) {
        set_colour(TEXT);
        out_text_xy(70, 27, h.title);
    }
    int count = h.lines[2] ? 3 : 2;
    draw_lines(h.lines_x, h.lines, count);
    draw_button(h, command);
}

// Waits for a key (read and dropped) or a right-button press.
void wait_key_or_right(status_clock& c) {
    for (;;) {
        refreshclock(c);
        if (dos::kbhit()) {
            // An extended key arrives as 0 followed by its scan code; the second read drops that
            // code, which would otherwise be taken as the next key.
            if (dos::getch() == 0) dos::getch();
            return;
        }
        if (mousepresses(1).count > 0) return;
        dos::idle();
    }
}

}  // namespace

// Hour 12 stays 12 and 13 becomes 1, both with pm set.
int clockhour(int hour24, bool* pm) {
    *pm = hour24 >= 12;
    return hour24 > 12 ? hour24 - 12 : hour24;
}

void drawstatusbar() {
    fill(STRIP, 0, 450, 640, 480);
    sunken_box(5, 300);
    sunken_box(305, 435);
    sunken_box(440, 560);
    set_colour(TEXT);
    out_text_xy(315, 460, "TIME");
    out_text_xy(450, 460, "DATE");
}

void readtime() {
    // The old digits are painted out first; the area starts at x 345 so that the TIME label at x
    // 315 survives.
    fill(STRIP, 345, 460, 425, 470);
    dos::date_time t = dos::get_date_time();
    bool pm = false;
    int hour = clockhour(t.hour, &pm);
    set_colour(TEXT);
    two_digits(hour, 349, 460);
    out_text_xy(364, 460, ":");
    two_digits(t.minute, 369, 460);
    out_text_xy(384, 460, ":");
    two_digits(t.second, 389, 460);
    out_text_xy(410, 460, pm ? "PM" : "AM");
}

void readdate() {
    fill(STRIP, 480, 460, 555, 470);
    dos::date_time t = dos::get_date_time();
    set_colour(TEXT);
    two_digits(t.day, 489, 460);
    // The check keeps month - 1 inside the 12 names; a month outside 1 to 12 leaves the gap empty.
    if (t.month >= 1 && t.month <= 12) out_text_xy(505, 460, MONTHS[t.month - 1]);
    char year[16];
    std::snprintf(year, sizeof year, "%u", unsigned(t.year));
    out_text_xy(525, 460, year);
}

// Meant to be called on each pass of a loop: the time and the date are redrawn only when the
// second or the day differs from the one stored in c. A stored value that no clock can return
// forces a redraw.
void refreshclock(status_clock& c) {
    dos::date_time t = dos::get_date_time();
    if (t.second != c.oldsec) {
        readtime();
        c.oldsec = t.second;
    }
    if (t.day != c.oldday) {
        readdate();
        c.oldday = t.day;
    }
}

void showhelp() {
    set_colour(TEXT);
    out_text_xy(10, 460, "PRESS 'F1' OR CLICK RIGHT MOUSE BUTTON FOR HELP");
}

// Shares its place with the showhelp line, so clearstatus has to come between the two or the texts
// overlap.
void showreset() {
    set_colour(TEXT);
    out_text_xy(10, 460, "RESETTING DRIVE ");
}

void clearstatus() { fill(STRIP, 10, 460, 295, 470); }

void displayhelp() {
    drawhottext(340, 80, "MESSAGE PANEL", 5, COLOUR_FACE);
    set_colour(COLOUR_FACE);
    line(150, 85, 150, 100);
    line(600, 85, 600, 100);
    line(150, 85, 335, 85);
    line(420, 85, 600, 85);

    clearstatus();
    drawhottext(130, 460, "STATUS BAR", 2, COLOUR_BLACK);

    // Repaints the whole strip, so calling this again after a topic brings the instructions back.
    fill(STRIP, 0, 10, 640, 60);
    set_colour(9);
    line(5, 15, 635, 15);
    line(5, 15, 5, 55);
    set_colour(5);
    line(635, 15, 635, 55);
    line(5, 55, 635, 55);
    set_colour(TEXT);
    out_text_xy(30, 22, "MOVE MOUSE OVER REGION AND CLICK RIGHT MOUSE BUTTON OR HIT SHORTCUT KEY FOR CORRESPONDING HELP");
    out_text_xy(130, 32, "HIT <ESC> OR CLICK LEFT MOUSE BUTTON TO QUIT HELP");
}

// Stays inside the frame lines at x 5 and 635 and y 15 and 55, so a change of topic leaves the
// frame standing.
void clearinsidehelp() { fill(STRIP, 10, 16, 630, 54); }

void drawgradientbuttonhelp() {
    fill(COLOUR_FACE, 15, 25, 60, 35);
    const int colours[9] = {14, 15, 14, 13, 12, 11, 10, 9, 8};
    // Nine one-pixel lines at y 36 to 44 shade the button off below its flat part, which ends at y
    // 35.
    for (int i = 0; i < 9; ++i) {
        set_colour(colours[i]);
        line(15, 36 + i, 60, 36 + i);
    }
}

void msgpanelhelppage(int page) {
    clearinsidehelp();
    set_colour(TEXT);
    if (page == 0) {
        out_text_xy(15, 18,
                    "MESSAGE PANEL :-> The PRESENT TRACK and LAST TRACK gives this CD's current and last track "
                    "number. The");
        out_text_xy(10, 28,
                    "time played so far is shown in TIME ELAPSED. The CD player's current command is in the upper "
                    "right corner.");
        out_text_xy(120, 38, "Press any key or click right mouse button to for more help.");
    } else {
        out_text_xy(10, 18,
                    "The arrow type below this command gives the type of replay mode (circular arrow means replay is "
                    "on). The");
        out_text_xy(10, 28,
                    "bar below this arrow shows the present ratio of the track covered as compared to that of the "
                    "whole track.");
        out_text_xy(120, 38, RESUME);
    }
}

// 'G' prints just its first page here; help() adds the second after a wait. False means that no
// topic matched and nothing was drawn.
bool showhelptext(char command) {
    if (command == 'G') {
        msgpanelhelppage(0);
        return true;
    }
    if (command >= '1' && command <= '9') {
        // The topic below keeps a pointer to this buffer, so it must be drawn before the buffer
        // goes out of scope, as show_control does. The text takes 78 characters with its two
        // digits, within the 96.
        char first[96];
        std::snprintf(first, sizeof first,
                      "Pressing this button or hitting number %d will cause the CD to jump to track %d.",
                      command - '0', command - '0');
        control_help digit = {command, nullptr, 130,
                              {first, "To make a jump to a track larger than 9, please refer to help on the '--' button",
                               RESUME},
                              FACE_TEXT, ICON_COUNT};
        show_control(digit, command);
        return true;
    }
    for (const control_help& h : CONTROL_HELP)
        if (h.command == command) {
            show_control(h, command);
            return true;
        }
    return false;
}

char helphit(int x, int y) {
    // Panel controls come first; the message panel and the status bar are tried only for a point
    // that hits no control. The status bar test ignores x, as the bar spans the screen.
    if (char c = panelhit(x, y)) return c;
    if (x >= 151 && x <= 599 && y >= 126 && y <= 175) return 'G';
    if (y >= 451 && y <= 479) return 'A';
    return 0;
}

void help(status_clock& c) {
    displayhelp();
    bool quit = false;
    while (!quit) {
        refreshclock(c);
        helpverlimitmse();
        // quit is tested at the top of the loop, so this pass still runs on; Esc below leaves the
        // loop at once.
        if (mousepresses(0).count > 0) quit = true;
        char command = 0;
        mouse_presses right = mousepresses(1);
        if (right.count > 0) command = helphit(right.x, right.y);
        if (command == 0) {
            // Reached without a right click or with one that hit nothing; with no key waiting
            // either, the pass ends here and the clock gets its next look.
            if (!dos::kbhit()) {
                dos::idle();
                continue;
            }
            int key = dos::getch();
            // For an extended key the second read fetches the scan code; other keys are
            // upper-cased to match the letters of the topic table.
            if (key == 0) key = dos::getch();
            else key = std::toupper(key);
            if (key == KEY_ESC) break;
            command = char(key);
        }
        showhelptext(command);
        wait_key_or_right(c);
        if (command == 'G') {
            msgpanelhelppage(1);
            wait_key_or_right(c);
        }
        displayhelp();
    }
    // Both ways out of the loop come through here. verlimitmse takes over from the helpverlimitmse
    // call made on each pass; the first fill then removes the strip, the second the heading and
    // its frame lines down to y 100.
    verlimitmse();
    fill(COLOUR_BLACK, 0, 10, 640, 80);
    fill(COLOUR_BLACK, 150, 80, 600, 100);
    clearstatus();
    showhelp();
}

}  // namespace discdeck
