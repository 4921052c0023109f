// The edition without a configuration manager against the card model on the
// ISA Plug-and-Play ports: the probe for the configuration block, the card
// select number, the logical-device table, programming the card and the card
// then answering at its new resources, and the write mode around every sequence.
#include <gtest/gtest.h>

#include <string>

#include "platform/pnp/services.h"
#include "setup/playback.h"
#include "tests/setup/nonpnp/nonpnp_fixture.h"

namespace {

using namespace nonpnp_test;
using namespace setup::nonpnp;

// The control device takes a ten-bit port, so its base and the address used by the program differ
// by the upper bits: F0Dh modulo 400h is 30Dh. The tests below give the model 3xxh values and
// expect Fxxh ones back from the program.
constexpr uint16_t DEFAULT_MC = 0xF0D;  // the model's control device at 30Dh

// The kit's resources with line input; the modem off at 3E8h, IRQ 3.
struct resources : setup::card_resources {
    // The initializer is positional, so a field added to or moved in setup::card_resources shifts
    // these values without any compile error as long as the types still fit.
    resources() : setup::card_resources{0, 0x220, 5, 1, 0x530, 5, 1, 0, 1, 0x330, 9, 0, 1, 0} {}
    uint8_t modem_on = 0;
    uint16_t modem_port = 0x3E8, modem_irq = 3;
    switched_device modem() const { return {modem_on, modem_port, modem_irq}; }
};

// The modem values live outside setup::card_resources, so they travel as a second argument; the
// first binds to the base part of r and does not carry them.
void apply(const resources& r) { apply_card_resources(r, r.modem()); }

int configure(const resources& r) { return configure_card_and_test(r, r.modem()); }

void build(logical_device_table& t, const resources& r) { build_logical_device_table(t, r, r.modem()); }

// Settings for a card whose control device sits at the given ten-bit port, for example 32Dh for a
// block found at F2Dh. A csn of 0 stands for a card that has not been given a select number yet.
pc::sound_card_settings control_at(uint16_t port, uint8_t csn = 1) {
    pc::sound_card_settings s;
    s.devices[pc::LD_CONTROL].io[0] = port;
    s.csn = csn;
    return s;
}

// Checks that every Plug-and-Play write came inside a sequence: write mode on
// from each Wake until the closing Wait for Key, off for that one.
void expect_write_mode_around_sequences(const std::vector<pnp_write>& w) {
    // Walks the log as a two-state machine. A further Wake inside an open sequence is accepted,
    // since a program may select the card again before it closes.
    bool in_sequence = false;
    int sequences = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "write " << i << " register " << int(w[i].reg));
        if (w[i].reg == 0x03) {
            EXPECT_TRUE(w[i].write_mode);
            in_sequence = true;
            ++sequences;
        } else if (w[i].reg == 0x02) {
            // Write mode has to be off before this closing write is logged, not after it, so the
            // order of those two steps in the program matters.
            EXPECT_FALSE(w[i].write_mode);
            in_sequence = false;
        } else {
            EXPECT_TRUE(in_sequence && w[i].write_mode);
        }
    }
    // A log that ends inside a sequence means the card was left without its Wait for Key.
    EXPECT_FALSE(in_sequence);
    // An empty log would pass every check in the loop, so at least one Wake is required. Do not
    // call this helper where no programming is expected; those tests check that the log is empty.
    EXPECT_GT(sequences, 0);
}

// ---- the probe --------------------------------------------------------------------

TEST(FindMcBase, FindsTheBlockAtEachCandidate) {
    // The eight candidates lie 20h apart: k = 0 puts the device at 30Dh and expects F0Dh, k = 7
    // puts it at 3EDh and expects FEDh. The unlock port follows the base found, so F0Dh gives
    // F0Fh.
    for (int k = 0; k < 8; ++k) {
        uint16_t candidate = uint16_t(0xF0D + 0x20 * k);
        SCOPED_TRACE(candidate);
        nonpnp_machine nm(control_at(uint16_t(0x30D + 0x20 * k)));
        EXPECT_EQ(find_mc_base(), candidate);
        EXPECT_EQ(setup::chip.mc_base, candidate);
        EXPECT_EQ(setup::chip.unlock_port, candidate + 2);
        // The probe put register 1 back as it was.
        EXPECT_EQ(nm.reg(1), 0);
    }
}

