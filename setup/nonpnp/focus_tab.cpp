/*
 * Works out the position Tab goes to: the screen's own jump comes first, then the hardware
 * screen's skips for a missing modem or CD-ROM option, and otherwise the next position, wrapping
 * from the last to 0.
 */
#include "setup/nonpnp/focus_tab.h"

namespace setup::nonpnp {

namespace {

// Hardware screen positions that Tab passes over when the kit lacks the device.
constexpr int HW_BEFORE_MODEM = 4, HW_AFTER_MODEM = 6;
constexpr int HW_BEFORE_CDROM = 8, HW_AFTER_CDROM = 10;
constexpr int HW_JUMP_BEFORE_CDROM = 6;

}  // namespace

int next_tab_position(const tab_context& c) {
    const bool hardware = c.screen_state == STATE_HARDWARE;
    if (c.position == c.tab_jump_from && c.tab_jump_to != 0) {
        // The jump's usual target is given up for position 10 here.
        if (hardware && c.position == HW_JUMP_BEFORE_CDROM && !c.cdrom_option) return HW_AFTER_CDROM;
        return c.tab_jump_to;
    }
    if (c.focus_count <= 1) return c.position;
    if (hardware && c.position == HW_BEFORE_MODEM && !c.modem_option) return HW_AFTER_MODEM;
    if (hardware && c.position == HW_BEFORE_CDROM && !c.cdrom_option) return HW_AFTER_CDROM;
    return (c.position + 1) % c.focus_count;
}

}  // namespace setup::nonpnp
