/*
 * Streams 16-bit stereo samples into a WAV file whose length is known only at the end. wav_open
 * writes a header for zero frames, wav_append adds samples and counts them, and wav_close rewinds
 * to overwrite the header with the real sizes. A write error sets `failed`, which stops further
 * appending and makes wav_close return false.
 */
#include "platform/host/wav_writer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/audio/mixer.h"

namespace host {

namespace {

constexpr uint32_t WAV_HEADER_BYTES = 44;
constexpr uint16_t CHANNELS = 2;
constexpr uint16_t BITS = 16;
constexpr uint32_t BYTES_PER_FRAME = CHANNELS * BITS / 8;
// A RIFF size is 32 bits; stop before it would overflow.
constexpr uint32_t MAX_FRAMES = (0xFFFFFFFFu - WAV_HEADER_BYTES) / BYTES_PER_FRAME;

// Stores the low byte first whatever the host's byte order, as WAV requires.
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}

std::array<uint8_t, WAV_HEADER_BYTES> header(uint32_t frames) {
    std::array<uint8_t, WAV_HEADER_BYTES> h{};
    uint32_t data_bytes = frames * BYTES_PER_FRAME;
    std::copy_n("RIFF", 4, h.begin());
    put32(&h[4], 36 + data_bytes);
    std::copy_n("WAVEfmt ", 8, h.begin() + 8);
    put32(&h[16], 16);
    put16(&h[20], 1);  // PCM
    put16(&h[22], CHANNELS);
    put32(&h[24], pc::MIXER_RATE_HZ);
    put32(&h[28], pc::MIXER_RATE_HZ * BYTES_PER_FRAME);
    put16(&h[32], uint16_t(BYTES_PER_FRAME));
    put16(&h[34], BITS);
    std::copy_n("data", 4, h.begin() + 36);
    put32(&h[40], data_bytes);
    return h;
}

}  // namespace

// If the header cannot be written, the file stays open with `failed` set, and wav_close still has
// to close it.
bool wav_open(wav_writer& w, const std::string& path) {
    w = wav_writer{};
    w.file = std::fopen(path.c_str(), "wb");
    if (!w.file) return false;
    auto h = header(0);
    w.failed = std::fwrite(h.data(), 1, h.size(), w.file) != h.size();
    return !w.failed;
}

void wav_append(wav_writer& w, const int16_t* stereo, int frames) {
    if (!w.file || w.failed || frames <= 0) return;
    // Once the count reaches MAX_FRAMES, n is 0 and further sound is dropped without an error,
    // leaving a valid file.
    uint32_t n = std::min<uint32_t>(uint32_t(frames), MAX_FRAMES - w.frames);
    std::vector<uint8_t> bytes(size_t(n) * BYTES_PER_FRAME);
    for (size_t i = 0; i < size_t(n) * CHANNELS; ++i) put16(&bytes[i * 2], uint16_t(stereo[i]));
    if (std::fwrite(bytes.data(), 1, bytes.size(), w.file) != bytes.size()) w.failed = true;
    w.frames += n;
}

bool wav_close(wav_writer& w) {
    if (!w.file) return false;
    auto h = header(w.frames);
    if (std::fseek(w.file, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), w.file) != h.size())
        w.failed = true;
    if (std::fclose(w.file) != 0) w.failed = true;
    w.file = nullptr;
    return !w.failed;
}

}  // namespace host
