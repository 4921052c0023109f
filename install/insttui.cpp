/*
 * Builds the dialog record and runs the small message dialogs on it. register_insttui_tui adds the
 * items of all four dialogs to one flat list, and the rest of the program finds them by position,
 * so the order of adding must agree with the item numbers in the headers. The three OK dialogs
 * share run_text_dialog, which draws the box, adds a shadow, shows a hint, waits for OK and takes
 * everything down again. The record and the running flag come from globals(), and both must be set
 * before a dialog can appear.
 */
#include "install/insttui.h"

#include <algorithm>
#include <cstring>

#include "install/install.h"
#include "platform/dosrt/dos.h"

namespace install {

using namespace textkit;

namespace {

constexpr uint8_t PALETTE[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr int SHADOW_WIDTH = 2;
constexpr int SHADOW_DEPTH = 1;
// The error box is 38 columns wide; one frame column on each side leaves 36 for text.
constexpr int ERROR_TEXT_WIDTH = 36;
constexpr int ERROR_FIRST_ROW = 1;
constexpr int ERROR_MESSAGE_MAX_ROWS = 2;
constexpr int ERROR_ADVICE_MAX_ROWS = 3;    // a path of 80 characters and a name
// With one row for each text the height is 5 + 1 + 1 = 7, the height add_error_dialog starts with.
constexpr int ERROR_BOX_ROWS_AROUND = 5;    // the frame, the blank rows and OK

// An item of a kind at its place, in one attribute.
tui_item placed(item_kind kind, int col, int row, int width, int height, uint8_t attr) {
    tui_item it;
    it.kind = kind;
    it.col = col;
    it.row = row;
    it.width = width;
    it.height = height;
    it.attr_normal = attr;
    return it;
}

// A dialog has no hot character here, so attr_hot carries the frame's attribute instead.
tui_item dialog(int col, int row, int width, int height, uint8_t body, uint8_t frame) {
    tui_item it = placed(KIND_DIALOG, col, row, width, height, body);
    it.attr_hot = frame;
    it.style = FRAME_DOUBLE;
    return it;
}

// highlight is the index of the character drawn in the hot attribute. On a label it marks the key
// of the input below it: 8 in "Install Directory" is the D that the directory input has as its
// hotkey.
tui_item text(int col, int row, int width, const char* s, uint8_t attr, int highlight = -1, uint8_t hot = 0x0C) {
    tui_item it = placed(KIND_TEXT, col, row, width, 1, attr);
    it.attr_hot = hot;
    it.highlight = highlight;
    copy_text(it.text, s);
    return it;
}

struct button_attrs {
    uint8_t normal, hot, pressed, focus;
};
constexpr button_attrs GREY_BUTTON{0x70, 0x74, 0x70, 0x71};
constexpr button_attrs BLUE_BUTTON{0x1F, 0x1E, 0x1F, 0x1E};

// The highlight is found by searching the caption, so hotkey must occur in it in the same case:
// 'K' in "OK" gives 1.
tui_item button(int col, int row, int width, const char* s, char hotkey, const button_attrs& a) {
    tui_item it = text(col, row, width, s, a.normal, int(strchr(s, hotkey) - s), a.hot);
    it.flags = ITEM_BUTTON;
    it.hotkey = hotkey;
    it.attr_focus = a.focus;
    it.attr_pressed = a.pressed;
    return it;
}

// The highlight is passed in, not searched for, because the hotkey may differ in case from the
// caption: "[ ] Slave" marks its small l at index 5 while the hotkey is 'L', as 'S' belongs to
// Secondary.
tui_item check(int col, int row, const char* s, char hotkey, int highlight) {
    tui_item it = text(col, row, 18, s, 0x70, highlight, 0x74);
    it.kind = KIND_CHECK;
    it.hotkey = hotkey;
    it.attr_focus = 0x1F;
    it.check_char = 'X';
    return it;
}

// width is what the field takes on the screen and max_chars what it may hold; the directory inputs
// show 22 columns but accept 50 characters.
tui_item input(int col, int row, int width, int max_chars, const char* mask, const char* empty, char hotkey) {
    tui_item it = placed(KIND_INPUT, col, row, width, 1, 0x70);
    it.max_chars = max_chars;
    it.attr_focus = 0x7F;
    it.hotkey = hotkey;
    copy_text(it.mask, mask);
    copy_text(it.empty, empty);
    return it;
}

tui_item box(int col, int row, int width, int height) { return placed(KIND_BOX, col, row, width, height, 0x2F); }

struct row_text {
    int row;
    const char* text;
};

constexpr row_text DONE_TEXTS[] = {
    {2, " The installation is complete!  Press"}, {3, " 'Exit' to return to DOS, then reboot"},
    {4, " your PC to enable the CDROM drive."},   {6, " Your AUTOEXEC.BAT and CONFIG.SYS"},
    {7, " were saved in the root directory of"},  {8, " your hard drive with the extension"},
    {9, " 'HVR'."},                               {11, " Your SYSTEM.INI was backed up in"},
    {12, " your Windows directory as SYSTEM.HVR."},
};
// Puts OK at its number: the dialog is item 23, six texts take 24 to 29, OK is 30, and the last
// three texts take 31 to 33.
constexpr int DONE_TEXTS_BEFORE_OK = 6;

constexpr row_text WIN95_TEXTS[] = {
    {1, "Install has determined that you are"},     {2, " running Windows 95.  This drive does"},
    {3, " not require any special drivers to "},    {4, " operate.  However, you may have to"},
    {5, " use the \"Add New Hardware\" Wizard to"}, {6, " tell Windows 95 that you're using a"},
    {7, " secondary IDE controller.  Answer \"No\""}, {8, " to the \"Search for New Hardware\" step,"},
    {9, " then from the \"Hard Disk Controllers\""}, {10, " item, select \"Standard IDE/ESDI Hard "},
    {11, " Disk Controller\" from the list."},      {13, " Complete the procedure, then re-start"},
    {14, " your computer to enable the CDROM."},
};

// Adds the items in order; false as soon as one does not fit.
bool add_all(tui_struct& t, std::initializer_list<tui_item> items) {
    for (const tui_item& it : items)
        if (add_item(t, it) < 0) return false;
    return true;
}

// The position in this list is the item's number in main_item, counted from 0 for the dialog
// itself. An item put in the middle shifts all later ones, in the other dialogs too. The three
// empty texts, items 5, 10 and 22, are the preview lines.
bool add_main_dialog(tui_struct& t) {
    const char* upper35_any15 = "UUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUU***************";
    const char* any50 = "**************************************************";
    return add_all(t, {
        dialog(1, 1, 77, 22, 0x1F, 0x0F),
        box(8, 5, 22, 6),
        text(12, 5, 13, "Interface", 0x2F),
        box(43, 5, 22, 6),
        text(22, 0, 33, "Halvor Ridge CDROM Kit v1.00P", 0x1F),
        text(18, 14, 58, "", 0x1F),
        text(8, 2, 22, "Install Directory", 0x1F, 8),
        text(1, 14, 17, "CONFIG.SYS", 0x1F),
        text(43, 2, 22, "Windows Directory", 0x1F, 0),
        text(1, 17, 17, "AUTOEXEC.BAT", 0x1F),
        text(18, 17, 58, "", 0x1F),
        text(48, 5, 13, "Drive", 0x2F),
        text(7, 12, 30, "First CD-ROM Drive Letter:", 0x1F, 0),
        input(8, 3, 22, 50, upper35_any15, "", 'D'),
        input(43, 3, 22, 50, any50, "", 'W'),
        check(10, 7, "[ ] Secondary", 'S', 4),
        check(10, 9, "[ ] Primary", 'P', 4),
        check(45, 7, "[ ] Master", 'M', 4),
        check(45, 9, "[ ] Slave", 'L', 5),
        input(38, 12, 3, 1, "U", "_", 'F'),
        button(10, 19, 18, "Install", 'I', GREY_BUTTON),
        button(45, 19, 18, "Exit", 'E', GREY_BUTTON),
        text(18, 15, 58, "", 0x1F),
    });
}

bool add_done_dialog(tui_struct& t) {
    if (add_item(t, dialog(13, 2, 46, 17, 0x17, 0x17)) < 0) return false;
    int i = 0;
    for (const row_text& r : DONE_TEXTS) {
        if (i++ == DONE_TEXTS_BEFORE_OK && add_item(t, button(17, 14, 13, "OK", 'K', GREY_BUTTON)) < 0) return false;
        if (add_item(t, text(4, r.row, 38, r.text, 0x0F)) < 0) return false;
    }
    return true;
}

// The texts and the one-row layout are only a start; error_dialog sets the contents, rows and
// heights before each showing.
bool add_error_dialog(tui_struct& t) {
    return add_all(t, {
        dialog(21, 9, 38, 7, 0x4F, 0x40),
        text(1, ERROR_FIRST_ROW, ERROR_TEXT_WIDTH, "Error!", 0x4F),
        text(1, ERROR_FIRST_ROW + 1, ERROR_TEXT_WIDTH, "Error!", 0x4F),
        button(15, 4, 8, "OK", 'O', BLUE_BUTTON),
    });
}

// Thirteen texts follow the dialog at 38 and take 39 to 51, which leaves 52 for OK. Adding or
// removing a text moves ITEM_WIN95_OK.
bool add_win95_dialog(tui_struct& t) {
    if (add_item(t, dialog(20, 2, 43, 18, 0x1F, 0x1F)) < 0) return false;
    for (const row_text& r : WIN95_TEXTS)
        if (add_item(t, text(2, r.row, 39, r.text, 0x1F)) < 0) return false;
    return add_item(t, button(18, 16, 8, "OK", 'K', GREY_BUTTON)) >= 0;
}

// Shows one of the OK dialogs until OK is activated.
void run_text_dialog(int dialog_item, int ok_item, const char* hint) {
    // Without a record or a running kit nothing is shown and the caller simply goes on.
    install_globals& g = globals();
    if (!g.tui || !g.kit_running) return;
    tui_struct& t = *g.tui;
    draw_dialog(t, dialog_item);
    mouse_hide();
    shadow_window(t.items[dialog_item].window);
    mouse_show();
    // msg_line pauses, so the hint stands for MESSAGE_PAUSE_MS before the dialog is run.
    msg_line(hint);
    // Bounded: a dialog whose OK cannot be reached still lets the flow go on.
    for (int pass = 0; pass < 1000 && run_dialog(t, dialog_item) != ok_item; ++pass) {
    }
    // The item outlives this showing; its pressed state is cleared so that the next one starts
    // with OK released.
    clear_pressed(t, ok_item);
    redraw_item(t, ok_item);
    // The shadow windows are reached through links on the dialog's window, so they are removed
    // while that window still exists.
    unshadow_window(t.items[dialog_item].window);
    erase_dialog(t, dialog_item);
}

}  // namespace

bool register_insttui_tui(tui_struct& t) {
    // Starting from an empty record keeps the numbering right on a repeated call. The four add
    // functions must run in this order, and the first failure skips the rest, though link_items
    // still runs on what was added.
    t = tui_struct{};
    t.version = TUI_VERSION;
    t.blink = 1;
    t.rows = 25;
    t.background_attr = BACKGROUND_ATTR;
    t.background_border_attr = BACKGROUND_ATTR;
    memcpy(t.palette, PALETTE, sizeof PALETTE);
    bool ok = add_main_dialog(t) && add_done_dialog(t) && add_error_dialog(t) && add_win95_dialog(t);
    link_items(t);
    return ok;
}

void msg_line(const char* s) {
    const uint8_t previous = attribute();
    set_attribute(MESSAGE_ATTR);
    const int row = screen_rows() - 1;
    clear_row(row);
    int len = int(strnlen(s, size_t(screen_columns())));
    // Centres the text: 20 characters on an 80-column screen start at column 30. Text longer than
    // the row was already cut to its width, so the column does not go negative.
    set_cursor((screen_columns() - len) / 2, row);
    char shown[256];
    memcpy(shown, s, size_t(len));
    shown[len] = 0;
    put_string(shown);
    set_attribute(previous);
    wait_ms(MESSAGE_PAUSE_MS);
}

void do_bkgnd(const tui_struct& t) {
    // Three foregrounds over the same background: 0x70 gives 0x78, 0x7F and 0x70, used in turn for
    // each repeat of the text.
    const uint8_t attrs[3] = {uint8_t((t.background_attr & 0xF0) | 0x08), uint8_t(t.background_attr | 0x0F),
                              uint8_t(t.background_attr & 0xF0)};
    mouse_hide();
    set_cursor(0, 0);
    // The text has 14 characters, so 144 repeats make 2016, enough for the 2000 cells of an 80 by
    // 25 screen.
    for (int i = 0; i < BACKGROUND_REPEATS; ++i) {
        set_attribute(attrs[i % 3]);
        put_string(BACKGROUND_TEXT);
    }
    set_attribute(0x10);
    mouse_show();
}

void shadow_window(int window) {
    // A link in slot 0 means the window has its shadow already; a second pair would overwrite the
    // links to the first.
    if (window < 0 || window_link(window, 0) >= 0) return;
    install_globals& g = globals();
    if (!g.tui) return;
    // The dialog whose window this is gives the rectangle.
    for (int n = 0; n < g.tui->count; ++n) {
        const tui_item& d = g.tui->items[n];
        if (d.kind != KIND_DIALOG || d.window != window) continue;
        // The strips are offset to look like a shadow cast down and right. For a box at column 21,
        // row 9, 38 wide and 7 high, the right one starts at column 59, row 10, and the lower one
        // covers columns 23 to 58 of row 16, so they meet without overlapping.
        int right = window_create(d.col + d.width, d.row + 1, SHADOW_WIDTH, d.height);
        int below = window_create(d.col + SHADOW_WIDTH, d.row + d.height, d.width - SHADOW_WIDTH, SHADOW_DEPTH);
        window_fill(right, SHADOW_ATTR);
        window_fill(below, SHADOW_ATTR);
        set_window_link(window, 0, right);
        set_window_link(window, 1, below);
        return;
    }
}

void unshadow_window(int window) {
    if (window < 0) return;
    // Removes the windows in the reverse order of their creation, and sets each link to -1 so that
    // shadow_window will work on this window again.
    for (int slot = 1; slot >= 0; --slot) {
        window_destroy(window_link(window, slot));
        set_window_link(window, slot, -1);
    }
}

void error_dialog(const char* message, const char* advice) {
    install_globals& g = globals();
    if (!g.tui) return;
    tui_struct& t = *g.tui;
    // Each text wraps within the box, which grows to hold it (OK below, as
    // under two single lines); what passes the rows it may take is cut.
    const int message_rows = std::clamp(wrapped_rows(message, ERROR_TEXT_WIDTH), 1, ERROR_MESSAGE_MAX_ROWS);
    const int advice_rows = std::clamp(wrapped_rows(advice, ERROR_TEXT_WIDTH), 1, ERROR_ADVICE_MAX_ROWS);
    // The layout is worked out afresh on each call, so a long text leaves no trace on the next.
    // One message row and three advice rows put the advice at row 2 and OK at row 6, in a box 9
    // high. This must come before drawing, as the shadow takes its size from the same item.
    t.items[ITEM_ERROR_MESSAGE].height = message_rows;
    t.items[ITEM_ERROR_ADVICE].row = ERROR_FIRST_ROW + message_rows;
    t.items[ITEM_ERROR_ADVICE].height = advice_rows;
    t.items[ITEM_ERROR_OK].row = ERROR_FIRST_ROW + message_rows + advice_rows + 1;
    t.items[DIALOG_ERROR].height = ERROR_BOX_ROWS_AROUND + message_rows + advice_rows;
    set_item_text(t, ITEM_ERROR_MESSAGE, message);
    set_item_text(t, ITEM_ERROR_ADVICE, advice);
    run_text_dialog(DIALOG_ERROR, ITEM_ERROR_OK, "Click OK to continue");
}

void do_dialog_done() {
    run_text_dialog(DIALOG_DONE, ITEM_DONE_OK, "Be sure to reboot after the installation completes!!");
}

void do_dialog_95() { run_text_dialog(DIALOG_WIN95, ITEM_WIN95_OK, "Special Notice for Windows 95 users"); }

}  // namespace install
