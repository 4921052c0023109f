#include "setup/nonpnp/cmdline2.h"

#include "setup/cmdline.h"
#include "setup/nonpnp/startup2.h"
#include "setup/run_state.h"

namespace setup::nonpnp {

int command_line_mode(char** argv, int argc) {
    // No drive type of cdrom.cfg stands in for the chip's own interface values.
    read_cdrom_interface(run.settings);
    int mode = read_command_line(argv, argc);
    if (mode != RUN_CARD_INITIALISED) return mode;
    print_report_head();
    print_initialising_line();
    apply_settings_to_card();
    set_mixer_from_settings();
    print_resource_report(true);
    return RUN_CARD_INITIALISED;
}

}  // namespace setup::nonpnp
