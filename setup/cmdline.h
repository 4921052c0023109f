// The command line of the Plug-and-Play edition: which run mode the first
// argument selects, the option values, and the text-mode card initialisation
// with its resource report that /b and /f perform.
#pragma once
#include <cstdint>

#include "setup/run_state.h"

namespace setup {

// What the first argument asks for.
enum first_argument : int {
    FIRST_INITIALISE = 0,  // /b /B /f /F, and /m /M (screens with the games setting)
    FIRST_VOLUME = 1,      // /v /V
    FIRST_SCREENS = 2,     // /i /I
    FIRST_USAGE = 3,       // anything else
};

first_argument classify_first_argument(const char* arg);

// One argument of an initialising command line: sets an option value of the
// run's settings, or reports the argument as invalid.
void parse_option(const char* arg);

// The run mode for this command line (0 screens, 1 card initialised, 2 volume
// control). Ends the program on a usage error or a failed hand-off, and
// restarts the machine after a yes to the BLASTER question.
int command_line_mode(char** argv, int argc, int pnp_start_result, int resources_changed);

// Steps both editions' command lines share. The chip's CD-ROM interface values
// into the settings:
void read_cdrom_interface(setup_settings& s);
// The report texts, the synthesiser options, the mode the first argument
// selects and, for an initialisation, its options: RUN_SCREENS, RUN_VOLUME,
// or RUN_CARD_INITIALISED when the card is to be initialised now. Ends the
// program with the usage text.
int read_command_line(char** argv, int argc);
// The values cut to their current part, then the headline box.
void print_report_head();
// The status line naming the current mode.
void print_initialising_line();
// The resource report; its port, IRQ and DMA lines only when the card was programmed.
void print_resource_report(bool card_programmed);

// The run's current settings handed to the card layer: programmed, or only
// stored for the configuration files; the mixer levels programmed.
void apply_settings_to_card();
void store_settings_for_card();
void set_mixer_from_settings();

}  // namespace setup
