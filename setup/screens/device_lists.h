// What the screens that switch the card's devices share: two-item option
// lists with label items, value labels replaced in place, the resource
// conflict notice and an INSTALL.DAT page in a message box.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/doslib/gui/kit.h"
#include "setup/option_list.h"
#include "setup/screen_framework.h"

namespace setup {

constexpr int TWO_ITEMS = 2;

// A point, or a rectangle by its x and y ranges, given from run.screen_centre.
gui::point from_centre(int x, int y);
gui::rect from_centre(int x0, int x1, int y0, int y1);

bool is_button_click(const gui::event& e);
// A button of a focus screen clicked or hot-keyed: its window, with the focus
// frame moved to its position; null for any other event.
gui::window* focus_button_click(const gui::event& e, gui::object& control, int& position);

// Puts the window up with `focus_count` positions and the frame on `first`,
// runs its modal loop and takes it off again.
int run_focus_screen(screen_context& context, int focus_count, int first);

// Objects a screen built and destroys when it ends, last built first.
template <typename T>
T& keep_object(built_objects& into, gui::window& w, std::unique_ptr<T> o) {
    T& ref = *o;
    w.insert(ref);
    into.objects.push_back(std::move(o));
    return ref;
}
void free_built(built_objects& b);
gui::label& add_screen_label(built_objects& into, gui::window& w, gui::point at, const char* text);
// Labels at `at`, then 20 pixels lower each: a column of row captions.
void add_text_rows(built_objects& into, gui::window& w, gui::point at, const char* const* texts, int count);
// A push button in style 7Eh at focus position `position`.
gui::button& add_screen_button(built_objects& into, gui::window& w, gui::rect area, const char* caption,
                               int position, gui::handler h);

struct two_item_list {
    std::unique_ptr<option_list> list;
    std::array<std::unique_ptr<gui::label>, TWO_ITEMS> items;
    std::array<gui::object*, TWO_ITEMS> item_array{};
};

// An option list (item value 16, no title) at focus position `position`, inserted into w.
void create_two_item_list(two_item_list& l, gui::window& w, gui::rect area, uint8_t style, int position,
                          gui::handler h, const char* first, const char* second);
// An arrow key only moves through an open list: the list stays open on its
// new item, and the item counts once confirmed (Enter, Esc, another key).
// True when the activation came from an arrow and was kept as browsing.
bool keep_browsing_on_arrow(gui::object& list);
// New item texts with the first one current and chosen; no redraw.
void set_list_items(two_item_list& l, const std::string& first, const std::string& second);
void free_two_item_list(two_item_list& l);

// The old label goes, a new one takes the point; both areas are redrawn.
void replace_value_label(std::unique_ptr<gui::label>& slot, gui::window& w, gui::point at, const std::string& text);

std::string hex_text(int value);  // "%x"
std::string dec_text(int value);  // "%d"

extern const char* const RESOURCE_CONFLICT_LINE;

// The conflict line, through the first line buffer, in a notice box.
void show_resource_conflict(gui::window& w, const char* title);
// INSTALL.DAT page n into `title` and run.line_buffers: its line count, 0 when unreadable.
int load_page_lines(int n, char* title, size_t title_size);
// INSTALL.DAT page n in a message box of `kind`.
void show_page_box(gui::window& w, int n, int kind);

}  // namespace setup
