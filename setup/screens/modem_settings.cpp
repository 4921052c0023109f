// The modem Plug-and-Play settings screen.
#include "setup/screens/modem_settings.h"

#include <memory>
#include <string>

#include "setup/pnp_client.h"
#include "setup/run_state.h"
#include "setup/screens/device_lists.h"
#include "setup/screens/mode_selection.h"

namespace setup {

// Outlives each visit, unlike `built`, which free_modem_screen empties when the screen ends. The
// settings keep their old values until modem_settings_ok copies this state into them.
modem_screen_state modem_screen;

namespace {

constexpr int PAGE_MODEM = 36;
constexpr uint8_t LIST_STYLE = 0x21;

struct modem_screen_objects {
    built_objects fixed;  // panel, OK button, row captions
    two_item_list list;
    std::unique_ptr<gui::label> port, irq;
};

// modem_resource_dialog compares the event's control with the list held here, so these objects
// must stay in place until the modal loop has returned.
modem_screen_objects built;

int current_of(int row) { return run.settings.table[row].current; }

void set_labels(gui::window& w, const std::string& port, const std::string& irq) {
    replace_value_label(built.port, w, from_centre(-30, -112), port);
    replace_value_label(built.irq, w, from_centre(-30, -92), irq);
}

// Shows the state the client reported (flag 0, 1 or 3) or a switch left.
void show_state(gui::window& w, int flag) {
    modem_screen_state& m = modem_screen;
    // Item 0 of the list names the present state and item 1 the switch the user can ask for:
    // ON/OFF, OFF/ON or N/A/ON. modem_resource_dialog relies on that order. A flag outside 0 to 3,
    // such as the -1 the caller starts with, changes nothing.
    switch (flag) {
    case PNP_FLAG_ENABLED:
        m.modem_on = 1;
        m.modem_state = DEVICE_ENABLED;
        // The flag tells only that the device is on, so the numbers come from the settings here;
        // after a fresh assignment modem_resource_dialog asks the client for them instead.
        m.modem_port = uint16_t(current_of(ROW_COMM_PORT));
        m.modem_irq = uint16_t(current_of(ROW_COMM_IRQ));
        set_list_items(built.list, "ON", "OFF");
        set_labels(w, hex_text(m.modem_port), dec_text(m.modem_irq));
        break;
    case PNP_FLAG_DISABLED:
        m.modem_on = 0;
        m.modem_state = DEVICE_DISABLED;
        set_list_items(built.list, "OFF", "ON");
        set_labels(w, "Disabled", "Disabled");
        break;
    case 2:
    case PNP_FLAG_ABSENT:
        m.modem_on = 0;
        m.modem_state = DEVICE_NOT_AVAILABLE;
        set_list_items(built.list, "N/A", "ON");
        set_labels(w, "N/A", "N/A");
        break;
    default:
        break;
    }
}

}  // namespace

void reset_modem_screen() { modem_screen = modem_screen_state{}; }

// Acts on the position chosen, not on its text: item 0 keeps the present state, item 1 switches.
// An enabled modem is released; a disabled or unavailable one is assigned resources, which may
// fail. The device changes at once, but the settings wait for OK. Returns 0 for events it does not
// handle.
int modem_resource_dialog(const gui::event& e, gui::object& control) {
    if (e.cls != gui::EV_CONTROL || e.code != gui::CODE_CHOOSE) return 0;
    if (keep_browsing_on_arrow(control)) return 1;
    gui::window* w = control.owner;
    if (!w || &control != built.list.list.get()) return 0;
    modem_screen_state& m = modem_screen;
    if (built.list.list->current == 0) {
        m.modem_on = m.modem_state == DEVICE_ENABLED ? 1 : 0;
    } else {
        if (m.modem_state == DEVICE_ENABLED) {
            release_modem();
            set_list_items(built.list, "OFF", "ON");
            set_labels(*w, "Disabled", "Disabled");
            m.modem_on = 0;
            m.modem_state = DEVICE_DISABLED;
        } else if (assign_modem()) {
            // Both start at 0, so a query that writes nothing leaves 0 rather than a stray value.
            int port = 0, irq = 0;
            get_device_io(PNP_MODEM, 0, port, nullptr);
            get_device_irq(PNP_MODEM, 0, irq);
            m.modem_port = uint16_t(port);
            m.modem_irq = uint16_t(irq);
            set_list_items(built.list, "ON", "OFF");
            set_labels(*w, hex_text(m.modem_port), dec_text(m.modem_irq));
            m.modem_on = 1;
            m.modem_state = DEVICE_ENABLED;
        } else {
            set_list_items(built.list, "N/A", "ON");
            set_labels(*w, "N/A", "N/A");
            m.modem_on = 0;
            m.modem_state = DEVICE_NOT_AVAILABLE;
        }
        redraw_control(*built.list.list);
        // Set after a failed assignment as well as after a release, so the next visit shows OFF/ON
        // in both cases. A successful assignment clears it.
        m.modem_switched_off = m.modem_on == 0 ? 1 : 0;
        // In this branch the state is DEVICE_NOT_AVAILABLE only when assign_modem has just failed,
        // so a release never brings up the message.
        if (m.modem_state == DEVICE_NOT_AVAILABLE) show_resource_conflict(*w, "MODEM Resource");
    }
    if (w->key_target == &control) draw_focus_frame(*w, FOCUS_MODEM_LIST, true, false);
    return 1;
}

int modem_settings_ok(const gui::event& e, gui::object& control) {
    if (!is_button_click(e)) return 0;
    gui::window* w = control.owner;
    if (!w) return 0;
    set_focus_item(FOCUS_MODEM_OK);
    run.settings.table[ROW_COMM].current = modem_screen.modem_on;
    run.settings.table[ROW_COMM_PORT].current = modem_screen.modem_port;
    run.settings.table[ROW_COMM_IRQ].current = modem_screen.modem_irq;
    leave_screen(*w, STATE_MODE_SELECTION);
    return 1;
}

int modem_settings_screen(screen_context& context) {
    gui::window& w = *context.window;
    modem_screen_state& m = modem_screen;
    w.notify = message_box_keys;
    build_modem_screen_frame(context, w, built.fixed, PAGE_MODEM, "Modem PNP Settings", FOCUS_MODEM_OK,
                             modem_settings_ok);
    create_two_item_list(built.list, w, from_centre(-30, 45, -132, -116), LIST_STYLE, FOCUS_MODEM_LIST,
                         modem_resource_dialog, "ON", "OFF");

    // Only the first visit in a run reads the on/off setting; later visits start from what the
    // user last left.
    if (m.first_build) {
        m.modem_on = uint8_t(current_of(ROW_COMM) != 0);
        m.first_build = 0;
    }
    m.modem_on_index = m.modem_on ? 0 : 1;
    built.list.list->set_current(m.modem_on_index);
    built.list.list->chosen = built.list.list->current;

    int flag = -1;
    // A modem the user switched off is shown as disabled whatever the client reports, even when
    // the status call fails. If the call fails and nothing was switched off, show_state is skipped
    // and the list keeps the ON/OFF it was created with.
    if (pnp_device_status(PNP_MODEM, &flag) >= 0 || m.modem_switched_off == 1) {
        if (m.modem_switched_off == 1) flag = PNP_FLAG_DISABLED;
        show_state(w, flag);
    }

    add_modem_row_captions(built.fixed, w);

    // Two focus positions, OK (0) and the list (1), starting on OK. The objects are freed only
    // after the loop returns, since its handlers use them.
    const int result = run_focus_screen(context, 2, FOCUS_MODEM_OK);
    free_modem_screen();
    return result;
}

void build_modem_screen_frame(screen_context& context, gui::window& w, built_objects& fixed, int page,
                              const char* box_title, int ok_position, gui::handler ok) {
    char title[PAGE_TITLE_SIZE] = {};
    const int lines = load_page_lines(page, title, sizeof title);
    create_screen_frame(context, w, title, run.line_buffers.data(), lines, 200, 0, 200, 180, 20, 60, 1);
    create_screen_box(context, w, box_title, 200, 180, 200, -10);
    keep_object(fixed, w, std::make_unique<gui::panel>(from_centre(-180, 80, -145, -65), gui::PANEL_RAISED));
    add_screen_button(fixed, w, from_centre(90, 190, -115, -95), "~O~K", ok_position, ok);
}

void add_modem_row_captions(built_objects& fixed, gui::window& w) {
    // The order has to match the values beside the captions: IRQ at -92, port at -112 and the
    // switch list from -132 to -116.
    static const char* const rows[] = {"         IRQ:", "    I/O Port:", "   Interface:"};
    add_text_rows(fixed, w, from_centre(-170, -91), rows, 3);
}

void free_modem_screen() {
    built.port.reset();
    built.irq.reset();
    free_two_item_list(built.list);
    free_built(built.fixed);
    free_screen_frame();
    free_screen_box();
}

}  // namespace setup