TEST(FindMcBase, NoBlockAnswersLeavesTheBaseAlone) {
    struct row {
        const char* name;
        uint8_t idle_read;  // of a device at F0Dh that keeps what is written
    };
    // The two rows fail at different stages. The first device passes the read for FFh and is ruled
    // out by the write test; the second reads 0 at once and must not be written to, because it
    // could be someone else's hardware.
    const row rows[] = {
        {"ports read FFh but a written 0 does not read back", 0xFF},
        {"a port that reads low is skipped before any write", 0x00},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        pc::sound_card_settings s;
        // With the control device inactive the card answers at no candidate, which leaves the
        // claimed ports as the one thing the scan can mistake for it.
        s.devices[pc::LD_CONTROL].active = false;
        nonpnp_machine nm(s);
        // The port handlers capture latch and writes by reference, so both are declared before the
        // claim and outlive it.
        uint8_t latch = r.idle_read;
        int writes = 0;
        pc::port_handle other = nm.tm.m.ports.claim(
            0xF0D, 3, pc::port_handlers{[&](uint16_t) { return r.idle_read == 0xFF ? uint8_t(0xFF) : latch; },
                                        [&](uint16_t, uint8_t v) {
                                            latch = v;
                                            ++writes;
                                        }});
        // A marker value: a failed scan reports 0 through its result but must not store that 0
        // over the base already held.
        setup::chip.mc_base = 0x1234;
        EXPECT_EQ(find_mc_base(), 0);
        EXPECT_EQ(setup::chip.mc_base, 0x1234);
        if (r.idle_read != 0xFF) {
            EXPECT_EQ(writes, 0);
        }
    }
}

// The block is moved to F4Dh so that the scan has to pass F2Dh on its way, where a watching port
// records the interrupt flag at each read. Reading FFh there makes the port look like a possible
// block and draws the scan further into its test.
TEST(FindMcBase, ScanRunsWithInterruptsOffAndRestoresTheCallersState) {
    for (bool enabled : {true, false}) {
        nonpnp_machine nm;
        bool seen_enabled = false;
        pc::port_handle watch = nm.tm.m.ports.claim(
            0xF2D, 1, pc::port_handlers{[&](uint16_t) {
                                            // The flag is accumulated, so a single read with
                                            // interrupts enabled is enough to fail, whatever the
                                            // later reads see.
                                            seen_enabled = seen_enabled || nm.tm.m.interrupts_enabled;
                                            return uint8_t(0xFF);
                                        },
                                        nullptr});
        pc::sound_card_configure(nm.card(), pc::LD_CONTROL, {true, {0x34D, 0, 0}, 0, {pc::NO_DMA, pc::NO_DMA}});
        enabled ? dos::enable() : dos::disable();
        EXPECT_EQ(find_mc_base(), 0xF4D);
        EXPECT_FALSE(seen_enabled);
        // Both starting states are tried because code that simply enabled interrupts at the end
        // would pass with true and fail with false.
        EXPECT_EQ(dos::interrupts_enabled(), enabled);
        dos::enable();
    }
}

TEST(ConfigRegisters, DirectAndIndexedOnTheGivenBaseWithInterruptStateKept) {
    nonpnp_machine nm(control_at(0x32D, 3));
    // The block is at F2Dh while the stored base says F0Dh, where this card does not answer. An
    // access that fell back on the stored base would therefore miss the values checked below.
    setup::chip.mc_base = DEFAULT_MC;  // the chip layer's base is not the one used
    for (bool enabled : {true, false}) {
        enabled ? dos::enable() : dos::disable();
        // Register 10 returns the card's select number, the 3 given to control_at above.
        EXPECT_EQ(read_config_register(0xF2D, 10), 3);
        write_config_register(0xF2D, 5, 0x9C);
        EXPECT_EQ(dos::interrupts_enabled(), enabled);
    }
    dos::enable();
    EXPECT_EQ(nm.reg(5), 0x9C);
    EXPECT_EQ(read_config_register(0xF2D, 5), 0x9C);
    // A base of 0 means no block is known; the read then yields FFh, the same value an empty port
    // gives.
    EXPECT_EQ(read_config_register(0, 5), 0xFF);
}

// ---- start-up -------------------------------------------------------------------

TEST(InitCardDefaults, NoChipReturnsFalseAndSetsNothing) {
    pc::sound_card_settings s;
    s.devices[pc::LD_CONTROL].active = false;
    nonpnp_machine nm(s);
    // A marker that differs from the default of 220h: if the defaults were loaded before the chip
    // was found, this would change.
    setup::card.resources.sb_port = 0x240;
    EXPECT_FALSE(init_card_defaults());
    EXPECT_EQ(edition.expected_mc_base, 0);
    EXPECT_EQ(setup::card.resources.sb_port, 0x240);
    EXPECT_TRUE(nm.writes.empty());
}

