// The register layer against the card model: detection, the CD-ROM interface
// decode, DMA and IRQ routing, the waits' bounds, and ports that are still zero.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/machine.h"
#include "platform/sound/dskinit.h"
#include "tests/setup/card/card_fixture.h"

namespace {

using namespace card_test;
using namespace setup;

// Records every write to a port range while it lives (the range's own device is hidden).
struct port_spy {
    // Each pair is (port, value) in the order written, so a test can compare sequences as well as
    // single values.
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    pc::port_handle handle;
    // The write handler captures this, so a spy has to stay where it was built: a copy would leave
    // the handler adding to the first object's list.
    port_spy(pc::machine& m, uint16_t base, uint16_t count) {
        handle = m.ports.claim(base, count,
                               pc::port_handlers{nullptr, [this](uint16_t p, uint8_t v) { writes.emplace_back(p, v); }});
    }
};

TEST(ChipDetect, CodecTypeAndRegisterFourShadowsByIdentity) {
    struct row {
        pc::codec_identity id;
        uint8_t type;
        uint8_t shadow4_other, shadow4_cs4231;
    };
    // Types 1 and 4 fill only shadow4_other and type 3 fills only shadow4_cs4231, while type 2
    // fills both.
    const row rows[] = {
        {pc::codec_identity::ad1848, 1, 0x25, 0x00},
        {pc::codec_identity::other, 4, 0x25, 0x00},
        {pc::codec_identity::cs4231, 3, 0x00, 0x2F},
        {pc::codec_identity::ad1845, 2, 0x25, 0x2F},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        // The identity goes into the settings before the machine is built from them, and each row
        // gets a machine of its own so nothing detected earlier carries over.
        pc::sound_card_settings s;
        s.codec = r.id;
        card_machine cm(s);
        EXPECT_EQ(detect_codec(CONTROL_BASE, FM_BASE, WSS_BASE), 1);
        EXPECT_EQ(chip.codec_type, r.type);
        EXPECT_EQ(chip.shadow4_other, r.shadow4_other);
        EXPECT_EQ(chip.shadow4_cs4231, r.shadow4_cs4231);
        EXPECT_EQ(pc::sound_card_config_register(cm.card(), 3), 0xA2);
        // The FM probe answered: register 1 bit 5 stays set.
        EXPECT_TRUE(pc::sound_card_config_register(cm.card(), 1) & 0x20);
        // MODE2 is left on only for the AD1845.
        EXPECT_EQ((cm.card().codec.reg[12] & 0x40) != 0, r.type == 2);
    }
}

TEST(ChipDetect, FailingFmProbeClearsOnlyBitFiveOfRegisterOne) {
    card_machine cm;
    // With the probe ports released, nothing answers the FM probe.
    cm.card().probe_ports.release();
    // start_layer is not called here, so both ports are set by hand; with the bases at zero the
    // register accesses below would not reach the card.
    chip.mc_base = CONTROL_BASE;
    chip.unlock_port = CONTROL_BASE + 2;
    // 0xC7 has bit 5 clear and bits on both sides of it set, so reading 0xC7 back shows that bit 5
    // ends clear and its neighbours survive.
    write_config_register(0xC7, 1);
    detect_codec(CONTROL_BASE, FM_BASE, WSS_BASE);
    EXPECT_EQ(read_config_register(1), 0xC7);
}

TEST(ChipDetect, PowerOnTableMergesIntoTheShadows) {
    card_machine cm;
    chip.mc_base = CONTROL_BASE;
    chip.unlock_port = CONTROL_BASE + 2;
    // Written before the layer starts, so finding 0x40 in shadow 0 afterwards shows that the start
    // keeps a value the card already held.
    write_config_register(0x40, 0);
    cm.start_layer();
    EXPECT_EQ(chip.config_shadow[0], 0x40);
    EXPECT_EQ(chip.config_shadow[2], 0x01);
    EXPECT_EQ(chip.config_shadow[3], 0xA2);
    // 0x2F is what detection leaves in this shadow; merging 0xA5 by OR gives 0xAF.
    EXPECT_EQ(chip.shadow4_cs4231, 0x2F | 0xA5);
    EXPECT_EQ(chip.config_shadow[5], 0x07);
    EXPECT_EQ(chip.config_shadow[6], 0x1A);
    EXPECT_EQ(card_opts.init_variant, 1);
    EXPECT_EQ(card_opts.fm_opl3, 1);
}

TEST(ChipCdrom, RegisterDecodeAndTheKeptIrq) {
    struct row {
        uint8_t reg0, reg1;
        uint16_t kind, port;
        uint8_t irq, dma;
    };
    // Register 0 bits 3-1 give the kind: 0x86 gives 3, its bit 7 playing no part. Register 1 holds
    // the port in bits 7-6, the IRQ in bits 4-2 and the DMA in bits 1-0: 0xD6 is 11, 101 and 10,
    // so 0x320, 10 and 1. Row order matters, as the last row expects the IRQ 3 of the row before
    // it.
    const row rows[] = {
        {0x00, 0x00, 0, 0x340, 0, 3},  {0x02, 0x44, 1, 0x330, 5, 3},   {0x04, 0x99, 2, 0x360, 11, 0},
        {0x86, 0xD6, 3, 0x320, 10, 1}, {0x08, 0x2F, 4, 0x340, 3, 4},   {0x08, 0x1F, 4, 0x340, 3, 4},
    };
    card_machine cm;
    chip.mc_base = CONTROL_BASE;
    chip.unlock_port = CONTROL_BASE + 2;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.reg1);
        write_config_register(r.reg0, 0);
        write_config_register(r.reg1, 1);
        EXPECT_EQ(read_cdrom_type(), r.kind);
        uint16_t port = 0;
        // These start at zero for each row, so the IRQ kept in the last row has to come from the
        // layer's own state and not from the caller's variable.
        uint8_t irq = 0, dma = 0;
        read_cdrom_resources(port, irq, dma);
        EXPECT_EQ(port, r.port);
        EXPECT_EQ(irq, r.irq);  // bits 4-2 = 111 keep the IRQ before
        EXPECT_EQ(dma, r.dma);
    }
    // A kind outside the table keeps the one before.
    write_config_register(0x0E, 0);
    // 0x0E decodes to kind 7, and the 4 is what the last row of the table left behind.
    EXPECT_EQ(read_cdrom_type(), 4);
}

