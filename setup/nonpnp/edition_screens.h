// The screens of the edition without a configuration manager: its state table
// (the shared screens with its own hardware and modem screens), the key
// handler with its Tab rule, and the card test both of its screens run.
#pragma once
#include "platform/doslib/gui/kit.h"
#include "setup/screen_framework.h"

namespace setup::nonpnp {

// The modem screen's slot in the state table.
constexpr int16_t STATE_EDITION_MODEM = STATE_MODEM;

// The key handler of this edition's screens: Tab follows next_tab_position
// (jumps over switched-off controls); every other key is the shared handler's.
int edition_keys(const gui::event& e, gui::window& w);

// The card programmed with the settings' seventeen current values and tested:
// 0, or the failing self-test.
int test_card_with_settings();

// The modem screen's working values from the current COMM settings.
void load_modem_working_values();

screen_table audprep2_screens();

// The screens from `first_state` on; false when the display cannot start.
bool show_edition_screens(int first_state);

}  // namespace setup::nonpnp
