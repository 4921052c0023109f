// What every set-up screen shares: the screen-state machine, the next-state
// protocol (set the state, post the close event), the keyboard focus with its
// frame, the framed screen body, the key-help line and the message box.
//
// Positions are the GUI kit's: x to the right, y upward, relative to
// run.screen_centre or to a window.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/doslib/gui/kit.h"
#include "platform/dosrt/bios_keys.h"

namespace setup {

enum screen_state_id : int16_t {
    STATE_WELCOME = 1,
    STATE_MAIN_MENU = 2,
    STATE_DESTINATION = 3,
    STATE_WINDOWS_DIR = 4,
    STATE_CDROM_TYPE = 5,
    STATE_CDROM_DEFAULT = 6,
    STATE_CDROM_CUSTOM = 7,
    STATE_CONFIRM_DIRS = 8,
    STATE_FILE_COPY = 9,
    STATE_MODE_SELECTION = 10,
    STATE_SOUND_TEST = 11,
    STATE_VOLUME = 12,
    STATE_MSCDEX_LIST = 13,
    STATE_CDROM_MESSAGE = 14,
    STATE_DOS_FILES = 15,
    STATE_WINDOWS_FILES = 16,
    STATE_WINDOWS_APPS = 17,
    STATE_FINISH = 18,
    STATE_README = 20,
    STATE_CONFIG_VIEWER = 21,
    STATE_MODEM = 22,
    STATE_EXIT = 88,
};
constexpr int SCREEN_STATE_SLOTS = 23;  // states 0 to 22 may have a screen

// Command ids: 80h + n marks focus position n (0-63); 40h marks the control
// that carries the focus frame.
constexpr uint16_t ID_FOCUSABLE = 0x80;
constexpr uint16_t ID_FOCUS_MARK = 0x40;
constexpr uint16_t ID_POSITION_MASK = 0x3F;

// The framework's window kind.
constexpr uint16_t SCREEN_WINDOW_STYLE = 0x30;

// BIOS key words the key handler knows.
using dos::KEY_DOWN, dos::KEY_ENTER, dos::KEY_ESC, dos::KEY_F3, dos::KEY_LEFT, dos::KEY_RIGHT, dos::KEY_TAB, dos::KEY_UP;

enum message_box_kind : int {
    BOX_OK = 0,             // OK at position 0: ends the program
    BOX_OK_CANCEL = 1,
    BOX_NOTICE = 2,         // OK at position 2: closes the box only
    BOX_CDROM_NOTICE = 3,   // OK at position 3: closes the box and the CD-ROM screen
    BOX_OK_EXIT = 4,
};

// What a screen function gets: the desktop and the screen's window.
struct screen_context {
    gui::desktop* desk = nullptr;
    gui::window* window = nullptr;
};

// A screen: builds its window's controls, runs the modal loop and frees them.
// Returns the loop's result.
using screen_function = int (*)(screen_context& context);
using screen_table = std::array<screen_function, SCREEN_STATE_SLOTS>;

struct saved_focus_state {
    int16_t focus_count = 0;
    int16_t focus_position = 0;
    gui::window* current_window = nullptr;
};

// What a frame or box build function made, for its free function.
struct built_objects {
    std::vector<std::unique_ptr<gui::object>> objects;
};

struct framework_state {
    int16_t screen_state = 0;
    int16_t return_state = 0;
    gui::window* current_window = nullptr;
    gui::window* screen_window = nullptr;
    screen_context* screen = nullptr;   // the screen being shown
    int16_t focus_count = 0;
    int16_t focus_position = 0;
    saved_focus_state saved_focus;
    // Set while the key handler sends a list the choice an arrow key made.
    uint8_t arrow_activation = 0;
    // Set while the key handler passes a key on, so list handlers can ignore
    // what the key handler itself sends.
    uint8_t key_busy = 0;

    built_objects key_help, screen_frame, screen_box, text_column;
    // The open message box: its window, panel, labels and buttons.
    std::unique_ptr<gui::window> box;
    built_objects box_objects;

    // The CD-ROM screen's own closing, for the OK of a kind-3 box.
    void (*close_cdrom_screen)(screen_context& context) = nullptr;
    // Told when the message box has closed, for a screen whose work waits while one is open.
    void (*after_box_closed)() = nullptr;
};

extern framework_state screens;

// Back to a program start's framework state (the box and built objects freed).
void reset_framework();

// ---- the screen loop ------------------------------------------------------------------
// Shows screens from `first_state` until a state without a screen function;
// each gets a fresh full-screen window titled run.window_title. Returns the
// state that ended the loop.
int run_screen_loop(gui::desktop& desk, const screen_table& table, int first_state);

// The graphical part of a run: starts the kit's desktop (display setting and
// colour scheme by the screen's size, the .CFG's scheme and colours), sets
// run.screen_centre, shows the screens from `first_state` and tears the
// desktop down. False when the display cannot start; the state that ended
// the loop is in screens.screen_state.
bool show_screens(const screen_table& table, int first_state);

// The next-state protocol: screen_state := state, then the close event to the window.
void leave_screen(gui::window& w, int16_t state);
void post_close(gui::window& w);

// ---- keys and focus ---------------------------------------------------------------------
// The notify handler every screen installs on its window: keys of
// screens.current_window only. 1 when it took the event.
int message_box_keys(const gui::event& e, gui::window& w);

gui::object* find_focused_child(gui::window& w);
gui::object* child_at_position(gui::window& w, int position);
void draw_focus_frame(gui::window& w, int position, bool on, bool keep_mark);
void set_focus_item(int position);

// ---- building blocks ----------------------------------------------------------------------
void create_key_help_line(gui::window& w, int kind);
void free_key_help_line();

void create_screen_frame(screen_context& context, gui::window& w, const char* title, const char* const* lines,
                         int line_count, int left, int bottom, int right, int top, int text_x, int text_y,
                         int key_help_kind);
void free_screen_frame();

void create_screen_box(screen_context& context, gui::window& w, const char* title, int left, int bottom, int right,
                       int top);
void free_screen_box();

void create_text_column(int x, int y, int line_count, const char* const* texts, gui::window& w);
void free_text_column();

// Redraws a control between the kit's update events.
void redraw_control(gui::object& control);

// ---- the message box -------------------------------------------------------------------------
int show_message_box(gui::window& parent, const char* title, const char* const* lines, int line_count, int kind);
// A notice with "<name> could not be updated." for each name; `then` runs
// once its OK has closed it.
void tell_not_updated(gui::window& parent, const std::vector<std::string>& names, void (*then)());
int message_box_buttons(const gui::event& e, gui::object& button);

// Texts the framework shows.
extern const char* const KEY_HELP_FULL;
extern const char* const KEY_HELP_SHORT;

}  // namespace setup