TEST(ChipCdrom, InterfaceDriverSwitchesReadBackThroughTheGetter) {
    card_machine cm;
    cm.start_layer();
    const char line[] = "C:\\KEX16\\dskinit.sys /T:M /P:320 /I:10 /D:1";
    // The switches are applied after the layer has started, so the getter has to return the new
    // settings and not those found at the start.
    pc::apply_dskinit_switches(cm.tm.m, pc::decode_dskinit_switches(line, int(std::strlen(line))));
    uint8_t kind = 0;
    uint16_t port = 0, irq = 0, dma = 0;
    get_cdrom_interface(kind, port, irq, dma);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(port, 0x320);
    EXPECT_EQ(irq, 10);
    EXPECT_EQ(dma, 1);
    EXPECT_EQ(card.cdrom_readback_done, 1);
}

TEST(ChipDma, SelectChannelSetsPortsAndModesOnlyForZeroOneThree) {
    struct row {
        uint8_t channel;
        uint8_t mask, play, capture;
        uint16_t address_port, page_port;
    };
    // The values follow from the channel: mask 4 + n, play mode 0x48 + n, capture mode 0x44 + n
    // and address port 2n, so channel 3 gives 0x07, 0x4B, 0x47 and 6. The page ports follow no
    // such rule and are listed one by one.
    const row rows[] = {{0, 0x04, 0x48, 0x44, 0, 0x87}, {1, 0x05, 0x49, 0x45, 2, 0x83}, {3, 0x07, 0x4B, 0x47, 6, 0x82}};
    for (const auto& r : rows) {
        // Cleared for each row, so a value left by the channel before cannot satisfy the checks.
        chip = chip_state{};
        set_irq_dma_values(7, r.channel, 0, 0, 0);
        select_dma_channel();
        EXPECT_EQ(chip.dma_mask_value, r.mask);
        EXPECT_EQ(chip.dma_play_mode, r.play);
        EXPECT_EQ(chip.dma_capture_mode, r.capture);
        EXPECT_EQ(chip.dma_address_port, r.address_port);
        EXPECT_EQ(chip.dma_page_port, r.page_port);
        EXPECT_EQ(chip.active_irq, 7);
        EXPECT_EQ(chip.active_dma, r.channel);
    }
    // Channel 5 is refused as a whole: IRQ 9 is not taken over either, and everything stays as the
    // row for channel 3 left it.
    set_irq_dma_values(9, 5, 0, 0, 0);
    select_dma_channel();
    EXPECT_EQ(chip.dma_mask_value, 0x07);
    EXPECT_EQ(chip.active_irq, 7);
    EXPECT_EQ(chip.active_dma, 3);
}

