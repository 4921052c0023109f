// The command line of the edition without a configuration manager: the same
// options as the other edition, the card always programmed from the current
// settings, the full report, and no question about BLASTER.
#pragma once

namespace setup::nonpnp {

// The run mode for this command line (0 screens, 1 card initialised, 2 volume
// control). Ends the program on a usage error.
int command_line_mode(char** argv, int argc);

}  // namespace setup::nonpnp
