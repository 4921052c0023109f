// The hardware screen (state 10) of the edition without a configuration
// manager: the card's mode and every audio and MPU-401 resource picked from
// option lists, checked for clashes with the CD-ROM interface and the modem
// before SOUND TEST or ACCEPT, which stores, programs and tests the card.
//
// The working values, list indexes and Tab jump live for the whole run: only
// the first build reads the settings, DEFAULT reloads the default values, and
// the settings change only on ACCEPT.
#pragma once
#include <cstdint>

#include "platform/doslib/gui/kit.h"
#include "setup/chip_registers.h"
#include "setup/nonpnp/isapnp_prog.h"
#include "setup/screen_framework.h"

namespace setup::nonpnp {

enum hardware_position : int {
    HW_MODE = 0,
    HW_PORT = 1,      // both resource columns share 1-3; only the active mode's is enabled
    HW_IRQ = 2,
    HW_DMA = 3,
    HW_GAMEPORT = 4,
    HW_MODEM = 5,
    HW_MPU_ON = 6,
    HW_MPU_PORT = 7,
    HW_MPU_IRQ = 8,
    HW_CHANGE_OPTIONS = 9,
    HW_HELP = 10,
    HW_DEFAULT = 11,
    HW_ACCEPT = 12,
    HW_SOUND_TEST = 13,
    HW_VOLUME = 14,
    HW_POSITIONS = 15,
};

struct hardware_indexes {
    int16_t mode = 0, sb_port = 0, sb_irq = 0, sb_dma = 0;
    int16_t wss_port = 0, wss_irq = 0, wss_dma = 0;
    int16_t gameport = 0, mpu_on = 0, mpu_port = 0, mpu_irq = 0;
};

// The Tab jump both edition screens set and the key handler reads; to 0: none.
struct tab_jump {
    uint16_t from = 0;
    uint16_t to = 0;
};

struct hardware_screen_state {
    card_resources values;  // the input source and microphone boost are the volume screen's
    hardware_indexes indexes;
    uint16_t codec_type = 0;  // a codec_kind; the AD1848 has one DMA channel only
    uint16_t wss_dma_choices = 6;
    uint8_t first_build = 1;
    uint16_t saved_cdrom_selection[4] = {};
};

extern hardware_screen_state hardware;
// The modem screen's working values; the clash test reads the switch and IRQ.
extern switched_device modem_working;
extern tab_jump tab;

// Back to a program start's values.
void reset_edition_screens();

// ---- decisions ------------------------------------------------------------------------------
// The indexes for the values; a value outside its list leaves that index as it was.
void settings_to_list_indexes(const card_resources& v, uint16_t codec_type, hardware_indexes& ix, tab_jump& t);

// A choice `sel` on the list at `position` (1-3 belong to the active mode) into
// the values and indexes, with the Tab jump the MPU-401 switch implies. False
// for a position that holds no list or an item past the list's end.
bool choose_hardware_item(int position, int sel, card_resources& v, hardware_indexes& ix, tab_jump& t);

enum clash_result : int { CLASH_NONE = 1, CLASH_IRQ = 2, CLASH_DMA = 4, CLASH_PORT = 6 };
struct cdrom_choices {
    uint16_t port = 0, irq = 0, dma = 0;  // the run's choice numbers; 0 none
};
int irq_in_use(const card_resources& v, const cdrom_choices& cd, const switched_device& m);
// The INSTALL.DAT page that explains a clash.
int clash_page(int clash);

// ---- the screen ----------------------------------------------------------------------------------
// The clash test before the volume screen's SOUND TEST, on this screen's
// values or, before its first build, the settings'; true when it showed a clash.
bool sound_test_clash_shown(gui::window& w);

int mode_selection_screen(screen_context& context);
void free_mode_selection_screen(screen_context& context);
int hardware_list_event(const gui::event& e, gui::object& control);
int mode_selection_button(const gui::event& e, gui::object& control);
// The working values := the settings' first values, then the indexes.
int load_dialog_settings();
void enable_mode_controls(int mode);
void refresh_mode_controls();

}  // namespace setup::nonpnp
