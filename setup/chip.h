// The sound chip's register layer: configuration registers, the WSS codec, the
// Sound Blaster Pro DSP and mixer, the OPL3, the 8237 and 8259 programming, the
// self-tests and their interrupt handlers. Everything is counted busy waits on
// port I/O; the only other flow is the handler hook_irq installs.
#pragma once
#include <cstdint>

#include "platform/dosrt/dos.h"
#include "setup/card_resources.h"
#include "setup/chip_registers.h"

namespace setup {

struct chip_state {
    uint16_t mc_base = 0;
    uint16_t unlock_port = 0;
    uint16_t fm_index_port = 0, fm_data_port = 0;
    // The resources of the current set-up; the MPU-401's are not the chip layer's.
    card_resources resources;
    uint16_t codec_base = 0, codec_index_port = 0, codec_data_port = 0, codec_status_port = 0;
    uint8_t active_irq = 0, active_dma = 0;
    uint8_t dma_mask_value = 0;
    uint16_t dma_address_port = 0, dma_page_port = 0;
    uint8_t dma_play_mode = 0, dma_capture_mode = 0;
    uint16_t dma_count = 0;
    uint8_t dma_page = 0;
    uint16_t dma_address = 0;
    volatile uint16_t irq_fired = 0;
    dos::far_addr saved_vector = 0;
    uint8_t config_shadow[CFG_SHADOWS] = {};  // register 4 lives in the two shadows below
    uint8_t shadow4_cs4231 = 0, shadow4_other = 0;
    uint8_t codec_type = CODEC_NONE;  // a codec_kind
    uint8_t dac_left = 0, dac_right = 0;
    uint8_t aux1_left = 0, aux1_right = 0;
    uint8_t aux2_left = 0, aux2_right = 0;
    uint8_t input_gain = 0;
    uint8_t pin_control = 0x02;
    uint8_t saved_index12 = 0;
    uint8_t wss_config_byte = 0;
    uint8_t cd_interface_kind = 0;
    uint16_t cd_interface_port = 0;
    uint8_t cd_interface_irq = 0, cd_interface_dma = 0;
    uint16_t test_buffer = 0;
};

// The options of the card layer that the register layer reads.
struct card_options {
    uint8_t init_variant = 1;
    uint8_t switch3_flag = 0;
    uint8_t spare_flag = 0;
    uint8_t games_flag = 0;
    uint8_t switchc_flag = 0;
    uint8_t board_port_option = 0;
    uint8_t fm_opl3 = 1;
    uint8_t mono_input = 0;
    uint8_t fm_mute_mark = 0;
    uint8_t cd_mute_mark = 0;
};

extern chip_state chip;
extern card_options card_opts;

// Register access
// The port of configuration register n after its unlock (and, above the
// direct registers, its index) writes; the next access there is register n.
uint16_t open_config_register(uint16_t mc_base, uint16_t unlock_port, int n);
void write_config_register(uint8_t value, int n);
uint8_t read_config_register(int n);
uint8_t write_codec_register(uint8_t value, int index);
uint8_t read_codec_register(int index);
int write_dsp(uint8_t value);  // 0, or 2 on time-out
uint8_t read_dsp();
int reset_sb_dsp();  // 0, or 2 when no AAh comes
void write_sbpro_mixer(uint8_t index, uint8_t value);
void opl3_write(uint16_t reg, uint8_t value);
void reset_opl3();
void reset_fm();

// State setters
void set_base_ports(uint16_t sb_base, uint16_t wss_base);
void set_irq_dma_values(uint8_t sb_irq, uint8_t sb_dma, uint8_t wss_irq, uint8_t wss_play_dma, uint8_t wss_capture_dma);
void set_mode_options(uint8_t mode, uint8_t game_port_flag, uint8_t input_source, uint8_t mic_boost);
void set_mode_flag(uint8_t mode);
void select_dma_channel();
void write_config_from_table(int entry, uint8_t value);

// Codec sequences
void mute_codec_outputs();
void restore_codec_outputs();
void wait_codec_ready();
int wait_codec_calibration();  // 0 ready, 1 time-out
void set_codec_format(uint8_t format);
void program_base_registers();
void setup_codec();
int detect_codec(uint16_t control_base, uint16_t fm_base, uint16_t codec_base);  // always 1
// detect_codec's codec identity and FM probe, on the chip's current control base.
int identify_codec(uint16_t codec_base);  // always 1
void set_input_options();
void mute_dac_outputs();
void set_codec_mixer(uint8_t dac_left, uint8_t dac_right, uint8_t fm_left, uint8_t fm_right, uint8_t cd_left,
                     uint8_t cd_right, uint8_t input_gain);

// Interrupts and DMA
void hook_irq(dos::isr handler);
void unhook_irq();
void send_eoi();
void linear_address(uint16_t segment, uint16_t offset, uint8_t& page, uint16_t& low_word);
void program_dma_channel(uint8_t mode_byte);

// Self-tests
int test_sb_irq();     // 0 passed, 2 failed
int test_sb_dma();     // 1 passed, 2 failed
int test_codec_dma();  // 1 passed, 2 failed

// CD-ROM interface
uint16_t read_cdrom_type();
void read_cdrom_resources(uint16_t& port, uint8_t& irq, uint8_t& dma);

// A card port: one whose base is still zero is never touched (reads FFh).
uint8_t card_in(uint16_t port);
void card_out(uint16_t port, uint8_t value);

// Shared with the playback: one pass of a counted wait, and the FM ports' index
// and data writes with their settling reads.
void wait_passes(uint32_t passes);
void write_fm_index(uint16_t port, uint8_t index);
void write_fm_data(uint8_t value);

}  // namespace setup
