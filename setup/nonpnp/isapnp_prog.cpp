/*
 * Locates the chip's register block by probing I/O ports, assigns the card's resources through
 * Plug-and-Play registers, then sets up the chip, codec and mixer. init_card_defaults has to run
 * first, because it puts into `edition` the expected base and card number that later programming
 * relies on. apply_card_resources is the central path: it fills the shared chip state, builds the
 * device table from its arguments and edition.inputs, writes that table to the card, and waits for
 * the block to come back before it touches the chip registers again. The table inputs are copies,
 * so take_table_inputs must run again after the settings behind them change.
 */
#include "setup/nonpnp/isapnp_prog.h"

#include <iterator>

#include "platform/dosrt/dos.h"
#include "platform/realmode/ide_channels.h"
#include "setup/card.h"
#include "setup/chip.h"
#include "setup/playback.h"
#include "setup/pnp_client.h"

namespace setup::nonpnp {

edition_state edition;

namespace {

// Card registers reached through the ADDRESS port.
enum pnp_register : uint8_t {
    PNP_CONFIG_CONTROL = 0x02,
    PNP_WAKE = 0x03,
    PNP_CARD_SELECT_NUMBER = 0x06,
    PNP_LOGICAL_DEVICE = 0x07,
    PNP_ACTIVATE = 0x30,
    PNP_IO_BASE_HIGH0 = 0x60,  // descriptor k: 60h + 2k bits 9-8, 61h + 2k bits 7-0
    PNP_IRQ_SELECT0 = 0x70,
    PNP_DMA_SELECT0 = 0x74,
};
constexpr uint8_t CONFIG_WAIT_FOR_KEY = 0x02;
constexpr uint16_t ISA_PORT_SPAN = 0x400;

constexpr uint8_t PROBE_HIGH_BITS = 0xFC;  // an idle port reads with these set

constexpr uint8_t POWER_ON_TABLE[7] = {0x00, 0x00, 0x00, 0xA2, 0xA5, 0x87, 0x1A};

// Pairs a resource value with its register bits, already shifted into place, so a caller clears
// the field's mask and ORs them in.
struct field_code {
    uint16_t value;
    uint8_t bits;
};
constexpr field_code MPU_PORT_CODES[] = {{0x330, 0x00}, {0x320, 0x20}, {0x310, 0x40}, {0x300, 0x60}};
constexpr field_code MPU_IRQ_CODES[] = {{9, 0x00}, {10, 0x08}, {5, 0x10}, {7, 0x18}};

constexpr uint16_t SB_DEFAULT_PORT = 0x220;
constexpr uint16_t GAMEPORT_BASE = 0x201;

// The unlock port is worked out from the given base and not taken from chip.unlock_port, so a base
// that differs from the chip layer's also works.
uint16_t open_register(uint16_t mc_base, int n) {
    return open_config_register(mc_base, uint16_t(mc_base + CFG_UNLOCK), n);
}

// Interrupts come back on only if they were on at entry, so a caller that already had them off
// keeps them off.
void restore_interrupts(bool were_enabled) {
    if (were_enabled) dos::enable();
}

// The address write selects the register that the data write then fills, so the two must stay in
// this order.
void pnp_write(uint8_t reg, uint8_t value) {
    dos::outp(PNP_ADDRESS, reg);
    dos::outp(PNP_WRITE_DATA, value);
}

bool idle_high(uint16_t port) { return (dos::inp(port) & PROBE_HIGH_BITS) == PROBE_HIGH_BITS; }

// The block answers at `base` when a 0 written to register 1 reads back.
bool block_at(uint16_t base) {
    // These reads come before any write, so a candidate where one of the three ports reads with a
    // top-six bit clear is dropped without being written to. FCh to FFh pass; 7Fh does not.
    if (!idle_high(base) || !idle_high(uint16_t(base + 1)) || !idle_high(uint16_t(base + 2))) return false;
    uint16_t unlock = uint16_t(base + CFG_UNLOCK), reg1 = uint16_t(base + CFG_REG1);
    // Each access to register 1 gets its own unlock write, for the reads as well as the writes.
    dos::outp(unlock, CHIP_UNLOCK);
    uint8_t old = dos::inp(reg1);
    dos::outp(unlock, CHIP_UNLOCK);
    dos::outp(reg1, 0);
    dos::outp(unlock, CHIP_UNLOCK);
    uint8_t test = dos::inp(reg1);
    dos::outp(unlock, CHIP_UNLOCK);
    // The old value goes back whether or not the test succeeded, so probing leaves register 1 as
    // it was.
    dos::outp(reg1, old);
    return test == 0;
}

// Probes until the block is back at the expected base, `found` being the last probe's answer.
bool block_back(uint16_t found) {
    // When `found` already matches, no probe is made. Otherwise up to 1000 more follow, with an
    // idle call before each one to let the block reappear. An answer at some other base does not
    // end the wait.
    for (int n = 0; n < MC_BASE_RETRIES && found != edition.expected_mc_base; ++n) {
        dos::idle();
        found = find_mc_base();
    }
    return found == edition.expected_mc_base;
}

// Changes the one bit and keeps the rest of register 6. With a base of 0 nothing happens, since
// the write is dropped.
void write_mode(uint16_t mc_base, bool on) {
    uint8_t v = read_config_register(mc_base, CFG_REG6);
    write_config_register(mc_base, CFG_REG6, on ? uint8_t(v | CFG6_PNP_WRITE) : uint8_t(v & ~CFG6_PNP_WRITE));
}

// On a miss `bits` is left untouched, and the caller must go by the false result.
bool code_of(const field_code* codes, size_t count, uint16_t value, uint8_t& bits) {
    for (size_t i = 0; i < count; ++i)
        if (codes[i].value == value) {
            bits = codes[i].bits;
            return true;
        }
    return false;
}

// Matches the callback the shared player takes, which carries no modem values, so those of the
// last apply are used. The skip flag stays set afterwards, so later applies also leave out
// set_input_options until init_card_defaults clears the card settings.
void apply_with_stored_modem(const card_resources& r) {
    card.input_setup_skip = 1;
    apply_card_resources(r, edition.modem);
}

}  // namespace

void take_table_inputs(const setup_settings& s) {
    edition.inputs.gameport_setting = s.table[ROW_GAMEPORT].current;
    edition.inputs.mpu401_setting = s.table[ROW_MPU401].current;
    edition.inputs.cdrom_option = s.cdrom_option;
    edition.inputs.modem_option = s.modem_option;
    edition.inputs.cdrom_interface = s.cdrom_if_type;
}

switched_device current_modem(const setup_settings& s) {
    return {uint8_t(s.table[ROW_COMM].current), uint16_t(s.table[ROW_COMM_PORT].current),
            uint16_t(s.table[ROW_COMM_IRQ].current)};
}

// ---- configuration registers ----------------------------------------------------

uint8_t read_config_register(uint16_t mc_base, int n) {
    if (mc_base == 0) return 0xFF;
    bool were_enabled = dos::interrupts_enabled();
    // Interrupts stay off from the unlock to the data access, so no handler can get in between the
    // two.
    dos::disable();
    uint8_t v = dos::inp(open_register(mc_base, n));
    restore_interrupts(were_enabled);
    return v;
}

void write_config_register(uint16_t mc_base, int n, uint8_t value) {
    if (mc_base == 0) return;
    bool were_enabled = dos::interrupts_enabled();
    dos::disable();
    dos::outp(open_register(mc_base, n), value);
    restore_interrupts(were_enabled);
}

uint16_t find_mc_base() {
    bool were_enabled = dos::interrupts_enabled();
    dos::disable();
    uint16_t found = 0;
    // Tries F0Dh, F2Dh and so on up to FEDh, eight candidates, and stops at the first that
    // answers.
    for (uint16_t base = MC_BASE_FIRST; base <= MC_BASE_LAST && found == 0; base = uint16_t(base + MC_BASE_STEP))
        if (block_at(base)) found = base;
    restore_interrupts(were_enabled);
    // A miss leaves the chip layer's previous base and unlock port in place, so failed probes
    // during a wait do not wipe them.
    if (found != 0) {
        chip.mc_base = found;
        chip.unlock_port = uint16_t(found + CFG_UNLOCK);
    }
    return found;
}

// ---- Plug-and-Play writes -----------------------------------------------------------

void pnp_wait_for_key() { pnp_write(PNP_CONFIG_CONTROL, CONFIG_WAIT_FOR_KEY); }
void pnp_wake(uint8_t csn) { pnp_write(PNP_WAKE, csn); }
void pnp_set_csn(uint8_t csn) { pnp_write(PNP_CARD_SELECT_NUMBER, csn); }
void pnp_select_device(uint8_t n) { pnp_write(PNP_LOGICAL_DEVICE, n); }
void pnp_activate(uint8_t v) { pnp_write(PNP_ACTIVATE, v); }

void pnp_set_io_base(int k, uint16_t port) {
    if (k < 0 || k > 2) return;
    // Only ten address bits are kept. The base F0Dh becomes 30Dh, so descriptor 0 gets 03h in
    // register 60h and 0Dh in 61h.
    port = uint16_t(port % ISA_PORT_SPAN);
    pnp_write(uint8_t(PNP_IO_BASE_HIGH0 + 2 * k), uint8_t(port >> 8));
    pnp_write(uint8_t(PNP_IO_BASE_HIGH0 + 2 * k + 1), uint8_t(port));
}

void pnp_set_irq(uint8_t irq) { pnp_write(PNP_IRQ_SELECT0, irq); }

void pnp_set_dma(int k, uint8_t channel) {
    if (k < 0 || k > 1) return;
    pnp_write(uint8_t(PNP_DMA_SELECT0 + k), channel);
}

void program_logical_device(int n, const logical_device_setup& setup) {
    // The register writes that follow apply to the selected device, so the selection has to come
    // first.
    pnp_select_device(uint8_t(n));
    // A device that is off is only deactivated; its port, IRQ and DMA registers on the card are
    // not rewritten.
    if (!(setup.flags & LDS_ENABLE)) {
        pnp_activate(0);
        return;
    }
    constexpr uint8_t IO_PRESENT[3] = {LDS_IO0, LDS_IO1, LDS_IO2};
    for (int k = 0; k < 3; ++k)
        if (setup.flags & IO_PRESENT[k]) pnp_set_io_base(k, setup.io_base[size_t(k)]);
    if (setup.flags & LDS_IRQ) pnp_set_irq(setup.irq);
    if (setup.flags & LDS_DMA0) pnp_set_dma(0, setup.dma[0]);
    if (setup.flags & LDS_DMA1) pnp_set_dma(1, setup.dma[1]);
    // Activation comes last, so the device goes live only once its resources are written.
    pnp_activate(1);
}

void build_logical_device_table(logical_device_table& t, const card_resources& r, const switched_device& modem_device) {
    const table_inputs& in = edition.inputs;
    logical_device_setup& audio = t[LD_AUDIO];
    // LDS_DMA1 is not among the flags, so the audio device's second DMA register is not written;
    // the one channel given is the Sound Blaster's.
    audio.flags = LDS_ENABLE | LDS_IO0 | LDS_IO1 | LDS_IO2 | LDS_IRQ | LDS_DMA0;
    audio.io_base = {r.sb_port, r.wss_port, FM_BASE};
    audio.irq = uint8_t(r.sb_irq);
    audio.dma[0] = uint8_t(r.sb_dma);

    logical_device_setup& game = t[LD_GAMEPORT];
    // The on switch comes from edition.inputs, not from r.gameport_off, and here 0 means on, the
    // opposite of the MPU-401 setting below.
    game.flags = uint8_t(LDS_IO0 | (in.gameport_setting == 0 ? LDS_ENABLE : 0));
    game.io_base[0] = GAMEPORT_BASE;

    logical_device_setup& mpu = t[LD_MPU401];
    mpu.flags = uint8_t(LDS_IO0 | LDS_IRQ | (in.mpu401_setting == 1 ? LDS_ENABLE : 0));
    mpu.io_base[0] = r.mpu_port;
    mpu.irq = uint8_t(r.mpu_irq);

    logical_device_setup& cd = t[LD_CDROM];
    if (in.cdrom_option) {
        // Only the IDE interface is this device; the others leave it off.
        cd.flags = uint8_t(LDS_IO0 | LDS_IO1 | LDS_IRQ | (in.cdrom_interface == CDIF_IDE ? LDS_ENABLE : 0));
        cd.io_base[0] = pc::CARD_CDROM_CONTROL_PORT;
        cd.io_base[1] = pc::CARD_CDROM_COMMAND_PORT;
        cd.irq = pc::CARD_CDROM_IRQ;
    } else {
        // Flags of 0 lack LDS_ENABLE, so program_logical_device turns the device off; the zeroed
        // fields just clear values from an earlier build.
        cd.flags = 0;
        cd.io_base[0] = 0;
        cd.io_base[1] = 0;
        cd.irq = 0;
    }

    logical_device_setup& modem = t[LD_MODEM];
    if (in.modem_option) {
        // Two switches count here: the option decides whether resources are filled in at all, and
        // modem_device.on whether the device is activated.
        modem.flags = uint8_t(LDS_IO0 | LDS_IRQ | (modem_device.on ? LDS_ENABLE : 0));
        modem.io_base[0] = modem_device.port;
        modem.irq = uint8_t(modem_device.irq);
    } else {
        modem.flags = 0;
        modem.io_base[0] = 0;
        modem.irq = 0;
    }

    logical_device_setup& control = t[LD_CONTROL];
    control.flags = LDS_ENABLE | LDS_IO0;
    // The control device carries the configuration block itself. Giving it the base found at
    // start-up is what lets block_back wait for that same address.
    control.io_base[0] = edition.expected_mc_base;
}

// ---- card select number and start-up ------------------------------------------------

void assign_card_csn() {
    uint16_t base = edition.expected_mc_base;
    write_config_register(base, CFG_REG3, uint8_t(read_config_register(base, CFG_REG3) | CFG3_BEFORE_CSN));
    pnp_wait_for_key();
    write_mode(base, true);
    pnp_wake(edition.card_csn);
    pnp_select_device(LD_CONTROL);
    // The base found at start-up is written back to the control device, so the block should
    // reappear where block_back looks for it.
    pnp_set_io_base(0, base);
    pnp_set_csn(edition.card_csn);
    if (!block_back(find_mc_base())) {
        dos::printf("Wrong MC base\n");
        dos::exit(1);
    }
    // This write goes through the configuration block, so it must wait until the block has
    // answered at its base again.
    write_mode(base, false);
    pnp_wait_for_key();
}

bool init_card_defaults() {
    edition.expected_mc_base = find_mc_base();
    if (edition.expected_mc_base == 0) return false;
    edition.card_csn = read_config_register(edition.expected_mc_base, CFG_REG_CSN);
    // A number of 0 means none is assigned yet, so the card is given 1; any other number is kept.
    if (edition.card_csn == 0) {
        edition.card_csn = 1;
        assign_card_csn();
    }
    // The FM ports come to 388h and 389h.
    chip.fm_index_port = uint16_t(FM_BASE + 8);
    chip.fm_data_port = uint16_t(FM_BASE + 9);
    reset_fm();
    card_opts = card_options{};
    card = card_settings{};  // the defaults, with every run flag clear
    // Makes the next apply identify the codec again.
    edition.codec_detected = false;
    // The index is passed along with its value, so the order of POWER_ON_TABLE matters. Entries
    // are single bytes, which makes sizeof the count, 7.
    for (int entry = 0; entry < int(sizeof POWER_ON_TABLE); ++entry)
        write_config_from_table(entry, POWER_ON_TABLE[entry]);
    return true;
}

// ---- applying resources ---------------------------------------------------------------

void set_mpu_flag(uint8_t on, uint16_t port, uint16_t irq) { edition.mpu = {on, port, irq}; }

void set_mode_flag(uint8_t mode) {
    // The setup:: prefix reaches the shared function; without it this one would call itself.
    setup::set_mode_flag(mode);
    if (mode == 1) return;
    // Reads the port from the chip state, so the base ports must be set before the mode. 240h sets
    // the bit and 220h clears it; mode 1 has already returned and leaves it alone.
    if (chip.resources.sb_port != SB_DEFAULT_PORT)
        chip.config_shadow[CFG_REG2] |= CFG2_SB_NOT_220;
    else
        chip.config_shadow[CFG_REG2] &= uint8_t(~CFG2_SB_NOT_220);
}

// Changes only the shadow of register 5; program_base_registers later sends it to the chip. Port
// 310h, for instance, clears the port field and puts in 40h, and IRQ 5 puts 10h in the IRQ field.
void set_mpu_config_bits(int field) {
    uint8_t v = chip.config_shadow[CFG_REG5];
    uint8_t bits = 0;
    if (field == 0) {
        v = edition.mpu.on ? uint8_t(v | CFG5_MPU_ON) : uint8_t(v & ~CFG5_MPU_ON);
    } else if (field == 1 && code_of(MPU_PORT_CODES, std::size(MPU_PORT_CODES), edition.mpu.port, bits)) {
        v = uint8_t((v & ~CFG5_MPU_PORT) | bits);
    } else if (field == 2 && code_of(MPU_IRQ_CODES, std::size(MPU_IRQ_CODES), edition.mpu.irq, bits)) {
        v = uint8_t((v & ~CFG5_MPU_IRQ) | bits);
    } else {
        // A port or IRQ outside the code tables, or an unknown field number, leaves the shadow as
        // it was.
        return;
    }
    chip.config_shadow[CFG_REG5] = uint8_t(v | CFG5_MPU_FIELDS_SET);
}

void program_base_registers() {
    uint8_t* shadow = chip.config_shadow;
    // The shared function takes the value first and then the register number, unlike this
    // namespace's version with its leading base, so the setup:: prefix must stay.
    setup::write_config_register(shadow[CFG_REG0], CFG_REG0);
    set_base_ports(chip.resources.sb_port, chip.resources.wss_port);
    // Register 4 is held open only while the codec calibrates, and closed before the remaining
    // registers are written.
    setup::write_config_register(CFG4_CODEC_OPEN, CFG_REG4);
    wait_codec_calibration();
    setup::write_config_register(CFG4_CODEC_CLOSED, CFG_REG4);
    setup::write_config_register(shadow[CFG_REG1], CFG_REG1);
    // The shadow itself is changed, so later writes from it keep the OPL2 mode too.
    if (card_opts.fm_opl3 == 0) shadow[CFG_REG3] = uint8_t((shadow[CFG_REG3] & ~CFG3_FM_MODE) | CFG3_FM_OPL2);
    for (int n : {CFG_REG3, CFG_REG5, CFG_REG6}) setup::write_config_register(shadow[n], n);
}

void apply_card_resources(const card_resources& r, const switched_device& modem) {
    chip.fm_index_port = uint16_t(FM_BASE + 8);
    chip.fm_data_port = uint16_t(FM_BASE + 9);
    card.card_mode = r.mode;
    set_base_ports(r.sb_port, r.wss_port);
    set_irq_dma_values(uint8_t(r.sb_irq), uint8_t(r.sb_dma), uint8_t(r.wss_irq), uint8_t(r.wss_play_dma),
                       uint8_t(r.wss_capture_dma));
    set_mode_options(r.mode, r.gameport_off, r.input_source, r.mic_boost);
    // Must come before the set_mpu_config_bits loop, which reads edition.mpu.
    set_mpu_flag(r.mpu_on, r.mpu_port, r.mpu_irq);
    set_mode_flag(r.mode);
    select_dma_channel();
    for (int field = 0; field < 3; ++field) set_mpu_config_bits(field);
    build_logical_device_table(edition.devices, r, modem);

    pnp_wait_for_key();
    // Write mode is switched on where the block answers now but switched off at the expected base,
    // because programming the control device places the block there.
    uint16_t current = find_mc_base();
    write_mode(current, true);
    // The card answers the wake of its own number, whatever number start-up found.
    pnp_wake(edition.card_csn);
    // The control device is number 5 and so goes last, after the other devices have their
    // resources.
    for (int n = 0; n < LOGICAL_DEVICES; ++n) program_logical_device(n, edition.devices[size_t(n)]);
    pnp_set_csn(edition.card_csn);
    if (!block_back(current)) {
        dos::printf("\n!!! MC Base wrong\n");
        dos::exit(1);
    }
    write_mode(edition.expected_mc_base, false);
    pnp_wait_for_key();

    if (!card.input_setup_skip) set_input_options();
    program_base_registers();
    // Identification runs once after each start-up and needs the codec's port, so it follows the
    // base register set-up.
    if (!edition.codec_detected) {
        identify_codec(chip.resources.wss_port);
        edition.codec_detected = true;
    }
    setup_codec();
    set_default_mixer_levels();
    // The applied flag this sets is already set: the mixer levels were set by now.
    store_card_settings(r);
    // Kept for apply_with_stored_modem, which has no modem argument of its own.
    edition.modem = modem;
}

int configure_card_and_test(const card_resources& r, const switched_device& modem) {
    apply_card_resources(r, modem);
    return run_self_tests();
}

int play_wav_file(uint8_t path_kind, uint16_t port, uint16_t irq, uint16_t dma, uint16_t capture_dma,
                  uint8_t channel_choice, const char* path) {
    return setup::play_wav_file(path_kind, port, irq, dma, capture_dma, channel_choice, path,
                                &apply_with_stored_modem);
}

// ---- end of a run --------------------------------------------------------------------

void mute_dac_outputs() {
    // Register 4 is opened for the codec writes and closed after them, as during calibration.
    setup::write_config_register(CFG4_CODEC_OPEN, CFG_REG4);
    // The mute bit goes into the stored DAC values, so the volume bits beside it are kept.
    chip.dac_left |= CODEC_MUTE;
    chip.dac_right |= CODEC_MUTE;
    write_codec_register(chip.dac_left, CI_LEFT_DAC);
    write_codec_register(chip.dac_right, CI_RIGHT_DAC);
    card_out(chip.codec_index_port, 0x00);
    setup::write_config_register(CFG4_CODEC_CLOSED, CFG_REG4);
    // The CS4231 has its own shadow of register 4 and the other codecs share one. With no codec
    // the end-of-run write is left out.
    uint8_t shadow4 = chip.codec_type == CODEC_CS4231 ? chip.shadow4_cs4231 : chip.shadow4_other;
    if (chip.codec_type != CODEC_NONE) setup::write_config_register(uint8_t(shadow4 | CFG4_END_OF_RUN), CFG_REG4);
}

int finish_card_setup() {
    mute_dac_outputs();
    write_board_port_at_end();
    return 0;
}

// ---- configuration manager ------------------------------------------------------------

int find_pnp_device(uint32_t identifier) {
    const pc::far_addr entry = lookup_config_manager();
    if (entry == 0) return -1;
    pc::far_addr node = dos::far_malloc(DEVICE_INFO_BUFFER_BYTES);
    // Running out of far memory gives the same result as a device that is not listed.
    if (node == 0) return 1;
    // Starts at 0, so the loop does not run if the call stores no count.
    uint16_t count = 0;
    call_config_manager(entry, CM_NODE_COUNT, 0, 0, &count);
    int result = 1;
    // One buffer serves every node in turn, and the search stops at the first match.
    for (uint16_t i = 0; i < count && result != 0; ++i) {
        call_config_manager(entry, CM_DEVICE_INFO, i, node);
        if (dos::peekl(pc::far_add(node, DI_DEVICE_ID.offset)) == identifier) result = 0;
    }
    dos::far_free(node);
    return result;
}

}  // namespace setup::nonpnp
