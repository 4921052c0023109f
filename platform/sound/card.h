// The sound card: the chip's guarded configuration block, the WSS codec (AD1848
// family), the Sound Blaster Pro DSP and mixer, and the OPL3, behind six
// Plug-and-Play logical devices. The DSP and the codec share the audio device's
// IRQ line and its playback DMA channel; everything that sounds is rendered
// lazily into the machine's mixer.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/mixer.h"
#include "platform/core/clock.h"
#include "platform/core/ports.h"
#include "platform/sound/fm_idle.h"

struct _opl3_chip;

namespace pc {

struct machine;

// ---- logical devices and their resources --------------------------------------

enum card_logical_device : int {
    LD_AUDIO = 0,    // io 0 Sound Blaster base, io 1 WSS base, io 2 FM base; IRQ; DMA 0 playback, DMA 1 capture
    LD_GAME = 1,     // io 0
    LD_MPU = 2,      // io 0, IRQ
    LD_CDROM = 3,    // io 0 control block, io 1 command block, IRQ (the IDE channel is modelled by the IDE bus)
    LD_MODEM = 4,    // io 0, IRQ
    LD_CONTROL = 5,  // io 0: the configuration block (10-bit decode)
    CARD_LOGICAL_DEVICES = 6
};

constexpr uint8_t NO_DMA = 4;  // a DMA select of 4 means none, as on the ISA Plug-and-Play port

struct card_resources {
    bool active = false;
    std::array<uint16_t, 3> io{};
    uint8_t irq = 0;  // 0 none
    std::array<uint8_t, 2> dma{NO_DMA, NO_DMA};
};

// What reads back from codec index 12 and 16 in MODE2, and so what a detection finds.
enum class codec_identity { ad1848, ad1845, cs4231, other, absent };

// How the machine's card is built at power-on. pcsim fills it from machine.ini
// [card] (sound_card_settings_from_ini); the Plug-and-Play BIOS later replaces the
// resources from the configuration data through sound_card_configure.
struct sound_card_settings {
    std::array<card_resources, CARD_LOGICAL_DEVICES> devices = default_devices();
    uint8_t csn = 1;  // card select number the Plug-and-Play BIOS gave
    codec_identity codec = codec_identity::cs4231;
    // Faults for tests
    bool dsp_dead = false;     // no reset answer, write status always busy
    bool irq_missing = false;  // the IRQ line never rises

