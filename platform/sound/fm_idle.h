// The FM chip's idle stretch: while every operator is keyed off with its
// envelope run down, no channel has a frequency and the rhythm section is off,
// the chip's output stands still and only its clocks move. Those are stepped
// without synthesising, so the output stays the same sample for sample.
#pragma once
#include <cstdint>

struct _opl3_chip;

namespace pc {

struct fm_idle_state {
    bool idle = false;  // the chip stands still; frames come from the clocks alone
};

// One output frame at the mixer's rate, as the emulator's resampled output gives it.
void fm_render_frame(_opl3_chip& chip, fm_idle_state& s, int16_t out[2]);
// While the chip stands still: steps its clocks over `frames` output frames and
// gives the value every one of them has; false (nothing done) when it does not.
bool fm_render_still(_opl3_chip& chip, const fm_idle_state& s, int frames, int16_t out[2]);
// A register write may wake the chip: synthesis resumes from the next frame.
inline void fm_register_written(fm_idle_state& s) { s.idle = false; }

}  // namespace pc
