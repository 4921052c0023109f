// The option list: the set-up screens' control for one of a few values. An
// item list of the GUI kit that takes part in the screens' keyboard focus:
// a click or Enter opens it for browsing, a choice closes it again.
#pragma once
#include <memory>
#include <string>

#include "platform/doslib/gui/kit.h"

namespace setup {

class option_list : public gui::item_list {
public:
    option_list(gui::rect area, uint8_t list_style, gui::item_draw draw_item, int item_height, int item_count,
                const std::string& title);

    // A left press on the list opens it (CODE_OPEN); a press on its open
    // drop-down chooses that item; nothing else is the list's.
    gui::event hit_test(const gui::event& input) override;
    // CODE_OPEN: the focus frame moves to the list and it opens (result 0).
    // CODE_CHOOSE: only while browsing: closes, then the kit's choice and the
    // handler (result 1); while closed it is dropped (result 1).
    int handle_event(const gui::event& e) override;
    int count_items() const { return item_count; }

    int item_count;
};

// The screens' list: its rectangle, style (21h or 24h), `draw_option_item`,
// the item height (16), the number of items and a title (empty on the screens).
std::unique_ptr<option_list> option_list_create(gui::rect area, uint8_t list_style, gui::item_draw draw_item,
                                                int item_height, int item_count, const char* title);
void option_list_destroy(std::unique_ptr<option_list>& list);
int option_list_count(const option_list& list);

// Moves item `index` so its corner lies at `position` and draws it; nothing
// without an item array.
void draw_option_item(gui::point position, int index, gui::object** items);

}  // namespace setup
