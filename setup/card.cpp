/*
 * Turns a chosen set of card resources, modes and volume levels into calls on the chip layer, and
 * remembers the outcome in `card`. init_card_defaults comes first, since it resets both `card` and
 * `card_opts`; options set before it are lost. apply_card_resources then programs ports,
 * interrupts, DMA, mode and codec, sets the first mixer levels and stores the record.
 * run_self_tests picks its tests by the mode that step left in `card`, and the resource getters
 * answer from the stored record.
 */
#include "setup/card.h"

#include "platform/dosrt/dos.h"
#include "setup/chip.h"

namespace setup {

card_settings card;

namespace {

// The index is the entry number handed to write_config_from_table, so the order matters and the
// length must match the loop in init_card_defaults.
constexpr uint8_t POWER_ON_TABLE[8] = {0x00, 0x00, 0x01, 0xA2, 0xA5, 0x07, 0x1A, 0x00};
constexpr int MAX_LEVEL = 99;

// The mapping's constants, in the precision the mixer has always used.
constexpr double DAC_STEP_LOW = 3.0f, DAC_STEP_MID = 1.5f, DAC_STEP_HIGH = 0.24324325f;
constexpr double AUX_STEP_LOW = 0.28f, AUX_STEP_HIGH = 0.32432432432432434;
constexpr double GAIN_STEP_LOW = 0.24f, GAIN_BASE_HIGH = 6.0f, GAIN_STEP_HIGH = 0.12162162162162163;
constexpr double ROUND_HALF = 0.5;
constexpr double SBPRO_LEVELS = 7.0f, SBPRO_FULL = 99.0;

constexpr uint8_t SBPRO_VOICE = 0x04, SBPRO_MASTER = 0x22, SBPRO_FM = 0x26;
constexpr uint16_t BOARD_INDEX_PORT = 0x22, BOARD_DATA_PORT = 0x23;

// The cast to int truncates, so adding a half first rounds to the nearest integer; v must be
// non-negative and fit a byte.
uint8_t rounded(double v) { return uint8_t(int(v + ROUND_HALF)); }

// Treats master as a percentage and drops the fraction: level 80 under master 90 gives 7200 / 100
// = 72, then the cap applies. Two levels of 99 give 98. The product is kept in 16 bits, which
// levels of 0-99 never exceed.
uint16_t scaled(uint16_t level, uint16_t master, uint16_t maximum) {
    uint16_t v = uint16_t(uint16_t(level * master) / 100);
    return v > maximum ? maximum : v;
}

// Maps 0-99 onto the three-bit range 0-7: level 50 gives 3.54, rounded to 4. A level outside the
// range counts as 0.
uint8_t sbpro_level(int level) { return level >= 0 && level <= MAX_LEVEL ? uint8_t(int(level / SBPRO_FULL * SBPRO_LEVELS + ROUND_HALF)) : 0; }

}  // namespace

// Attenuation, so a louder level gives a smaller value. The three slopes meet at their ends: level
// 0 gives 63, 5 gives 48, 25 gives 18 and 99 gives 0. Out-of-range input also gives 0, the value
// of full volume, so callers keep x within 0-99.
uint8_t dac_value_for_level(int x) {
    if (x < 0 || x > MAX_LEVEL) return 0;
    if (x <= 5) return rounded(63 - DAC_STEP_LOW * x);
    if (x <= 25) return rounded(48 - DAC_STEP_MID * (x - 5));
    return rounded(18 - DAC_STEP_HIGH * (x - 25));
}

// Also attenuation: 31 at level 0, 24 at 25, 0 at 99. Level 1 rounds to 31 as well, so only the
// mark tells silence from the quietest level. The mark is set here but never cleared; that is left
// to the caller.
uint8_t aux_value_for_level(int x, uint8_t& mute_mark) {
    if (x < 0 || x > MAX_LEVEL) return 0;
    if (x == 0) {
        mute_mark = 1;
        return 31;
    }
    if (x <= 25) return rounded(31 - AUX_STEP_LOW * x);
    return rounded(24 - AUX_STEP_HIGH * (x - 25));
}

// Gain rises with the level, unlike the two attenuations above: 25 gives 6 and 99 gives 15.
uint8_t input_gain_for_level(int x) {
    if (x <= 0 || x > MAX_LEVEL) return 0;
    if (x <= 25) return rounded(GAIN_STEP_LOW * x);
    return rounded(GAIN_BASE_HIGH + GAIN_STEP_HIGH * (x - 25));
}

// Left goes in bits 5-7 and right in bits 1-3; levels 99 and 50 give 7 and 4, packed as E8h.
uint8_t sbpro_pair(int left, int right) { return uint8_t((sbpro_level(left) << 5) | (sbpro_level(right) << 1)); }

void init_card_defaults(uint16_t control_base, uint16_t fm_base, uint16_t codec_base) {
    detect_codec(control_base, fm_base, codec_base);
    reset_fm();
    card_opts = card_options{};
    for (int entry = 0; entry < 8; ++entry) write_config_from_table(entry, POWER_ON_TABLE[entry]);
    card = card_settings{};
}

void store_card_settings(const card_resources& r) {
    card.resources = r;
    card.settings_stored = 1;
}

// The mode is recorded first because run_self_tests later chooses by it. Mixer defaults take
// effect only if no levels were set before, so applying new resources keeps the user's volume.
void apply_card_resources(const card_resources& r) {
    card.card_mode = r.mode;
    set_base_ports(r.sb_port, r.wss_port);
    set_irq_dma_values(uint8_t(r.sb_irq), uint8_t(r.sb_dma), uint8_t(r.wss_irq), uint8_t(r.wss_play_dma),
                       uint8_t(r.wss_capture_dma));
    set_mode_options(r.mode, r.gameport_off, r.input_source, r.mic_boost);
    set_mode_flag(r.mode);
    select_dma_channel();
    set_input_options();
    program_base_registers();
    setup_codec();
    set_default_mixer_levels();
    store_card_settings(r);
}

int configure_card_and_test(const card_resources& r) {
    apply_card_resources(r);
    return run_self_tests();
}

// Success is 0 for the reset, interrupt and calibration calls but 1 for the two DMA tests. Testing
// stops at the first failure, and a mode other than 0 or 1 passes with nothing tested.
int run_self_tests() {
    if (card.card_mode == 0) {
        if (reset_sb_dsp() != 0) return -1;
        if (test_sb_irq() != 0) return -2;
        if (test_sb_dma() != 1) return -3;
    } else if (card.card_mode == 1) {
        if (wait_codec_calibration() != 0) return -4;
        if (test_codec_dma() != 1) return -5;
    }
    return 0;
}

void set_codec_mode(uint8_t mode, uint8_t game_port_flag, uint8_t input_source, uint8_t mic_boost) {
    set_mode_options(mode, game_port_flag, input_source, mic_boost);
    setup_codec();
}

void set_default_mixer_levels() {
    if (card.mixer_levels_set != 0) return;
    set_mixer_levels(card.default_master_left, card.default_master_right, card.default_voice_left,
                     card.default_voice_right, card.default_music_left, card.default_music_right, card.default_cd_left,
                     card.default_cd_right, card.default_record_gain, card.default_maximum);
}

void set_mixer_levels(uint16_t master_left, uint16_t master_right, uint16_t voice_left, uint16_t voice_right,
                      uint16_t fm_left, uint16_t fm_right, uint16_t cd_left, uint16_t cd_right, uint16_t record,
                      uint16_t maximum) {
    // Each side is scaled by its own master; the single record level uses the left one.
    int dac_l = scaled(voice_left, master_left, maximum), dac_r = scaled(voice_right, master_right, maximum);
    int fm_l = scaled(fm_left, master_left, maximum), fm_r = scaled(fm_right, master_right, maximum);
    int cd_l = scaled(cd_left, master_left, maximum), cd_r = scaled(cd_right, master_right, maximum);
    int rec = scaled(record, master_left, maximum);

    // Left and right share one mark, so silence on either side sets it for the pair. The values
    // are worked out before set_codec_mixer is called, and the marks are cleared after it so that
    // they don't carry over to the next call.
    uint8_t fm_left_value = aux_value_for_level(fm_l, card_opts.fm_mute_mark);
    uint8_t fm_right_value = aux_value_for_level(fm_r, card_opts.fm_mute_mark);
    uint8_t cd_left_value = aux_value_for_level(cd_l, card_opts.cd_mute_mark);
    uint8_t cd_right_value = aux_value_for_level(cd_r, card_opts.cd_mute_mark);
    set_codec_mixer(dac_value_for_level(dac_l), dac_value_for_level(dac_r), fm_left_value, fm_right_value,
                    cd_left_value, cd_right_value, input_gain_for_level(rec));
    card_opts.fm_mute_mark = 0;
    card_opts.cd_mute_mark = 0;

    // These registers take the unscaled levels, since master has a register of its own; `maximum`
    // does not limit them.
    write_sbpro_mixer(SBPRO_VOICE, sbpro_pair(voice_left, voice_right));
    write_sbpro_mixer(SBPRO_MASTER, sbpro_pair(master_left, master_right));
    write_sbpro_mixer(SBPRO_FM, sbpro_pair(fm_left, fm_right));
    card.settings_stored = 1;
    card.mixer_levels_set = 1;
}

// The index write selects the register that the data write then fills, so the order is fixed. Only
// an option value of exactly 1 triggers it.
void write_board_port_at_end() {
    if (card_opts.board_port_option == 1) {
        dos::outp(BOARD_INDEX_PORT, 0x01);
        dos::outp(BOARD_DATA_PORT, 0xE8);
    }
}

int finish_card_setup() {
    mute_dac_outputs();
    write_board_port_at_end();
    return 0;
}

void set_card_options(uint8_t init_variant, uint8_t switch3_flag, uint8_t spare_flag, uint8_t games_flag,
                      uint8_t switchc_flag, uint8_t board_port_flag) {
    card_opts.init_variant = init_variant;
    card_opts.switch3_flag = switch3_flag;
    card_opts.spare_flag = spare_flag;
    card_opts.games_flag = games_flag;
    card_opts.switchc_flag = switchc_flag;
    card_opts.board_port_option = board_port_flag;
}

void set_synth_options(uint8_t fm_opl3, uint8_t mono_input) {
    card_opts.fm_opl3 = fm_opl3;
    card_opts.mono_input = mono_input;
}

uint8_t get_codec_type() { return chip.codec_type; }

// The chip is read once, on the first call; later calls reuse the fields in `chip`. The locals
// only receive the call's outputs, and the answer comes from `chip`.
void get_cdrom_interface(uint8_t& kind, uint16_t& port, uint16_t& irq, uint16_t& dma) {
    if (!card.cdrom_readback_done) {
        read_cdrom_type();
        uint16_t p = 0;
        uint8_t i = 0, d = 0;
        read_cdrom_resources(p, i, d);
        card.cdrom_readback_done = 1;
    }
    kind = chip.cd_interface_kind;
    port = chip.cd_interface_port;
    irq = chip.cd_interface_irq;
    dma = chip.cd_interface_dma;
}

void get_wss_settings(uint16_t& port, uint16_t& irq, uint16_t& play_dma, uint16_t& capture_dma) {
    const card_resources& r = card.resources;
    port = r.wss_port;
    irq = r.wss_irq;
    play_dma = r.wss_play_dma;
    capture_dma = r.wss_capture_dma;
}

void get_sb_settings(uint16_t& port, uint16_t& irq, uint16_t& dma) {
    const card_resources& r = card.resources;
    port = r.sb_port;
    irq = r.sb_irq;
    dma = r.sb_dma;
}

void get_mpu_settings(uint16_t& port, uint16_t& irq) {
    port = card.resources.mpu_port;
    irq = card.resources.mpu_irq;
}

bool mpu_enabled() { return card.resources.mpu_on == 1; }

// True after set_mixer_levels too, not only once resources have been stored.
bool settings_applied() { return card.settings_stored != 0; }

void restart_machine() { dos::reboot(); }

}  // namespace setup
