// Dialogs: the item record, drawing, and the run loop with focus, check boxes,
// buttons and masked input fields.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/doslib/textkit/textkit_internal.h"
#include "platform/dosrt/bios_keys.h"
#include "platform/dosrt/dos.h"

namespace textkit {

namespace {

using dos::KEY_BACKSPACE, dos::KEY_ENTER, dos::KEY_ESC, dos::KEY_SHIFT_TAB, dos::KEY_SPACE, dos::KEY_TAB;

// Keys without a character are told apart by their scan code.
constexpr uint8_t SCAN_HOME = dos::key_scan(dos::KEY_HOME);
constexpr uint8_t SCAN_UP = dos::key_scan(dos::KEY_UP);
constexpr uint8_t SCAN_LEFT = dos::key_scan(dos::KEY_LEFT);
constexpr uint8_t SCAN_RIGHT = dos::key_scan(dos::KEY_RIGHT);
constexpr uint8_t SCAN_END = dos::key_scan(dos::KEY_END);
constexpr uint8_t SCAN_DOWN = dos::key_scan(dos::KEY_DOWN);
constexpr uint8_t SCAN_DEL = dos::key_scan(dos::KEY_DEL);

// Letters by their keys' scan codes, for Alt+letter (which carries no character).
constexpr char ALT_LETTERS[0x33] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 00-0F
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', 0,   0,   0,   0,   'A', 'S',  // 10-1F
    'D', 'F', 'G', 'H', 'J', 'K', 'L', 0,   0,   0,   0,   0,   'Z', 'X', 'C', 'V',  // 20-2F
    'B', 'N', 'M'};                                                                   // 30-32

constexpr uint8_t SINGLE_FRAME[6] = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr uint8_t DOUBLE_FRAME[6] = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

// Bounds the mouse poll between keys; a blocking key read follows.
constexpr long MOUSE_POLL_PASSES = 1L << 24;

// Indexes are checked against both the item count and the table size, and the -1 that stands for
// "none" fails too.
bool valid(const tui_struct& t, int n) { return n >= 0 && n < t.count && n < TUI_MAX_ITEMS; }

// Tab order, hot keys and mouse clicks all use this test, so a plain text without the button flag
// can't be reached by any of them.
bool focusable(const tui_item& it) {
    return it.kind == KIND_CHECK || it.kind == KIND_INPUT || (it.kind == KIND_TEXT && (it.flags & ITEM_BUTTON));
}

// An item's position is relative to its dialog, a dialog's is used as it stands: an item at column
// 2, row 3 of a dialog at 10, 5 lands at 12, 8. An item linked to no dialog keeps its own numbers.
void origin(const tui_struct& t, const tui_item& it, int& col, int& row) {
    col = it.col;
    row = it.row;
    if (it.kind != KIND_DIALOG && valid(t, it.dialog)) {
        col += t.items[it.dialog].col;
        row += t.items[it.dialog].row;
    }
}

// The first four characters are the corners, top left, top right, bottom left and bottom right;
// the fifth draws the horizontal edges and the sixth the vertical ones. A frame under two cells
// either way is not drawn, as its corners would fall on each other.
void draw_frame(int col, int row, int width, int height, const uint8_t (&chars)[6], uint8_t attr) {
    if (width < 2 || height < 2) return;
    for (int x = 1; x < width - 1; ++x) {
        put_cell(col + x, row, char(chars[4]), attr);
        put_cell(col + x, row + height - 1, char(chars[4]), attr);
    }
    for (int y = 1; y < height - 1; ++y) {
        put_cell(col, row + y, char(chars[5]), attr);
        put_cell(col + width - 1, row + y, char(chars[5]), attr);
    }
    put_cell(col, row, char(chars[0]), attr);
    put_cell(col + width - 1, row, char(chars[1]), attr);
    put_cell(col, row + height - 1, char(chars[2]), attr);
    put_cell(col + width - 1, row + height - 1, char(chars[3]), attr);
}

void fill(int col, int row, int width, int height, uint8_t attr) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) put_cell(col + x, row + y, ' ', attr);
}

