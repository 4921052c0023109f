// The GUI kit a DOS program links: a desktop of windows holding controls
// (panels, labels, push buttons with Alt hot keys, item lists, stepping
// controls, sliders, edit fields, command bars), a modal event loop that polls
// the keyboard (INT 16h) and the mouse (INT 33h), colour schemes with a user
// palette, and bitmap output. It draws through the VGA library in mode 12h.
//
// Coordinates are the kit's: x grows to the right and y grows UPWARD, (0, 0)
// is the screen's bottom-left pixel, (639, 479) its top-right one. A rect
// holds its inclusive x and y ranges. A control's position is in its window's
// coordinates; full-screen windows make those the screen's.
//
// Ownership: the program owns every object it creates (windows included) and
// destroys it when it likes; an object destroyed while inserted takes itself
// out of its window, a window destroyed while on the desktop takes itself off.
// The kit never deletes a program's object.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/doslib/gui/palette.h"
#include "platform/doslib/gui/row_store.h"

namespace gui {

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
constexpr int FONT_WIDTH = 8;    // the kit's text font: 8 x 14 cells, CP437
constexpr int FONT_HEIGHT = 14;

struct point {
    int16_t x = 0, y = 0;
};

struct rect {
    int16_t x0 = 0, y0 = 0;  // left, bottom
    int16_t x1 = 0, y1 = 0;  // right, top (inclusive)
    bool empty() const { return x1 < x0 || y1 < y0; }
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// ---- events -----------------------------------------------------------------------
// An event is a class and a code. Programs post (class, code) pairs to windows
// and receive them in their handlers.
enum event_class : uint16_t {
    EV_NONE = 0,
    EV_KEY = 1,             // a key: `key` holds the BIOS key word
    EV_MOUSE = 2,           // a button press: `button` 1 left, 2 right; x, y in kit coordinates
    EV_MESSAGE_BOX = 101,   // (101, CLOSE): ends the window's modal loop together with its boxes
    EV_WINDOW = 301,        // (301, CLOSE): closes the window it is aimed at, with its boxes
    EV_CONTROL = 401,       // an event for a control (codes below)
    EV_UPDATE = 501,        // (501, UPDATE_BEGIN/END) around a redraw: drawing is held until the end
    EV_NOTIFY = 503,        // a program's notification, passed to the window's notify handler;
                            // served after the input, so work done a step a notification leaves room for keys
};

enum event_code : uint16_t {
    CODE_LIST_CHANGED = 1,     // a list's current item changed
    CODE_LIST_SCROLLED = 4,    // a list's scroll bar moved its current item
    CODE_CLOSE = 12,           // with EV_WINDOW or EV_MESSAGE_BOX
    CODE_CHOOSE = 12,          // to an item list: make the current item the chosen one
    CODE_STEP_UP = 32,         // to a stepping control or slider
    CODE_STEP_DOWN = 33,
    CODE_APPLY = 54,           // after a step; from an edit field: its text was accepted
    CODE_VALUE_CHANGED = 55,   // from a slider the mouse moved
    CODE_REFRESH = 72,         // to a value box: ask its text again and redraw
    CODE_COMMAND = 82,         // from a command bar: `value` is the button's index
    CODE_OPEN = 141,           // to an item list: open its drop-down panel
    CODE_CLICK = 142,          // a push button was clicked (mouse or Enter)
    CODE_HOT_KEY = 143,        // a push button's Alt hot key was pressed
    CODE_PAINT = 153,          // to a panel or list: it is being drawn
    CODE_SET_TEXT = 165,       // to an edit field: its text was replaced, redraw it
    CODE_UPDATE_BEGIN = 171,
    CODE_UPDATE_END = 172,
    CODE_FOCUS = 178,          // from an edit field: it was clicked
};

class object;
class window;

struct event {
    uint16_t cls = EV_NONE;
    uint16_t code = 0;
    int16_t x = 0, y = 0;       // mouse position, kit coordinates
    uint16_t key = 0;           // BIOS key word of a key event
    uint16_t button = 0;        // mouse button: 1 left, 2 right
    int32_t value = 0;          // a command bar's button index, a notification's value
    int32_t value2 = 0;
    object* target = nullptr;   // the control an EV_CONTROL event is for; a key's top window
};

// A control's handler: 1 when it took the event, else 0.
using handler = int (*)(const event& e, object& control);
// A window's notify handler: posted notifications, command bar events, and
// every key while the window or a box above it is on top (the key event's
// target is then the top window). 1 when it took the event; a key nobody
// took goes on to the top window's hot keys, then to its key target.
using notify_handler = int (*)(const event& e, window& w);

// ---- kinds, styles, state ---------------------------------------------------------
enum object_kind : uint16_t {
    KIND_WINDOW = 0x1000,
    KIND_LABEL = 0x1001,
    KIND_PANEL = 0x1002,
    KIND_BUTTON = 0x1003,
    KIND_COMMAND_BAR = 0x1004,
    KIND_RECT = 0x1005,        // an empty rectangle object
    KIND_SCROLL_LIST = 0x1020, // a list with a scroll bar and a current index
    KIND_ITEM_LIST = 0x1030,   // a one-line list with a drop-down panel
    KIND_OPTION_LIST = 0x1031, // kind kept free for an item list a program derives
    KIND_VALUE_BOX = 0x1040,   // a stepping control showing a text its callback gives
    KIND_SLIDER = 0x1041,
    KIND_EDIT = 0x1050,
};

// The state byte of every object.
enum state_bits : uint8_t {
    STATE_ENABLED = 0x01,     // takes clicks and hot keys; a disabled control is drawn greyed
    STATE_SELECTABLE = 0x02,  // a slider the mouse may move
    STATE_BROWSING = 0x80,    // free for a derived list's own use
};

enum panel_style : uint8_t {
    PANEL_RAISED = 1,   // light face with a bevel
    PANEL_FRAME = 4,    // a grooved frame on the window's background, for title bars and groups
    PANEL_FILL5 = 5,    // a plain fill in the window's background (erasing)
};

constexpr uint8_t BUTTON_STYLE_STANDARD = 0x7E;

// Colours of the kit's default scheme (indices into the 16-colour palette).
enum colour : uint8_t {
    COLOUR_BLACK = 0, COLOUR_BLUE = 1, COLOUR_GREEN = 2, COLOUR_CYAN = 3, COLOUR_RED = 4,
    COLOUR_MAGENTA = 5, COLOUR_BROWN = 6, COLOUR_LIGHT_GREY = 7, COLOUR_DARK_GREY = 8,
    COLOUR_LIGHT_BLUE = 9, COLOUR_LIGHT_GREEN = 10, COLOUR_LIGHT_CYAN = 11, COLOUR_LIGHT_RED = 12,
    COLOUR_LIGHT_MAGENTA = 13, COLOUR_YELLOW = 14, COLOUR_WHITE = 15,
};

// How a label or an item draws its text: the text colour, the colour of a
// hot-key letter, 1 for a one-pixel shadow below right in black, and 1 for a
// transparent background (0: the text's cells are filled with the colour
// scheme's face colour).
struct text_style {
    uint8_t colour = COLOUR_BLACK;
    uint8_t hot_key_colour = COLOUR_RED;
    uint8_t shadow = 0;
    uint8_t transparent = 1;
};

// ---- objects ------------------------------------------------------------------------
class object {
public:
    object(uint16_t kind, rect area);
    virtual ~object();
    object(const object&) = delete;
    object& operator=(const object&) = delete;

