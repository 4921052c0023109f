// The set-up program's record of the card: the settings the audio configuration
// file, the screens and the command line share, the [SETTINGS] key/value table,
// and the state last stored for the card.
#pragma once
#include <cstdint>
#include <vector>

#include "setup/card_resources.h"

namespace setup {

// Rows of the setting table, in file order.
enum setting_row : int {
    ROW_PORT1 = 0,
    ROW_IRQ1,
    ROW_DRQ1,
    ROW_PORT2,
    ROW_IRQ2,
    ROW_DRQ2,
    ROW_DRQ3,
    ROW_PORT3,
    ROW_IRQ3,
    ROW_MPU401,
    ROW_MODE,
    ROW_GAMEPORT,
    ROW_INPUTSOURCE,
    ROW_MIC20DBGAIN,
    ROW_MONO_INPUT,
    ROW_COMM_PORT,
    ROW_COMM_IRQ,
    ROW_COMM,
    ROW_PNP,
    SETTING_ROWS
};

// Mixer levels, in the order they are written and handed to the mixer.
enum mixer_row : int {
    MIX_MASTERLEFT = 0,
    MIX_MASTERRIGHT,
    MIX_VOICELEFT,
    MIX_VOICERIGHT,
    MIX_MUSICLEFT,
    MIX_MUSICRIGHT,
    MIX_CDAUDIOLEFT,
    MIX_CDAUDIORIGHT,
    MIX_RECORDGAIN,
    MIX_MAXIMUMLEVEL,
    MIXER_ROWS
};

constexpr int SETTING_KEY_SIZE = 40;    // key text with its terminator
constexpr int SETTING_VALUE_SIZE = 10;  // "first,current" with its terminator
constexpr int SETTING_VALUE_SIZE_NON_PNP = 40;  // the same in the edition without a configuration manager
constexpr int HEADLINE_SIZE = 65;
constexpr int WINDOWS_DIR_SIZE = 81;
constexpr int BACKUP_EXT_SIZE = 4;      // three characters and the terminator
constexpr int STATUS_TEXT_SIZE = 10;
constexpr int POWER_ON_REGS = 7;

// First value: as read from the file and written back unchanged. Current value:
// what start-up, the screens and the command line use and change.
// PNP has one value only: the parser sets both, the writer writes `current`.
struct setting_pair {
    int first = 0;
    int current = 0;
};

struct setting_entry {
    char key[SETTING_KEY_SIZE] = {};
    char value_text[SETTING_VALUE_SIZE_NON_PNP] = {};  // filled up to the edition's size
};

struct colour_entry {
    uint8_t index = 0;
    uint8_t red = 0, green = 0, blue = 0;
};

// Which edition's rules the [SETTINGS] texts follow. Without a configuration
// manager one IRQ and one DMA channel serve both modes, the WSS port is kept
// in its full form and PNP is always 0.
enum program_edition : uint8_t { EDITION_PNP = 0, EDITION_NON_PNP = 1 };

enum cdrom_interface_type : uint8_t { CDIF_NONE = 0, CDIF_SONY = 1, CDIF_PANASONIC = 2, CDIF_MITSUMI = 3, CDIF_IDE = 4 };

struct setup_settings {
    program_edition edition = EDITION_PNP;  // set by the program's entry; the defaults keep it
    setting_pair table[SETTING_ROWS];
    setting_pair mixer[MIXER_ROWS];
    setting_entry entries[SETTING_ROWS];

    // [OPTION]
    uint8_t fm_choice = 1;     // 0 OPL2, 1 OPL3
    uint8_t cdrom_option = 1;  // the kit has the CD-ROM interface
    uint8_t modem_option = 0;  // the kit has the modem
    // [ENVIRONMENT]
    char windows_dir[WINDOWS_DIR_SIZE] = {};
    uint8_t no_windows = 0;
    char backup_ext[BACKUP_EXT_SIZE] = {};
    // [COLORS]; the list is cleared once the screens applied it
    uint8_t colour_scheme = 0;
    std::vector<colour_entry> colours;
    // [HEADLINES]
    char headline[HEADLINE_SIZE] = {};
    // [VERSION]: entries 0-6 of the chip's power-on register table
    uint8_t power_on_regs[POWER_ON_REGS] = {};
    uint8_t power_on_regs_read = 0;

    // CD-ROM interface as read back from the chip or chosen on the screens
    uint8_t cdrom_if_type = CDIF_NONE;
    uint16_t cdrom_if_port = 0x340;
    uint16_t cdrom_if_irq = 0;  // 0 none
    uint16_t cdrom_if_dma = 0;  // 4 none
    char cdrom_if_text[STATUS_TEXT_SIZE] = {};
    char cdrom_port_status[STATUS_TEXT_SIZE] = {};
    char cdrom_irq_status[STATUS_TEXT_SIZE] = {};
    char cdrom_dma_status[STATUS_TEXT_SIZE] = {};

    // Command-line option values handed to the card options
    uint8_t init_variant = 1;
    uint8_t switch3_flag = 0;
    uint8_t spare_flag = 0;
    uint8_t games_flag = 0;
    uint8_t switchc_flag = 0;
    uint8_t board_port_flag = 0;
};

// The state last stored for or programmed into the card.
struct card_settings {
    uint8_t input_setup_skip = 0;
    uint8_t mixer_levels_set = 0;
    // The mode stored here is the last one handed over; `card_mode` is the one programmed.
    card_resources resources{.sb_port = 0x220, .sb_irq = 5, .sb_dma = 1, .wss_port = 0x530, .wss_irq = 11,
                             .mpu_on = 1, .mpu_port = 0x330, .mpu_irq = 9};
    uint16_t default_master_left = 75, default_master_right = 75;
    uint16_t default_voice_left = 85, default_voice_right = 85;
    uint16_t default_music_left = 75, default_music_right = 75;
    uint16_t default_cd_left = 75, default_cd_right = 75;
    uint16_t default_maximum = 99;
    uint16_t default_record_gain = 75;
    uint8_t settings_stored = 0;  // the audio configuration file is rewritten only while 1
    uint8_t cdrom_readback_done = 0;
    uint8_t card_mode = 3;        // 3 until the first programming, then the MODE applied
};

// The resource rows (MODE, PORT1 ... MIC20DBGAIN) as one record: their
// current values, or their first values as the file gave them.
card_resources current_resources(const setup_settings& s);
card_resources first_resources(const setup_settings& s);
// The resources into those rows' current values, all but MIC20DBGAIN: the
// volume screen sets that one, the resource screens never hold it.
void set_current_resources(setup_settings& s, const card_resources& r);

// Key of a setting row / mixer row ("PORT1", "MASTERLEFT").
const char* setting_key(int row);
const char* mixer_key(int row);
int find_setting_row(const char* key);  // -1 when no row has that key
int find_mixer_row(const char* key);

// Defaults of every setting, mixer level, option and flag; the keys of `entries`.
void init_settings_defaults(setup_settings& s);

// Stores one [SETTINGS] value pair as the table's rules accept it. `current` is
// empty when the line had no comma. Returns false when the key names no row and
// no mixer level. A first value outside the accepted texts ignores the pair; a
// current value outside them keeps the earlier current value. The rules are
// those of s.edition.
bool store_setting_text(setup_settings& s, const char* key, const char* first, const char* current);

// Rebuilds every row's value_text from the numbers, as s.edition writes them.
void build_value_lists(setup_settings& s);

// Rebuilds the CD-ROM interface status texts.
void build_status_texts(setup_settings& s);

}  // namespace setup