TEST(ChipDma, LinearAddressSplitsPageAndLowWord) {
    uint8_t page = 0;
    uint16_t low = 0;
    // 0x1234 * 16 + 0x10 = 0x12350, which splits into page 1 and low word 0x2350.
    linear_address(0x1234, 0x0010, page, low);
    EXPECT_EQ(page, 0x01);
    EXPECT_EQ(low, 0x2350);
    linear_address(0xF800, 0x0000, page, low);
    EXPECT_EQ(page, 0x0F);
    EXPECT_EQ(low, 0x8000);
}

TEST(ChipIrq, VectorMaskAndEndOfInterruptByLine) {
    struct row {
        uint8_t irq;
        uint8_t vector;
        uint16_t mask_port;
        uint8_t mask_bit;
        std::vector<std::pair<uint16_t, uint8_t>> eoi;
    };
    const row rows[] = {
        {5, 0x0D, 0x21, 0x20, {{0x20, 0x65}}},
        {7, 0x0F, 0x21, 0x80, {{0x20, 0x20}}},
        {9, 0x71, 0xA1, 0x02, {{0xA0, 0x61}, {0x20, 0x62}}},
        {15, 0x77, 0xA1, 0x80, {{0xA0, 0x67}, {0x20, 0x62}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.irq));
        card_machine cm;
        chip.active_irq = r.irq;
        // All lines start masked, so a clear bit after hook_irq can only be its work.
        dos::outp(r.mask_port, 0xFF);
        pc::far_addr before = dos::getvect(r.vector);
        hook_irq([](dos::regs&) {});
        EXPECT_NE(dos::getvect(r.vector), before);
        EXPECT_EQ(dos::inp(r.mask_port) & r.mask_bit, 0);
        unhook_irq();
        EXPECT_EQ(dos::getvect(r.vector), before);
        EXPECT_EQ(dos::inp(r.mask_port) & r.mask_bit, r.mask_bit);
        // Claimed after unhook_irq and one port wide, so the spies hide neither mask port while
        // the mask is being checked and record only what send_eoi writes.
        port_spy pic1(cm.tm.m, 0x20, 1), pic2(cm.tm.m, 0xA0, 1);
        send_eoi();
        // The two spies keep separate lists, so the joined list puts 0xA0 first whatever the order
        // in time; the comparison covers the values each controller got.
        std::vector<std::pair<uint16_t, uint8_t>> seen = pic2.writes;
        seen.insert(seen.end(), pic1.writes.begin(), pic1.writes.end());
        EXPECT_EQ(seen, r.eoi);
    }
}

TEST(ChipDsp, BusyForeverTimesOutAfterItsReadsAndWritesNothing) {
    card_machine cm;
    set_base_ports(SB_BASE, WSS_BASE);
    port_spy spy(cm.tm.m, SB_BASE + 0xC, 1);  // reads FFh: busy for good
    pc::sim_ns start = cm.now();
    EXPECT_EQ(write_dsp(0xD1), 2);
    EXPECT_TRUE(spy.writes.empty());
    pc::sim_ns elapsed = cm.now() - start;
    // Simulated time stands in for a count of reads: 65535 polls at one platform call each set the
    // lower bound, and the upper bound of twice that shows the wait ends.
    EXPECT_GE(elapsed, 65535 * pc::PLATFORM_CALL_COST_NS);
    EXPECT_LT(elapsed, 2 * 65535 * pc::PLATFORM_CALL_COST_NS);
}

