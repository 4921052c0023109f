/*
 * Runs the modem settings screen, with option lists for the switch, port and IRQ, and an OK
 * button. A pick travels from the list's event through choose_modem_item into modem_working and
 * modem_shown, and the settings table is written only when OK is clicked. OK then tests the card
 * and leaves the screen only if the test passes. The lists are kept at file level because the
 * event handlers need them while the screen runs, and they are freed when it ends.
 */
#include "setup/nonpnp/modem_screen.h"

#include <iterator>
#include <memory>
#include <vector>

#include "setup/nonpnp/edition_screens.h"
#include "setup/nonpnp/value_list.h"
#include "setup/option_list.h"
#include "setup/run_state.h"
#include "setup/screens/device_lists.h"
#include "setup/screens/mode_selection.h"
#include "setup/screens/modem_settings.h"

namespace setup::nonpnp {

// Item numbers, not values; for the switch, 0 stands for ON and 1 for OFF.
modem_indexes modem_shown;

namespace {

constexpr int PAGE_MODEM = 37;
constexpr int PAGE_TEST_FAILED = 26;
constexpr uint8_t LIST_STYLE = 0x21;

// The order must match the item texts in LISTS, as one index serves both: item 2 is 2F8h here and
// "2F8" there. The same holds for the IRQs.
constexpr uint16_t MODEM_PORTS[] = {0x2E8, 0x3E8, 0x2F8, 0x3F8};
constexpr uint16_t MODEM_IRQS[] = {3, 4, 5, 7, 9, 10, 11};

struct list_spec {
    int y0, y1;
    int position;
    std::vector<const char*> items;
};
// Entries must stand in the order of their positions, because built.lists is filled by loop index
// but looked up by MODEM_PORT and MODEM_IRQ.
const list_spec LISTS[] = {
    {-132, -116, MODEM_INTERFACE, {"ON", "OFF"}},
    {-112, -96, MODEM_PORT, {"2E8", "3E8", "2F8", "3F8"}},
    {-92, -76, MODEM_IRQ, {"3", "4", "5", "7", "9", "10", "11"}},
};
constexpr int LIST_COUNT = 3;

struct modem_objects {
    built_objects fixed;  // panel, OK button, row captions
    value_list lists[LIST_COUNT];
};

modem_objects built;

// IRQ 9 gives index 4. A value missing from the table gives 0, so the list shows its first item
// while the value itself stays unchanged.
template <size_t N>
int16_t index_or_first(const uint16_t (&table)[N], uint16_t value) {
    for (size_t i = 0; i < N; ++i)
        if (table[i] == value) return int16_t(i);
    return 0;
}

void enable_resource_lists(bool on) {
    set_value_list_enabled(built.lists[MODEM_PORT], on);
    set_value_list_enabled(built.lists[MODEM_IRQ], on);
}

}  // namespace

void modem_settings_to_indexes(const switched_device& m, modem_indexes& ix, tab_jump& t) {
    ix.on = m.on ? 0 : 1;
    ix.port = index_or_first(MODEM_PORTS, m.port);
    ix.irq = index_or_first(MODEM_IRQS, m.irq);
    // With the modem off the port and IRQ lists are disabled, so Tab goes from the switch straight
    // to OK.
    if (m.on) t.to = 0;
    else t = {MODEM_INTERFACE, MODEM_OK};
}

bool choose_modem_item(int position, int sel, switched_device& m, modem_indexes& ix, tab_jump& t) {
    // Every refusal comes before the first assignment, so a false result means that values,
    // indexes and Tab jump are unchanged.
    if (sel < 0) return false;
    const auto s = size_t(sel);
    switch (position) {
    case MODEM_PORT:
        if (s >= std::size(MODEM_PORTS)) return false;
        m.port = MODEM_PORTS[s];
        ix.port = int16_t(sel);
        return true;
    case MODEM_IRQ:
        if (s >= std::size(MODEM_IRQS)) return false;
        m.irq = MODEM_IRQS[s];
        ix.irq = int16_t(sel);
        return true;
    case MODEM_INTERFACE:
        if (sel > 1) return false;
        // Only a real change of the switch touches the Tab jump; choosing OFF while already off
        // just stores index 1 again.
        if (sel == 1 && m.on == 1) {
            m.on = 0;
            t = {MODEM_INTERFACE, MODEM_OK};
        } else if (sel == 0 && m.on == 0) {
            m.on = 1;
            t.to = 0;
        }
        ix.on = int16_t(sel);
        return true;
    default:
        return false;
    }
}

int modem_resource_dialog(const gui::event& e, gui::object& control) {
    if (e.cls != gui::EV_CONTROL || e.code != gui::CODE_CHOOSE) return 0;
    gui::window* w = control.owner;
    if (!w || control.kind != gui::KIND_OPTION_LIST) return 0;
    const int position = control.id & ID_POSITION_MASK;
    // Saved before the choice overwrites it, so the code below can tell a flip from a repeated
    // pick and redraw the two lists only then.
    const uint8_t was_on = modem_working.on;
    if (!choose_modem_item(position, static_cast<option_list&>(control).current, modem_working, modem_shown, tab))
        return 0;
    if (position == MODEM_INTERFACE && was_on != modem_working.on) {
        enable_resource_lists(modem_working.on != 0);
        for (int i : {MODEM_PORT, MODEM_IRQ}) redraw_control(*built.lists[i].list);
    }
    // Every move through an open list is a choice; the list stays open for the next.
    if (keep_browsing_on_arrow(control)) return 1;
    // The frame is drawn only for a window that is on the desktop.
    if (w->on_desktop) draw_focus_frame(*w, position, true, false);
    return 1;
}

int modem_settings_ok(const gui::event& e, gui::object& control) {
    if (!is_button_click(e)) return 0;
    gui::window* w = control.owner;
    if (!w) return 0;
    set_focus_item(MODEM_OK);
    // The values go into the settings before the test, which takes no arguments, and they stay
    // there if it fails. The screen then remains open for another choice.
    run.settings.table[ROW_COMM_IRQ].current = modem_working.irq;
    run.settings.table[ROW_COMM_PORT].current = modem_working.port;
    run.settings.table[ROW_COMM].current = modem_working.on;
    if (test_card_with_settings() != 0) {
        show_page_box(*w, PAGE_TEST_FAILED, BOX_NOTICE);
        return 1;
    }
    leave_screen(*w, STATE_MODE_SELECTION);
    return 1;
}

int modem_settings_screen(screen_context& context) {
    gui::window& w = *context.window;
    w.notify = edition_keys;
    build_modem_screen_frame(context, w, built.fixed, PAGE_MODEM, "Modem Settings", MODEM_OK, modem_settings_ok);
    add_modem_row_captions(built.fixed, w);

    // Order matters here: the indexes come from the working values, and the lists below show those
    // indexes.
    load_modem_working_values();
    modem_settings_to_indexes(modem_working, modem_shown, tab);
    // Same order as LISTS, since one loop index picks both the list and its shown item.
    const int16_t shown[LIST_COUNT] = {modem_shown.on, modem_shown.port, modem_shown.irq};
    for (int i = 0; i < LIST_COUNT; ++i) {
        const list_spec& spec = LISTS[i];
        create_value_list(built.lists[i], w, from_centre(-30, 45, spec.y0, spec.y1), LIST_STYLE, spec.position,
                          spec.items, int(spec.items.size()), modem_resource_dialog);
        show_value_index(built.lists[i], shown[i]);
    }
    // Can only follow the loop, because it acts on lists that must already exist.
    enable_resource_lists(modem_working.on != 0);

    const int result = run_focus_screen(context, MODEM_POSITIONS, MODEM_OK);
    free_modem_screen();
    return result;
}

void free_modem_screen() {
    // Assigning an empty value_list drops the old contents, so the screen can be built afresh next
    // time.
    for (value_list& l : built.lists) l = value_list{};
    free_built(built.fixed);
    free_screen_frame();
    free_screen_box();
}

}  // namespace setup::nonpnp