    static std::array<card_resources, CARD_LOGICAL_DEVICES> default_devices();
};

// machine.ini [card] keys: codec = ad1848|ad1845|cs4231|other|none, dsp = ok|dead,
// irq = ok|missing, sb_port, wss_port, fm_port, control_port, mpu_port, game_port,
// modem_port (hex), audio_irq, mpu_irq, modem_irq, dma, capture_dma (decimal).
// False with `error` naming the key when a value is not understood.
bool sound_card_settings_from_ini(const std::string& key, const std::string& value,
                                  sound_card_settings& out, std::string& error);
// What a [card] key takes, as an error message says it; null for a key the card does not know.
const char* sound_card_ini_expects(const std::string& key);

// ---- register maps ------------------------------------------------------------

// The configuration block at the control device's base.
enum config_port : uint16_t {
    CFG_REG0 = 0,       // r/w: bit 7 WSS mode, bits 3-1 CD-ROM interface kind
    CFG_REG1 = 1,       // r/w: CD-ROM port (7-6), bit 5 probe pair enable, IRQ (4-2), DMA (1-0)
    CFG_UNLOCK = 2,     // w: the unlock byte arms one access; register 2 when armed
    CFG_REG3 = 3,       // r/w: bit 3 OPL2 mode, bit 6 set before the CSN is assigned
    CFG_REG4 = 4,       // r/w: codec access value (9Bh, ABh, BBh), stored only
    CFG_REG5 = 5,       // r/w: MPU-401 bits
    CFG_REG6 = 6,       // r/w: bit 6 Plug-and-Play write mode
    CFG_INDEX = 7,      // r/w: number of the indexed register (8 and up)
    CFG_DATA = 8,       // r/w: the indexed register
    CFG_PORT_COUNT = 9,
};
constexpr uint8_t CHIP_UNLOCK_BYTE = 0xE2;
constexpr int CFG_REGISTERS = 16;
constexpr int CFG_REG_CSN = 10;
constexpr uint8_t CFG1_PROBE_PAIR = 0x20;
constexpr uint8_t CFG6_PNP_WRITE = 0x40;

// WSS range: configuration port at +0, codec at +4.
enum wss_port : uint16_t {
    WSS_CONFIG = 0,        // r/w: IRQ/DMA select byte, stored only
    WSS_CODEC_INDEX = 4,   // r: bit 7 INIT, 6 MCE, 5 TRD, 4-0 index; w: the same less INIT
    WSS_CODEC_DATA = 5,    // r/w: the indexed register
    WSS_CODEC_STATUS = 6,  // r: bit 0 INT; w: clears INT
    WSS_PORT_COUNT = 8,
};
constexpr uint8_t CODEC_INIT = 0x80;
constexpr uint8_t CODEC_MCE = 0x40;
constexpr uint8_t CODEC_TRD = 0x20;
constexpr uint8_t CODEC_STATUS_INT = 0x01;

// Codec indexed registers (16-31 only in MODE2).
enum codec_reg : int {
    CODEC_LEFT_INPUT = 0,
    CODEC_RIGHT_INPUT = 1,
    CODEC_LEFT_AUX1 = 2,     // CD
    CODEC_RIGHT_AUX1 = 3,
    CODEC_LEFT_AUX2 = 4,     // FM
    CODEC_RIGHT_AUX2 = 5,
    CODEC_LEFT_DAC = 6,      // bit 7 mute, 5-0 attenuation in 1.5 dB steps
    CODEC_RIGHT_DAC = 7,
    CODEC_FORMAT = 8,        // bit 0 clock source, 3-1 divider, 4 stereo, 6 16-bit; MCE only
    CODEC_INTERFACE = 9,     // bit 0 playback enable, bit 3 auto-calibrate; others MCE only
    CODEC_PIN_CONTROL = 10,
    CODEC_TEST_INIT = 11,    // r: bit 5 auto-calibration in progress
    CODEC_MISC_INFO = 12,    // r: identity; bit 6 MODE2
    CODEC_DIGITAL_MIX = 13,
    CODEC_UPPER_COUNT = 14,
    CODEC_LOWER_COUNT = 15,
    CODEC_ALT_FEATURE1 = 16,
    CODEC_MONO_IO = 26,
    CODEC_REGISTERS = 32
};
constexpr uint8_t CODEC_PLAYBACK_ENABLE = 0x01;
constexpr uint8_t CODEC_AUTOCAL = 0x08;
constexpr uint8_t CODEC_CALIBRATING = 0x20;
constexpr uint8_t CODEC_MODE2 = 0x40;
constexpr uint8_t CODEC_FMT_STEREO = 0x10;
constexpr uint8_t CODEC_FMT_16BIT = 0x40;

// Sound Blaster Pro range.
enum sb_port : uint16_t {
    SB_MIXER_INDEX = 0x4,   // w
    SB_MIXER_DATA = 0x5,    // r/w
    SB_DSP_RESET = 0x6,     // w: 1 then 0
    SB_DSP_READ = 0xA,      // r: next byte of the DSP's answer
    SB_DSP_WRITE = 0xC,     // w: command or parameter; r: bit 7 busy
    SB_DSP_STATUS = 0xE,    // r: bit 7 data available; acknowledges the 8-bit IRQ
    SB_PORT_COUNT = 0x10,
};
constexpr uint8_t DSP_RESET_ANSWER = 0xAA;

enum dsp_command : uint8_t {
    DSP_DMA_8BIT_OUT = 0x14,    // length low, high: length + 1 bytes, single cycle
    DSP_TIME_CONSTANT = 0x40,   // 256 - 1000000 / rate
    DSP_SPEAKER_ON = 0xD1,
    DSP_SPEAKER_OFF = 0xD3,
    DSP_RAISE_IRQ = 0xF2,
};

// OPL3 at the FM base: +8 bank-0 index / status, +9 data, +0Ah bank-1 index, +0Bh data.
enum fm_port : uint16_t {
    FM_INDEX0 = 0x8,
    FM_DATA0 = 0x9,
    FM_INDEX1 = 0xA,
    FM_DATA1 = 0xB,
};
// The fixed index/data pair the FM probe reaches while register 1 bit 5 is set.
constexpr uint16_t PROBE_PAIR_PORT = 0x380;

// ---- state ----------------------------------------------------------------------

struct card_config_block {
    std::array<uint8_t, CFG_REGISTERS> reg{};
    bool armed = false;  // the unlock byte came; the next access goes through
    port_handle ports;
};

struct card_codec {
    std::array<uint8_t, CODEC_REGISTERS> reg{};
    uint8_t index = 0;  // with MCE and TRD
    bool interrupt = false;
    sim_ns init_until = 0;
    sim_ns calibrate_until = 0;
    event_handle calibration_done;
    port_handle ports;
};

struct card_dsp {
    bool in_reset = false;
    sim_ns busy_until = 0;
    std::array<uint8_t, 4> answer{};  // bytes waiting at the read port
    int answer_count = 0;
    uint8_t command = 0;
    int params_needed = 0;
    std::array<uint8_t, 2> params{};
    int params_got = 0;
    uint8_t time_constant = 0;
    bool speaker_on = false;
    bool irq_pending = false;
    event_handle reset_done;
    event_handle irq_event;
};

// One DMA-fed DAC stream (the DSP's or the codec's).
struct dac_stream {
    bool running = false;
    sim_ns start_ns = 0;
    uint32_t rate_hz = 0;
    uint32_t frames_total = 0;   // sample frames of the block
    uint32_t frames_pulled = 0;
    bool starved = false;         // the channel gave no data: the device never completes
    bool stereo = false;
    bool sixteen_bit = false;
    int16_t left = 0, right = 0;  // the sample the DAC holds
    event_handle end;
};

struct sound_card {
    machine* m = nullptr;
    sound_card_settings settings;
    std::array<card_resources, CARD_LOGICAL_DEVICES> res{};

