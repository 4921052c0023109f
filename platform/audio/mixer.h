// The machine's sound output: every sounding device is a source that renders
// itself lazily up to "now"; the mixer sums them at 44.1 kHz stereo for the
// host (SDL audio, or the WAV capture of --audio-out).
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <vector>

#include "platform/core/clock.h"

namespace pc {

struct machine;

constexpr int MIXER_RATE_HZ = 44100;

struct audio_source {
    const char* name;
    // Appends `frames` stereo frames (left, right interleaved, 16-bit) covering the
    // time from the last render on. Devices catch up their own state first.
    std::function<void(int frames, std::vector<int16_t>& out)> render;
};

class audio_source_handle;

struct audio_mixer {
    std::list<std::pair<uint64_t, audio_source>> sources;
    uint64_t next_id = 1;
    int64_t frames_done = 0;  // frames mixed since power-on
    // Receives each mixed block (WAV capture, SDL queue).
    std::vector<std::function<void(const int16_t* stereo, int frames)>> sinks;
};

class audio_source_handle {
public:
    audio_source_handle() = default;
    audio_source_handle(audio_mixer* m, uint64_t id) : mixer_(m), id_(id) {}
    audio_source_handle(audio_source_handle&& o) noexcept : mixer_(o.mixer_), id_(o.id_) { o.mixer_ = nullptr; }
    audio_source_handle& operator=(audio_source_handle&& o) noexcept;
    audio_source_handle(const audio_source_handle&) = delete;
    audio_source_handle& operator=(const audio_source_handle&) = delete;
    ~audio_source_handle() { release(); }
    void release();

private:
    audio_mixer* mixer_ = nullptr;
    uint64_t id_ = 0;
};

void attach_audio_mixer(machine& m);
[[nodiscard]] audio_source_handle add_audio_source(machine& m, audio_source source);
// Mixes every source up to the machine's current time and hands the blocks to the sinks.
// Devices call it before they change what they sound, so every sample lands at its time.
void mix_audio_until_now(machine& m);

}  // namespace pc
