// The modem Plug-and-Play settings screen (state 22): the card's modem device
// switched on or off through the configuration manager's client, with the COM
// port and IRQ it holds. OK stores the result in the settings and goes back
// to the mode selection screen.
#pragma once
#include <cstdint>

#include "platform/doslib/gui/kit.h"
#include "setup/screen_framework.h"

namespace setup {

enum modem_focus_position : int { FOCUS_MODEM_OK = 0, FOCUS_MODEM_LIST = 1 };

// What the screen shows; kept for the whole run between visits.
struct modem_screen_state {
    uint8_t modem_on = 0;
    uint16_t modem_port = 0;
    uint16_t modem_irq = 0;
    uint8_t modem_state = 0;           // a device_list_state
    int16_t modem_switched_off = 0;    // the next build shows the device disabled
    int16_t modem_on_index = 0;
    uint8_t first_build = 1;
};

extern modem_screen_state modem_screen;

void reset_modem_screen();

int modem_settings_screen(screen_context& context);
void free_modem_screen();

int modem_resource_dialog(const gui::event& e, gui::object& control);
int modem_settings_ok(const gui::event& e, gui::object& control);

// What both editions' modem screens build alike: the frame with INSTALL.DAT
// page `page`, the box titled `box_title`, its raised panel and the OK button
// (`ok` at focus position `ok_position`); and the captions of the list rows.
void build_modem_screen_frame(screen_context& context, gui::window& w, built_objects& fixed, int page,
                              const char* box_title, int ok_position, gui::handler ok);
void add_modem_row_captions(built_objects& fixed, gui::window& w);

}  // namespace setup
