// Measurements of what the machine sounded (44.1 kHz stereo frames), for the
// card's tests: energies against a WAV file's own data, and note pitches.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/mixer.h"
#include "tests/support/pcsim_machine.h"

namespace card_test {

// A demo sound of the kit as the build made it.
inline std::string demo_sound(const char* name) {
    return kit_test::read_host_file(std::filesystem::path(KIT_BUILD_DIR) / "kitdata/sound" / name);
}

// Energy of channel c of a file's sound as the 44.1 kHz output holds each sample.
inline double file_energy(const std::string& sound, uint16_t bits, uint32_t rate, uint16_t channels, int c) {
    double e = 0;
    size_t frame = size_t(channels * bits / 8);
    for (size_t i = 0; i + frame <= sound.size(); i += frame) {
        double v;
        if (bits == 8) {
            v = (int(uint8_t(sound[i + size_t(c)])) - 128) * 256.0;
        } else {
            size_t k = i + size_t(2 * c);
            v = int16_t(uint8_t(sound[k]) | (uint8_t(sound[k + 1]) << 8));
        }
        e += v * v;
    }
    return e * pc::MIXER_RATE_HZ / rate;
}

inline double captured_energy(const std::vector<int16_t>& stereo, int c, size_t from_frame) {
    double e = 0;
    for (size_t i = from_frame * 2 + size_t(c); i < stereo.size(); i += 2) e += double(stereo[i]) * stereo[i];
    return e;
}

inline double dac_gain(uint8_t reg) { return (reg & 0x80) ? 0.0 : std::pow(10.0, -1.5 * (reg & 0x3F) / 20.0); }

// Dominant frequency between lo and hi (half-hertz steps) of a mono window.
inline double dominant_hz(const std::vector<double>& x, double lo, double hi) {
    double best = 0, best_power = -1;
    for (double f = lo; f <= hi; f += 0.5) {
        double w = 2 * M_PI * f / pc::MIXER_RATE_HZ, re = 0, im = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            re += x[i] * std::cos(w * double(i));
            im += x[i] * std::sin(w * double(i));
        }
        double power = re * re + im * im;
        if (power > best_power) {
            best_power = power;
            best = f;
        }
    }
    return best;
}

// The pitch of each note keyed on from `from_frame` on.
inline std::vector<double> note_pitches(const std::vector<int16_t>& stereo, size_t from_frame) {
    // Each note is keyed on for one delay: find the onsets by the jump in level,
    // and measure the pitch over the window that follows.
    std::vector<double> mono;
    for (size_t i = from_frame * 2; i + 1 < stereo.size(); i += 2) mono.push_back(stereo[i] + stereo[i + 1]);
    const size_t WINDOW = 4096, HOP = 256, LOOKBACK = 4;
    std::vector<double> levels;
    for (size_t start = 0; start + HOP <= mono.size(); start += HOP) {
        double level = 0;
        for (size_t i = start; i < start + HOP; ++i) level += mono[i] * mono[i];
        levels.push_back(level);
    }
    std::vector<double> pitches;
    size_t quiet_until = 0;
    for (size_t k = LOOKBACK; k < levels.size(); ++k) {
        size_t start = k * HOP;
        if (start < quiet_until || start + HOP + WINDOW > mono.size()) continue;
        if (levels[k] > 3 * levels[k - LOOKBACK] + 1e6) {  // an onset: the level jumped within 1024 frames
            std::vector<double> w(mono.begin() + long(start + HOP), mono.begin() + long(start + HOP + WINDOW));
            pitches.push_back(dominant_hz(w, 80, 150));
            quiet_until = start + WINDOW;
        }
    }
    return pitches;
}

}  // namespace card_test