TEST(ChipPorts, AccessesWithBasesStillZeroNeverReachTheDmaController) {
    card_machine cm;
    // A register offset added to a base of zero would land in ports 0-0Fh, where the first DMA
    // controller sits, so the spy covers that whole range. The layer is left unstarted to keep the
    // bases at zero.
    port_spy dma(cm.tm.m, 0x00, 0x10);
    write_config_register(0x55, 3);
    EXPECT_EQ(read_config_register(3), 0xFF);
    write_codec_register(0x12, 6);
    write_sbpro_mixer(0x22, 0xEE);
    EXPECT_EQ(write_dsp(0x14), 2);
    opl3_write(0xB0, 0x2A);
    mute_codec_outputs();
    EXPECT_TRUE(dma.writes.empty());
}

TEST(ChipCodec, MixerMuteMarksAndTheMutedDac) {
    card_machine cm;
    cm.start_layer();
    set_base_ports(SB_BASE, WSS_BASE);
    // The mark has to be set before set_codec_mixer, which uses it to decide whether 0x1F means
    // silent: marked FM becomes 0x1F | 0x80 = 0x9F, unmarked CD stays 0x1F.
    card_opts.fm_mute_mark = 1;
    set_codec_mixer(0x09, 0x0A, 0x1F, 0x1F, 0x1F, 0x05, 0x03);
    const auto& reg = cm.card().codec.reg;
    EXPECT_EQ(reg[6], 0x89);  // the DAC stays muted until playback
    EXPECT_EQ(reg[7], 0x8A);
    EXPECT_EQ(reg[4], 0x9F);  // FM marked: full attenuation gets the mute bit
    EXPECT_EQ(reg[5], 0x9F);
    EXPECT_EQ(reg[2], 0x1F);  // CD not marked: 1Fh stays audible
    EXPECT_EQ(reg[3], 0x05);
    EXPECT_EQ(reg[0] & 0x1F, 0x03);
    // The shadow carries the mute bit too, matching what was written to register 4.
    EXPECT_EQ(chip.aux2_left, 0x9F);
}

TEST(ChipCodec, EndOfRunWritesTheShadowOfTheCodecType) {
    card_machine cm;
    cm.start_layer();
    set_base_ports(SB_BASE, WSS_BASE);
    // Only the left level is set: muting keeps it under the mute bit (0x09 | 0x80 = 0x89), while
    // the right side comes out as a bare 0x80.
    chip.dac_left = 0x09;
    mute_dac_outputs();
    EXPECT_EQ(cm.card().codec.reg[6], 0x89);
    EXPECT_EQ(cm.card().codec.reg[7], 0x80);
    EXPECT_EQ(pc::sound_card_config_register(cm.card(), 4), uint8_t(chip.shadow4_cs4231 | 0x80));
}

TEST(ChipOpl, BankOneDataGoesToTheBankZeroDataPort) {
    card_machine cm;
    cm.start_layer();
    // Claimed after start_layer so that its FM writes stay out of the list, and four ports wide so
    // that data sent to 0x38B would show up.
    port_spy fm(cm.tm.m, 0x388, 4);
    opl3_write(0x105, 0x01);
    opl3_write(0x0B0, 0x2A);
    // Register 0x105 puts its index 0x05 on 0x38A, the bank one index port, but its data on 0x389;
    // register 0x0B0 uses 0x388 and the same 0x389.
    std::vector<std::pair<uint16_t, uint8_t>> expected = {{0x38A, 0x05}, {0x389, 0x01}, {0x388, 0xB0}, {0x389, 0x2A}};
    EXPECT_EQ(fm.writes, expected);
}

}  // namespace