// A card that already has a number is taken as it is, without a single Plug-and-Play write, and
// bit 6 of register 3 stays clear. That bit is set in the next test, where a number has to be
// assigned.
TEST(InitCardDefaults, KeepsTheCardsSelectNumber) {
    nonpnp_machine nm(control_at(0x36D, 2));
    ASSERT_TRUE(init_card_defaults());
    EXPECT_EQ(edition.expected_mc_base, 0xF6D);
    EXPECT_EQ(edition.card_csn, 2);
    EXPECT_TRUE(nm.writes.empty());
    EXPECT_EQ(nm.reg(3) & 0x40, 0);
}

// Select number 0 makes start-up assign 1 and put the control device back at the port where the
// block was found, 36Dh here, so that the base learnt by the probe stays valid.
TEST(InitCardDefaults, CardWithoutSelectNumberGetsOneFirst) {
    nonpnp_machine nm(control_at(0x36D, 0));
    ASSERT_TRUE(init_card_defaults());
    EXPECT_EQ(edition.card_csn, 1);
    EXPECT_EQ(pc::sound_card_csn(nm.card()), 1);
    EXPECT_EQ(nm.reg(3) & 0x40, 0x40);
    EXPECT_FALSE(pc::sound_card_pnp_write_mode(nm.card()));
    EXPECT_EQ(nm.device(pc::LD_CONTROL).io[0], 0x36D);
    expect_write_mode_around_sequences(nm.writes);
    // Nothing else was programmed: only the control device was reached.
    for (const auto& w : nm.writes) EXPECT_NE(w.reg, 0x30);
}

TEST(InitCardDefaults, MergesThePowerOnTableAndLoadsTheDefaults) {
    nonpnp_machine nm;
    // All three fields start away from their defaults, so the checks below can tell a loaded
    // default from a value left alone.
    setup::card.resources.sb_port = 0x240;
    setup::card.mixer_levels_set = 1;
    setup::card_opts.fm_opl3 = 0;
    ASSERT_TRUE(init_card_defaults());
    const uint8_t shadows[7] = {0x00, 0x00, 0x00, 0xA2, 0x00, 0x87, 0x1A};
    // Index 4 is left out because register 4 is kept in two separate shadows, one for each kind of
    // codec, checked on their own below.
    for (int n : {0, 1, 2, 3, 5, 6}) EXPECT_EQ(setup::chip.config_shadow[n], shadows[n]) << n;
    EXPECT_EQ(setup::chip.shadow4_cs4231, 0xA5);
    EXPECT_EQ(setup::chip.shadow4_other, 0xA5);
    EXPECT_EQ(setup::card.resources.sb_port, 0x220);
    EXPECT_EQ(setup::card.card_mode, 3);
    EXPECT_EQ(setup::card.mixer_levels_set, 0);
    EXPECT_EQ(setup::card_opts.fm_opl3, 1);
    EXPECT_EQ(setup::chip.fm_index_port, 0x388);
    EXPECT_EQ(setup::chip.codec_type, 0);  // detected at the first apply, not here
}

// ---- the table ------------------------------------------------------------------

