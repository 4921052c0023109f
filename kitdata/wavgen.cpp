// Build-time tool: writes the sound test's demo sounds. The player skips the
// first 496 bytes of a file, so the sound starts there; the bytes between the
// 44-byte header and offset 496 are silence inside the data chunk.
//
//   wavgen OUT_DIR   ->  OUT_DIR/demo8.wav   8-bit mono, 11025 Hz
//                        OUT_DIR/demo16.wav  16-bit stereo, 22050 Hz
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kitdata/gen_bytes.h"

namespace {

constexpr size_t HEADER_BYTES = 44;
constexpr size_t SOUND_OFFSET = 496;
constexpr double PI = 3.14159265358979323846;

struct demo_sound {
    const char* name;
    uint32_t rate_hz;
    uint16_t channels;
    uint16_t bits;
    double seconds;
};

using gen::put16;
using gen::put32;

// A three-note chime (C5, E5, G5), each note decaying; the right channel a fifth above.
double chime(double t, int channel) {
    static const double NOTES_HZ[] = {523.25, 659.25, 783.99};
    constexpr double NOTE_SECONDS = 0.4;
    double v = 0;
    for (int n = 0; n < 3; ++n) {
        double start = n * NOTE_SECONDS;
        if (t < start) continue;
        double f = NOTES_HZ[n] * (channel ? 1.5 : 1.0);
        v += 0.3 * std::exp(-3.0 * (t - start)) * std::sin(2 * PI * f * (t - start));
    }
    return v;
}

std::vector<uint8_t> make_wav(const demo_sound& s) {
    uint16_t frame_bytes = uint16_t(s.channels * s.bits / 8);
    size_t pad_frames = (SOUND_OFFSET - HEADER_BYTES) / frame_bytes;
    size_t sound_frames = size_t(s.seconds * s.rate_hz);
    uint32_t data_bytes = uint32_t((pad_frames + sound_frames) * frame_bytes);

    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(out, 36 + data_bytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);
    put16(out, s.channels);
    put32(out, s.rate_hz);
    put32(out, s.rate_hz * frame_bytes);
    put16(out, frame_bytes);
    put16(out, s.bits);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, data_bytes);

    for (size_t i = 0; i < pad_frames + sound_frames; ++i) {
        double t = i < pad_frames ? -1 : double(i - pad_frames) / s.rate_hz;
        for (int c = 0; c < s.channels; ++c) {
            double v = t < 0 ? 0 : chime(t, c);
            if (s.bits == 8)
                out.push_back(uint8_t(std::lround(128 + 127 * v)));
            else
                put16(out, uint16_t(int16_t(std::lround(32767 * v))));
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wavgen OUT_DIR\n");
        return 2;
    }
    const demo_sound sounds[] = {
        {"demo8.wav", 11025, 1, 8, 1.6},
        {"demo16.wav", 22050, 2, 16, 1.6},
    };
    for (const auto& s : sounds) {
        std::vector<uint8_t> bytes = make_wav(s);
        if (!gen::write_file("wavgen", std::string(argv[1]) + "/" + s.name, bytes)) return 1;
    }
    return 0;
}