    virtual void draw();
    // A mouse event on the object becomes the event to deliver to it (EV_NONE: none).
    virtual event hit_test(const event& input);
    // Default: the handler, 0 without one.
    virtual int handle_event(const event& e);
    // Moves the object (and what it draws) by (dx, dy).
    virtual void move_by(int dx, int dy);

    uint16_t kind;
    rect area;
    uint16_t id = 0;           // the program's command id
    uint8_t state = STATE_ENABLED | STATE_SELECTABLE;
    uint16_t hot_key = 0;      // BIOS key word (Alt+letter) that clicks it, 0 for none
    handler on_event = nullptr;
    window* owner = nullptr;   // the window it is inserted in
    window* host = nullptr;    // an item a list draws: the list's window, for drawing only
    text_style style;
};

class label : public object {
public:
    label(point at, const std::string& text);
    void draw() override;
    void set_text(const std::string& t);
    std::string text;
};

// A panel draws its frame, then sends itself CODE_PAINT so a handler can draw
// inside it (a picture, say).
class panel : public object {
public:
    panel(rect area, uint8_t panel_style);
    void draw() override;
    uint8_t panel_style;
};

// A push button. The caption marks its hot-key letter between tildes
// ("~O~K"); the hot key is then Alt with that letter unless set otherwise.
class button : public object {
public:
    button(rect area, const std::string& caption, uint8_t button_style = BUTTON_STYLE_STANDARD);
    void draw() override;
    event hit_test(const event& input) override;
    std::string caption;
    uint8_t button_style;
};

// A row of buttons along a window's top edge; a click (or hot key) on one
// sends (EV_CONTROL, CODE_COMMAND) with its index in `value` to the window's
// notify handler.
class command_bar : public object {
public:
    command_bar(rect area, const std::vector<std::string>& captions);
    void draw() override;
    event hit_test(const event& input) override;
    int button_at(int x, int y) const;   // -1 outside every button
    rect button_area(int index) const;
    std::vector<std::string> captions;
    std::vector<uint16_t> hot_keys;
};

// Draws item `index` of `items` with its corner at `position`.
using item_draw = void (*)(point position, int index, object** items);

class item_list;

// The panel an open item list drops below itself: it paints its own
// background, every item and the current one's mark, so it stays whole
// whenever the window draws it over what lies beneath.
class drop_down_panel : public panel {
public:
    explicit drop_down_panel(item_list& list);
    void draw() override;

private:
    item_list& list_;
};

// A one-line list: shows its current item; CODE_OPEN drops a panel with every
// item below it, CODE_CHOOSE takes the drop-down away and makes the current
// item the chosen one, calling the handler with the event. CODE_STEP_UP and
// CODE_STEP_DOWN move the current item back and on; CODE_APPLY then makes it
// the chosen one and calls the handler with CODE_CHOOSE. The item objects
// belong to the program and are drawn by `draw_item`.
class item_list : public object {
public:
    item_list(rect area, uint8_t list_style, item_draw draw_item, int item_height, int count,
              const std::string& title);
    ~item_list() override;
    void draw() override;
    event hit_test(const event& input) override;
    int handle_event(const event& e) override;