int input_length(const tui_item& it) { return int(strnlen(it.text, TEXT_MAX - 1)); }

// Cells past the typed text show the characters of `empty` up to max_chars, then blanks. With text
// "12", empty "____", max_chars 4 and width 6 the field reads "12__" and two blanks.
void draw_input(const tui_item& it, int col, int row, bool focused) {
    const uint8_t attr = focused ? it.attr_focus : it.attr_normal;
    const int len = input_length(it);
    const int empty_len = int(strnlen(it.empty, TEXT_MAX - 1));
    for (int x = 0; x < it.width; ++x) {
        int i = it.scroll + x;
        char ch = ' ';
        if (i < len)
            ch = it.text[i];
        else if (i < empty_len && i < it.max_chars)
            ch = it.empty[i];
        put_cell(col + x, row, ch, attr);
    }
}

// Draws without checking for a window or hiding the mouse; redraw_item and draw_dialog do both
// around it. Focus is looked up in the dialog's record, so that must be up to date before an item
// is drawn.
void draw_item(tui_struct& t, int n) {
    tui_item& it = t.items[n];
    int col = 0, row = 0;
    origin(t, it, col, row);
    const bool focused = valid(t, it.dialog) && t.items[it.dialog].focus == n;
    switch (it.kind) {
        case KIND_DIALOG:
            fill(col, row, it.width, it.height, it.attr_normal);
            if (it.style == FRAME_SINGLE) draw_frame(col, row, it.width, it.height, SINGLE_FRAME, it.attr_hot);
            if (it.style == FRAME_DOUBLE) draw_frame(col, row, it.width, it.height, DOUBLE_FRAME, it.attr_hot);
            break;
        case KIND_BOX:
            fill(col, row, it.width, it.height, it.attr_normal);
            draw_frame(col, row, it.width, it.height, SINGLE_FRAME, it.attr_normal);
            break;
        case KIND_TEXT:
            if (it.flags & ITEM_BUTTON) {
                const uint8_t attr = (it.flags & ITEM_PRESSED) ? it.attr_pressed : focused ? it.attr_focus : it.attr_normal;
                const int len = int(strnlen(it.text, TEXT_MAX - 1));
                // An odd remainder goes to the right: 4 letters in a width of 11 start at column 3
                // and leave 4 cells after them. Text as wide as the button or wider starts at its
                // left edge.
                const int lead = len < it.width ? (it.width - len) / 2 : 0;
                fill(col, row, it.width, 1, attr);
                put_text(col + lead, row, it.text, it.width - lead, attr);
                if (!focused && it.highlight >= 0 && it.highlight < len && lead + it.highlight < it.width)
                    set_cell_attr(col + lead + it.highlight, row, it.attr_hot);
            } else if (it.height > 1) {
                const char* rest = it.text;
                for (int y = 0; y < it.height; ++y) {
                    const char* start = rest;
                    char line[TEXT_MAX];
                    // wrap_row moves `rest` on to the next row, which is why the start is saved
                    // first. Its length is at most TEXT_MAX - 1, so the terminator fits in `line`;
                    // once the text has run out, the remaining rows get an empty line.
                    const int len = wrap_row(rest, it.width);
                    memcpy(line, start, size_t(len));
                    line[len] = 0;
                    put_text(col, row + y, line, it.width, it.attr_normal);
                }
            } else {
                put_text(col, row, it.text, it.width, it.attr_normal);
                if (it.highlight >= 0 && it.highlight < it.width && it.highlight < int(strlen(it.text)))
                    set_cell_attr(col + it.highlight, row, it.attr_hot);
            }
            break;
        case KIND_CHECK: {
            const uint8_t attr = focused ? it.attr_focus : it.attr_normal;
            put_text(col, row, it.text, it.width, attr);
            // The mark goes over the second cell of the item's text, so the text has to leave that
            // place for it.
            if (it.width > 1) put_cell(col + 1, row, (it.flags & ITEM_CHECKED) ? it.check_char : ' ', attr);
            if (!focused && it.highlight >= 0 && it.highlight < it.width) set_cell_attr(col + it.highlight, row, it.attr_hot);
            break;
        }
        case KIND_INPUT:
            draw_input(it, col, row, focused);
            break;
    }
}

