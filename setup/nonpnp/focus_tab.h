// Where the Tab key moves the focus frame in this edition's screens: a screen
// may make Tab jump over controls that are switched off, and the hardware
// screen skips the positions of a modem or CD-ROM interface the kit lacks.
#pragma once
#include <cstdint>

namespace setup::nonpnp {

constexpr int STATE_HARDWARE = 10;

struct tab_context {
    int position = 0;      // where the frame is now
    int focus_count = 1;   // positions in the screen's focus cycle
    int screen_state = 0;
    uint16_t tab_jump_from = 0;
    uint16_t tab_jump_to = 0;  // 0: no jump
    uint8_t cdrom_option = 1;
    uint8_t modem_option = 0;
};

int next_tab_position(const tab_context& c);

}  // namespace setup::nonpnp
