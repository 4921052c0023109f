// A test machine with the sound card, the card layer reset, and the machine's
// sound captured.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/sound/card.h"
#include "setup/card.h"
#include "setup/chip.h"
#include "tests/support/machine_fixture.h"

namespace card_test {

constexpr uint16_t CONTROL_BASE = 0xF0D;  // the control device's 30Dh OR 0C00h
constexpr uint16_t FM_BASE = 0x380;
constexpr uint16_t SB_BASE = 0x220, WSS_BASE = 0x530;
constexpr uint16_t AUDIO_IRQ = 5, PLAY_DMA = 1, CAPTURE_DMA = 0;

struct card_machine {
    kit_test::test_machine tm;
    std::vector<int16_t> captured;  // stereo frames at 44.1 kHz

    explicit card_machine(const pc::sound_card_settings& s = {}) {
        setup::chip = setup::chip_state{};
        setup::card_opts = setup::card_options{};
        setup::card = setup::card_settings{};
        pc::attach_sound_card(tm.m, s);
        tm.m.audio->sinks.push_back(
            [this](const int16_t* p, int n) { captured.insert(captured.end(), p, p + 2 * n); });
        pc::run_for(tm.m, 10 * pc::NS_PER_MS);
    }
    pc::sound_card& card() { return *tm.m.card; }
    pc::sim_ns now() const { return tm.m.clock.now; }
    // The card as the set-up program's start-up leaves it.
    void start_layer() { setup::init_card_defaults(CONTROL_BASE, FM_BASE, WSS_BASE); }
    int configure(uint8_t mode) {
        return setup::configure_card_and_test(
            {mode, SB_BASE, AUDIO_IRQ, PLAY_DMA, WSS_BASE, AUDIO_IRQ, PLAY_DMA, CAPTURE_DMA, 1, 0x330, 9, 0, 1, 0});
    }
    size_t frames() const { return captured.size() / 2; }
};

}  // namespace card_test