    void set_items(object** items_array) { items = items_array; }
    void set_current(int index);
    rect drop_down_area() const;
    void show_drop_down();
    void hide_drop_down();   // erases the drop-down's area and redraws what lay under it

    uint8_t list_style;
    item_draw draw_item;
    int item_height;
    int count;               // items the kit shows
    std::string title;
    object** items = nullptr;
    int current = 0;
    int chosen = 0;
    drop_down_panel drop_down;  // inserted into the window while the list is open

private:
    friend class drop_down_panel;
    void draw_drop_down_rows();
};

// A scrolling list of texts with a scroll bar beside it. Clicks on an item or
// on the scroll bar's arrows change the current item and call the handler
// with CODE_LIST_CHANGED or CODE_LIST_SCROLLED; each drawing ends with
// CODE_PAINT to the handler.
class scroll_list : public object {
public:
    scroll_list(rect area, rect scroll_bar, uint8_t list_style, const std::vector<std::string>& texts);
    void draw() override;
    event hit_test(const event& input) override;
    int handle_event(const event& e) override;
    void select(int index);  // no event
    int visible_rows() const;
    rect scroll_bar;
    uint8_t list_style;
    uint8_t options = 0;
    std::vector<std::string> texts;
    int current = 0;
    int top = 0;
};

// A vertical slider with a value from `minimum` to `maximum`. A click on its
// track moves it there and calls the handler with CODE_VALUE_CHANGED;
// CODE_STEP_UP / CODE_STEP_DOWN move it by one.
class slider : public object {
public:
    slider(rect area, int minimum, int maximum, int value);
    void draw() override;
    event hit_test(const event& input) override;
    int handle_event(const event& e) override;
    void set_value(int v);   // clamped, no event
    int minimum, maximum, value;
    object* partner = nullptr;  // the value box that shows it
};

// A stepping control: a box showing the text its callback returns. Steps ask
// the callback with REQUEST_INCREASE / REQUEST_DECREASE, CODE_REFRESH with
// REQUEST_SHOW; the control is redrawn with the answer.
enum value_request : uint16_t { REQUEST_SHOW = 0, REQUEST_INCREASE = 0x20, REQUEST_DECREASE = 0x21 };
class value_box;
using value_text = const char* (*)(uint16_t request, value_box& box);
class value_box : public object {
public:
    value_box(rect area, uint8_t box_style, value_text text_of);
    void draw() override;
    event hit_test(const event& input) override;
    int handle_event(const event& e) override;
    uint8_t box_style;
    value_text text_of;
    std::string shown;
    object* partner = nullptr;  // the slider it shows
    int32_t value = 0;          // for a box without a slider
};

// A one-line text field. Typed characters edit it while it receives keys;
// Enter or Tab (or CODE_CLICK, taken as Enter) send CODE_APPLY with the key in
// `key` to the handler; a click sends CODE_FOCUS.
class edit_field : public object {
public:
    edit_field(rect area, const std::string& text, int max_length);
    void draw() override;
    event hit_test(const event& input) override;
    int handle_event(const event& e) override;
    std::string text;
    int max_length;
};

// ---- windows and the desktop --------------------------------------------------------
enum window_style : uint16_t {
    WINDOW_VIEWER = 0x10,
    WINDOW_SCREEN = 0x30,
};

class desktop;

class window : public object {
public:
    window(rect area, const std::string& title);
    ~window() override;
    void draw() override;   // background, title bar, then every child in insertion order
    void insert(object& child);
    void remove(object& child);
    object* child_at(int x, int y);     // the top-most enabled child under a point
    point origin() const;               // the client area's bottom-left in screen coordinates
    const std::vector<object*>& children() const { return children_; }

