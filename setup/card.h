// Card control: start-up of the chip layer, applying resources and modes, the
// self-tests that prove them, the mixer mapping, the command-line options that
// change the chip's set-up, and the getters the screens and file writers use.
#pragma once
#include <cstdint>

#include "setup/settings.h"

namespace setup {

// The state last stored for the card, shared by the whole program.
extern card_settings card;

void init_card_defaults(uint16_t control_base, uint16_t fm_base, uint16_t codec_base);

void apply_card_resources(const card_resources& r);
// 0, or the first failing self-test: -1 DSP reset, -2 Sound Blaster IRQ,
// -3 Sound Blaster DMA, -4 codec calibration, -5 codec DMA.
int configure_card_and_test(const card_resources& r);
// The self-tests of the mode last applied: 0 or the codes above.
int run_self_tests();
void store_card_settings(const card_resources& r);
void set_codec_mode(uint8_t mode, uint8_t game_port_flag, uint8_t input_source, uint8_t mic_boost);

// Levels 0-99.
void set_mixer_levels(uint16_t master_left, uint16_t master_right, uint16_t voice_left, uint16_t voice_right,
                      uint16_t fm_left, uint16_t fm_right, uint16_t cd_left, uint16_t cd_right, uint16_t record,
                      uint16_t maximum);
// The card's default levels, unless levels were set already.
void set_default_mixer_levels();
// The codec values a scaled level maps to; the FM and CD mappings report a level
// of 0 through `mute_mark`. Pure, for the mixer and its tests.
uint8_t dac_value_for_level(int x);
uint8_t aux_value_for_level(int x, uint8_t& mute_mark);
uint8_t input_gain_for_level(int x);
uint8_t sbpro_pair(int left, int right);

int finish_card_setup();
// The system board's register write a run ends with when the board port option asks for it.
void write_board_port_at_end();
void set_card_options(uint8_t init_variant, uint8_t switch3_flag, uint8_t spare_flag, uint8_t games_flag,
                      uint8_t switchc_flag, uint8_t board_port_flag);
void set_synth_options(uint8_t fm_opl3, uint8_t mono_input);

uint8_t get_codec_type();
void get_cdrom_interface(uint8_t& kind, uint16_t& port, uint16_t& irq, uint16_t& dma);
void get_wss_settings(uint16_t& port, uint16_t& irq, uint16_t& play_dma, uint16_t& capture_dma);
void get_sb_settings(uint16_t& port, uint16_t& irq, uint16_t& dma);
void get_mpu_settings(uint16_t& port, uint16_t& irq);
bool mpu_enabled();
bool settings_applied();
[[noreturn]] void restart_machine();

}  // namespace setup
