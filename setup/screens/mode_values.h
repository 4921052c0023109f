// The mode-selection screen's working copy of the card's resources. It lives
// for the whole run and reaches the settings only through that screen's
// ACCEPT; the volume screen fills it from the settings in a volume-control
// run, and the sound test plays with what it holds.
#pragma once
#include <cstdint>

#include "setup/card_resources.h"

namespace setup {

// `sb_irq` is kept equal to run.chosen_sb_irq; the microphone boost is the volume screen's.
struct mode_values : card_resources {
    uint16_t fm_port = 0;        // shown only
    uint16_t gameport_base = 0;  // shown only
};

inline mode_values mode_screen_values;

}  // namespace setup
