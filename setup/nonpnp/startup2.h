// The entry of the edition for machines without a configuration manager: the
// refusal where a manager lists the card, the start-up that finds the chip
// and programs the card from the audio configuration file at every start, and
// the steps after the screens.
#pragma once
#include <cstdint>

#include "setup/win_files.h"

namespace setup::nonpnp {

// Free conventional memory this edition needs, and what its warning names.
constexpr uint16_t INSTALLER_MIN_PARAGRAPHS = 7250;
constexpr uint16_t CONFIGURE_MIN_PARAGRAPHS = 5050;
constexpr int INSTALLER_RECOMMENDED_KB = 505;
constexpr int CONFIGURE_RECOMMENDED_KB = 470;

// The start-up sequence. Returns the run mode; ends the program itself on
// every start-up failure.
int startup_init(int argc, char** argv);

// The card programmed with the settings' seventeen current values.
void apply_settings_to_card();

// The installer's SYSTEM.INI driver section names the modem of the last apply
// when the kit has one.
void add_modem_to_driver_values(windows_driver_values& v, uint8_t modem_option);

// Where this edition's screens (states 1 to 18 and 20) take over. Returns the
// exit code.
int run_screens(int first_state);

// The card's finish, DOSSTART.BAT and the restart when one is due; the exit code.
int finish_run();

// The whole program: returns the exit code, or ends the program itself.
int audprep2_main(int argc, char** argv);

}  // namespace setup::nonpnp
