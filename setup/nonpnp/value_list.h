// An option list of this edition's screens with its item labels: the items
// are the values the user picks from, and a list switched off greys them and
// leaves the focus cycle.
#pragma once
#include <memory>
#include <vector>

#include "platform/doslib/gui/kit.h"
#include "setup/option_list.h"

namespace setup::nonpnp {

struct value_list {
    std::unique_ptr<option_list> list;
    std::vector<std::unique_ptr<gui::label>> items;
    std::vector<gui::object*> item_array;
};

// The list at `area` with the first `count` texts, focus position `position`
// and handler `h`, inserted into w.
void create_value_list(value_list& l, gui::window& w, gui::rect area, uint8_t style, int position,
                       const std::vector<const char*>& texts, int count, gui::handler h);
// Enabled: takes clicks, sits in the focus cycle, its items in the enabled look.
void set_value_list_enabled(value_list& l, bool on);
// The list shows item `index` as its choice.
void show_value_index(value_list& l, int index);

}  // namespace setup::nonpnp
