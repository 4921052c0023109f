// The mode-selection screen's working copy of the card's resources. It lives
// for the whole run and reaches the settings only through that screen's
// ACCEPT; the volume screen fills it from the settings in a volume-control
// run, and the sound test plays with what it holds.
#pragma once
#include <cstdint>

namespace setup {

struct mode_values {
    uint8_t mode = 0;              // 0 Sound Blaster Pro, 1 Windows Sound System
    uint16_t sb_port = 0;
    uint16_t sb_irq = 0;           // kept equal to run.chosen_sb_irq
    uint16_t sb_dma = 0;
    uint16_t wss_port = 0;
    uint16_t wss_irq = 0;
    uint16_t wss_play_dma = 0;
    uint16_t wss_capture_dma = 0;
    uint16_t fm_port = 0;          // shown only
    uint16_t gameport_base = 0;    // shown only
    uint8_t gameport_off = 0;
    uint8_t input_source = 0;
    uint8_t mpu_on = 0;
    uint16_t mpu_port = 0;
    uint16_t mpu_irq = 0;
};

inline mode_values mode_screen_values;

}  // namespace setup