    std::string title;
    uint16_t window_style = 0;
    uint8_t background = COLOUR_LIGHT_GREY;
    notify_handler notify = nullptr;
    object* key_target = nullptr;       // the control unhandled keys go to
    // A highlight outline the window draws over its children (a focus frame),
    // in window coordinates; empty for none.
    rect outline{0, 0, -1, -1};
    uint8_t outline_colour = COLOUR_RED;
    window* parent_window = nullptr;    // the window a box belongs to
    // Called once the kit closed the window by (301, 12) outside its own modal
    // loop (a box, a dialog): the window is off the desktop and may be freed.
    void (*on_closed)(window& w) = nullptr;
    desktop* on_desktop = nullptr;
    void* context = nullptr;            // the program's, for its handlers
    int title_height() const;

private:
    std::vector<object*> children_;
};

// Colour schemes: 0 the default, 14 a high-contrast one for low screens.
constexpr int SCHEME_DEFAULT = 0;
constexpr int SCHEME_HIGH_CONTRAST = 14;
constexpr int DISPLAY_SMALL = 4;

struct colour_scheme {
    uint8_t face = COLOUR_LIGHT_GREY;     // panels and buttons
    uint8_t light = COLOUR_WHITE;         // bevels' lit edges
    uint8_t dark = COLOUR_DARK_GREY;      // bevels' shaded edges
    uint8_t title = COLOUR_BLUE;          // title bars
    uint8_t title_text = COLOUR_WHITE;
    uint8_t highlight = COLOUR_RED;       // focus frames
    uint8_t desktop = COLOUR_CYAN;
};

class desktop {
public:
    desktop();
    ~desktop();
    desktop(const desktop&) = delete;
    desktop& operator=(const desktop&) = delete;