// The dialog's focusable items after (step 1) or before (step -1) the focus, wrapping.
void move_focus(tui_struct& t, int dialog, int step) {
    tui_item& d = t.items[dialog];
    // A dialog's items directly follow it in the table, and the first one linked elsewhere ends
    // the run. Everything that walks a dialog relies on this order.
    const int first = dialog + 1;
    int last = first;
    while (last < t.count && t.items[last].dialog == dialog) ++last;
    const int span = last - first;
    if (span <= 0) return;
    // With no usable focus the search starts at the far end, so that the first step forward lands
    // on the first item and the first step back on the last.
    int at = d.focus >= first && d.focus < last ? d.focus : (step > 0 ? last - 1 : first);
    for (int i = 0; i < span; ++i) {
        // Adding span before the second remainder keeps the result from going negative: with 4
        // items, a step back from the first gives (-1 + 4) % 4 = 3, the last. After span steps
        // each item has been tried once, and the focus stays put if none can take it.
        at = first + ((at - first + step) % span + span) % span;
        if (focusable(t.items[at])) {
            int old = d.focus;
            d.focus = at;
            if (valid(t, old)) redraw_item(t, old);
            redraw_item(t, at);
            return;
        }
    }
}

void focus_on(tui_struct& t, int dialog, int n) {
    int old = t.items[dialog].focus;
    // The focus moves before either redraw, because draw_item picks the colours by comparing with
    // it; the old item would otherwise be drawn as still focused.
    t.items[dialog].focus = n;
    if (old != n && valid(t, old)) redraw_item(t, old);
    redraw_item(t, n);
}

char mask_char(const tui_item& it, int pos, char ch) {
    const int mask_len = int(strnlen(it.mask, TEXT_MAX - 1));
    // Positions beyond the mask accept anything. The mask never rejects a character, it only turns
    // letters into capitals where MASK_UPPER stands.
    char m = pos < mask_len ? it.mask[pos] : MASK_ANY;
    return m == MASK_UPPER ? char(toupper(uint8_t(ch))) : ch;
}

// Scrolls no further than needed: at width 10 and scroll 0, position 12 gives scroll 3, so that
// characters 3 to 12 show.
void keep_visible(tui_item& it, int pos) {
    if (pos < it.scroll) it.scroll = pos;
    if (it.width > 0 && pos >= it.scroll + it.width) it.scroll = pos - it.width + 1;
}

