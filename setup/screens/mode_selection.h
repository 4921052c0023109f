// The sound card mode selection screen (state 10): the card's mode, the audio
// resources the configuration manager gave it, the MPU-401 interface and the
// game port switched on or off, the CD-ROM interface, and ACCEPT, which stores,
// programs and tests the card and rewrites the system files.
//
// What the screen shows lives for the whole run in `mode_screen_values` and
// `mode_screen`, so a visit to another screen and back keeps the user's
// choices; the settings change only on ACCEPT. The non-PnP edition's screen builds on the pieces below.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/doslib/gui/kit.h"
#include "setup/dos_files.h"
#include "setup/option_list.h"
#include "setup/pnp_client.h"
#include "setup/screen_framework.h"
#include "setup/screens/mode_values.h"

namespace setup {

enum mode_focus_position : int {
    FOCUS_MODE_LIST = 0,
    FOCUS_MPU_LIST = 1,
    FOCUS_GAMEPORT_LIST = 2,
    FOCUS_CHANGE_OPTIONS = 3,
    FOCUS_HELP = 4,
    FOCUS_ACCEPT = 5,
    FOCUS_SOUND_TEST = 6,
    FOCUS_VOLUME = 7,
    FOCUS_MODEM = 8,
};

// Which items a device's list shows.
enum device_list_state : uint8_t { DEVICE_ENABLED = 0, DEVICE_DISABLED = 1, DEVICE_NOT_AVAILABLE = 2 };

// pnp_device_status's flag.
enum pnp_device_flag : int { PNP_FLAG_ENABLED = 0, PNP_FLAG_DISABLED = 1, PNP_FLAG_ABSENT = 3 };

constexpr int CD_TYPE_TEXT_SIZE = 20;

struct mode_screen_state {
    uint8_t gameport_state = DEVICE_ENABLED;
    uint8_t mpu_state = DEVICE_ENABLED;
    int16_t gameport_user_off = 0;
    int16_t mpu_user_off = 0;
    int16_t mode_index = 0;
    // Drive type id and the port, IRQ and DMA choices as the first build found them.
    std::array<uint16_t, 4> saved_cdrom_selection{};
    uint8_t first_build = 1;
    char cd_type_text[CD_TYPE_TEXT_SIZE] = "                   ";
};

extern mode_screen_state mode_screen;

// Back to a program start's values.
void reset_mode_screen();

// ACCEPT's first step: the working values become the settings' current values.
void store_working_values(const card_resources& v);

int mode_selection_screen(screen_context& context);
// Puts the mode selection (10) and modem (22) screens into the state table.
void add_mode_screens(screen_table& table);
void free_mode_selection_screen(screen_context& context);

int mode_selection_button(const gui::event& e, gui::object& control);
int mode_selection_list(const gui::event& e, gui::object& control);

int settings_to_list_indexes();

// {0 or 11, 15, 0, 1}: black for enabled, light cyan for disabled. No redraw.
void set_item_enabled_look(gui::object& item, int flag);
void enable_mode_controls(int mode);

// ---- decisions ------------------------------------------------------------------------------
// 1 when a resource the hand-off carries differs between the two tables.
int resources_differ(const pnp_device_table& current, const pnp_device_table& proposed);

// 1 when the CD-ROM selection moved away from what the first build saved.
int cdrom_selection_changed(const std::array<uint16_t, 4>& saved);
std::array<uint16_t, 4> current_cdrom_selection();

// What ACCEPT ends with once the card is stored (and tested).
struct accept_outcome {
    int16_t state = STATE_MODE_SELECTION;  // the screen state to set; the box may change it
    int page = -1;                         // INSTALL.DAT page to show, -1 none
    int box_kind = BOX_OK;
    int16_t dialog_type = 3;               // set only with a page; 3 keeps the run's
    bool write_files = false;              // the system files and the audio configuration file
    uint16_t leave_event = 0;              // posted to end the screen now: EV_WINDOW or EV_MESSAGE_BOX
};
// Called once with what is known before the files are written (cdrom_changed,
// handoff_due and blaster_differs then false: write_files tells whether to
// write them), and again with everything after the writes.
accept_outcome decide_accept(int test_result, bool installer, int pnp_start_result, bool cdrom_changed,
                             bool handoff_due, bool blaster_differs);

// ---- what both editions' mode screens share ------------------------------------------------
// The six frames and their captions.
void add_mode_frames(built_objects& into, gui::window& w);
// The audio, MPU401 and CD-ROM columns' row captions; the CD-ROM values led by
// `cd_type`, or the notice that this version has no CD-ROM interface.
void add_mode_columns(built_objects& into, gui::window& w, const char* cd_type);

struct accept_writes {
    bool cdrom_changed = false;
    bool blaster_differs = false;
    std::vector<std::string> not_updated;  // names of the files that could not be written
};
// ACCEPT's files once the card is stored: the system files, the audio
// configuration file, SYSTEM.INI and, when the CD-ROM choice moved from
// `saved_cdrom_selection`, CONFIG.SYS and the drive's id.
accept_writes write_accept_files(const dos_file_values& v, bool sound_blaster_mode,
                                 const std::array<uint16_t, 4>& saved_cdrom_selection);
// Sets the screen state, shows the outcome's page and ends the screen when it says so.
void finish_accept(gui::window& w, const accept_outcome& outcome);
// As finish_accept, once the user has been told which files could not be written.
void finish_accept_telling(gui::window& w, const accept_outcome& outcome, const std::vector<std::string>& not_updated);

}  // namespace setup
