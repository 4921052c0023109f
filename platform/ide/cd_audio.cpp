// CD audio play: the position runs at 75 frames a second from the moment the
// head arrives; the samples are rendered lazily into the machine's mixer.
#include <algorithm>

#include "platform/audio/mixer.h"
#include "platform/core/machine.h"
#include "platform/ide/atapi.h"

namespace pc {

namespace {

// Whole sectors at 75 a second: a range of 150 sectors ends 2 s after started_at.
sim_ns play_end_time(const audio_play_state& a) {
    return a.started_at + sim_ns(a.end_lba - a.start_lba) * NS_PER_S / CD_FRAMES_PER_SECOND;
}

// Rounds up to the first mixer frame at or after started_at, so nothing sounds before the head
// arrives.
int64_t first_sample_of(const audio_play_state& a) {
    return (a.started_at * MIXER_RATE_HZ + NS_PER_S - 1) / NS_PER_S;
}

// Selection bit 0 takes the left channel, bit 1 the right, and both together their sum. That sum
// can leave the 16-bit range: 30000 + 30000 at volume 255 clamps to 32767.
int16_t output(uint8_t selection, uint8_t volume, int left, int right) {
    int v = ((selection & 0x01) ? left : 0) + ((selection & 0x02) ? right : 0);
    return int16_t(std::clamp(v * volume / 255, -32768, 32767));
}

void render(atapi_drive& d, int frames, std::vector<int16_t>& out) {
    audio_play_state& a = d.audio;
    size_t base = out.size();
    // Silence is filled in first, so the early return and the skipped frames still deliver the
    // full number of stereo pairs.
    out.resize(base + size_t(frames) * 2, 0);
    if (a.state != audio_state::playing || !d.disc || !d.m->audio) return;
    // k counts stereo frames from the start of the range. At 588 frames a sector, k = 600 is frame
    // 12 of the second sector; a negative k falls before the head has arrived.
    int64_t first = d.m->audio->frames_done - first_sample_of(a);
    int64_t total = int64_t(a.end_lba - a.start_lba) * CD_AUDIO_FRAMES_PER_SECTOR;
    for (int i = 0; i < frames; ++i) {
        int64_t k = first + i;
        if (k < 0 || k >= total) continue;
        uint32_t lba = a.start_lba + uint32_t(k / CD_AUDIO_FRAMES_PER_SECTOR);
        uint32_t frame = uint32_t(k % CD_AUDIO_FRAMES_PER_SECTOR);
        // One read serves the consecutive frames of a sector. Sectors outside audio tracks play as
        // silence.
        if (lba != a.cached_lba) {
            a.cached_lba = lba;
            const cd_track* t = track_at(*d.disc, lba);
            if (t && t->format == track_format::audio) read_raw_sector(*d.disc, lba, a.cached);
            else a.cached.fill(0);
        }
        const uint8_t* s = &a.cached[frame * 4];
        int left = int16_t(s[0] | (s[1] << 8));
        int right = int16_t(s[2] | (s[3] << 8));
        out[base + size_t(i) * 2] = output(a.selection[0], a.volume[0], left, right);
        out[base + size_t(i) * 2 + 1] = output(a.selection[1], a.volume[1], left, right);
    }
}

}  // namespace

void play_audio(atapi_drive& d, uint32_t start_lba, uint32_t end_lba, sim_ns starts_at) {
    if (!d.audio.source_added) {
        // The callback keeps a reference to the drive, so the drive has to outlive the source.
        d.audio.source = add_audio_source(*d.m, audio_source{"cd-audio", [&d](int frames, std::vector<int16_t>& out) {
                                                                 render(d, frames, out);
                                                             }});
        d.audio.source_added = true;
    }
    // Frames up to now must be rendered from the old range before the fields below replace it.
    mix_audio_until_now(*d.m);
    audio_play_state& a = d.audio;
    a.state = audio_state::playing;
    a.start_lba = start_lba;
    a.end_lba = end_lba;
    a.started_at = starts_at;
    d.head_lba = start_lba;
}

void update_play(atapi_drive& d) {
    audio_play_state& a = d.audio;
    if (a.state != audio_state::playing || d.m->clock.now < play_end_time(a)) return;
    // Rendering gives silence in any state but playing, so the tail must be mixed before the state
    // changes.
    mix_audio_until_now(*d.m);
    a.state = audio_state::completed;
    d.head_lba = a.end_lba;
}

void stop_audio(atapi_drive& d) {
    update_play(d);
    audio_play_state& a = d.audio;
    if (a.state == audio_state::playing || a.state == audio_state::paused) {
        mix_audio_until_now(*d.m);
        d.head_lba = current_position(d);
    }
    a.state = audio_state::none;
}

uint32_t current_position(atapi_drive& d) {
    update_play(d);
    const audio_play_state& a = d.audio;
    switch (a.state) {
    case audio_state::playing: {
        // started_at may still lie ahead while the head travels; the position then stays at
        // start_lba.
        sim_ns elapsed = std::max<sim_ns>(0, d.m->clock.now - a.started_at);
        uint32_t pos = a.start_lba + uint32_t(elapsed * CD_FRAMES_PER_SECOND / NS_PER_S);
        return std::min(pos, a.end_lba);
    }
    case audio_state::paused: return a.paused_lba;
    default: return d.head_lba;
    }
}

bool pause_audio(atapi_drive& d) {
    update_play(d);
    audio_play_state& a = d.audio;
    if (a.state == audio_state::paused) return true;
    if (a.state != audio_state::playing) return false;
    mix_audio_until_now(*d.m);
    a.paused_lba = current_position(d);
    a.state = audio_state::paused;
    d.head_lba = a.paused_lba;
    return true;
}

bool resume_audio(atapi_drive& d) {
    update_play(d);
    audio_play_state& a = d.audio;
    if (a.state == audio_state::playing) return true;
    if (a.state != audio_state::paused) return false;
    // paused_lba becomes the new start. It is a whole sector, so the part of it already heard
    // plays again.
    play_audio(d, a.paused_lba, a.end_lba, d.m->clock.now);
    return true;
}

uint8_t take_audio_status(atapi_drive& d) {
    update_play(d);
    switch (d.audio.state) {
    case audio_state::playing: return AUDIO_PLAYING;
    case audio_state::paused: return AUDIO_PAUSED;
    case audio_state::completed:
        // Completion is reported once; asking again gives AUDIO_NO_STATUS unless a new play has
        // begun.
        d.audio.state = audio_state::none;
        return AUDIO_COMPLETED;
    default: return AUDIO_NO_STATUS;
    }
}

}  // namespace pc
