#include "platform/sound/fm_idle.h"

#include <array>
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

// One step of the rhythm noise generator, a shift register with feedback.
constexpr uint32_t noise_step(uint32_t x) { return (x >> 1) ^ ((x & 1) ? NOISE_TAPS : 0); }

// The generator is linear: 2^k steps at once are, for each bit of the state,
// what 2^k steps make of that bit alone.
using bit_images = std::array<uint32_t, 32>;

constexpr uint32_t apply(const bit_images& m, uint32_t x) {
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i)
        if ((x >> i) & 1) r ^= m[size_t(i)];
    return r;
}

constexpr std::array<bit_images, 32> make_noise_jumps() {
    std::array<bit_images, 32> jumps{};
    for (int i = 0; i < 32; ++i) jumps[0][size_t(i)] = noise_step(uint32_t(1) << i);
    for (size_t k = 1; k < jumps.size(); ++k)
        for (size_t i = 0; i < 32; ++i) jumps[k][i] = apply(jumps[k - 1], jumps[k - 1][i]);
    return jumps;
}

constexpr std::array<bit_images, 32> NOISE_JUMPS = make_noise_jumps();
constexpr uint32_t NOISE_JUMP_FROM = 64;  // fewer steps are cheaper one by one

uint32_t noise_after(uint32_t x, uint32_t n) {
    if (n < NOISE_JUMP_FROM) {
        for (uint32_t i = 0; i < n; ++i) x = noise_step(x);
        return x;
    }
    for (size_t k = 0; n; ++k, n >>= 1)
        if (n & 1) x = apply(NOISE_JUMPS[k], x);
    return x;
}

// The chip-wide clocks of `n` native samples, as synthesis would move them:
// tremolo and vibrato step when the timer passes a multiple of their period
// (the timer's wrap is a multiple of both), the noise generator every sample.
void step_clocks(opl3_chip& c, uint32_t n) {
    if (n == 0) return;
    const uint32_t t0 = c.timer;
    const uint32_t tremolo_steps = (t0 + n) / TREMOLO_EVERY - t0 / TREMOLO_EVERY;
    const uint32_t vibrato_steps = (t0 + n) / VIBRATO_EVERY - t0 / VIBRATO_EVERY;
    c.tremolopos = uint8_t((c.tremolopos + tremolo_steps) % TREMOLO_STEPS);
    int level = c.tremolopos < TREMOLO_STEPS / 2 ? c.tremolopos : TREMOLO_STEPS - c.tremolopos;
    c.tremolo = uint8_t(level >> c.tremoloshift);
    c.vibpos = uint8_t((c.vibpos + vibrato_steps) & 7);
    c.timer = uint16_t(t0 + n);
    c.noise = noise_after(c.noise, n);
    c.writebuf_samplecnt += n;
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
    if (frames <= 0) return true;
    // Each frame takes every native sample that is due, then moves the
    // resampler on one step: the samples due before the last frame's step.
    const int64_t due = int64_t(c.samplecnt) + int64_t(frames - 1) * RESAMPLE_STEP;
    const int64_t native = due > 0 ? due / c.rateratio : 0;
    c.samplecnt = int32_t(due - native * c.rateratio + RESAMPLE_STEP);
    step_clocks(c, uint32_t(native));
    out[0] = c.samples[0];
    out[1] = c.samples[1];
    return true;
}

void fm_render_frame(opl3_chip& c, fm_idle_state& s, int16_t out[2]) {
    if (!s.idle) {
        // The next native sample is due: see whether it is the first of a still stretch.
        if (c.samplecnt >= c.rateratio && stands_still(c)) s.idle = settles(c);
        OPL3_GenerateResampled(&c, out);
        return;
    }
    // Still: old and new samples are equal, so the interpolated frame is that value.
    uint32_t native = 0;
    while (c.samplecnt >= c.rateratio) {
        ++native;
        c.samplecnt -= c.rateratio;
    }
    step_clocks(c, native);
    out[0] = c.samples[0];
    out[1] = c.samples[1];
    c.samplecnt += RESAMPLE_STEP;
}

}  // namespace pc
