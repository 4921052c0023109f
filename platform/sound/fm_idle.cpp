#include "platform/sound/fm_idle.h"

#include <cstring>

extern "C" {
#include <adplug/nukedopl.h>
}

namespace pc {

namespace {

constexpr uint8_t ENVELOPE_OFF = 0;       // the emulator's envelope phase: run down
constexpr int16_t ENVELOPE_SILENT = 0x1FF;  // full attenuation
constexpr uint8_t RHYTHM_ON = 0x20;
constexpr int32_t RESAMPLE_STEP = 1 << 10;  // the resampler's fixed-point unit
constexpr uint32_t NOISE_TAPS = 0x400181;  // the rhythm noise generator's feedback
constexpr int TREMOLO_STEPS = 210;
constexpr int TREMOLO_EVERY = 0x40;   // samples per tremolo step
constexpr int VIBRATO_EVERY = 0x400;  // samples per vibrato step

// Nothing can sound or move: no key, every envelope run down, no
// frequency to turn a phase, and no rhythm section reading the noise.
bool stands_still(const opl3_chip& c) {
    if (c.rhy & RHYTHM_ON) return false;
    for (const opl3_slot& s : c.slot)
        if (s.key || s.eg_gen != ENVELOPE_OFF || s.eg_rout != ENVELOPE_SILENT) return false;
    for (const opl3_channel& ch : c.channel)
        if (ch.f_num) return false;
    return true;
}

// The chip-wide clocks of one native sample, as synthesis would move them.
void step_clocks(opl3_chip& c) {
    if ((c.timer & (TREMOLO_EVERY - 1)) == TREMOLO_EVERY - 1) c.tremolopos = uint8_t((c.tremolopos + 1) % TREMOLO_STEPS);
    int level = c.tremolopos < TREMOLO_STEPS / 2 ? c.tremolopos : TREMOLO_STEPS - c.tremolopos;
    c.tremolo = uint8_t(level >> c.tremoloshift);
    if ((c.timer & (VIBRATO_EVERY - 1)) == VIBRATO_EVERY - 1) c.vibpos = uint8_t((c.vibpos + 1) & 7);
    c.timer = uint16_t(c.timer + 1);
    c.noise = (c.noise >> 1) ^ ((c.noise & 1) ? NOISE_TAPS : 0);
    c.writebuf_samplecnt++;
}

// One synthesised sample that changes no operator, channel or output value
// shows that the chip has settled where it stands still.
bool settles(opl3_chip& c) {
    static_assert(sizeof(c.slot) + sizeof(c.channel) < 8192);
    unsigned char before[sizeof(c.slot) + sizeof(c.channel)];
    std::memcpy(before, c.slot, sizeof(c.slot));
    std::memcpy(before + sizeof(c.slot), c.channel, sizeof(c.channel));
    int32_t mix[2] = {c.mixbuff[0], c.mixbuff[1]};
    c.oldsamples[0] = c.samples[0];
    c.oldsamples[1] = c.samples[1];
    OPL3_Generate(&c, c.samples);
    c.samplecnt -= c.rateratio;
    return std::memcmp(before, c.slot, sizeof(c.slot)) == 0 &&
           std::memcmp(before + sizeof(c.slot), c.channel, sizeof(c.channel)) == 0 && mix[0] == c.mixbuff[0] &&
           mix[1] == c.mixbuff[1] && c.oldsamples[0] == c.samples[0] && c.oldsamples[1] == c.samples[1];
}

}  // namespace

bool fm_render_still(opl3_chip& c, const fm_idle_state& s, int frames, int16_t out[2]) {
    if (!s.idle) return false;
    for (int i = 0; i < frames; ++i) {
        while (c.samplecnt >= c.rateratio) {
            step_clocks(c);
            c.samplecnt -= c.rateratio;
        }
        c.samplecnt += RESAMPLE_STEP;
    }
    out[0] = c.samples[0];
    out[1] = c.samples[1];
    return true;
}

void fm_render_frame(opl3_chip& c, fm_idle_state& s, int16_t out[2]) {
    if (!s.idle) {
        // The next native sample is due: see whether it is the first of a still stretch.
        if (s.enabled && c.samplecnt >= c.rateratio && stands_still(c)) s.idle = settles(c);
        OPL3_GenerateResampled(&c, out);
        return;
    }
    // Still: old and new samples are equal, so the interpolated frame is that value.
    while (c.samplecnt >= c.rateratio) {
        step_clocks(c);
        c.samplecnt -= c.rateratio;
    }
    out[0] = c.samples[0];
    out[1] = c.samples[1];
    c.samplecnt += RESAMPLE_STEP;
}

}  // namespace pc