// Edits an input in place; true when Enter ended it, false when Esc put the old text back.
bool edit_input(tui_struct& t, int n) {
    tui_item& it = t.items[n];
    char before[TEXT_MAX];
    memcpy(before, it.text, TEXT_MAX);
    // A max_chars of 0, or one too large for the buffer, falls back to the whole buffer less its
    // terminator.
    const int limit = it.max_chars > 0 && it.max_chars < TEXT_MAX ? it.max_chars : TEXT_MAX - 1;
    int pos = input_length(it);
    if (pos > limit) pos = limit;
    int col = 0, row = 0;
    origin(t, it, col, row);
    // The first character typed replaces the whole text; an editing key keeps it.
    bool fresh = true;
    for (;;) {
        // In a full field the position stands one past the last character, where there may be no
        // cell, so view and cursor use the last character instead: with a limit of 8, position 8
        // is shown at 7.
        if (pos >= limit && limit > 0) keep_visible(it, limit - 1); else keep_visible(it, pos);
        mouse_hide();
        draw_input(it, col, row, true);
        mouse_show();
        show_edit_cursor(col + (pos < limit ? pos : limit - 1) - it.scroll, row);
        uint16_t key = read_key();
        const uint8_t ch = uint8_t(key & 0xFF);
        const uint8_t scan = uint8_t(key >> 8);
        int len = input_length(it);
        if (key == KEY_ENTER) {
            hide_edit_cursor();
            it.scroll = 0;
            redraw_item(t, n);
            return true;
        }
        if (key == KEY_ESC) {
            memcpy(it.text, before, TEXT_MAX);
            hide_edit_cursor();
            it.scroll = 0;
            redraw_item(t, n);
            return false;
        }
        const bool was_fresh = fresh;
        // Any key that gets this far ends the replace-all state, so pressing an arrow or End first
        // lets the old text be edited.
        fresh = false;
        if (key == KEY_BACKSPACE) {
            if (pos > 0) {
                // The count takes the terminator along: "ABCD" at position 2 moves "CD" and its
                // zero down by one, giving "ACD".
                memmove(it.text + pos - 1, it.text + pos, size_t(len - pos + 1));
                --pos;
            }
        } else if (ch == 0 || ch == 0xE0) {
            // The separate cursor keys of the enhanced keyboard send 0xE0 in the low byte instead
            // of 0, so both forms come to these tests.
            if (scan == SCAN_LEFT && pos > 0) --pos;
            if (scan == SCAN_RIGHT && pos < len) ++pos;
            if (scan == SCAN_HOME) pos = 0;
            if (scan == SCAN_END) pos = len;
            if (scan == SCAN_DEL && pos < len) memmove(it.text + pos, it.text + pos + 1, size_t(len - pos));
        } else if (ch >= 0x20 && was_fresh) {
            it.text[0] = mask_char(it, 0, char(ch));
            it.text[1] = 0;
            pos = 1;
        } else if (ch >= 0x20 && pos < limit) {
            // Overwrites at the cursor, appends at the end.
            it.text[pos] = mask_char(it, pos, char(ch));
            // Only an append needs a new terminator; an overwrite leaves the rest of the text in
            // place. As pos is below limit, pos + 1 stays inside the buffer.
            if (pos == len) it.text[pos + 1] = 0;
            ++pos;
        }
    }
}

// What activating an item does; true when the run ends with it.
bool activate(tui_struct& t, int dialog, int n) {
    tui_item& it = t.items[n];
    focus_on(t, dialog, n);
    // Esc in an input gives false, which keeps the dialog running with the focus on that field.
    if (it.kind == KIND_INPUT) return edit_input(t, n);
    // Toggling a check box ends the run like pressing a button does, so the caller sees each
    // change and calls run_dialog again to go on.
    if (it.kind == KIND_CHECK) it.flags ^= ITEM_CHECKED;
    if (it.kind == KIND_TEXT) it.flags |= ITEM_PRESSED;
    redraw_item(t, n);
    return true;
}

int hot_item(const tui_struct& t, int dialog, uint16_t key) {
    const uint8_t ch = uint8_t(key & 0xFF);
    const uint8_t scan = uint8_t(key >> 8);
    // Alt+letter only: a letter typed alone must not set off Install or Exit.
    char letter = ch == 0 && scan < sizeof ALT_LETTERS ? ALT_LETTERS[scan] : 0;
    if (!letter) return -1;
    // ALT_LETTERS holds capitals, so a hotkey stored in lower case never matches. When two items
    // share a letter, the first in the table wins.
    for (int n = dialog + 1; n < t.count && t.items[n].dialog == dialog; ++n)
        if (t.items[n].hotkey == letter && focusable(t.items[n])) return n;
    return -1;
}

int item_at(const tui_struct& t, int dialog, int col, int row) {
    for (int n = dialog + 1; n < t.count && t.items[n].dialog == dialog; ++n) {
        const tui_item& it = t.items[n];
        if (!focusable(it)) continue;
        int c = 0, r = 0;
        origin(t, it, c, r);
        // A height of 0 counts as one row, so one-line items can be clicked without setting it.
        if (col >= c && col < c + it.width && row >= r && row < r + (it.height > 0 ? it.height : 1)) return n;
    }
    return -1;
}

