/*
 * Builds an option list together with the labels it shows, then switches it on or off and moves
 * its choice; the last two do nothing until the list has been created.
 */
#include "setup/nonpnp/value_list.h"

#include "setup/screen_framework.h"
#include "setup/screens/mode_selection.h"

namespace setup::nonpnp {

namespace {

constexpr int ITEM_HEIGHT = 16;

}  // namespace

// `texts` must hold at least `count` entries, and `l` should start empty because labels are
// appended.
void create_value_list(value_list& l, gui::window& w, gui::rect area, uint8_t style, int position,
                       const std::vector<const char*>& texts, int count, gui::handler h) {
    l.list = option_list_create(area, style, draw_option_item, ITEM_HEIGHT, count, "");
    for (int i = 0; i < count; ++i) {
        l.items.push_back(std::make_unique<gui::label>(gui::point{0, 0}, texts[size_t(i)]));
        l.item_array.push_back(l.items.back().get());
    }
    // Passed only after the loop, since a push_back may move the vector's storage.
    l.list->set_items(l.item_array.data());
    l.list->id = uint16_t(ID_FOCUSABLE + position);
    l.list->on_event = h;
    w.insert(*l.list);
}

void set_value_list_enabled(value_list& l, bool on) {
    if (!l.list) return;
    if (on) {
        l.list->state |= gui::STATE_ENABLED;
        l.list->id |= ID_FOCUSABLE;
    } else {
        l.list->state &= uint8_t(~gui::STATE_ENABLED);
        // The position bits stay, so the list returns to its old place in the focus cycle.
        l.list->id &= uint16_t(~(ID_FOCUSABLE | ID_FOCUS_MARK));
    }
    for (gui::object* item : l.item_array) set_item_enabled_look(*item, on ? 1 : 0);
}

void show_value_index(value_list& l, int index) {
    if (!l.list) return;
    l.list->set_current(index);
    // Copies what set_current left in `current`, not `index` itself.
    l.list->chosen = l.list->current;
}

}  // namespace setup::nonpnp
