// Two-item option lists, replaced value labels and the screens' notices.
#include "setup/screens/device_lists.h"

#include <cstdio>

#include "setup/install_dat.h"
#include "setup/run_state.h"
#include "setup/screen_framework.h"
#include "setup/strutil.h"

namespace setup {

// Builds and runs the parts that the device screens share. A screen inserts labels, buttons and
// two-item lists into its window, then run_focus_screen shows it and stays in the modal loop until
// the screen ends. Buttons and lists built here get the id ID_FOCUSABLE plus their focus position,
// which focus_button_click masks out again. The window is given references only: ownership stays
// in the caller's built_objects or two_item_list, which must outlive the loop.
const char* const RESOURCE_CONFLICT_LINE = "    Resource conflict, can't enable!";

namespace {

constexpr int LIST_VALUE = 16;

// Takes an area relative to the window and adds the window's origin for the desktop. Before the
// window is on a started desktop it does nothing, so labels can be placed while a screen is still
// being built.
void refresh_area(gui::window& w, gui::rect area) {
    gui::desktop* d = w.on_desktop;
    if (!d || !d->started()) return;
    const gui::point at = w.origin();
    d->redraw_area({int16_t(area.x0 + at.x), int16_t(area.y0 + at.y), int16_t(area.x1 + at.x),
                    int16_t(area.y1 + at.y)});
}

}  // namespace

gui::point from_centre(int x, int y) {
    return {int16_t(run.screen_centre.x + x), int16_t(run.screen_centre.y + y)};
}

// Both x values come first here, unlike in gui::rect: with the centre at 320, 240, the arguments
// -50, 50, -70, -40 give {270, 170, 370, 200}.
gui::rect from_centre(int x0, int x1, int y0, int y1) {
    const gui::point a = from_centre(x0, y0), b = from_centre(x1, y1);
    return {a.x, a.y, b.x, b.y};
}

bool is_button_click(const gui::event& e) {
    return e.cls == gui::EV_CONTROL && (e.code == gui::CODE_CLICK || e.code == gui::CODE_HOT_KEY);
}

gui::window* focus_button_click(const gui::event& e, gui::object& control, int& position) {
    if (!is_button_click(e) || !control.owner) return nullptr;
    position = control.id & ID_POSITION_MASK;
    set_focus_item(position);
    return control.owner;
}

int run_focus_screen(screen_context& context, int focus_count, int first) {
    gui::window& w = *context.window;
    context.desk->put(w);
    screens.focus_count = int16_t(focus_count);
    screens.focus_position = int16_t(first);
    draw_focus_frame(w, first, true, false);
    const int result = context.desk->run_modal(w);
    // A handler may already have taken the window off during the loop, hence the test.
    if (w.on_desktop) w.on_desktop->take_off(w);
    return result;
}

void free_built(built_objects& b) {
    while (!b.objects.empty()) b.objects.pop_back();
}

gui::label& add_screen_label(built_objects& into, gui::window& w, gui::point at, const char* text) {
    return keep_object(into, w, std::make_unique<gui::label>(at, text));
}

void add_text_rows(built_objects& into, gui::window& w, gui::point at, const char* const* texts, int count) {
    // y grows upwards, so three rows from y 100 stand at 100, 80 and 60.
    for (int i = 0; i < count; ++i) add_screen_label(into, w, {at.x, int16_t(at.y - 20 * i)}, texts[i]);
}

gui::button& add_screen_button(built_objects& into, gui::window& w, gui::rect area, const char* caption,
                               int position, gui::handler h) {
    gui::button& b = keep_object(into, w, std::make_unique<gui::button>(area, caption, gui::BUTTON_STYLE_STANDARD));
    b.id = uint16_t(ID_FOCUSABLE + position);
    b.on_event = h;
    return b;
}

void create_two_item_list(two_item_list& l, gui::window& w, gui::rect area, uint8_t style, int position,
                          gui::handler h, const char* first, const char* second) {
    l.list = option_list_create(area, style, draw_option_item, LIST_VALUE, TWO_ITEMS, "");
    const char* texts[TWO_ITEMS] = {first, second};
    for (size_t i = 0; i < TWO_ITEMS; ++i) {
        l.items[i] = std::make_unique<gui::label>(gui::point{0, 0}, texts[i]);
        // The list works through raw pointers; the labels stay owned by l.items.
        l.item_array[i] = l.items[i].get();
    }
    l.list->set_items(l.item_array.data());
    l.list->id = uint16_t(ID_FOCUSABLE + position);
    l.list->on_event = h;
    w.insert(*l.list);
}

bool keep_browsing_on_arrow(gui::object& list) {
    // False tells the caller to treat the event as a real choice. The kind test also makes the
    // cast below valid.
    if (!screens.arrow_activation || list.kind != gui::KIND_OPTION_LIST) return false;
    auto& l = static_cast<option_list&>(list);
    l.show_drop_down();
    l.state |= gui::STATE_BROWSING;
    return true;
}

void set_list_items(two_item_list& l, const std::string& first, const std::string& second) {
    if (!l.list) return;
    l.items[0]->set_text(first);
    l.items[1]->set_text(second);
    l.list->current = 0;
    l.list->chosen = 0;
}

void free_two_item_list(two_item_list& l) {
    // The list goes before the labels its items point to.
    l.list.reset();
    for (auto& item : l.items) item.reset();
    l.item_array = {};
}

void replace_value_label(std::unique_ptr<gui::label>& slot, gui::window& w, gui::point at, const std::string& text) {
    gui::rect before{0, 0, -1, -1};
    if (slot) {
        // The old area is saved before its label is destroyed and redrawn later, since a shorter
        // text, such as 5 after 330, would not cover it. Without an old label, before stays empty
        // and is skipped.
        before = slot->area;
        slot.reset();
    }
    slot = std::make_unique<gui::label>(at, text);
    w.insert(*slot);
    if (!before.empty()) refresh_area(w, before);
    refresh_area(w, slot->area);
}

std::string hex_text(int value) {
    char t[12];
    std::snprintf(t, sizeof t, "%x", unsigned(value));
    return t;
}

std::string dec_text(int value) {
    // Twelve bytes just hold the longest int, -2147483648, with its terminator.
    char t[12];
    std::snprintf(t, sizeof t, "%d", value);
    return t;
}

void show_resource_conflict(gui::window& w, const char* title) {
    const char* line = RESOURCE_CONFLICT_LINE;
    // Without allocated line buffers the constant itself is shown.
    if (run.line_buffers[0]) {
        copy_bounded(run.line_buffers[0], PAGE_LINE_SIZE, RESOURCE_CONFLICT_LINE);
        line = run.line_buffers[0];
    }
    show_message_box(w, title, &line, 1, BOX_NOTICE);
}

int load_page_lines(int n, char* title, size_t title_size) {
    if (!run.line_buffers[0]) allocate_line_buffers();
    const int lines = load_install_page(run.pages, run.source_dir, n, title, title_size, run.line_buffers.data());
    return lines < 0 ? 0 : lines;
}

void show_page_box(gui::window& w, int n, int kind) {
    char title[PAGE_TITLE_SIZE] = {};
    // The title is filled while the arguments are evaluated, so it is ready when the box opens.
    show_message_box(w, title, run.line_buffers.data(), load_page_lines(n, title, sizeof title), kind);
}

}  // namespace setup
