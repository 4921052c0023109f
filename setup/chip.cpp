/*
 * Drives the sound card through its I/O ports: configuration registers, codec, Sound Blaster DSP,
 * FM chip and CD-ROM interface, along with the PC's DMA and interrupt controllers. The routines
 * share the global chip, which holds the chosen resources, the ports derived from them, shadow
 * copies of registers and the mixer levels to restore. detect_codec comes first, because it sets
 * the control and FM ports that the register accesses need. The setters only change this state;
 * program_base_registers and setup_codec carry it to the card. The self-tests further need
 * select_dma_channel to have filled in the active IRQ and the DMA values.
 */
#include "setup/chip.h"

namespace setup {

chip_state chip;
card_options card_opts;

namespace {

// Counted waits are paced by I/O cycles (about a microsecond each), as the
// reads of the loops themselves are: a pass that touches nothing on the card
// writes the diagnostic port, so that devices progress and interrupts arrive.
constexpr uint16_t IO_DELAY_PORT = 0x80;
// A card port below this can only come from a base that is still zero; those
// ports belong to the DMA controller and are never touched for the card.
constexpr uint16_t CARD_PORT_MIN = 0x100;

// Bounds the polling loops, so that a card that does not answer ends in a time-out and not in a
// hang.
constexpr uint32_t POLL_READS = 65535;
constexpr int CALIBRATION_ROUNDS = 48;
// With POLL_READS passes a round this is 50 x 65535 = 3,276,750 passes, a little over three
// seconds at a microsecond each.
constexpr int IRQ_WAIT_ROUNDS = 50;
// About 2 ms, which has to be enough for an interrupt the DSP raises on command.
constexpr uint32_t SB_IRQ_TEST_PASSES = 2000;
constexpr uint32_t FORMAT_SETTLE_PASSES = 16384;
constexpr uint32_t FORMAT_CALIBRATE_PASSES = 32768;
constexpr uint32_t FM_PROBE_READS = 32768;
constexpr uint32_t FM_PROBE_LAST_READS = 8192;
constexpr int FM_INDEX_SETTLE_READS = 35;
constexpr int FM_DATA_SETTLE_READS = 8;

// Codec value written to mute an aux input pair.
constexpr uint8_t CODEC_AUX_MUTED = 0x9F;
// The five attenuation bits all set, the lowest level; set_codec_mixer can turn it into a real
// mute.
constexpr uint8_t AUX_FULL_ATTENUATION = 0x1F;

// Sound Blaster DSP ports and commands.
constexpr uint16_t DSP_RESET = 0x6, DSP_READ = 0xA, DSP_WRITE = 0xC, DSP_STATUS = 0xE;
constexpr uint16_t MIXER_INDEX = 0x4, MIXER_DATA = 0x5;
constexpr uint8_t DSP_BUSY = 0x80, DSP_DATA_READY = 0x80, DSP_RESET_ANSWER = 0xAA;
constexpr uint8_t DSP_DMA_8BIT_OUT = 0x14, DSP_TIME_CONSTANT = 0x40, DSP_SPEAKER_OFF = 0xD3, DSP_RAISE_IRQ = 0xF2;
// The DSP takes 256 minus the sample period in microseconds: 1000000 / 11025 is 90 in whole
// numbers, so the byte is 166.
constexpr uint8_t TEST_TIME_CONSTANT = uint8_t(256 - 1000000 / 11025);

// 8237 and 8259.
constexpr uint16_t DMA_SINGLE_MASK = 0x0A, DMA_MODE = 0x0B, DMA_CLEAR_FLIP_FLOP = 0x0C;
constexpr uint16_t PIC1_COMMAND = 0x20, PIC1_MASK = 0x21, PIC2_COMMAND = 0xA0, PIC2_MASK = 0xA1;
constexpr uint8_t EOI_SPECIFIC = 0x60, EOI_NON_SPECIFIC = 0x20, EOI_CASCADE = 0x62;

// FM probe at the chip's fixed ports.
constexpr uint16_t FM_BANK1_INDEX = 0x38A, FM_DATA = 0x389, PROBE_INDEX = 0x380, PROBE_DATA = 0x381;
constexpr uint8_t PROBE_VALUE = 0x77;

constexpr uint8_t PIN_CONTROL_DEFAULT = 0x02, PIN_CONTROL_SWITCHC = 0x82;

// The values read are thrown away; the bus cycles are the delay. A port below CARD_PORT_MIN causes
// no cycle and so no wait.
void read_passes(uint16_t port, uint32_t passes) {
    for (uint32_t i = 0; i < passes; ++i) card_in(port);
}

void codec_index_write(uint8_t value) { card_out(chip.codec_index_port, value); }

// IRQ 5 gives vector 0x0D, and IRQ 10 gives 0x68 + 10 = 0x72, as the second controller's lines
// start at vector 0x70.
uint16_t irq_vector(uint8_t irq) { return irq < 8 ? uint16_t(0x08 + irq) : uint16_t(0x68 + irq); }

// A set bit blocks the line. IRQ 10 is bit 2 of the second controller's mask; the other bits are
// read back and kept.
void set_irq_masked(uint8_t irq, bool masked) {
    uint16_t port = irq < 8 ? PIC1_MASK : PIC2_MASK;
    uint8_t bit = uint8_t(1u << (irq & 7));
    uint8_t mask = dos::inp(port);
    dos::outp(port, masked ? uint8_t(mask | bit) : uint8_t(mask & ~bit));
}

// Waits up to rounds x 65535 passes for a self-test handler. 1 when it ran.
int wait_irq_fired(int rounds) {
    // The result is 2 when the time runs out, the same value the DMA self-tests start from as
    // their failure.
    for (int r = 0; r < rounds; ++r)
        for (uint32_t i = 0; i < POLL_READS; ++i) {
            if (chip.irq_fired) return 1;
            wait_passes(1);
        }
    return 2;
}

void sb_test_isr(dos::regs&) {
    // Reading the status port makes the DSP drop its interrupt request; that has to happen before
    // the controller is told the interrupt is over.
    card_in(uint16_t(chip.resources.sb_port + DSP_STATUS));
    chip.irq_fired = 1;
    send_eoi();
}

void ack_irq_and_eoi(dos::regs&) {
    chip.irq_fired = 1;
    // A write to the codec's status port clears its interrupt, whatever the value.
    card_out(chip.codec_status_port, 0);
    send_eoi();
}

// The self-tests' two-byte block, in a paragraph of DOS memory of its own.
bool program_test_block() {
    uint16_t seg = 0;
    // One paragraph is 16 bytes. The block starts on a paragraph, so its two bytes cannot straddle
    // a 64 KB DMA page.
    if (dos::alloc_mem(1, seg) != 0) return false;
    // 0x80 is the middle level of unsigned 8-bit samples, that is, silence.
    dos::far_fill(dos::MK_FP(seg, 0), 0x80, 2);
    chip.test_buffer = seg;
    linear_address(seg, 0, chip.dma_page, chip.dma_address);
    chip.dma_count = 2;
    program_dma_channel(chip.dma_play_mode);
    return true;
}

// The self-tests call this even when the allocation failed; a segment of 0 means there is nothing
// to free.
void free_test_block() {
    if (chip.test_buffer) dos::free_mem(chip.test_buffer);
    chip.test_buffer = 0;
}

}  // namespace

// 0xFF is what an empty bus usually reads as. With it write_dsp sees a busy DSP until it times
// out, and reset_sb_dsp does not get its answer byte.
uint8_t card_in(uint16_t port) { return port < CARD_PORT_MIN ? 0xFF : dos::inp(port); }

void card_out(uint16_t port, uint8_t value) {
    if (port >= CARD_PORT_MIN) dos::outp(port, value);
}

void wait_passes(uint32_t passes) {
    for (uint32_t i = 0; i < passes; ++i) dos::outp(IO_DELAY_PORT, 0);
}

// ---- register access ---------------------------------------------------------

uint16_t open_config_register(uint16_t mc_base, uint16_t unlock_port, int n) {
    // Higher registers are reached through an index and data pair. The index write needs an unlock
    // of its own, and the access to the returned port needs another, so that access must be the
    // caller's next one.
    if (n > CFG_DIRECT_LAST) {
        dos::outp(unlock_port, CHIP_UNLOCK);
        dos::outp(uint16_t(mc_base + CFG_INDEX), uint8_t(n));
        n = CFG_DATA;
    }
    dos::outp(unlock_port, CHIP_UNLOCK);
    return uint16_t(mc_base + n);
}

void write_config_register(uint8_t value, int n) {
    if (chip.mc_base < CARD_PORT_MIN) return;
    // Interrupts stay off from the unlock to the access, so that no handler's port traffic comes
    // between the two.
    dos::disable();
    dos::outp(open_config_register(chip.mc_base, chip.unlock_port, n), value);
    dos::enable();
}

uint8_t read_config_register(int n) {
    if (chip.mc_base < CARD_PORT_MIN) return 0xFF;
    dos::disable();
    uint8_t v = dos::inp(open_config_register(chip.mc_base, chip.unlock_port, n));
    dos::enable();
    return v;
}

uint8_t write_codec_register(uint8_t value, int index) {
    // The index goes out without CODEC_MCE, so an ordinary register access also ends a mode change
    // that is still open.
    codec_index_write(uint8_t(index | CODEC_TRD));
    card_out(chip.codec_data_port, value);
    return value;
}

uint8_t read_codec_register(int index) {
    codec_index_write(uint8_t(index | CODEC_TRD));
    return card_in(chip.codec_data_port);
}

int write_dsp(uint8_t value) {
    uint16_t port = uint16_t(chip.resources.sb_port + DSP_WRITE);
    for (uint32_t i = 0; i < POLL_READS; ++i) {
        if (!(card_in(port) & DSP_BUSY)) {
            card_out(port, value);
            return 0;
        }
    }
    // On a time-out the byte has not been sent.
    return 2;
}

uint8_t read_dsp() {
    uint8_t status = 0;
    for (uint32_t i = 0; i < POLL_READS; ++i) {
        status = card_in(uint16_t(chip.resources.sb_port + DSP_STATUS));
        if (status & DSP_DATA_READY) return card_in(uint16_t(chip.resources.sb_port + DSP_READ));
    }
    // On a time-out the ready bit 0x80 is clear in this value, so reset_sb_dsp cannot take it for
    // the answer 0xAA.
    return status;
}

int reset_sb_dsp() {
    card_out(uint16_t(chip.resources.sb_port + DSP_RESET), 0x01);
    card_out(uint16_t(chip.resources.sb_port + DSP_RESET), 0x00);
    // A second read is allowed, so one other byte ahead of the answer does no harm.
    for (int attempt = 0; attempt < 2; ++attempt)
        if (read_dsp() == DSP_RESET_ANSWER) return 0;
    return 2;
}

void write_sbpro_mixer(uint8_t index, uint8_t value) {
    card_out(uint16_t(chip.resources.sb_port + MIXER_INDEX), index);
    card_out(uint16_t(chip.resources.sb_port + MIXER_DATA), value);
}

void opl3_write(uint16_t reg, uint8_t value) {
    uint16_t status = chip.fm_index_port;
    // Registers from 0x100 up belong to bank 1, whose index port lies two above: 0x105 sends index
    // 0x05 to status + 2.
    uint16_t index = reg < 0x100 ? status : uint16_t(status + 2);
    card_out(index, uint8_t(reg));
    read_passes(status, 2);
    card_out(chip.fm_data_port, value);  // bank 1 data also goes to the bank-0 data port
    read_passes(status, 2);
}

void reset_opl3() {
    // Switches on OPL3 mode first, because the bank 1 registers written below depend on it.
    opl3_write(0x105, 0x01);
    opl3_write(0x04, 0x60);
    opl3_write(0x104, 0x00);
    opl3_write(0x08, 0x00);
    opl3_write(0xBD, 0xC0);
    for (uint16_t i = 0; i <= 20; ++i) {
        // 0x3F in the level field is the greatest attenuation, which silences the operator.
        opl3_write(uint16_t(0x40 + i), 0x3F);
        opl3_write(uint16_t(0x140 + i), 0x3F);
    }
    for (uint16_t i = 0; i < 8; ++i) {
        opl3_write(uint16_t(0xB0 + i), 0x00);
        opl3_write(uint16_t(0x1B0 + i), 0x00);
    }
}

void reset_fm() {
    reset_opl3();
    opl3_write(0x104, 0x00);
    // Comes last, because clearing this bit leaves OPL3 mode.
    opl3_write(0x105, 0x00);
}

void write_fm_index(uint16_t port, uint8_t index) {
    // The wait stands before the write and gives the chip time to finish the previous access; a
    // data write needs longer than an index write, hence the larger count here.
    read_passes(chip.fm_index_port, FM_INDEX_SETTLE_READS);
    card_out(port, index);
}

void write_fm_data(uint8_t value) {
    read_passes(chip.fm_index_port, FM_DATA_SETTLE_READS);
    card_out(chip.fm_data_port, value);
}

// ---- state setters -----------------------------------------------------------

void set_base_ports(uint16_t sb_base, uint16_t wss_base) {
    chip.resources.sb_port = sb_base;
    chip.resources.wss_port = wss_base;
    // The codec ports are derived from the WSS base, so a changed base has to come through here
    // for the codec accesses to follow it.
    chip.codec_base = wss_base;
    chip.codec_index_port = uint16_t(wss_base + WSS_CODEC_INDEX);
    chip.codec_data_port = uint16_t(wss_base + WSS_CODEC_DATA);
    chip.codec_status_port = uint16_t(wss_base + WSS_CODEC_STATUS);
}

void set_irq_dma_values(uint8_t sb_irq, uint8_t sb_dma, uint8_t wss_irq, uint8_t wss_play_dma, uint8_t wss_capture_dma) {
    chip.resources.sb_irq = sb_irq;
    chip.resources.sb_dma = sb_dma;
    chip.resources.wss_irq = wss_irq;
    chip.resources.wss_play_dma = wss_play_dma;
    chip.resources.wss_capture_dma = wss_capture_dma;
}

void set_mode_options(uint8_t mode, uint8_t game_port_flag, uint8_t input_source, uint8_t mic_boost) {
    chip.resources.mode = mode;
    chip.resources.gameport_off = game_port_flag;
    chip.resources.input_source = input_source;
    chip.resources.mic_boost = mic_boost;
}

// Changes the stored mode and the shadow only; the card sees it when program_base_registers next
// writes register 0.
void set_mode_flag(uint8_t mode) {
    chip.resources.mode = mode;
    if (mode == 1)
        chip.config_shadow[CFG_REG0] |= CFG0_WSS_MODE;
    else
        chip.config_shadow[CFG_REG0] &= uint8_t(~CFG0_WSS_MODE);
}

// Channel 1 gives mask value 0x05, page port 0x83, play mode 0x49, capture mode 0x45 and address
// port 2. A channel outside the table leaves the earlier values, active IRQ included, as they
// were.
void select_dma_channel() {
    struct channel_ports {
        uint8_t channel;
        uint16_t page_port;
    };
    static const channel_ports CHANNELS[] = {{0, 0x87}, {1, 0x83}, {3, 0x82}};
    for (const auto& c : CHANNELS) {
        if (c.channel != chip.resources.sb_dma) continue;
        chip.dma_mask_value = uint8_t(0x04 + c.channel);
        chip.dma_page_port = c.page_port;
        chip.dma_play_mode = uint8_t(0x48 + c.channel);
        chip.dma_capture_mode = uint8_t(0x44 + c.channel);
        chip.dma_address_port = uint16_t(2 * c.channel);
        chip.active_irq = uint8_t(chip.resources.sb_irq);
        chip.active_dma = uint8_t(chip.resources.sb_dma);
        return;
    }
}

// Only shadows change here; the card is read for registers 0 and 1 but not written. Registers 0,
// 1, 3 and 4 collect bits from several calls, while 2, 5 and 6 take the last value.
void write_config_from_table(int entry, uint8_t value) {
    uint8_t* shadow = chip.config_shadow;
    switch (entry) {
    case CFG_REG0:
    case CFG_REG1: shadow[entry] = uint8_t(read_config_register(entry) | value); break;
    case CFG_REG3: shadow[entry] |= value; break;
    case CFG_REG4:
        // Register 4 has two shadows, and both follow the table, because the codec type decides
        // later which one is used.
        chip.shadow4_cs4231 |= value;
        chip.shadow4_other |= value;
        break;
    case CFG_REG2:
    case CFG_REG5:
    case CFG_REG6: shadow[entry] = value; break;
    default: break;
    }
}

// ---- codec sequences ---------------------------------------------------------

void mute_codec_outputs() {
    write_config_register(CFG4_CODEC_OPEN, CFG_REG4);
    write_codec_register(uint8_t(chip.dac_left | CODEC_DAC_MUTED), CI_LEFT_DAC);
    write_codec_register(uint8_t(chip.dac_right | CODEC_DAC_MUTED), CI_RIGHT_DAC);
    for (int i : {CI_LEFT_AUX1, CI_RIGHT_AUX1, CI_LEFT_AUX2, CI_RIGHT_AUX2}) write_codec_register(CODEC_AUX_MUTED, i);
    write_config_register(CFG4_CODEC_CLOSED, CFG_REG4);
}

void restore_codec_outputs() {
    write_config_register(CFG4_CODEC_OPEN, CFG_REG4);
    write_codec_register(chip.dac_left, CI_LEFT_DAC);
    write_codec_register(chip.dac_right, CI_RIGHT_DAC);
    write_codec_register(chip.aux1_left, CI_LEFT_AUX1);
    write_codec_register(chip.aux1_right, CI_RIGHT_AUX1);
    write_codec_register(chip.aux2_left, CI_LEFT_AUX2);
    write_codec_register(chip.aux2_right, CI_RIGHT_AUX2);
    write_config_register(CFG4_CODEC_CLOSED, CFG_REG4);
}

// Gives no result: after a time-out the caller goes on as if the codec were ready.
void wait_codec_ready() {
    for (uint32_t i = 0; i < POLL_READS; ++i)
        if (!(card_in(chip.codec_index_port) & CODEC_INIT)) return;
}

int wait_codec_calibration() {
    int result = 1;
    // The break below leaves only the inner loop; the test of result ends the outer one. 48 rounds
    // allow 3,145,680 reads before the result stays 1.
    for (int r = 0; r < CALIBRATION_ROUNDS && result; ++r)
        for (uint32_t i = 0; i < POLL_READS; ++i)
            if (!(card_in(chip.codec_index_port) & CODEC_INIT)) {
                result = 0;
                break;
            }
    codec_index_write(CI_TEST_INIT);
    // Waits for a calibration under way to end. This wait has its own limit and does not change
    // the result, which speaks only of the init bit.
    if (card_in(chip.codec_data_port) & CODEC_CALIBRATING)
        for (uint32_t i = 0; i < POLL_READS; ++i)
            if (!(card_in(chip.codec_data_port) & CODEC_CALIBRATING)) break;
    return result;
}

void set_codec_format(uint8_t format) {
    // The codec accepts a new format only while the mode change bit is set.
    codec_index_write(uint8_t(CI_FORMAT | CODEC_MCE));
    card_out(chip.codec_data_port, format);
    wait_passes(FORMAT_SETTLE_PASSES);
    wait_codec_calibration();
    wait_passes(FORMAT_CALIBRATE_PASSES);
    codec_index_write(0x00);
}

void program_base_registers() {
    uint8_t* shadow = chip.config_shadow;
    // Bits outside CFG0_FROM_SHADOW are read back from the card and kept; those inside come from
    // the shadow.
    write_config_register(uint8_t((read_config_register(CFG_REG0) & ~CFG0_FROM_SHADOW) |
                                  (shadow[CFG_REG0] & CFG0_FROM_SHADOW)),
                          CFG_REG0);
    set_base_ports(chip.resources.sb_port, chip.resources.wss_port);
    write_config_register(CFG4_CODEC_OPEN, CFG_REG4);
    wait_codec_calibration();
    write_config_register(CFG4_CODEC_CLOSED, CFG_REG4);
    // Only the CFG2_SWITCH3 bit of the shadow survives, so the other bits covered by
    // CFG2_FROM_SHADOW are written as 0.
    shadow[CFG_REG2] &= CFG2_SWITCH3;
    write_config_register(uint8_t((read_config_register(CFG_REG2) & ~CFG2_FROM_SHADOW) | shadow[CFG_REG2]), CFG_REG2);
    if (card_opts.fm_opl3 == 0) shadow[CFG_REG3] |= CFG3_FM_OPL2;
    write_config_register(shadow[CFG_REG3], CFG_REG3);
    write_config_register(uint8_t((read_config_register(CFG_REG5) & ~CFG5_MPU_FIELDS_SET) | CFG5_BIT0), CFG_REG5);
    write_config_register(shadow[CFG_REG6], CFG_REG6);
}

void setup_codec() {
    set_base_ports(chip.resources.sb_port, chip.resources.wss_port);
    dos::disable();
    // Muted for the whole sequence, so the format changes and the calibration are not heard;
    // restore_codec_outputs at the end undoes it.
    mute_codec_outputs();
    write_config_register(CFG4_CODEC_OPEN, CFG_REG4);
    wait_codec_calibration();
    card_out(chip.resources.wss_port, chip.wss_config_byte);
    set_codec_format(0x07);

    // With autocalibration set in the interface register, the codec calibrates itself when the
    // mode change bit is dropped.
    codec_index_write(uint8_t(CI_INTERFACE | CODEC_MCE));
    card_out(chip.codec_data_port, CODEC_AUTOCAL);
    codec_index_write(0x00);
    codec_index_write(CI_TEST_INIT);
    // First waits for the calibration flag to appear. Testing only for its absence could succeed
    // before the calibration had begun.
    for (uint32_t i = 0; i < POLL_READS; ++i)
        if (card_in(chip.codec_data_port) & CODEC_CALIBRATING) break;
    for (uint32_t i = 0; i < POLL_READS; ++i)
        if (!(card_in(chip.codec_data_port) & CODEC_CALIBRATING)) break;

    // Turns autocalibration off again, so that later mode changes do not start another one.
    codec_index_write(uint8_t(CI_INTERFACE | CODEC_MCE));
    card_out(chip.codec_data_port, 0x00);
    codec_index_write(0x00);
    wait_codec_ready();

    write_codec_register(chip.pin_control, CI_PIN_CONTROL);
    write_codec_register(0x00, CI_TEST_INIT);

    // Keeps only the gain bits, so the source and boost are chosen afresh. Line input adds no
    // source bits, and a source above 1 leaves both input registers as they are.
    uint8_t v = uint8_t(read_codec_register(CI_LEFT_INPUT) & CODEC_INPUT_GAIN);
    if (chip.resources.mic_boost == 1) v |= CODEC_MIC_BOOST;
    if (chip.resources.input_source == 0) v |= CODEC_INPUT_MIC;
    if (chip.resources.input_source <= 1) {
        write_codec_register(v, CI_LEFT_INPUT);
        write_codec_register(v, CI_RIGHT_INPUT);
    }

    write_config_register(CFG4_CODEC_CLOSED, CFG_REG4);
    write_config_register(CFG4_CLOCK_FORMAT, CFG_REG4);
    set_codec_format(card_opts.init_variant == 1 ? 0x03 : card_opts.init_variant == 2 ? 0x0C : 0x0F);
    wait_codec_calibration();
    write_config_register(CFG4_CODEC_CLOSED, CFG_REG4);
    restore_codec_outputs();
    dos::enable();
}

int detect_codec(uint16_t control_base, uint16_t fm_base, uint16_t codec_base) {
    chip.mc_base = control_base;
    // Derived once for later calls: an fm_base of 0x380 gives index port 0x388 and data port
    // 0x389.
    chip.unlock_port = uint16_t(control_base + 2);
    chip.fm_index_port = uint16_t(fm_base + 8);
    chip.fm_data_port = uint16_t(fm_base + 9);
    write_config_register(CFG3_DETECT, CFG_REG3);
    return identify_codec(codec_base);
}

int identify_codec(uint16_t codec_base) {
    chip.wss_config_byte = 0;
    chip.codec_index_port = uint16_t(codec_base + WSS_CODEC_INDEX);
    chip.codec_data_port = uint16_t(codec_base + WSS_CODEC_DATA);
    write_config_register(CFG4_CODEC_OPEN, CFG_REG4);
    wait_codec_calibration();

    uint8_t id = read_codec_register(CI_MISC_INFO);
    // A codec without the MODE2 bit is one of the two simpler types, told apart by the chip bits
    // of the same register.
    if (!(id & CODEC_ID_MODE2)) {
        chip.codec_type = (id & CODEC_ID_CHIP) == CODEC_ID_OTHER ? CODEC_OTHER : CODEC_AD1848;
        chip.shadow4_other = CFG4_SHADOW_OTHER;
    } else {
        chip.shadow4_cs4231 = CFG4_SHADOW_CS4231;
        chip.codec_type = CODEC_CS4231;
        chip.saved_index12 = id;
        // The extended registers, CI_ALT_FEATURE1 among them, can be reached only in MODE2, so it
        // is switched on before the next test.
        write_codec_register(uint8_t(id | CODEC_MODE2), CI_MISC_INFO);
        if (read_codec_register(CI_ALT_FEATURE1) & CODEC_ALT_AD1845) {
            chip.codec_type = CODEC_AD1845;
            chip.shadow4_other = CFG4_SHADOW_OTHER;
        }
        // An AD1845 is left in MODE2, while a CS4231 goes back to its basic mode.
        uint8_t restored = chip.codec_type == CODEC_AD1845 ? uint8_t(chip.saved_index12 | CODEC_MODE2)
                                                : uint8_t(chip.saved_index12 & ~CODEC_MODE2);
        write_codec_register(restored, CI_MISC_INFO);
    }
    write_config_register(CFG4_CODEC_CLOSED, CFG_REG4);

    // Opens the probe pair for a trial. If the byte written there does not read back, the pair is
    // closed again below.
    write_config_register(uint8_t(read_config_register(CFG_REG1) | CFG1_PROBE_PAIR), CFG_REG1);
    dos::outp(FM_BANK1_INDEX, 0x05);
    read_passes(FM_BANK1_INDEX, FM_PROBE_READS);
    dos::outp(FM_DATA, 0x02);
    read_passes(FM_DATA, FM_PROBE_READS);
    dos::outp(PROBE_INDEX, 0x05);
    read_passes(PROBE_INDEX, FM_PROBE_READS);
    dos::outp(PROBE_DATA, PROBE_VALUE);
    read_passes(PROBE_DATA, FM_PROBE_LAST_READS);
    if (dos::inp(PROBE_DATA) != PROBE_VALUE)
        write_config_register(uint8_t(read_config_register(CFG_REG1) & ~CFG1_PROBE_PAIR), CFG_REG1);
    // The result is the same whatever was found; the type is left in chip.codec_type.
    return 1;
}

void set_input_options() {
    if (card_opts.switch3_flag)
        write_config_register(uint8_t(chip.config_shadow[CFG_REG2] | CFG2_SWITCH3), CFG_REG2);
    if (card_opts.switchc_flag) {
        chip.shadow4_cs4231 |= CFG4_SWITCHC;
        chip.shadow4_other |= CFG4_SWITCHC;
        chip.pin_control = PIN_CONTROL_SWITCHC;
    } else {
        chip.pin_control = PIN_CONTROL_DEFAULT;
    }
    // Only the shadow for the other codecs loses this bit; the CS4231 one keeps it.
    if (card_opts.games_flag) chip.shadow4_other &= uint8_t(~CFG4_GAMES);
    write_config_register(CFG4_CODEC_OPEN, CFG_REG4);
    // CI_MONO_IO is an extended register, so MODE2 is on only around this change, and the saved
    // value then goes back.
    chip.saved_index12 = read_codec_register(CI_MISC_INFO);
    write_codec_register(uint8_t(chip.saved_index12 | CODEC_MODE2), CI_MISC_INFO);
    uint8_t mono = read_codec_register(CI_MONO_IO);
    write_codec_register(card_opts.mono_input == 1 ? uint8_t(mono & ~CODEC_MONO_BITS) : uint8_t(mono | CODEC_MONO_BITS),
                         CI_MONO_IO);
    write_codec_register(chip.saved_index12, CI_MISC_INFO);
    write_config_register(CFG4_CODEC_CLOSED, CFG_REG4);
}

void mute_dac_outputs() {
    write_config_register(CFG4_CODEC_OPEN, CFG_REG4);
    chip.dac_left |= CODEC_MUTE;
    write_codec_register(chip.dac_left, CI_LEFT_DAC);
    chip.dac_right = CODEC_MUTE;
    write_codec_register(CODEC_MUTE, CI_RIGHT_DAC);
    codec_index_write(0x00);
    write_config_register(CFG4_CODEC_CLOSED, CFG_REG4);
    // The codec type picks the register 4 shadow that the closing value is built from; with an
    // unidentified codec nothing is written.
    if (chip.codec_type == CODEC_CS4231)
        write_config_register(uint8_t(chip.shadow4_cs4231 | CFG4_END_OF_RUN), CFG_REG4);
    else if (chip.codec_type == CODEC_AD1848 || chip.codec_type == CODEC_AD1845 || chip.codec_type == CODEC_OTHER)
        write_config_register(uint8_t(chip.shadow4_other | CFG4_END_OF_RUN), CFG_REG4);
}

void set_codec_mixer(uint8_t dac_left, uint8_t dac_right, uint8_t fm_left, uint8_t fm_right, uint8_t cd_left,
                     uint8_t cd_right, uint8_t input_gain) {
    chip.dac_left = dac_left;
    chip.dac_right = dac_right;
    chip.aux2_left = fm_left;
    chip.aux2_right = fm_right;
    chip.aux1_left = cd_left;
    chip.aux1_right = cd_right;
    chip.input_gain = input_gain;
    write_config_register(CFG4_CODEC_OPEN, CFG_REG4);
    wait_codec_calibration();
    // The outputs are set up muted, while the levels as passed in stay in chip for
    // restore_codec_outputs.
    write_codec_register(uint8_t(chip.dac_left | CODEC_MUTE), CI_LEFT_DAC);
    write_codec_register(uint8_t(chip.dac_right | CODEC_MUTE), CI_RIGHT_DAC);
    // With the mark set, a level of 0x1F also gets the mute bit, while 0x08 stays as it is. The
    // stored value itself changes, so a later restore keeps the mute.
    auto mark_mute = [](uint8_t& v, uint8_t mark) {
        if (mark && (v & AUX_FULL_ATTENUATION) == AUX_FULL_ATTENUATION) v |= CODEC_MUTE;
    };
    mark_mute(chip.aux2_left, card_opts.fm_mute_mark);
    mark_mute(chip.aux2_right, card_opts.fm_mute_mark);
    write_codec_register(chip.aux2_left, CI_LEFT_AUX2);
    write_codec_register(chip.aux2_right, CI_RIGHT_AUX2);
    mark_mute(chip.aux1_left, card_opts.cd_mute_mark);
    mark_mute(chip.aux1_right, card_opts.cd_mute_mark);
    write_codec_register(chip.aux1_left, CI_LEFT_AUX1);
    write_codec_register(chip.aux1_right, CI_RIGHT_AUX1);
    for (int i : {CI_LEFT_INPUT, CI_RIGHT_INPUT})
        write_codec_register(uint8_t((read_codec_register(i) & CODEC_INPUT_SELECT) | chip.input_gain), i);
    write_config_register(CFG4_CODEC_CLOSED, CFG_REG4);
}

// ---- interrupts and DMA --------------------------------------------------------

void hook_irq(dos::isr handler) {
    // The earlier interrupt state is remembered, so a caller that had interrupts off gets them
    // back off.
    bool was_enabled = dos::interrupts_enabled();
    dos::disable();
    uint8_t vec = uint8_t(irq_vector(chip.active_irq));
    chip.saved_vector = dos::getvect(vec);
    dos::setvect(vec, handler);
    // Unmasked only after the handler is in place; otherwise an interrupt could still reach the
    // old one.
    set_irq_masked(chip.active_irq, false);
    if (was_enabled) dos::enable();
}

void unhook_irq() {
    bool was_enabled = dos::interrupts_enabled();
    dos::disable();
    // active_irq must still be what it was in hook_irq, or the saved address goes into the wrong
    // vector.
    dos::setvect_addr(uint8_t(irq_vector(chip.active_irq)), chip.saved_vector);
    set_irq_masked(chip.active_irq, true);
    if (was_enabled) dos::enable();
}

// IRQ 10 sends 0x62 to the second controller and then the cascade value to the first, since both
// hold it in service; IRQ 5 sends only 0x65 to the first.
void send_eoi() {
    uint8_t irq = chip.active_irq;
    if (irq >= 8) {
        dos::outp(PIC2_COMMAND, uint8_t(EOI_SPECIFIC + (irq - 8)));
        dos::outp(PIC1_COMMAND, EOI_CASCADE);
    } else if (irq == 7) {
        dos::outp(PIC1_COMMAND, EOI_NON_SPECIFIC);
    } else {
        dos::outp(PIC1_COMMAND, uint8_t(EOI_SPECIFIC + irq));
    }
}

void linear_address(uint16_t segment, uint16_t offset, uint8_t& page, uint16_t& low_word) {
    // Segment 0x2345 with offset 0x10 is address 0x23460, which gives page 2 and low word 0x3460.
    uint32_t address = uint32_t(segment) * 16 + offset;
    page = uint8_t((address >> 16) & 0x0F);
    low_word = uint16_t(address);
}

void program_dma_channel(uint8_t mode_byte) {
    // The channel is masked while its registers change, so that no transfer runs on half-written
    // values.
    dos::outp(DMA_SINGLE_MASK, chip.dma_mask_value);
    // Resets the controller's byte order, so that the next write to a 16-bit register is taken as
    // the low byte.
    dos::outp(DMA_CLEAR_FLIP_FLOP, 0x00);
    dos::outp(DMA_MODE, mode_byte);
    dos::outp(chip.dma_address_port, uint8_t(chip.dma_address));
    dos::outp(chip.dma_address_port, uint8_t(chip.dma_address >> 8));
    // The controller counts one less than the number of bytes: 2 is programmed as 1.
    uint16_t count = uint16_t(chip.dma_count - 1);
    dos::outp(uint16_t(chip.dma_address_port + 1), uint8_t(count));
    dos::outp(uint16_t(chip.dma_address_port + 1), uint8_t(count >> 8));
    dos::outp(chip.dma_page_port, chip.dma_page);
    // The bare channel number, without the 0x04 bit, unmasks it again; this comes last, when the
    // channel is complete.
    dos::outp(DMA_SINGLE_MASK, chip.active_dma);
}

// ---- self-tests ------------------------------------------------------------------

int test_sb_irq() {
    chip.irq_fired = 0;
    hook_irq(&sb_test_isr);
    // 0 means the interrupt arrived and 2 that it did not, whereas the DMA tests below report
    // success as 1.
    int result = 2;
    if (write_dsp(DSP_RAISE_IRQ) == 0) {
        wait_passes(SB_IRQ_TEST_PASSES);
        if (chip.irq_fired == 1) result = 0;
    }
    unhook_irq();
    return result;
}

int test_sb_dma() {
    hook_irq(&sb_test_isr);
    chip.irq_fired = 0;
    int result = 2;
    if (program_test_block()) {
        write_dsp(DSP_TIME_CONSTANT);
        write_dsp(TEST_TIME_CONSTANT);
        // With the speaker off the transfer runs without being heard.
        write_dsp(DSP_SPEAKER_OFF);
        write_dsp(DSP_DMA_8BIT_OUT);
        // The length goes out low byte first and as one less than the count, so 0x0001 stands for
        // the two bytes of the test block.
        write_dsp(0x01);
        write_dsp(0x00);
        result = wait_irq_fired(IRQ_WAIT_ROUNDS);
    }
    unhook_irq();
    free_test_block();
    // Puts the codec's pin control, test and interface registers back after the transfer, whether
    // or not it worked.
    write_config_register(CFG4_CODEC_OPEN, CFG_REG4);
    wait_codec_calibration();
    write_codec_register(chip.pin_control, CI_PIN_CONTROL);
    write_codec_register(0x00, CI_TEST_INIT);
    write_codec_register(0x00, CI_INTERFACE);
    write_config_register(CFG4_CODEC_CLOSED, CFG_REG4);
    return result;
}

int test_codec_dma() {
    mute_codec_outputs();
    hook_irq(&ack_irq_and_eoi);
    chip.irq_fired = 0;
    int result = 2;
    if (program_test_block()) {
        set_codec_format(0x03);
        wait_codec_calibration();
        // One less than the two samples. The upper byte follows because writing it is what loads
        // the counter.
        write_codec_register(0x01, CI_LOWER_COUNT);
        write_codec_register(0x00, CI_UPPER_COUNT);
        write_codec_register(chip.pin_control, CI_PIN_CONTROL);
        write_codec_register(0x00, CI_TEST_INIT);
        // Playback is enabled last, when the DMA channel, the format and the count are ready.
        write_codec_register(CODEC_PLAYBACK_ENABLE, CI_INTERFACE);
        result = wait_irq_fired(IRQ_WAIT_ROUNDS);
    }
    unhook_irq();
    wait_codec_ready();
    write_codec_register(chip.pin_control, CI_PIN_CONTROL);
    write_codec_register(0x00, CI_TEST_INIT);
    // Stops playback before the block is freed, so the codec asks for no more data from memory
    // that DOS may hand out again.
    write_codec_register(0x00, CI_INTERFACE);
    free_test_block();
    restore_codec_outputs();
    return result;
}

// ---- CD-ROM interface ------------------------------------------------------------

uint16_t read_cdrom_type() {
    // Codes past the IDE interface's leave the kind as it was.
    constexpr uint8_t LAST_KIND = 4;
    // The field is shifted down to a plain number, so it can be compared with LAST_KIND and stored
    // as the kind.
    const uint8_t kind = uint8_t((read_config_register(CFG_REG0) & CFG0_CDROM_KIND) >> CFG0_CDROM_KIND_SHIFT);
    if (kind <= LAST_KIND) chip.cd_interface_kind = kind;
    return chip.cd_interface_kind;
}

void read_cdrom_resources(uint16_t& port, uint8_t& irq, uint8_t& dma) {
    static const uint16_t PORTS[] = {0x340, 0x330, 0x360, 0x320};
    static const uint8_t IRQS[] = {0, 5, 7, 3, 9, 10, 11};
    static const uint8_t DMAS[] = {3, 0, 1, 4};
    const uint8_t r = read_config_register(CFG_REG1);
    // The fields of register 1 are table indexes, not the values themselves: port code 1 means
    // 0x330, IRQ code 2 means 7 and DMA code 0 means 3.
    chip.cd_interface_port = PORTS[(r & CFG1_CDROM_PORT) >> CFG1_CDROM_PORT_SHIFT];
    const uint8_t irq_code = uint8_t((r & CFG1_CDROM_IRQ) >> CFG1_CDROM_IRQ_SHIFT);
    // The keep code stands for no line of its own, so the IRQ stored earlier stays and is what the
    // caller gets.
    if (irq_code != CFG1_CDROM_IRQ_KEEP) chip.cd_interface_irq = IRQS[irq_code];
    chip.cd_interface_dma = DMAS[r & CFG1_CDROM_DMA];
    port = chip.cd_interface_port;
    irq = chip.cd_interface_irq;
    dma = chip.cd_interface_dma;
}

}  // namespace setup