// The next key, or a click on one of the dialog's items (returned in clicked).
uint16_t next_input(const tui_struct& t, int dialog, int& clicked) {
    clicked = -1;
    if (mouse_present()) {
        for (long pass = 0; pass < MOUSE_POLL_PASSES; ++pass) {
            if (key_arrived() || key_waiting()) break;
            int col = 0, row = 0;
            if (mouse_click(col, row)) {
                // A click that hits no focusable item is dropped and the polling goes on.
                clicked = item_at(t, dialog, col, row);
                // The 0 is no key; callers have to look at `clicked` first.
                if (clicked >= 0) return 0;
            }
            dos::idle();
        }
    }
    return read_key();
}

}  // namespace

void copy_text(char (&dst)[TEXT_MAX], const char* src) {
    // A null source gives an empty string, and longer text is cut to TEXT_MAX - 1 characters.
    size_t n = src ? strnlen(src, TEXT_MAX - 1) : 0;
    if (n) memcpy(dst, src, n);
    dst[n] = 0;
}

int add_item(tui_struct& t, const tui_item& item) {
    // The index returned is the item's number in every later call; a full table gives -1 and stays
    // unchanged.
    if (t.count < 0 || t.count >= TUI_MAX_ITEMS) return -1;
    t.items[t.count] = item;
    return t.count++;
}

void link_items(tui_struct& t) {
    int dialog = -1;
    for (int n = 0; n < t.count; ++n) {
        if (t.items[n].kind == KIND_DIALOG) {
            dialog = n;
            t.items[n].dialog = -1;
        } else {
            // Items take the nearest dialog before them. Those ahead of the first dialog get -1,
            // and redraw_item then passes over them.
            t.items[n].dialog = dialog;
        }
    }
}

void redraw_item(tui_struct& t, int n) {
    if (!valid(t, n)) return;
    const tui_item& it = t.items[n];
    // Only items of a dialog on the screen are drawn.
    const int dialog = it.kind == KIND_DIALOG ? n : it.dialog;
    if (!valid(t, dialog) || t.items[dialog].window < 0) return;
    mouse_hide();
    draw_item(t, n);
    mouse_show();
}

void draw_dialog(tui_struct& t, int dialog) {
    if (!valid(t, dialog) || t.items[dialog].kind != KIND_DIALOG) return;
    tui_item& d = t.items[dialog];
    mouse_hide();
    // A dialog that already has its window keeps it, so drawing again only repaints.
    if (d.window < 0) d.window = window_create(d.col, d.row, d.width, d.height);
    if (d.window < 0) {  // no room for the window: nothing to draw into
        mouse_show();
        return;
    }
    // A focus already inside the dialog survives a redraw. The dialog's own index fails this test,
    // since link_items gives dialogs a parent of -1, and clearing the focus makes move_focus
    // choose the first item that can take it.
    if (!valid(t, d.focus) || t.items[d.focus].dialog != dialog) {
        d.focus = -1;
        move_focus(t, dialog, 1);
    }
    // The dialog itself comes first, because its fill would cover the items; later items are drawn
    // over earlier ones.
    for (int n = dialog; n < t.count && (n == dialog || t.items[n].dialog == dialog); ++n) draw_item(t, n);
    mouse_show();
}

void erase_dialog(tui_struct& t, int dialog) {
    if (!valid(t, dialog) || t.items[dialog].kind != KIND_DIALOG) return;
    tui_item& d = t.items[dialog];
    if (d.window < 0) return;
    mouse_hide();
    window_destroy(d.window);
    // With -1 here redraw_item stops drawing these items and the next draw_dialog makes a new
    // window. Texts, checks and focus stay in the table.
    d.window = -1;
    mouse_show();
}

