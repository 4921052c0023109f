/*
 * Keeps the list of sound sources and turns elapsed machine time into mixed stereo frames. Adding
 * a source first mixes up to the present, then hands back a handle whose release takes the source
 * out again. The count of finished frames, compared with the machine's clock, decides how much is
 * still to be mixed.
 */
#include "platform/audio/mixer.h"

#include <algorithm>

#include "platform/core/machine.h"

namespace pc {

audio_source_handle& audio_source_handle::operator=(audio_source_handle&& o) noexcept {
    if (this != &o) {
        release();
        mixer_ = o.mixer_;
        id_ = o.id_;
        o.mixer_ = nullptr;
    }
    return *this;
}

// The id finds the entry, and clearing mixer_ makes a second release do nothing. The mixer must
// outlive its handles.
void audio_source_handle::release() {
    if (mixer_) mixer_->sources.remove_if([this](const auto& s) { return s.first == id_; });
    mixer_ = nullptr;
}

void attach_audio_mixer(machine& m) { m.audio = make_owned(new audio_mixer); }

audio_source_handle add_audio_source(machine& m, audio_source source) {
    if (!m.audio) attach_audio_mixer(m);
    mix_audio_until_now(m);
    uint64_t id = m.audio->next_id++;
    m.audio->sources.emplace_back(id, std::move(source));
    return audio_source_handle(m.audio.get(), id);
}

namespace {

// Frames mixed in one block: long stretches of time go in several blocks, so
// memory stays small and every frame still reaches the sinks.
constexpr int64_t MIX_BLOCK_FRAMES = 1 << 16;

void mix_block(audio_mixer& mx, int frames) {
    std::vector<int32_t> sum(size_t(frames) * 2, 0);
    std::vector<int16_t> part;
    for (auto& [id, src] : mx.sources) {
        part.clear();
        src.render(frames, part);
        // A source that delivers too few samples is silent for the rest.
        size_t n = std::min(part.size(), sum.size());
        for (size_t i = 0; i < n; ++i) sum[i] += part[i];
    }
    std::vector<int16_t> out(sum.size());
    // Sums are clipped, not wrapped: 30000 + 10000 gives 32767.
    for (size_t i = 0; i < sum.size(); ++i) out[i] = int16_t(std::clamp(sum[i], -32768, 32767));
    mx.frames_done += frames;
    for (auto& sink : mx.sinks) sink(out.data(), frames);
}

}  // namespace

void mix_audio_until_now(machine& m) {
    audio_mixer* mx = m.audio.get();
    if (!mx) return;
    // Computed from the total time, so rounding never accumulates: 1 ms gives 44 frames, 10 ms
    // gives 441.
    int64_t target = m.clock.now * MIXER_RATE_HZ / NS_PER_S;
    while (mx->frames_done < target) mix_block(*mx, int(std::min(target - mx->frames_done, MIX_BLOCK_FRAMES)));
}

}  // namespace pc
