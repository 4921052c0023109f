// The card layer of the edition for machines without a configuration manager:
// the chip's configuration block found by probing the I/O space, the card's
// select number, and its six logical devices programmed over the ISA
// Plug-and-Play ports with the chip's Plug-and-Play write mode on around every
// sequence. No initiation key and no isolation are sent. Start-up and resource
// steps that differ from the shared card layer live here; the rest is shared.
#pragma once
#include <array>
#include <cstdint>

#include "setup/settings.h"

namespace setup::nonpnp {

constexpr uint16_t MC_BASE_FIRST = 0xF0D;  // candidates F0Dh to FEDh in steps of 20h
constexpr uint16_t MC_BASE_LAST = 0xFED;
constexpr uint16_t MC_BASE_STEP = 0x20;
constexpr int MC_BASE_RETRIES = 1000;      // further probes until the block is back
constexpr uint16_t PNP_ADDRESS = 0x279;
constexpr uint16_t PNP_WRITE_DATA = 0xA79;
constexpr uint16_t FM_BASE = 0x380;
constexpr int LOGICAL_DEVICES = 6;

enum logical_device : int {
    LD_AUDIO = 0,
    LD_GAMEPORT = 1,
    LD_MPU401 = 2,
    LD_CDROM = 3,  // the IDE interface
    LD_MODEM = 4,
    LD_CONTROL = 5,
};

// logical_device_setup flags: which fields are written, and whether the device is activated.
constexpr uint8_t LDS_IO0 = 0x01, LDS_IO1 = 0x02, LDS_IO2 = 0x04, LDS_IRQ = 0x08, LDS_DMA0 = 0x10, LDS_DMA1 = 0x20;
constexpr uint8_t LDS_ENABLE = 0x80;

struct logical_device_setup {
    uint8_t flags = 0;
    std::array<uint16_t, 3> io_base{};
    uint8_t irq = 0;
    std::array<uint8_t, 2> dma{};
};
using logical_device_table = std::array<logical_device_setup, LOGICAL_DEVICES>;

// What the table build takes from the settings rather than from its arguments.
struct table_inputs {
    int gameport_setting = 0;   // GAMEPORT current value: 0 the port is on
    int mpu401_setting = 1;     // MPU401 current value: 1 on
    uint8_t cdrom_option = 1;   // [OPTION] CDROM (the installer: the list's [CUSTOM] value)
    uint8_t modem_option = 0;   // [OPTION] MODEM
    uint8_t cdrom_interface = CDIF_NONE;
};

// A device switched on or off at a port and an IRQ: the MPU-401, the modem.
struct switched_device {
    uint8_t on = 0;
    uint16_t port = 0, irq = 0;
};

// Run-wide state of this edition's card layer.
struct edition_state {
    uint16_t expected_mc_base = 0;  // where start-up found the block; the control device stays there
    uint8_t card_csn = 0;
    logical_device_table devices{};  // rebuilt by every apply; unwritten fields keep their values
    bool codec_detected = false;
    table_inputs inputs;
    switched_device mpu;
    switched_device modem;  // the last apply's, stored beside card_settings
};
extern edition_state edition;

void take_table_inputs(const setup_settings& s);
// The current values of the modem's rows (COMM, COMM_PORT, COMM_IRQ).
switched_device current_modem(const setup_settings& s);

// Configuration registers on a given base, the caller's interrupt state kept.
// A base of 0 is never accessed (reads FFh).
uint8_t read_config_register(uint16_t mc_base, int n);
void write_config_register(uint16_t mc_base, int n, uint8_t value);

// The block's base, or 0 when no candidate answers; a hit becomes the chip layer's base.
uint16_t find_mc_base();

// One write of a card register each.
void pnp_wait_for_key();
void pnp_wake(uint8_t csn);
void pnp_set_csn(uint8_t csn);
void pnp_select_device(uint8_t n);
void pnp_activate(uint8_t v);
void pnp_set_io_base(int k, uint16_t port);  // k 0-2; the port modulo 400h
void pnp_set_irq(uint8_t irq);
void pnp_set_dma(int k, uint8_t channel);    // k 0-1

void program_logical_device(int n, const logical_device_setup& setup);
void build_logical_device_table(logical_device_table& table, const card_resources& r, const switched_device& modem);

// Ends the program (exit code 1) when the block does not come back.
void assign_card_csn();

// False when no chip answers; then nothing else is set.
bool init_card_defaults();

// The shared layer's resources and the modem's. Ends the program (exit code 1)
// when the block does not come back after programming.
void apply_card_resources(const card_resources& r, const switched_device& modem);
// 0, or the first failing self-test as the shared layer numbers them (-1 to -5).
int configure_card_and_test(const card_resources& r, const switched_device& modem);

// The shared player, the card's resources given by this edition with the modem's
// stored values, and the input set-up skipped from the first WAV test on.
int play_wav_file(uint8_t path_kind, uint16_t port, uint16_t irq, uint16_t dma, uint16_t capture_dma,
                  uint8_t channel_choice, const char* path);

void set_mpu_flag(uint8_t on, uint16_t port, uint16_t irq);
void set_mode_flag(uint8_t mode);
void set_mpu_config_bits(int field);  // 0 enable, 1 port, 2 IRQ
void program_base_registers();
void mute_dac_outputs();
int finish_card_setup();

// 0 when the configuration manager lists a device with the identifier, 1 when
// it lists none, -1 when there is no configuration manager.
int find_pnp_device(uint32_t identifier);

}  // namespace setup::nonpnp