TEST(LogicalDeviceTable, FlagsAndResourcesPerDevice) {
    // The flags say which fields of an entry count: 80h active, 01h, 02h and 04h the three bases,
    // 08h the IRQ, 10h the first DMA channel. Audio is 9Fh = 80h + 07h + 08h + 10h; the MPU is 89h
    // when on and 09h when off. The game port setting runs the other way from the MPU's: 0 turns
    // the port on.
    struct row {
        const char* name;
        table_inputs in;
        uint8_t modem_on;
        uint8_t flags[LOGICAL_DEVICES];
    };
    const row rows[] = {
        {"all on, IDE interface", {0, 1, 1, 1, setup::CDIF_IDE}, 1, {0x9F, 0x81, 0x89, 0x8B, 0x89, 0x81}},
        {"game port and MPU off, modem off", {1, 0, 1, 1, setup::CDIF_NONE}, 0, {0x9F, 0x01, 0x09, 0x0B, 0x09, 0x81}},
        {"a proprietary interface leaves the IDE device off", {0, 1, 1, 0, setup::CDIF_SONY}, 1,
         {0x9F, 0x81, 0x89, 0x0B, 0x00, 0x81}},
        {"no CD-ROM interface, no modem", {0, 1, 0, 0, setup::CDIF_IDE}, 1, {0x9F, 0x81, 0x89, 0x00, 0x00, 0x81}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The edition state is global and outlasts a test, so each row starts from a fresh one.
        edition = edition_state{};
        edition.expected_mc_base = 0xF8D;
        edition.inputs = r.in;
        resources res;
        res.sb_port = 0x240, res.sb_irq = 7, res.sb_dma = 3, res.wss_port = 0xE80;
        res.mpu_port = 0x300, res.mpu_irq = 10, res.modem_on = r.modem_on, res.modem_port = 0x2E8;
        logical_device_table t{};
        build(t, res);
        for (int d = 0; d < LOGICAL_DEVICES; ++d) EXPECT_EQ(t[size_t(d)].flags, r.flags[d]) << d;
        // The table keeps the full address E80h; the reduction to ten bits comes later, when the
        // device is programmed.
        EXPECT_EQ(t[LD_AUDIO].io_base, (std::array<uint16_t, 3>{0x240, 0xE80, 0x380}));
        EXPECT_EQ(t[LD_AUDIO].irq, 7);
        EXPECT_EQ(t[LD_AUDIO].dma[0], 3);
        // A device that is off still carries its resources.
        EXPECT_EQ(t[LD_GAMEPORT].io_base[0], 0x201);
        EXPECT_EQ(t[LD_MPU401].io_base[0], 0x300);
        EXPECT_EQ(t[LD_MPU401].irq, 10);
        // An option that is absent differs from a device that is off. With modem_option 0 the
        // entry is all zeros, while modem_on 0 under modem_option 1 keeps 2E8h and IRQ 3 with
        // flags 09h.
        bool cd = r.in.cdrom_option, modem = r.in.modem_option;
        EXPECT_EQ(t[LD_CDROM].io_base[0], cd ? 0x376 : 0);
        EXPECT_EQ(t[LD_CDROM].io_base[1], cd ? 0x170 : 0);
        EXPECT_EQ(t[LD_CDROM].irq, cd ? 15 : 0);
        EXPECT_EQ(t[LD_MODEM].io_base[0], modem ? 0x2E8 : 0);
        EXPECT_EQ(t[LD_MODEM].irq, modem ? 3 : 0);
        EXPECT_EQ(t[LD_CONTROL].io_base[0], 0xF8D);
    }
}

// These three fields have no flag bit in the entries built above, so they are not part of what is
// programmed. A table that is used again carries whatever they held before.
TEST(LogicalDeviceTable, FieldsABuildDoesNotWriteKeepTheirValues) {
    edition = edition_state{};
    logical_device_table t{};
    t[LD_GAMEPORT].irq = 12;
    t[LD_AUDIO].dma[1] = 6;
    t[LD_MODEM].io_base[1] = 0x123;
    build(t, resources{});
    EXPECT_EQ(t[LD_GAMEPORT].irq, 12);
    EXPECT_EQ(t[LD_AUDIO].dma[1], 6);
    EXPECT_EQ(t[LD_MODEM].io_base[1], 0x123);
}

// Neighbouring inputs get opposite values, 1 and 0, then 0 and 1, so that two fields copied
// crosswise would show.
TEST(TableInputs, TakenFromTheSettings) {
    setup::setup_settings s;
    s.table[setup::ROW_GAMEPORT].current = 1;
    s.table[setup::ROW_MPU401].current = 0;
    s.cdrom_option = 0;
    s.modem_option = 1;
    s.cdrom_if_type = setup::CDIF_IDE;
    take_table_inputs(s);
    EXPECT_EQ(edition.inputs.gameport_setting, 1);
    EXPECT_EQ(edition.inputs.mpu401_setting, 0);
    EXPECT_EQ(edition.inputs.cdrom_option, 0);
    EXPECT_EQ(edition.inputs.modem_option, 1);
    EXPECT_EQ(edition.inputs.cdrom_interface, setup::CDIF_IDE);
}

// Register 7 selects the device, 60h to 65h take the bases high byte first, 70h the IRQ, 74h and
// 75h the DMA channels. Activate at 30h comes last, so the device does not start to decode ports
// with half its resources set. In the second row F2Dh becomes 32Dh, written as 03h and 2Dh, and
// E80h becomes 280h.
TEST(ProgramLogicalDevice, WritesOnlyWhatIsPresentInOrderThenActivates) {
    nonpnp_machine nm;
    struct row {
        const char* name;
        logical_device_setup setup;
        std::vector<std::pair<uint8_t, uint8_t>> writes;
    };
    const row rows[] = {
        {"a disabled device gets Activate 0 only", {0x09, {0x330, 0, 0}, 9, {0, 0}}, {{0x07, 2}, {0x30, 0}}},
        {"a base above 3FFh goes modulo 400h", {0x83, {0xF2D, 0xE80, 0}, 0, {0, 0}},
         {{0x07, 2}, {0x60, 0x03}, {0x61, 0x2D}, {0x62, 0x02}, {0x63, 0x80}, {0x30, 1}}},
        {"every field", {0xBF, {0x220, 0x530, 0x388}, 5, {1, 0}},
         {{0x07, 2}, {0x60, 0x02}, {0x61, 0x20}, {0x62, 0x01}, {0x63, 0x30}, {0x64, 0x03}, {0x65, 0x88},
          {0x70, 5}, {0x74, 1}, {0x75, 0}, {0x30, 1}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        nm.writes.clear();
        // Called here without the Wake and Wait for Key around it, so just registers and values
        // are compared; the caller owns the sequence.
        program_logical_device(2, r.setup);
        std::vector<std::pair<uint8_t, uint8_t>> got;
        for (const auto& w : nm.writes) got.emplace_back(w.reg, w.value);
        EXPECT_EQ(got, r.writes);
    }
}

// Bit 7 is the on flag. Bits 5 and 6 hold the port, counting down from 330h = 00h by 20h a step to
// 300h = 60h; bits 3 and 4 hold the IRQ: 9 is 00h, 10 is 08h, 5 is 10h, 7 is 18h. So 320h, IRQ 10,
// on gives 80h + 20h + 08h + 04h = ACh.
TEST(MpuConfigBits, EachFieldIntoTheRegisterFiveShadow) {
    struct row {
        uint16_t port, irq;
        uint8_t on;
        uint8_t shadow;
    };
    const row rows[] = {
        {0x330, 9, 1, 0x84},
        {0x320, 10, 1, 0xAC},
        {0x310, 5, 0, 0x54},
        {0x300, 7, 1, 0xFC},
        {0xFFF, 0xFFFF, 1, 0x84 | 0x18},  // port and IRQ unknown: those bits stay as they were
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.port << " " << r.irq);
        // Starting with both IRQ bits set shows that a known IRQ clears old bits as well as
        // setting new ones: IRQ 9 must turn 18h into 00h, while an unknown IRQ leaves 18h in
        // place.
        setup::chip.config_shadow[5] = 0x18;
        set_mpu_flag(r.on, r.port, r.irq);
        for (int field = 0; field < 3; ++field) set_mpu_config_bits(field);
        EXPECT_EQ(setup::chip.config_shadow[5], r.shadow);
    }
    // Only an unknown value on its own leaves even bit 2 clear.
    setup::chip.config_shadow[5] = 0x00;
    set_mpu_flag(1, 0x2A0, 9);
    // Field 1 is the port, and 2A0h is not one of the four it knows, so nothing is changed. In the
    // last row above, bit 2 came from the on flag, which is handled in the same loop.
    set_mpu_config_bits(1);
    EXPECT_EQ(setup::chip.config_shadow[5], 0x00);
}

// ---- applying resources ------------------------------------------------------------

TEST(ApplyCardResources, CardAnswersAtTheNewResources) {
    nonpnp_machine nm;
    ASSERT_TRUE(init_card_defaults());
    // In order: game port off, MPU on, no CD-ROM option, modem option present, no CD-ROM
    // interface.
    edition.inputs = {1, 1, 0, 1, setup::CDIF_NONE};
    resources r;
    r.sb_port = 0x240, r.sb_irq = 7, r.sb_dma = 3, r.wss_port = 0xE80, r.wss_irq = 7, r.wss_play_dma = 3;
    r.mpu_port = 0x300, r.mpu_irq = 10, r.modem_on = 1, r.modem_port = 0x2E8, r.modem_irq = 3;
    nm.writes.clear();
    apply(r);
    const pc::card_resources& audio = nm.device(pc::LD_AUDIO);
    EXPECT_TRUE(audio.active);
    // The codec base requested as E80h arrives at the card as 280h, its value modulo 400h.
    EXPECT_EQ(audio.io, (std::array<uint16_t, 3>{0x240, 0x280, 0x380}));
    EXPECT_EQ(audio.irq, 7);
    EXPECT_EQ(audio.dma[0], 3);
    EXPECT_FALSE(nm.device(pc::LD_GAME).active);
    EXPECT_EQ(nm.device(pc::LD_GAME).io[0], 0x201);
    EXPECT_TRUE(nm.device(pc::LD_MPU).active);
    EXPECT_EQ(nm.device(pc::LD_MPU).io[0], 0x300);
    EXPECT_EQ(nm.device(pc::LD_MPU).irq, 10);
    // Without the CD-ROM option the device is only switched off; its zeros stay in the table.
    EXPECT_FALSE(nm.device(pc::LD_CDROM).active);
    EXPECT_EQ(edition.devices[LD_CDROM].io_base[0], 0);
    EXPECT_EQ(edition.devices[LD_CDROM].irq, 0);
    EXPECT_TRUE(nm.device(pc::LD_MODEM).active);
    EXPECT_EQ(nm.device(pc::LD_MODEM).io[0], 0x2E8);
    EXPECT_EQ(nm.device(pc::LD_CONTROL).io[0], 0x30D);
    expect_write_mode_around_sequences(nm.writes);
    EXPECT_EQ(pc::sound_card_csn(nm.card()), 1);
    // Register 5 carries the MPU bits: on, 300h, IRQ 10.
    EXPECT_EQ(nm.reg(5), 0x80 | 0x60 | 0x08 | 0x04 | 0x03);
    // The values are stored, the modem's beside the card settings.
    EXPECT_EQ(setup::card.resources.sb_port, 0x240);
    EXPECT_EQ(setup::card.resources.wss_port, 0xE80);
    EXPECT_EQ(setup::card.resources.mpu_port, 0x300);
    EXPECT_EQ(edition.modem.on, 1);
    EXPECT_EQ(edition.modem.port, 0x2E8);
    EXPECT_EQ(edition.modem.irq, 3);
}

TEST(ConfigureCardAndTest, SelfTestsPassAtTheNewResourcesInBothModes) {
    for (uint8_t mode : {0, 1}) {
        SCOPED_TRACE(int(mode));
        nonpnp_machine nm;
        ASSERT_TRUE(init_card_defaults());
        resources r;
        r.mode = mode;
        r.sb_port = 0x240, r.sb_irq = 7, r.sb_dma = 3, r.wss_port = 0xE80, r.wss_irq = 7, r.wss_play_dma = 3;
        EXPECT_EQ(configure(r), 0);
        // Start-up leaves the mode at 3, so finding 0 or 1 here shows that the configure step
        // stored the requested one.
        EXPECT_EQ(setup::card.card_mode, mode);
    }
}

TEST(ConfigureCardAndTest, ReportsTheFailingSelfTest) {
    pc::sound_card_settings s;
    s.dsp_dead = true;
    nonpnp_machine nm(s);
    ASSERT_TRUE(init_card_defaults());
    // The default resources ask for mode 0, whose self-test needs the DSP.
    EXPECT_EQ(configure(resources{}), -1);
}

// A card reacts to a Wake that carries its own number, so the new port can arrive only if the
// number learnt at start-up, 2, is used instead of a fixed 1.
TEST(ApplyCardResources, CardWithAnotherSelectNumberIsStillProgrammed) {
    nonpnp_machine nm(control_at(0x30D, 2));
    ASSERT_TRUE(init_card_defaults());
    resources r;
    r.sb_port = 0x260;
    apply(r);
    EXPECT_EQ(nm.device(pc::LD_AUDIO).io[0], 0x260);
    EXPECT_EQ(pc::sound_card_csn(nm.card()), 2);
}

TEST(ApplyCardResources, BlockFoundElsewhereIsMovedBackToTheExpectedBase) {
    nonpnp_machine nm;
    ASSERT_TRUE(init_card_defaults());
    // The block is moved directly on the model after start-up has recorded F0Dh as the expected
    // base. The next apply must find it at F4Dh, program it back to 30Dh and go on with the
    // expected base.
    pc::sound_card_configure(nm.card(), pc::LD_CONTROL, {true, {0x34D, 0, 0}, 0, {pc::NO_DMA, pc::NO_DMA}});
    nm.writes.clear();
    apply(resources{});
    EXPECT_EQ(nm.device(pc::LD_CONTROL).io[0], 0x30D);
    EXPECT_EQ(setup::chip.mc_base, DEFAULT_MC);
    EXPECT_FALSE(pc::sound_card_pnp_write_mode(nm.card()));
    expect_write_mode_around_sequences(nm.writes);
}

TEST(ApplyCardResources, CodecDetectionOnlyAtTheFirstApply) {
    nonpnp_machine nm;
    ASSERT_TRUE(init_card_defaults());
    apply(resources{});
    EXPECT_EQ(setup::chip.codec_type, 3);
    // A planted value that differs from the detected 3: a second detection would put the 3 back.
    setup::chip.codec_type = 2;
    apply(resources{});
    EXPECT_EQ(setup::chip.codec_type, 2);
}

// The shadow of register 2 gets bit 2 in both cases, but the chip receives it only with the switch
// set. The shadow therefore cannot be taken as what the register holds.
TEST(ApplyCardResources, RegisterTwoIsWrittenOnlyWithSwitchThree) {
    for (uint8_t switch3 : {0, 1}) {
        SCOPED_TRACE(int(switch3));
        nonpnp_machine nm;
        ASSERT_TRUE(init_card_defaults());
        setup::card_opts.switch3_flag = switch3;
        resources r;
        r.sb_port = 0x240;
        apply(r);
        EXPECT_EQ(setup::chip.config_shadow[2] & 0x04, 0x04);
        EXPECT_EQ(nm.reg(2), switch3 ? 0x0C : 0x00);
    }
}

TEST(ApplyCardResources, OplTwoModeSetsBitThreeAndClearsBitFourOfRegisterThree) {
    nonpnp_machine nm;
    ASSERT_TRUE(init_card_defaults());
    // The default shadow A2h already has bit 4 clear, so B2h is planted to make the clearing
    // visible: B2h less 10h plus 08h is AAh. The option is set after start-up, which loads fm_opl3
    // with 1.
    setup::chip.config_shadow[3] = 0xB2;
    setup::card_opts.fm_opl3 = 0;
    apply(resources{});
    EXPECT_EQ(nm.reg(3), 0xAA);
}

// An 8-bit mono 11025 Hz file whose sound lies after the bytes the player skips.
std::string small_wav(size_t sound_bytes) {
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // The data chunk covers the skipped bytes beyond the 44-byte header as well as the sound, and
    // the RIFF size is that length plus 36. Both must match the file's real size for the plain
    // case to be a valid file.
    std::string f = "RIFF" + u32(uint32_t(36 + setup::WAV_SKIP_BYTES - 44 + sound_bytes)) + "WAVEfmt " + u32(16) +
                    u16(1) + u16(1) + u32(11025) + u32(11025) + u16(1) + u16(8) + "data" +
                    u32(uint32_t(setup::WAV_SKIP_BYTES - 44 + sound_bytes));
    // Fills up to the skip point with 80h, the silent level of unsigned 8-bit samples. This relies
    // on WAV_SKIP_BYTES being at least 44; a smaller value would cut the header.
    f.resize(setup::WAV_SKIP_BYTES, char(0x80));
    for (size_t i = 0; i < sound_bytes; ++i) f.push_back(char(i % 64 < 32 ? 0xC0 : 0x40));
    return f;
}

TEST(PlayWavFile, PlaysAtTheStoredResourcesKeepingTheModemAndSkippingInputSetUp) {
    nonpnp_machine nm;
    nm.tm.write("C:\\T.WAV", small_wav(4000));
    ASSERT_TRUE(init_card_defaults());
    edition.inputs.modem_option = 1;
    resources r;
    r.sb_port = 0x240, r.sb_irq = 7, r.sb_dma = 3, r.modem_on = 1, r.modem_port = 0x2E8, r.modem_irq = 3;
    apply(r);
    setup::card_opts.switch3_flag = 1;  // input set-up would now write register 2
    // Wipes the modem's resources on the card behind the program's back. Finding 2E8h and IRQ 3
    // there afterwards proves that the player programs the card again from the stored modem
    // values.
    pc::sound_card_configure(nm.card(), pc::LD_MODEM, {});
    // Played to its end: the DSP at 240h raised IRQ 7 after each block by DMA 3.
    EXPECT_EQ(setup::nonpnp::play_wav_file(setup::PLAY_SOUND_BLASTER, 0x240, 7, 3, 0, 2, "C:\\T.WAV"), 0);
    EXPECT_EQ(setup::card.input_setup_skip, 1);
    EXPECT_EQ(nm.reg(2), 0x00);
    EXPECT_TRUE(nm.device(pc::LD_MODEM).active);
    EXPECT_EQ(nm.device(pc::LD_MODEM).io[0], 0x2E8);
    EXPECT_EQ(nm.device(pc::LD_MODEM).irq, 3);
}

// The edition's player takes the same files as the first edition's: a data
// chunk of "unknown" length plays the sound the file holds, on both paths;
// a coding other than PCM (mu-law here) is refused before anything sounds.
TEST(PlayWavFile, UnknownDataLengthPlaysAndAnotherCodingIsRefused) {
    nonpnp_machine nm;
    ASSERT_TRUE(init_card_defaults());
    apply(resources{});
    const size_t sound_bytes = 4000;
    struct row {
        const char* name;
        size_t at;        // the field replaced: the format tag or the data chunk's length
        uint32_t value;
        int result;
    };
    // Offset 40 is the data chunk's length and offset 20 the format tag. FFFFFFD4h is the smallest
    // length that wraps to 0 in 32 bits once the 44 header bytes are added.
    const row rows[] = {
        {"length unknown", 40, 0xFFFFFFFF, 0},
        {"the smallest length that wraps", 40, 0xFFFFFFD4, 0},
        {"mu-law samples", 20, 7, -2},
    };
    for (const row& r : rows)
        for (uint8_t kind : {setup::PLAY_SOUND_BLASTER, setup::PLAY_CODEC}) {
            SCOPED_TRACE(testing::Message() << r.name << ", path " << int(kind));
            std::string f = small_wav(sound_bytes);
            // The format tag is two bytes wide; writing four would also overwrite the channel
            // count at offset 22.
            for (size_t i = 0; i < (r.at == 20 ? 2u : 4u); ++i) f[r.at + i] = char(r.value >> (8 * i));
            nm.tm.write("C:\\T.WAV", f);
            const pc::sim_ns start = nm.tm.m.clock.now;
            const uint16_t port = kind == setup::PLAY_CODEC ? 0x530 : 0x220;
            EXPECT_EQ(setup::nonpnp::play_wav_file(kind, port, 5, 1, 0, 2, "C:\\T.WAV"), r.result);
            // Simulated time tells playing from refusing: 4000 bytes at 11111 Hz take about 0.36
            // s, well above the 0.1 s limit for a refused file.
            const double seconds = double(nm.tm.m.clock.now - start) / pc::NS_PER_S;
            // The DSP plays 11025 Hz at 11111 Hz; the codec at the file's rate.
            if (r.result == 0) EXPECT_GE(seconds, double(sound_bytes) / 11111) << "played to the file's end";
            else EXPECT_LT(seconds, 0.1) << "nothing played";
        }
}

// ---- failure paths ------------------------------------------------------------------

// A card whose control device lands 20h above any base it is given, so the
// block never comes back where the program expects it.
void misplace_control_device(nonpnp_machine& nm) {
    // Only programming through the Plug-and-Play bus passes the replaced hook, so a control device
    // sent to 30Dh lands at 32Dh. Direct calls to sound_card_configure on the model still put it
    // exactly where asked, which the second failure row depends on.
    pc::isa_pnp_bus& bus = *nm.tm.m.isapnp;
    pc::isapnp_card_ops ops = pc::sound_card_isapnp_ops(nm.card());
    pc::sound_card* card = &nm.card();
    ops.configure = [card](int n, const pc::card_resources& r) {
        pc::card_resources moved = r;
        if (n == pc::LD_CONTROL) moved.io[0] = uint16_t(r.io[0] + 0x20);
        pc::sound_card_configure(*card, n, moved);
    };
    bus.cards.at(0).ops = ops;
}

// The first row has no select number, so start-up itself programs the control device and meets the
// shift. The second has one, so start-up writes nothing; the block is then moved to 34Dh, and the
// attempt to bring it back to 30Dh ends at 32Dh. The differing messages show which check fired.
TEST(Failures, BlockThatDoesNotComeBackEndsTheProgram) {
    struct row {
        const char* name;
        uint8_t csn;
        uint16_t found_before_apply;  // where the block is when programming starts (0: expected)
        const char* message;
    };
    const row rows[] = {
        {"after the select number", 0, 0, "Wrong MC base\n"},
        {"after programming", 1, 0x34D, "\n!!! MC Base wrong\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        nonpnp_machine nm(control_at(0x30D, r.csn));
        misplace_control_device(nm);
        int code = nm.tm.run_until_exit([&] {
            if (!init_card_defaults()) return;
            if (r.found_before_apply)
                pc::sound_card_configure(nm.card(), pc::LD_CONTROL,
                                         {true, {r.found_before_apply, 0, 0}, 0, {pc::NO_DMA, pc::NO_DMA}});
            apply(resources{});
        });
        EXPECT_EQ(code, 1);
        std::string shown = nm.tm.console;
        std::erase(shown, '\r');  // text-mode output ends lines with CR LF
        EXPECT_NE(shown.find(r.message), std::string::npos) << shown;
    }
}

// ---- the configuration manager query --------------------------------------------------

TEST(FindPnpDevice, ByTheManagersNodes) {
    // The first row has the card present but no manager, and still yields -1: that result says
    // nothing about the card, while 0 and 1 are answers from the manager's list.
    struct row {
        const char* name;
        bool manager, card_present;
        int result;
    };
    const row rows[] = {
        {"no manager", false, true, -1},
        {"the card listed", true, true, 0},
        {"the card not listed", true, false, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        nonpnp_machine nm;
        pc::pnp_config c;
        c.manager = r.manager;
        c.card_present = r.card_present;
        pc::attach_pnp(nm.tm.m, c);
        EXPECT_EQ(find_pnp_device(pc::CARD_PNP_ID), r.result);
        if (r.manager) {
            // Asking for an identifier that is not listed must give 1 even in the row where the
            // card is, so the search has to compare identifiers and not just find some node.
            EXPECT_EQ(find_pnp_device(pc::IDE_CHANNEL_PNP_ID), 1);
        }
    }
}

}  // namespace
