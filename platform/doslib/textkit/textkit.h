// The text-mode window and dialog kit a DOS program links: dialogs of numbered
// items drawn into the colour text buffer at B800:0000, keys through INT 16h
// (and its own INT 09h hook), the mouse through INT 33h when a driver answers,
// and a timer on INT 08h with counter 0 running at 13107 counts a tick.
//
// Like the DOS library it stands for, the kit keeps one state for the program
// that started it; it uses nothing but the DOS runtime.
#pragma once
#include <cstdint>

namespace textkit {

constexpr int TEXT_MAX = 128;        // bytes of an item's text, terminator included
constexpr int TUI_MAX_ITEMS = 64;
constexpr int TUI_MAX_WINDOWS = 16;
constexpr uint16_t TIMER_COUNT = 13107;  // counter 0's count: five kit ticks to a BIOS tick
constexpr int KIT_TICKS_PER_BIOS_TICK = 5;

enum item_kind : uint8_t {
    KIND_DIALOG,  // opens a group; the items after it up to the next dialog are its own
    KIND_BOX,     // a framed, filled rectangle
    KIND_TEXT,    // a text; with ITEM_BUTTON it can be activated
    KIND_CHECK,   // a check box: "[ ] text", the check character at column 1 when marked
    KIND_INPUT,   // an edit field of max_chars characters under a mask
};

enum item_flag : uint8_t {
    ITEM_BUTTON = 0x01,
    ITEM_CHECKED = 0x02,
    ITEM_PRESSED = 0x04,
};

enum frame_style : uint8_t { FRAME_NONE = 0, FRAME_SINGLE = 1, FRAME_DOUBLE = 2 };

// Input mask characters, one per character position.
constexpr char MASK_UPPER = 'U';
constexpr char MASK_ANY = '*';

struct tui_item {
    item_kind kind = KIND_TEXT;
    int col = 0, row = 0;          // relative to its dialog (a dialog's own: the screen)
    int width = 0, height = 1;
    uint8_t attr_normal = 0x70;
    uint8_t attr_hot = 0x70;       // the highlighted character; a dialog's frame
    uint8_t attr_focus = 0x70;
    uint8_t attr_pressed = 0x70;
    uint8_t style = FRAME_NONE;
    char hotkey = 0;               // upper case; Alt+key activates
    uint8_t flags = 0;
    char text[TEXT_MAX] = {};      // text, button, check box: the text; input: its contents
    int highlight = -1;            // position of the highlighted character in text
    char check_char = 'X';
    char empty[TEXT_MAX] = {};     // input: shown where no character is
    char mask[TEXT_MAX] = {};      // input: one mask character per position
    int max_chars = 0;             // input: characters it takes
    int dialog = -1;               // the dialog the item belongs to (set by link_items)
    int window = -1;               // dialog: its window while drawn
    int focus = -1;                // dialog: the item that has the focus
    int scroll = 0;                // input: first character shown
};

struct tui_struct {
    int version = 0;
    int blink = 0;
    int rows = 25;
    uint8_t background_attr = 0x07;
    uint8_t background_border_attr = 0x07;
    uint8_t palette[16] = {};
    int count = 0;
    tui_item items[TUI_MAX_ITEMS];
};

// ---- the dialog record ----------------------------------------------------------
// Adds an item; its number, or -1 when the record is full.
int add_item(tui_struct& t, const tui_item& item);
// Links every item to the dialog that opens its group.
void link_items(tui_struct& t);
// Copies at most TEXT_MAX - 1 characters of src into dst (always terminated).
void copy_text(char (&dst)[TEXT_MAX], const char* src);

// ---- starting and stopping ------------------------------------------------------
// Text mode, blink and palette from the record, the hardware cursor hidden, the
// INT 08h/09h/1Bh/23h hooks, the timer at TIMER_COUNT, and the mouse if present.
void kit_start(const tui_struct& t);
// Everything back as it was before kit_start, screen cleared.
void kit_stop();
bool mouse_present();
// Elapsed time on the kit's timer (the BIOS clock while the kit is stopped).
void wait_ms(unsigned ms);

// ---- dialogs ----------------------------------------------------------------------
void draw_dialog(tui_struct& t, int dialog);
void erase_dialog(tui_struct& t, int dialog);
// Runs the dialog until one of its items is activated: Enter or Space on a
// button or check box (a check box toggles), Enter at the end of an input's
// edit, its hot key with Alt, or a click. Returns the item's number.
int run_dialog(tui_struct& t, int dialog);
void redraw_item(tui_struct& t, int n);
// A plain text item more than one row high shows its text wrapped at blanks
// over its rows (a word wider than the item is cut); what does not fit is left out.
void set_item_text(tui_struct& t, int n, const char* text);
// The length of the next row of `text` wrapped to `width` columns; `text`
// moves past the row and the blanks after it.
int wrap_row(const char*& text, int width);
// The rows `text` takes wrapped to `width` columns.
int wrapped_rows(const char* text, int width);
// Contents, empty pattern and mask of an input (a null pointer keeps that string).
void set_input_strings(tui_struct& t, int n, const char* text, const char* empty, const char* mask);
void set_checked(tui_struct& t, int n, bool checked);
void clear_pressed(tui_struct& t, int n);

// ---- windows: rectangles that keep what was under them ------------------------
// Returns the window's handle, or -1 when no window is free or it is off-screen.
int window_create(int col, int row, int width, int height);
// Sets the attribute of every cell, keeping the characters.
void window_fill(int window, uint8_t attr);
// Puts back what was under the window.
void window_destroy(int window);
// Two link slots a program may use to hang windows on a window (-1 = none).
int window_link(int window, int slot);
void set_window_link(int window, int slot, int linked);

// ---- the screen at the cursor -------------------------------------------------------
void set_attribute(uint8_t attr);
uint8_t attribute();
void set_cursor(int col, int row);
// Writes at the cursor in the current attribute, wrapping at the row's end;
// stops at the end of the screen.
void put_string(const char* s);
// Blanks a whole row in the current attribute.
void clear_row(int row);
int screen_rows();
int screen_columns();

void mouse_hide();
void mouse_show();

}  // namespace textkit
