// --audio-out: the machine's mixed sound as a 16-bit stereo 44.1 kHz WAV file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

struct wav_writer {
    std::FILE* file = nullptr;
    uint32_t frames = 0;
    bool failed = false;
};

// Creates the file with a header whose sizes wav_close fills in.
bool wav_open(wav_writer& w, const std::string& path);
void wav_append(wav_writer& w, const int16_t* stereo, int frames);
// Writes the final sizes and closes; false when any write failed.
bool wav_close(wav_writer& w);

}  // namespace host
