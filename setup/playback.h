// The sound test's player: a strict WAV header check, double-buffered,
// interrupt-driven DMA playback through the Sound Blaster DSP or the codec,
// and the FM test notes.
#pragma once
#include <cstdint>

#include "setup/card.h"

namespace setup {

// Bytes the player skips at the start of a WAV file: the sound lies after them.
constexpr uint16_t WAV_SKIP_BYTES = 0x1F0;
constexpr uint16_t WAV_HALF_BYTES = 0x4000;

enum playback_kind : uint8_t { PLAY_SOUND_BLASTER = 0, PLAY_CODEC = 1 };

// The header as read_wav_header takes it, up to the data chunk's bytes.
constexpr uint16_t WAV_HEADER_BYTES = 44;

// 0, -1 cannot open, -2 not a WAV file of the accepted form (PCM samples, a
// 16-byte format chunk, the data chunk right after it). `data_bytes`, when
// given, receives the data chunk's length.
int read_wav_header(const char* path, uint16_t& bits, uint32_t& rate, uint16_t& channels,
                    uint32_t* data_bytes = nullptr);

// The codec format byte for a WAV format (8 or 16 bits; 11025, 22050 or 44100 Hz;
// mono or stereo); false for any other.
bool wav_format_byte(uint16_t bits, uint32_t rate, uint16_t channels, uint8_t& format);

// What gives the card its resources before the sound plays (an edition may bring its own).
using card_resource_step = void (*)(const card_resources& r);

// 0 played, -1 stalled, -2 bad header or format (the Sound Blaster path plays
// 8-bit mono only), -3 file missing, -4 no DMA buffer. Playback ends with the
// data chunk: what follows it in the file is not sound.
// Channel choice: 0 left only, 1 right only, other both.
int play_wav_file(uint8_t path_kind, uint16_t port, uint16_t irq, uint16_t dma, uint16_t capture_dma,
                  uint8_t channel_choice, const char* path, card_resource_step apply = apply_card_resources);

// Sound Blaster path: the time constant for the rate, then the speaker on (the
// self-test leaves it off). Codec path: the format byte.
void set_playback_format(uint8_t format, uint32_t rate_hz);

bool wav_timeout_elapsed(long start_time, int seconds);

void fm_test();

}  // namespace setup