    card_config_block config;
    card_codec codec;
    card_dsp dsp;
    std::array<uint8_t, 256> sb_mixer{};
    uint8_t sb_mixer_index = 0;
    dac_stream dsp_stream;
    dac_stream codec_stream;

    std::unique_ptr<_opl3_chip> opl;
    uint16_t opl_latch = 0;  // 9-bit register address
    fm_idle_state fm_idle;
    std::array<uint8_t, 256> probe_pair{};
    uint8_t probe_index = 0;

    port_handle sb_ports, wss_ports, fm_ports, probe_ports;
    audio_source_handle audio;
    int64_t frames_rendered = 0;
    bool irq_raised = false;

    sound_card();
    ~sound_card();
};

// Powers the card on with `settings` and claims the ports of its active devices.
void attach_sound_card(machine& m, const sound_card_settings& settings);
// A logical device configured with decoded ports, IRQ and DMA (the Plug-and-Play
// BIOS, or the port logic's Activate): the card answers at them from now on.
void sound_card_configure(sound_card& card, int logical_device, const card_resources& res);
// The Plug-and-Play side's view of the configuration block.
bool sound_card_pnp_write_mode(const sound_card& card);
uint8_t sound_card_csn(const sound_card& card);
void sound_card_set_csn(sound_card& card, uint8_t csn);
// What the card's interface driver (DSKINIT.SYS) sets: registers 0 bits 3-1 and 1.
void sound_card_set_cdrom_interface(sound_card& card, uint8_t kind, uint8_t reg1);
uint8_t sound_card_config_register(const sound_card& card, int n);

}  // namespace pc