int run_dialog(tui_struct& t, int dialog) {
    if (!valid(t, dialog) || t.items[dialog].kind != KIND_DIALOG) return -1;
    if (t.items[dialog].window < 0) draw_dialog(t, dialog);
    tui_item& d = t.items[dialog];
    if (!valid(t, d.focus)) return -1;  // nothing in it can be activated
    for (;;) {
        int clicked = -1;
        uint16_t key = next_input(t, dialog, clicked);
        if (clicked >= 0) {
            if (activate(t, dialog, clicked)) return clicked;
            continue;
        }
        const uint8_t ch = uint8_t(key & 0xFF);
        const uint8_t scan = uint8_t(key >> 8);
        if (key == KEY_ENTER || key == KEY_SPACE) {
            if (activate(t, dialog, d.focus)) return d.focus;
        } else if (key == KEY_TAB || (ch == 0 && (scan == SCAN_DOWN || scan == SCAN_RIGHT))) {
            move_focus(t, dialog, 1);
        } else if (key == KEY_SHIFT_TAB || (ch == 0 && (scan == SCAN_UP || scan == SCAN_LEFT))) {
            move_focus(t, dialog, -1);
        } else {
            // Keys that match no item are ignored, Esc among them, so once the loop is entered
            // only activating an item ends the run.
            int n = hot_item(t, dialog, key);
            if (n >= 0 && activate(t, dialog, n)) return n;
        }
    }
}

void set_item_text(tui_struct& t, int n, const char* text) {
    if (!valid(t, n)) return;
    // Changes the record only; the screen follows with the next redraw_item or draw_dialog.
    copy_text(t.items[n].text, text);
    t.items[n].scroll = 0;
}

void set_input_strings(tui_struct& t, int n, const char* text, const char* empty, const char* mask) {
    if (!valid(t, n)) return;
    tui_item& it = t.items[n];
    if (text) copy_text(it.text, text);
    if (empty) copy_text(it.empty, empty);
    if (mask) copy_text(it.mask, mask);
    // A null argument leaves its string alone, but the text is cut to max_chars in any case: at 8,
    // a text of 12 characters keeps its first 8. max_chars must therefore be set beforehand.
    if (it.max_chars > 0 && it.max_chars < TEXT_MAX && input_length(it) > it.max_chars) it.text[it.max_chars] = 0;
    it.scroll = 0;
}

void set_checked(tui_struct& t, int n, bool checked) {
    if (!valid(t, n)) return;
    if (checked)
        t.items[n].flags |= ITEM_CHECKED;
    else
        t.items[n].flags &= uint8_t(~ITEM_CHECKED);
}

void clear_pressed(tui_struct& t, int n) {
    // activate sets the pressed flag and nothing in the run loop takes it back, so a button looks
    // pressed until this is called and the item redrawn.
    if (valid(t, n)) t.items[n].flags &= uint8_t(~ITEM_PRESSED);
}

int wrap_row(const char*& text, int width) {
    const int len = int(strnlen(text, TEXT_MAX - 1));
    int take = std::min(len, std::max(width, 0));
    if (take < len) {
        // Back to the last blank that ends a word; a word wider than the row is cut.
        int cut = take;
        while (cut > 0 && text[cut] != ' ') --cut;
        // "one two three" at width 8 is cut at the blank at 7, giving "one two" and leaving
        // "three". The search starts at the character just after the row, so a word that fills the
        // row exactly stays whole.
        if (cut > 0) take = cut;
    }
    const char* row_start = text;
    text += take;
    while (*text == ' ') ++text;
    int shown = take;
    while (shown > 0 && row_start[shown - 1] == ' ') --shown;
    return shown;
}

int wrapped_rows(const char* text, int width) {
    int rows = 0;
    // At a width of 0 or less wrap_row takes no letters and `rest` would never reach the end, so
    // the row limit stops the loop. Empty text counts as 0 rows.
    for (const char* rest = text; *rest && rows < TEXT_MAX; ++rows) wrap_row(rest, width);
    return rows;
}

}  // namespace textkit
