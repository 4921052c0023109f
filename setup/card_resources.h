// The record the set-up program hands the card's resources around in.
#pragma once
#include <cstdint>

namespace setup {

// The card's resources and modes as one set, in the card layer's order: what
// the screens and the command line pick, what the card layer programs and
// what it last stored.
struct card_resources {
    uint8_t mode = 0;  // 0 Sound Blaster Pro, 1 Windows Sound System
    uint16_t sb_port = 0, sb_irq = 0, sb_dma = 0;
    uint16_t wss_port = 0, wss_irq = 0, wss_play_dma = 0, wss_capture_dma = 0;
    uint8_t mpu_on = 0;
    uint16_t mpu_port = 0, mpu_irq = 0;
    uint8_t gameport_off = 0;
    uint8_t input_source = 0;  // 0 microphone, 1 line
    uint8_t mic_boost = 0;     // microphone +20 dB
};

}  // namespace setup
