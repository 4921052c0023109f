// WAV and FM test playback on the card model: the header check, both DMA
// paths checked by the energy of what the machine sounded against the file's
// data from offset 496, the stall time-out, the empty last block, the buffer's
// re-allocation, and the pitches of the FM test notes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/machine.h"
#include "setup/playback.h"
#include "tests/setup/card/audio_measure.h"
#include "tests/setup/card/card_fixture.h"
#include "tests/fuzz/mutator.h"

namespace {

using namespace card_test;
using namespace setup;

void put16(std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A WAV file whose sound (`sound`) starts at byte 496.
std::string wav_file(uint16_t bits, uint32_t rate, uint16_t channels, const std::string& sound,
                     uint32_t fmt_length = 16, const std::string& extra_chunk = "") {
    std::string s = "RIFF";
    put32(s, 0);
    s += "WAVEfmt ";
    put32(s, fmt_length);
    put16(s, 1);
    put16(s, channels);
    put32(s, rate);
    put32(s, rate * channels * bits / 8);
    put16(s, uint16_t(channels * bits / 8));
    put16(s, bits);
    for (uint32_t i = 16; i < fmt_length; ++i) s += '\0';
    s += extra_chunk;
    s += "data";
    put32(s, uint32_t(WAV_SKIP_BYTES - 44 + sound.size()));
    s.resize(WAV_SKIP_BYTES, '\0');
    return s + sound;
}

// A tone as the file's sound: 8-bit unsigned or 16-bit signed, channel c at f_hz[c].
std::string tone(uint16_t bits, uint32_t rate, uint16_t channels, size_t frames, const double* f_hz) {
    std::string s;
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            double v = 0.5 * std::sin(2 * M_PI * f_hz[c] * double(i) / rate);
            if (bits == 8)
                s += char(uint8_t(std::lround(128 + 127 * v)));
            else
                put16(s, uint16_t(int16_t(std::lround(32767 * v))));
        }
    return s;
}

struct played {
    int result;
    double left, right;      // captured energy
    double seconds;          // simulated time the call took
};

played play(card_machine& cm, uint8_t kind, uint8_t choice, const char* path) {
    size_t from = cm.frames();
    pc::sim_ns start = cm.now();
    int r = kind == PLAY_SOUND_BLASTER
                ? play_wav_file(kind, SB_BASE, AUDIO_IRQ, PLAY_DMA, PLAY_DMA, choice, path)
                : play_wav_file(kind, WSS_BASE, AUDIO_IRQ, PLAY_DMA, CAPTURE_DMA, choice, path);
    double seconds = double(cm.now() - start) / pc::NS_PER_S;
    pc::run_for(cm.tm.m, 50 * pc::NS_PER_MS);
    pc::mix_audio_until_now(cm.tm.m);
    return {r, captured_energy(cm.captured, 0, from), captured_energy(cm.captured, 1, from), seconds};
}

// An 8-bit mono sound played through the DSP, at 11111 Hz for 11025: played
// whole, in its own time, and nothing else.
void expect_played_just(card_machine& cm, const played& p, const std::string& sound) {
    ASSERT_EQ(p.result, 0);
    EXPECT_LT(p.seconds, double(sound.size()) / 11111 + 0.3);
    double gain = dac_gain(cm.card().codec.reg[6]);
    double expected = file_energy(sound, 8, 11111, 1, 0) * gain * gain;
    if (sound.empty())
        EXPECT_EQ(p.left, 0.0);
    else
        EXPECT_NEAR(p.left / expected, 1.0, 0.05);
}

struct playback_fixture : ::testing::Test {
    card_machine cm;
    void SetUp() override { cm.start_layer(); }
};

TEST_F(playback_fixture, HeaderCheck) {
    struct row {
        const char* name;
        std::string content;
        int expected;
    };
    std::string fact = "fact";
    put32(fact, 4);
    put32(fact, 0);
    const row rows[] = {
        {"plain", wav_file(8, 11025, 1, "abc"), 0},
        {"extra chunk before data", wav_file(8, 11025, 1, "abc", 16, fact), -2},
        {"format chunk of 18 bytes", wav_file(8, 11025, 1, "abc", 18), -2},
        {"not RIFF", "RIFX" + wav_file(8, 11025, 1, "abc").substr(4), -2},
        {"cut short", wav_file(8, 11025, 1, "").substr(0, 30), -2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        cm.tm.write("C:\\T.WAV", r.content);
        uint16_t bits = 0, channels = 0;
        uint32_t rate = 0;
        EXPECT_EQ(read_wav_header("C:\\T.WAV", bits, rate, channels), r.expected);
        if (r.expected == 0) {
            EXPECT_EQ(bits, 8);
            EXPECT_EQ(rate, 11025u);
            EXPECT_EQ(channels, 1);
        }
    }
    uint16_t bits = 0, channels = 0;
    uint32_t rate = 0;
    EXPECT_EQ(read_wav_header("C:\\NONE.WAV", bits, rate, channels), -1);
}

TEST_F(playback_fixture, FuzzedFilesGiveOneOfTheResults) {
    const double f[] = {440.0, 660.0};
    std::vector<fuzz::bytes> seeds = {fuzz::from_string(wav_file(8, 11025, 1, tone(8, 11025, 1, 300, f))),
                                      fuzz::from_string(wav_file(16, 44100, 2, tone(16, 44100, 2, 200, f)))};
    int round = 0;
    pc::far_addr vector_before = dos::getvect(uint8_t(8 + AUDIO_IRQ));
    fuzz::run(seeds, 60, [&](const fuzz::bytes& b) {
        cm.tm.write("C:\\F.WAV", std::string(b.begin(), b.end()));
        uint16_t bits = 0, channels = 0;
        uint32_t rate = 0;
        int header = read_wav_header("C:\\F.WAV", bits, rate, channels);
        EXPECT_TRUE(header == 0 || header == -2);
        // Every tenth one also plays, through both paths in turn.
        if (++round % 10) return;
        int r = play(cm, uint8_t(round / 10 % 2), 2, "C:\\F.WAV").result;
        EXPECT_TRUE(r == 0 || r == -2) << r;
        EXPECT_EQ(dos::getvect(uint8_t(8 + AUDIO_IRQ)), vector_before);
    });
}

TEST(WavFormat, FormatBytesOfTheAcceptedForms) {
    struct row {
        uint16_t bits;
        uint32_t rate;
        uint16_t channels;
        int format;  // -1: refused
    };
    const row rows[] = {
        {8, 11025, 1, 0x03}, {16, 44100, 2, 0x5B}, {8, 22050, 2, 0x17}, {16, 22050, 1, 0x47},
        {12, 11025, 1, -1},  {8, 8000, 1, -1},     {8, 11025, 3, -1},   {16, 48000, 2, -1},
    };
    for (const auto& r : rows) {
        uint8_t f = 0;
        bool ok = wav_format_byte(r.bits, r.rate, r.channels, f);
        EXPECT_EQ(ok, r.format >= 0) << r.bits << "/" << r.rate << "/" << r.channels;
        if (ok) {
            EXPECT_EQ(f, r.format);
        }
    }
}

TEST_F(playback_fixture, SoundBlasterPathPlaysTheDataAfterOffset496) {
    const double f[] = {440.0};
    std::string sound = tone(8, 11025, 1, 0x4000 + 100, f);  // a full half, then a short block
    cm.tm.write("C:\\DEMO8.WAV", wav_file(8, 11025, 1, sound));
    played p = play(cm, PLAY_SOUND_BLASTER, 2, "C:\\DEMO8.WAV");
    ASSERT_EQ(p.result, 0);
    double gain = dac_gain(cm.card().codec.reg[6]);
    ASSERT_GT(gain, 0.0);
    // The DSP plays at 1000000 / (256 - time constant): 11111 Hz for 11025.
    double expected = file_energy(sound, 8, 11111, 1, 0) * gain * gain;
    EXPECT_NEAR(p.left / expected, 1.0, 0.05);
    EXPECT_NEAR(p.right / expected, 1.0, 0.05);
    // The sound's length, after the resources were applied (calibrations included).
    EXPECT_GE(p.seconds, double(sound.size()) / 11111);
    EXPECT_LT(p.seconds, double(sound.size()) / 11111 + 0.3);
    EXPECT_EQ(cm.card().dsp.speaker_on, true);
}

TEST_F(playback_fixture, CodecPathPlaysBothChannels) {
    const double f[] = {440.0, 660.0};
    std::string sound = tone(16, 22050, 2, 3 * 0x1000 + 500, f);
    std::string left_quiet = sound;
    for (size_t i = 0; i + 4 <= left_quiet.size(); i += 4) left_quiet[i] = left_quiet[i + 1] = 0;
    cm.tm.write("C:\\DEMO16.WAV", wav_file(16, 22050, 2, left_quiet));
    played p = play(cm, PLAY_CODEC, 2, "C:\\DEMO16.WAV");
    ASSERT_EQ(p.result, 0);
    double gain = dac_gain(cm.card().codec.reg[7]);
    double expected_right = file_energy(left_quiet, 16, 22050, 2, 1) * gain * gain;
    EXPECT_NEAR(p.right / expected_right, 1.0, 0.05);
    EXPECT_LT(p.left, expected_right * 1e-4);
    EXPECT_GE(p.seconds, double(sound.size()) / 4 / 22050);
    EXPECT_LT(p.seconds, double(sound.size()) / 4 / 22050 + 0.3);
}

TEST_F(playback_fixture, ChannelChoiceMutesTheOtherSide) {
    const double f[] = {440.0};
    cm.tm.write("C:\\T.WAV", wav_file(8, 22050, 1, tone(8, 22050, 1, 6000, f)));
    struct row {
        uint8_t choice;
        bool left, right;
    };
    for (const row& r : {row{0, true, false}, row{1, false, true}, row{2, true, true}}) {
        SCOPED_TRACE(int(r.choice));
        played p = play(cm, PLAY_CODEC, r.choice, "C:\\T.WAV");
        ASSERT_EQ(p.result, 0);
        EXPECT_EQ(p.left > 0, r.left);
        EXPECT_EQ(p.right > 0, r.right);
    }
}

TEST_F(playback_fixture, FileAndFormatErrors) {
    cm.tm.write("C:\\RATE.WAV", wav_file(8, 8000, 1, std::string(100, '\x80')));
    EXPECT_EQ(play(cm, PLAY_CODEC, 2, "C:\\MISSING.WAV").result, -3);
    EXPECT_EQ(play(cm, PLAY_CODEC, 2, "C:\\RATE.WAV").result, -2);
}

// The Sound Blaster path starts the DSP for 8-bit mono: a 16-bit or stereo
// file is refused there as a rate it cannot play is, and plays on the codec.
TEST_F(playback_fixture, SoundBlasterPathRefusesWhatItCannotPlay) {
    const double f[] = {440.0, 660.0};
    struct row {
        uint16_t bits, channels;
    };
    for (const row& r : {row{16, 1}, row{8, 2}, row{16, 2}}) {
        SCOPED_TRACE(testing::Message() << r.bits << " bits, " << r.channels << " channels");
        cm.tm.write("C:\\DEMO8.WAV", wav_file(r.bits, 11025, r.channels, tone(r.bits, 11025, r.channels, 3000, f)));
        played sb = play(cm, PLAY_SOUND_BLASTER, 2, "C:\\DEMO8.WAV");
        EXPECT_EQ(sb.result, -2);
        EXPECT_EQ(sb.left + sb.right, 0.0) << "nothing sounded";
        EXPECT_EQ(play(cm, PLAY_CODEC, 2, "C:\\DEMO8.WAV").result, 0);
    }
}

// What follows the data chunk (a pad byte, a LIST chunk) is not sound.
TEST_F(playback_fixture, PlaybackEndsWithTheDataChunk) {
    const double f[] = {440.0};
    struct row {
        const char* name;
        size_t sound_bytes;
        std::string after;
    };
    std::string list_chunk = "LIST";
    put32(list_chunk, 600);
    list_chunk += std::string(600, '\0');  // full scale for unsigned samples
    const row rows[] = {
        {"a short block, a pad byte and a LIST chunk", 0x4000 + 101, std::string(1, '\0') + list_chunk},
        {"a full half, then a LIST chunk", 0x4000, list_chunk},
        {"the data ends inside the skipped bytes", 0, list_chunk},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string sound = tone(8, 11025, 1, r.sound_bytes, f);
        std::string file = wav_file(8, 11025, 1, sound);
        if (r.sound_bytes == 0) {  // the chunk is 100 bytes: it ends before offset 496
            file.resize(WAV_HEADER_BYTES + 100, '\x80');
            file[40] = 100;
            file[41] = 0;
            file.resize(WAV_SKIP_BYTES, '\0');
        }
        cm.tm.write("C:\\T.WAV", file + r.after);
        played p = play(cm, PLAY_SOUND_BLASTER, 2, "C:\\T.WAV");
        expect_played_just(cm, p, sound);
    }
}

// The file with its format tag (offset 20) or its data chunk's length (offset 40) replaced.
std::string with_u16_at(std::string file, size_t at, uint16_t v) {
    std::string b;
    put16(b, v);
    return file.replace(at, 2, b);
}
std::string with_u32_at(std::string file, size_t at, uint32_t v) {
    std::string b;
    put32(b, v);
    return file.replace(at, 4, b);
}

// One file each path plays: 8-bit mono through the DSP (at 11111 Hz for
// 11025), 16-bit stereo through the codec.
struct path_case {
    const char* name;
    uint8_t kind;
    uint16_t bits, channels;
    uint32_t rate, played_rate;
};
const path_case BOTH_PATHS[] = {{"Sound Blaster", PLAY_SOUND_BLASTER, 8, 1, 11025, 11111},
                                {"codec", PLAY_CODEC, 16, 2, 22050, 22050}};

// A data chunk whose length says "unknown" (a writer that could not seek
// back leaves 0xFFFFFFFF) or runs past the file: the sound the file holds
// plays whole, as any length past its end does.
TEST_F(playback_fixture, DataLengthPastTheFilePlaysWhatTheFileHolds) {
    const double f[] = {440.0, 660.0};
    const uint32_t lengths[] = {0xFFFFFFFF, 0xFFFFFFD4, 0xFFFFFFD3, 0x00100000};
    for (const path_case& path : BOTH_PATHS)
        for (uint32_t length : lengths) {
            SCOPED_TRACE(testing::Message() << path.name << ", length " << std::hex << length);
            std::string sound = tone(path.bits, path.rate, path.channels, 0x2000 + 300, f);
            cm.tm.write("C:\\T.WAV", with_u32_at(wav_file(path.bits, path.rate, path.channels, sound), 40, length));
            played p = play(cm, path.kind, 2, "C:\\T.WAV");
            ASSERT_EQ(p.result, 0);
            const double frames = double(sound.size()) / (path.bits / 8 * path.channels);
            EXPECT_GE(p.seconds, frames / path.played_rate);
            EXPECT_LT(p.seconds, frames / path.played_rate + 0.3);
            for (int c = 0; c < 2; ++c) {
                double gain = dac_gain(cm.card().codec.reg[size_t(6 + c)]);
                double expected =
                    file_energy(sound, path.bits, path.played_rate, path.channels, path.channels == 2 ? c : 0) * gain * gain;
                EXPECT_NEAR((c ? p.right : p.left) / expected, 1.0, 0.05) << "channel " << c;
            }
        }
}

// Samples in another coding than PCM (mu-law, A-law, float, the extensible
// form) are refused as a rate the card cannot play is, and nothing sounds.
TEST_F(playback_fixture, FormatTagOtherThanPcmIsRefusedOnBothPaths) {
    const double f[] = {440.0, 660.0};
    const uint16_t tags[] = {0x0007, 0x0006, 0x0003, 0x0002, 0xFFFE, 0x0000};
    for (const path_case& path : BOTH_PATHS)
        for (uint16_t tag : tags) {
            SCOPED_TRACE(testing::Message() << path.name << ", tag " << std::hex << tag);
            cm.tm.write("C:\\T.WAV", with_u16_at(wav_file(path.bits, path.rate, path.channels,
                                                          tone(path.bits, path.rate, path.channels, 3000, f)),
                                                 20, tag));
            uint16_t bits = 0, channels = 0;
            uint32_t rate = 0;
            EXPECT_EQ(read_wav_header("C:\\T.WAV", bits, rate, channels), -2);
            played p = play(cm, path.kind, 2, "C:\\T.WAV");
            EXPECT_EQ(p.result, -2);
            EXPECT_EQ(p.left + p.right, 0.0) << "nothing sounded";
        }
}

TEST(PlaybackStall, CardThatNeverInterruptsTimesOutAfterAboutThreeSeconds) {
    pc::sound_card_settings s;
    s.irq_missing = true;
    card_machine cm(s);
    cm.start_layer();
    const double f[] = {440.0};
    cm.tm.write("C:\\T.WAV", wav_file(8, 11025, 1, tone(8, 11025, 1, 3 * 0x4000, f)));
    pc::far_addr vector_before = dos::getvect(uint8_t(8 + AUDIO_IRQ));
    uint16_t largest_before = dos::largest_free_block();
    played p = play(cm, PLAY_SOUND_BLASTER, 2, "C:\\T.WAV");
    EXPECT_EQ(p.result, -1);
    EXPECT_GE(p.seconds, 3.0);
    EXPECT_LT(p.seconds, 8.0);
    // The stop gave everything back.
    EXPECT_EQ(dos::getvect(uint8_t(8 + AUDIO_IRQ)), vector_before);
    EXPECT_EQ(dos::largest_free_block(), largest_before);
}

TEST_F(playback_fixture, EmptyLastBlockIsNotPlayed) {
    struct row {
        const char* name;
        size_t sound_bytes;
    };
    for (const row& r : {row{"one full half", 0x4000}, row{"two full halves", 0x8000}, row{"no sound at all", 0}}) {
        SCOPED_TRACE(r.name);
        const double f[] = {440.0};
        std::string sound = tone(8, 11025, 1, r.sound_bytes, f);
        cm.tm.write("C:\\T.WAV", wav_file(8, 11025, 1, sound));
        played p = play(cm, PLAY_SOUND_BLASTER, 2, "C:\\T.WAV");
        // A 64 KB transfer from a 16 KB half would run for seconds past the sound.
        expect_played_just(cm, p, sound);
    }
}

// Fills conventional memory up to a segment 900h into a 64 KB page, so that the
// next 32 KB DOS hands out would cross a page. Returns that segment; `filler`
// is the block below it.
uint16_t fill_to_mid_page(uint16_t& filler) {
    uint16_t first = 0;
    if (dos::alloc_mem(dos::largest_free_block(), first) != 0) return 0;
    dos::free_mem(first);
    uint16_t hole = uint16_t(((first + 0x10) & ~0xFFF) + 0x900);
    if (hole < first + 2) hole = uint16_t(hole + 0x1000);
    return dos::alloc_mem(uint16_t(hole - first - 1), filler) == 0 ? hole : 0;
}

TEST_F(playback_fixture, ReallocatedBufferElsewhereAnswersNoBufferAndFreesIt) {
    // A hole of 810h paragraphs there and a small wall after it: the larger
    // block of the re-allocation then starts past the wall.
    uint16_t filler = 0, hole_seg = 0, wall = 0;
    uint16_t hole = fill_to_mid_page(filler);
    ASSERT_NE(hole, 0);
    ASSERT_EQ(dos::alloc_mem(0x810, hole_seg), 0);
    ASSERT_EQ(hole_seg, hole);
    ASSERT_EQ(dos::alloc_mem(0x10, wall), 0);
    dos::free_mem(hole_seg);
    ASSERT_EQ(wall, hole + 0x811);
    dos::far_fill(dos::MK_FP(wall, 0), 0xAA, 0x100);
    uint16_t largest_before = dos::largest_free_block();

    const double f[] = {440.0};
    cm.tm.write("C:\\T.WAV", wav_file(8, 11025, 1, tone(8, 11025, 1, 1000, f)));
    EXPECT_EQ(play(cm, PLAY_SOUND_BLASTER, 2, "C:\\T.WAV").result, -4);
    EXPECT_EQ(dos::largest_free_block(), largest_before);
    EXPECT_EQ(dos::peekb(dos::MK_FP(wall, 0)), 0xAA);  // never zero-filled as part of a buffer
    dos::free_mem(wall);
    dos::free_mem(filler);
}

TEST_F(playback_fixture, BufferAlignedInsideThePageWhenDosReturnsTheSameStart) {
    uint16_t filler = 0;
    ASSERT_NE(fill_to_mid_page(filler), 0);
    const double f[] = {440.0};
    cm.tm.write("C:\\T.WAV", wav_file(8, 11025, 1, tone(8, 11025, 1, 1000, f)));
    played p = play(cm, PLAY_SOUND_BLASTER, 2, "C:\\T.WAV");
    EXPECT_EQ(p.result, 0);
    EXPECT_GT(p.left, 0.0);
    dos::free_mem(filler);
}

TEST_F(playback_fixture, FmTestNotesSoundAtTheirPitches) {
    size_t from = cm.frames();
    fm_test();
    pc::mix_audio_until_now(cm.tm.m);
    std::vector<double> pitches = note_pitches(cm.captured, from);
    ASSERT_EQ(pitches.size(), 3u);
    EXPECT_NEAR(pitches[0], 98.0, 2.0);
    EXPECT_NEAR(pitches[1], 110.0, 2.0);
    EXPECT_NEAR(pitches[2], 131.0, 2.0);
}

TEST_F(playback_fixture, BuiltDemoSoundsPlayThroughTheirPaths) {
    struct row {
        const char* file;
        uint8_t kind;
        uint16_t bits, channels;
        uint32_t rate;
        uint32_t played_rate;
    };
    const row rows[] = {{"demo8.wav", PLAY_SOUND_BLASTER, 8, 1, 11025, 11111},
                        {"demo16.wav", PLAY_CODEC, 16, 2, 22050, 22050}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        std::ifstream in(std::string(KIT_BUILD_DIR) + "/kitdata/sound/" + r.file, std::ios::binary);
        ASSERT_TRUE(in.good());
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string dos_path = std::string("C:\\KEX16\\") + r.file;
        cm.tm.write(dos_path, bytes);
        uint16_t bits = 0, channels = 0;
        uint32_t rate = 0;
        ASSERT_EQ(read_wav_header(dos_path.c_str(), bits, rate, channels), 0);
        EXPECT_EQ(bits, r.bits);
        EXPECT_EQ(channels, r.channels);
        EXPECT_EQ(rate, r.rate);
        played p = play(cm, r.kind, 2, dos_path.c_str());
        ASSERT_EQ(p.result, 0);
        std::string sound = bytes.substr(WAV_SKIP_BYTES);
        for (int c = 0; c < 2; ++c) {
            double gain = dac_gain(cm.card().codec.reg[size_t(6 + c)]);
            double expected = file_energy(sound, r.bits, r.played_rate, r.channels, r.channels == 2 ? c : 0) * gain * gain;
            EXPECT_NEAR((c ? p.right : p.left) / expected, 1.0, 0.05);
        }
    }
}

}  // namespace
