// The modem screen of the edition without a configuration manager: the
// modem's switch, COM port and IRQ picked from lists; OK stores them and
// programs and tests the card at once. The working values are reloaded from
// the settings at every build and stored only by OK.
#pragma once
#include <cstdint>

#include "platform/doslib/gui/kit.h"
#include "setup/nonpnp/hardware_screen.h"
#include "setup/screen_framework.h"

namespace setup::nonpnp {

enum modem_position : int { MODEM_INTERFACE = 0, MODEM_PORT = 1, MODEM_IRQ = 2, MODEM_OK = 3, MODEM_POSITIONS = 4 };

struct modem_indexes {
    int16_t on = 0, port = 0, irq = 0;
};

extern modem_indexes modem_shown;

// The three indexes and the Tab jump from the working values.
void modem_settings_to_indexes(const switched_device& m, modem_indexes& ix, tab_jump& t);
// A choice `sel` on the list at `position` into the working values; false
// for a position without a list or an item past its end.
bool choose_modem_item(int position, int sel, switched_device& m, modem_indexes& ix, tab_jump& t);

int modem_settings_screen(screen_context& context);
void free_modem_screen();
int modem_resource_dialog(const gui::event& e, gui::object& control);
int modem_settings_ok(const gui::event& e, gui::object& control);

}  // namespace setup::nonpnp
