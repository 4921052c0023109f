// Card control: the mixer mapping, the self-test results against healthy and
// faulty cards, and what applying resources leaves in the chip.
#include <gtest/gtest.h>

#include "platform/core/machine.h"
#include "tests/setup/card/card_fixture.h"

namespace {

using namespace card_test;
using namespace setup;

// The DAC and aux values are attenuations, so they fall as the level rises. Levels 0 and 1 both
// give an aux value of 31, and the mark is what separates silence from the quietest audible step.
// Levels outside 0 to 99, here 100 and -1, give 0 throughout.
TEST(MixerMapping, LevelsToCodecValues) {
    struct row {
        int x;
        uint8_t dac, aux, aux_mark, gain;
    };
    const row rows[] = {
        {0, 63, 31, 1, 0},  {1, 60, 31, 0, 0},   {5, 48, 30, 0, 1},  {6, 47, 29, 0, 1},  {25, 18, 24, 0, 6},
        {26, 18, 24, 0, 6}, {56, 10, 14, 0, 10}, {98, 0, 0, 0, 15},  {99, 0, 0, 0, 15},  {100, 0, 0, 0, 0},
        {-1, 0, 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.x);
        // Starts at 0 for each row, since aux_value_for_level reports silence by setting it and a
        // mark left over from level 0 would spoil the next check.
        uint8_t mark = 0;
        EXPECT_EQ(dac_value_for_level(r.x), r.dac);
        EXPECT_EQ(aux_value_for_level(r.x, mark), r.aux);
        EXPECT_EQ(mark, r.aux_mark);
        EXPECT_EQ(input_gain_for_level(r.x), r.gain);
    }
}

// The first level goes in the high nibble and the second in the low one: 99 becomes Eh and 75
// becomes Ah. A level of 100 is out of range and gives 0.
TEST(MixerMapping, SoundBlasterPairs) {
    EXPECT_EQ(sbpro_pair(99, 99), 0xEE);
    EXPECT_EQ(sbpro_pair(75, 75), 0xAA);
    EXPECT_EQ(sbpro_pair(0, 0), 0x00);
    EXPECT_EQ(sbpro_pair(99, 0), 0xE0);
    EXPECT_EQ(sbpro_pair(100, 99), 0x0E);
}

TEST(MixerLevels, MasterZeroMutesEverything) {
    card_machine cm;
    cm.start_layer();
    set_base_ports(SB_BASE, WSS_BASE);
    set_mixer_levels(0, 0, 85, 85, 75, 75, 75, 75, 75, 99);
    const auto& reg = cm.card().codec.reg;
    // Bit 7 is the codec's mute bit, here together with the largest attenuation, 63. The aux
    // registers below show the same pattern: 9Fh is 80h with 31.
    EXPECT_EQ(reg[6], 0x80 | 63);
    EXPECT_EQ(reg[4], 0x9F);
    EXPECT_EQ(reg[5], 0x9F);
    EXPECT_EQ(reg[2], 0x9F);
    EXPECT_EQ(reg[3], 0x9F);
    EXPECT_EQ(reg[0] & 0x1F, 0);
    EXPECT_EQ(cm.card().sb_mixer[0x22], 0x00);
    // The Sound Blaster mixer has a master volume of its own at 22h, so the voice pair at 04h
    // keeps its unscaled 85 while the master alone goes to 0.
    EXPECT_EQ(cm.card().sb_mixer[0x04], sbpro_pair(85, 85));
    EXPECT_EQ(card_opts.fm_mute_mark, 0);
    EXPECT_EQ(card.mixer_levels_set, 1);
    EXPECT_EQ(card.settings_stored, 1);
}

TEST(MixerLevels, ScaledByMasterAndLimitedToTheMaximum) {
    card_machine cm;
    cm.start_layer();
    set_base_ports(SB_BASE, WSS_BASE);
    // Voice 85 x master 75 / 100 = 63; 85 x 99 / 100 = 84, limited to 70. CD 2 scales to 1: 1Fh, audible.
    set_mixer_levels(75, 99, 85, 85, 99, 99, 2, 2, 99, 70);
    const auto& reg = cm.card().codec.reg;
    // The mute bit is expected even at level 63, so on the DAC registers it does not follow from
    // the level as it does on the aux registers.
    EXPECT_EQ(reg[6], 0x80 | dac_value_for_level(63));
    EXPECT_EQ(reg[7], 0x80 | dac_value_for_level(70));
    uint8_t mark = 0;
    // 99 x 99 / 100 = 98, limited to 70. The level is audible, so no mute bit is added.
    EXPECT_EQ(reg[5], aux_value_for_level(70, mark));
    EXPECT_EQ(reg[2], 0x1F);
    EXPECT_EQ(reg[3], 0x1F);
}

// The left level, 1 x 75 / 100 = 0, sets the mark. The right level, 2 x 99 / 100 = 1, also maps to
// 31 and does not clear the mark, so both registers get 80h with 31. With both sides at 1, as in
// the test before, they stay at 1Fh.
TEST(MixerLevels, PairSharesItsMuteMarkSoOneSilentSideMutesTheOthersFullAttenuation) {
    card_machine cm;
    cm.start_layer();
    set_base_ports(SB_BASE, WSS_BASE);
    set_mixer_levels(75, 99, 85, 85, 75, 75, 1, 2, 75, 99);  // CD left scales to 0, right to 1
    EXPECT_EQ(cm.card().codec.reg[2], 0x9F);
    EXPECT_EQ(cm.card().codec.reg[3], 0x9F);
}

// One simulated card with its faults, the mode to configure and the result code expected.
struct configure_case {
    const char* name;
    bool dsp_dead, irq_missing;
    pc::codec_identity codec;
    uint8_t mode;
    int expected;
};

class ConfigureAndTest : public ::testing::TestWithParam<configure_case> {};

TEST_P(ConfigureAndTest, ResultCodeWithinBoundedWaits) {
    const configure_case& c = GetParam();
    // The faults have to be in the settings before card_machine is built, because its constructor
    // attaches the card.
    pc::sound_card_settings s;
    s.dsp_dead = c.dsp_dead;
    s.irq_missing = c.irq_missing;
    s.codec = c.codec;
    card_machine cm(s);
    cm.start_layer();
    pc::sim_ns start = cm.now();
    EXPECT_EQ(cm.configure(c.mode), c.expected);
    // Measured on the machine's simulated clock, so the limit does not depend on the speed of the
    // host. It shows that waits on a card that does not answer give up.
    EXPECT_LT(cm.now() - start, 60 * pc::NS_PER_S);
    // The mode is recorded even when the self-test fails.
    EXPECT_EQ(card.card_mode, c.mode);
}

using pc::codec_identity;
// Mode 0 tests the Sound Blaster side and mode 1 the codec, so one missing interrupt gives -2 or
// -5 depending on the mode. Mode 3 selects neither: it returns 0 even with a dead DSP, no
// interrupt and no codec.
INSTANTIATE_TEST_SUITE_P(Cards, ConfigureAndTest,
                         ::testing::Values(configure_case{"HealthySoundBlaster", false, false, codec_identity::cs4231, 0, 0},
                                           configure_case{"HealthyCodec", false, false, codec_identity::cs4231, 1, 0},
                                           configure_case{"HealthyAd1848Codec", false, false, codec_identity::ad1848, 1, 0},
                                           configure_case{"DeadDsp", true, false, codec_identity::cs4231, 0, -1},
                                           configure_case{"MissingIrqSoundBlaster", false, true, codec_identity::cs4231, 0, -2},
                                           configure_case{"MissingIrqCodec", false, true, codec_identity::cs4231, 1, -5},
                                           configure_case{"AbsentCodec", false, false, codec_identity::absent, 1, -4},
                                           configure_case{"NoModeSelected", true, true, codec_identity::absent, 3, 0}),
                         [](const ::testing::TestParamInfo<configure_case>& i) { return std::string(i.param.name); });

// Channel 3 is requested where the fixture's usual channel is 1. The Sound Blaster side has its
// own code for this, -3, while the codec side gives -5, the same as for a missing interrupt.
TEST(ConfigureAndTestDma, OnAChannelTheCardDoesNotUseFails) {
    card_machine cm;
    cm.start_layer();
    EXPECT_EQ(configure_card_and_test({0, SB_BASE, AUDIO_IRQ, 3, WSS_BASE, AUDIO_IRQ, 3, 0, 1, 0x330, 9, 0, 1, 0}), -3);
    EXPECT_EQ(configure_card_and_test({1, SB_BASE, AUDIO_IRQ, 3, WSS_BASE, AUDIO_IRQ, 3, 0, 1, 0x330, 9, 0, 1, 0}), -5);
}

TEST(ApplyResources, ChipRegistersStoredSettingsAndTheFirstMixerOnlyWithSwitchThreeUndone) {
    card_machine cm;
    cm.start_layer();
    // The options are set before the apply, which is what carries them into the chip's registers.
    set_card_options(3, 1, 0, 1, 1, 0);
    set_synth_options(0, 1);
    apply_card_resources({1, SB_BASE, AUDIO_IRQ, PLAY_DMA, WSS_BASE, AUDIO_IRQ, PLAY_DMA, CAPTURE_DMA, 1, 0x330, 9, 0,
                          1, 1});
    // A reference to the live registers, as is reg below, so the checks after the second apply see
    // its changes.
    const auto& cfg = cm.card().config.reg;
    EXPECT_TRUE(cfg[0] & 0x80);          // WSS mode
    EXPECT_TRUE(cfg[3] & 0x08);          // OPL2 mode
    EXPECT_EQ(cfg[2], 0x00);             // /3's write is rewritten from shadow 2 (bit 3 clear)
    EXPECT_EQ(cfg[5] & 0x05, 0x01);
    EXPECT_EQ(cfg[6], 0x1A);
    EXPECT_EQ(cfg[4], 0xAB);             // codec access closed again
    const auto& reg = cm.card().codec.reg;
    EXPECT_EQ(reg[10], 0x82);            // /c
    EXPECT_EQ(reg[26] & 0xC0, 0x00);     // mono input on
    EXPECT_EQ(reg[0] & 0xE0, 0x20);      // line input with the microphone boost
    EXPECT_EQ(reg[8], 0x0F);             // init variant 3's clock format
    EXPECT_EQ(chip.shadow4_other & 0x09, 0x08);  // /c set bit 3, /m cleared bit 0
    EXPECT_EQ(card.resources.wss_port, WSS_BASE);
    EXPECT_EQ(card.resources.input_source, 1);
    EXPECT_EQ(card.mixer_levels_set, 1);

    // A later apply leaves the mixer as the volume screen set it.
    set_mixer_levels(99, 99, 99, 99, 99, 99, 99, 99, 99, 99);
    // Sampled after the volume change and before the second apply, so an apply that set the mixer
    // up again with other levels would alter it.
    uint8_t fm = reg[4];
    apply_card_resources({0, SB_BASE, AUDIO_IRQ, PLAY_DMA, WSS_BASE, AUDIO_IRQ, PLAY_DMA, CAPTURE_DMA, 1, 0x330, 9, 0,
                          1, 0});
    EXPECT_EQ(reg[4], fm);
    // The second apply uses mode 0, which must clear the WSS bit that the first one set.
    EXPECT_FALSE(cfg[0] & 0x80);
}

TEST(FinishSetup, BoardPortPairOnlyWithTheOption) {
    for (uint8_t flag : {0, 1}) {
        card_machine cm;
        cm.start_layer();
        set_card_options(1, 0, 0, 0, 0, flag);
        // Declared before the spy, so it is destroyed after the handler that holds a reference to
        // it.
        std::vector<std::pair<uint16_t, uint8_t>> writes;
        pc::port_handle spy = cm.tm.m.ports.claim(
            0x22, 2, pc::port_handlers{nullptr, [&](uint16_t p, uint8_t v) { writes.emplace_back(p, v); }});
        EXPECT_EQ(finish_card_setup(), 0);
        std::vector<std::pair<uint16_t, uint8_t>> expected;
        if (flag) expected = {{0x22, 0x01}, {0x23, 0xE8}};
        // Compares the whole sequence: an index write to 22h must come before the data write to
        // 23h, and without the option neither port may be touched.
        EXPECT_EQ(writes, expected);
    }
}

TEST(CardGetters, ReportTheStoredSettings) {
    card_machine cm;
    // Each port, interrupt and channel differs from the fixture's usual one, so a getter that
    // returned defaults would be caught.
    store_card_settings({1, 0x240, 7, 3, 0x604, 10, 0, 1, 0, 0x300, 5, 1, 0, 1});
    uint16_t port = 0, irq = 0, play = 0, capture = 0;
    get_wss_settings(port, irq, play, capture);
    EXPECT_EQ(port, 0x604);
    EXPECT_EQ(irq, 10);
    EXPECT_EQ(capture, 1);
    uint16_t dma = 0;
    get_sb_settings(port, irq, dma);
    EXPECT_EQ(port, 0x240);
    EXPECT_EQ(dma, 3);
    get_mpu_settings(port, irq);
    EXPECT_EQ(port, 0x300);
    EXPECT_FALSE(mpu_enabled());
    // True after a mere store: it tells that settings are held, not that a card was programmed.
    EXPECT_TRUE(settings_applied());
    EXPECT_EQ(card.card_mode, 3);  // storing is not programming
}

}  // namespace
