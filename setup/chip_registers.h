// The sound chip's registers as both editions of the set-up program program
// them: the guarded configuration block, and the WSS codec behind its index
// and data ports. Numbers are offsets from the block's base (8 and up are
// reached through the index register) and codec indexes.
#pragma once
#include <cstdint>

namespace setup {

constexpr uint8_t CHIP_UNLOCK = 0xE2;  // the chip's key for one configuration access

// ---- configuration block ------------------------------------------------------

enum config_register : int {
    CFG_REG0 = 0,    // mode and the CD-ROM interface kind
    CFG_REG1 = 1,    // the CD-ROM interface's port, IRQ and DMA; the FM probe pair
    CFG_UNLOCK = 2,  // the unlock byte goes here; once armed, the port is register 2
    CFG_REG2 = 2,
    CFG_REG3 = 3,    // FM mode
    CFG_REG4 = 4,    // codec access
    CFG_REG5 = 5,    // MPU-401
    CFG_REG6 = 6,    // Plug-and-Play write mode
    CFG_INDEX = 7,   // number of the indexed register
    CFG_DATA = 8,    // the indexed register
    CFG_REG_CSN = 10,
};
constexpr int CFG_DIRECT_LAST = CFG_REG6 + 1;  // registers above this go through the index
constexpr int CFG_SHADOWS = 7;                  // registers 0-6; register 4 has two shadows

// Register 0.
constexpr uint8_t CFG0_WSS_MODE = 0x80;
constexpr uint8_t CFG0_FROM_SHADOW = 0xC0;  // the mode bit and bit 6, kept as start-up found it
constexpr uint8_t CFG0_CDROM_KIND = 0x0E;   // bits 3-1: none, Sony, Panasonic, Mitsumi, IDE
constexpr int CFG0_CDROM_KIND_SHIFT = 1;

// Register 1.
constexpr uint8_t CFG1_CDROM_PORT = 0xC0;
constexpr int CFG1_CDROM_PORT_SHIFT = 6;
constexpr uint8_t CFG1_PROBE_PAIR = 0x20;  // the FM probe ports answer
constexpr uint8_t CFG1_CDROM_IRQ = 0x1C;
constexpr int CFG1_CDROM_IRQ_SHIFT = 2;
constexpr uint8_t CFG1_CDROM_IRQ_KEEP = 0x07;  // the IRQ code that leaves the last value
constexpr uint8_t CFG1_CDROM_DMA = 0x03;

// Register 2.
constexpr uint8_t CFG2_SWITCH3 = 0x08;
constexpr uint8_t CFG2_SB_NOT_220 = 0x04;
constexpr uint8_t CFG2_FROM_SHADOW = 0x0B;  // the bits the Plug-and-Play edition takes from its shadow

// Register 3.
constexpr uint8_t CFG3_DETECT = 0xA2;      // written before the codec is identified
constexpr uint8_t CFG3_BEFORE_CSN = 0x40;  // set before a card select number is assigned
constexpr uint8_t CFG3_FM_MODE = 0x18;     // bits 4-3
constexpr uint8_t CFG3_FM_OPL2 = 0x08;

// Register 4: the codec access values, and the bits of its two shadows.
constexpr uint8_t CFG4_CODEC_OPEN = 0x9B;
constexpr uint8_t CFG4_CODEC_CLOSED = 0xAB;
constexpr uint8_t CFG4_CLOCK_FORMAT = 0xBB;  // during the clock-format write
constexpr uint8_t CFG4_END_OF_RUN = 0x80;
constexpr uint8_t CFG4_SWITCHC = 0x08;
constexpr uint8_t CFG4_GAMES = 0x01;
constexpr uint8_t CFG4_SHADOW_CS4231 = 0x2F;  // the shadows' values for the codec found
constexpr uint8_t CFG4_SHADOW_OTHER = 0x25;

// Register 5.
constexpr uint8_t CFG5_MPU_ON = 0x80;
constexpr uint8_t CFG5_MPU_PORT = 0x60;
constexpr uint8_t CFG5_MPU_IRQ = 0x18;
constexpr uint8_t CFG5_MPU_FIELDS_SET = 0x04;
constexpr uint8_t CFG5_BIT0 = 0x01;  // set with bit 2 cleared when the Plug-and-Play edition programs it

// Register 6.
constexpr uint8_t CFG6_PNP_WRITE = 0x40;

// ---- WSS codec -------------------------------------------------------------------

// Offsets from the WSS base.
constexpr uint16_t WSS_CODEC_INDEX = 4, WSS_CODEC_DATA = 5, WSS_CODEC_STATUS = 6;

// Index port bits.
constexpr uint8_t CODEC_INIT = 0x80;
constexpr uint8_t CODEC_MCE = 0x40;
constexpr uint8_t CODEC_TRD = 0x20;

enum codec_index : int {
    CI_LEFT_INPUT = 0, CI_RIGHT_INPUT = 1, CI_LEFT_AUX1 = 2, CI_RIGHT_AUX1 = 3, CI_LEFT_AUX2 = 4,
    CI_RIGHT_AUX2 = 5, CI_LEFT_DAC = 6, CI_RIGHT_DAC = 7, CI_FORMAT = 8, CI_INTERFACE = 9,
    CI_PIN_CONTROL = 10, CI_TEST_INIT = 11, CI_MISC_INFO = 12, CI_UPPER_COUNT = 14,
    CI_LOWER_COUNT = 15, CI_ALT_FEATURE1 = 16, CI_MONO_IO = 26,
};

// Register bits.
constexpr uint8_t CODEC_MUTE = 0x80;            // the output and aux level registers
constexpr uint8_t CODEC_DAC_MUTED = 0xBF;       // an output muted at its lowest level
constexpr uint8_t CODEC_CALIBRATING = 0x20;     // test and initialisation
constexpr uint8_t CODEC_AUTOCAL = 0x08;         // interface
constexpr uint8_t CODEC_PLAYBACK_ENABLE = 0x01; // interface
constexpr uint8_t CODEC_MODE2 = 0x40;           // misc information
constexpr uint8_t CODEC_ID_MODE2 = 0x80;        // misc information: the codec has a second mode
constexpr uint8_t CODEC_ID_CHIP = 0x0F;
constexpr uint8_t CODEC_ID_OTHER = 0x0B;
constexpr uint8_t CODEC_ALT_AD1845 = 0x01;      // alternate feature 1, seen with mode 2 on
constexpr uint8_t CODEC_INPUT_MIC = 0x80;       // input control: source
constexpr uint8_t CODEC_MIC_BOOST = 0x20;       // input control: +20 dB
constexpr uint8_t CODEC_INPUT_SELECT = 0xE0;    // input control: source and boost
constexpr uint8_t CODEC_INPUT_GAIN = 0x0F;      // input control: gain
constexpr uint8_t CODEC_MONO_BITS = 0xC0;       // mono input and output mutes

// The codecs the detection tells apart.
enum codec_kind : uint8_t {
    CODEC_NONE = 0,
    CODEC_AD1848 = 1,
    CODEC_AD1845 = 2,
    CODEC_CS4231 = 3,
    CODEC_OTHER = 4,  // identifier 0Bh
};

}  // namespace setup
