// The option list: the kit's item list with the screens' focus and browsing.
#include "setup/option_list.h"

#include "setup/screen_framework.h"

namespace setup {

option_list::option_list(gui::rect area_, uint8_t list_style_, gui::item_draw draw_item_, int item_height_,
                         int item_count_, const std::string& title_)
    : gui::item_list(area_, list_style_, draw_item_, item_height_, item_count_, title_), item_count(item_count_) {
    // Set after the base constructor has run, so this kind is the one that stays.
    kind = gui::KIND_OPTION_LIST;
}

gui::event option_list::hit_test(const gui::event& input) {
    if (input.cls != gui::EV_MOUSE || input.button != 1) return {};
    // The list's own rectangle is tested before the drop-down, so a press there gives CODE_OPEN
    // even while browsing.
    if (area.contains(input.x, input.y)) {
        gui::event open;
        open.cls = gui::EV_CONTROL;
        open.code = gui::CODE_OPEN;
        open.x = input.x;
        open.y = input.y;
        return open;
    }
    // A press on the open drop-down is the kit's choice of an item.
    return (state & gui::STATE_BROWSING) ? gui::item_list::hit_test(input) : gui::event{};
}

int option_list::handle_event(const gui::event& e) {
    if (e.cls != gui::EV_CONTROL) return gui::item_list::handle_event(e);
    switch (e.code) {
    case gui::CODE_OPEN: {
        gui::window* w = owner;
        if (w) {
            // The old frame is dealt with first, while screens.focus_position still names it.
            draw_focus_frame(*w, screens.focus_position, false, false);
            const int p = id & ID_POSITION_MASK;
            // The remainder keeps the frame inside the cycle: with 4 positions, 5 becomes 1. A
            // count of zero is tested first because a remainder by zero is undefined.
            draw_focus_frame(*w, screens.focus_count > 0 ? p % screens.focus_count : p, true, false);
            screens.focus_position = int16_t(p);
        }
        show_drop_down();
        state |= gui::STATE_BROWSING;
        return 0;
    }
    case gui::CODE_CHOOSE:
        if (!(state & gui::STATE_BROWSING)) return 1;
        // Cleared before the kit's part, which calls the handler: the handler then finds the list
        // closed, and a second choice would be dropped.
        state &= uint8_t(~gui::STATE_BROWSING);
        gui::item_list::handle_event(e);  // takes the drop-down away, redraws, calls the handler
        return 1;
    default:
        return gui::item_list::handle_event(e);
    }
}

std::unique_ptr<option_list> option_list_create(gui::rect area, uint8_t list_style, gui::item_draw draw_item,
                                                int item_height, int item_count, const char* title) {
    // A null title becomes an empty one, since a std::string cannot be built from null.
    return std::make_unique<option_list>(area, list_style, draw_item, item_height, item_count, title ? title : "");
}

void option_list_destroy(std::unique_ptr<option_list>& list) { list.reset(); }

int option_list_count(const option_list& list) { return list.item_count; }

void draw_option_item(gui::point position, int index, gui::object** items) {
    if (!items || !items[index]) return;
    gui::object& item = *items[index];
    // move_by takes a distance: from x0 = 10 to x = 50 it gets 40, and drawing again at the same
    // place moves by 0.
    item.move_by(position.x - item.area.x0, position.y - item.area.y0);
    item.draw();
}

}  // namespace setup