    // Sets mode 12h and the scheme's palette; false when the display cannot start.
    bool start();
    void stop();   // back to text mode
    bool started() const { return started_; }

    rect screen() const { return {0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1}; }
    int width() const { return SCREEN_WIDTH; }
    int height() const { return SCREEN_HEIGHT; }
    int colours() const { return 16; }

    void put(window& w);      // on top, drawn
    void take_off(window& w); // removed, what lay under it redrawn
    bool holds(const window& w) const;
    window* top() const;
    void redraw();            // every window, bottom first
    void redraw_area(rect screen_area);

    // Events: posted ones are delivered by the modal loop before any input.
    void post(window& to, uint16_t cls, uint16_t code);
    void post(window& to, const event& e);
    // Sends an event at once: to its target control when that is in `w`
    // (command bar events excepted), else to the window's notify handler.
    int send(window& w, const event& e);

    // Puts `w` on the desktop when it is not, then serves events until one
    // closes it: (301, 12) to `w` without boxes, or (101, 12) to `w` (which
    // also closes its boxes). (301, 12) to a window with boxes closes the top
    // box. Returns the closing event's class (301 or 101), 0 when `w` was
    // destroyed meanwhile. Loops run nested: a handler may run another.
    // Each pass serves the posted events, then a key or a press, then one
    // posted notification (503).
    int run_modal(window& w);

    // Colour schemes and the user palette.
    void select_scheme(int number);
    void set_display_setting(int setting) { display_setting = setting; }
    void use_user_palette();                       // starts from the current scheme's palette
    void set_user_colour(int index, int red, int green, int blue);  // 0-255 each
    void apply_palette();
    const colour_scheme& scheme() const { return scheme_; }

    // Drawing held between (501, 171) and (501, 172).
    bool drawing_held() const { return hold_depth_ > 0; }

    int display_setting = 0;
    int scheme_number = SCHEME_DEFAULT;

private:
    struct posted {
        window* to;
        event e;
    };
    struct modal_frame {
        window* w = nullptr;
        bool ended = false;
        int code = 0;
    };
    friend class window;
    void forget(window& w);
    void close(window& w, modal_frame* frame);
    bool take_posted(bool notification);
    void dispatch_key(window& modal, uint16_t key);
    void dispatch_press(const event& press);

    std::vector<window*> windows_;
    std::deque<posted> queue_;
    std::vector<modal_frame*> modal_;
    colour_scheme scheme_;
    uint8_t user_rgb_[16][3] = {};
    bool user_palette_ = false;
    bool started_ = false;
    bool mouse_ = false;
    int hold_depth_ = 0;
};

// The desktop a window is on, for a control's drawing; none while off it.
desktop* desktop_of(const object& o);

// ---- drawing helpers (screen-level, kit coordinates) --------------------------------
// Every drawing below leaves the pixels outside the clip rectangle as they
// were; it is the whole screen unless a redraw of an area narrows it.
void set_clip_rect(const rect& r);
rect clip_rect();
void fill_rect(const rect& r, uint8_t colour);
void frame_rect(const rect& r, uint8_t colour);
// Text with its baseline cell's bottom-left at (x, y); "~X~" marks a hot-key letter.
void draw_text(int x, int y, const std::string& text, const text_style& style, uint8_t face);
int text_width(const std::string& text);   // pixels, tildes not counted
// The picture of `rows` (one palette index a pixel, row 0 on top) with its
// lower-left corner at (x, y), each colour drawn as the nearest of the 16,
// cut to the clip rectangle.
void put_bitmap(int x, int y, row_store& rows, const palette& colours, int width);

// The Alt key word of a letter ('A'..'Z'), 0 for anything else.
uint16_t alt_key_of(char letter);

}  // namespace gui
