// End to end: pcsim boots a machine with the card, a test program runs the
// sound test's players on it, and the --audio-out capture is measured against
// the demo sounds' own data from offset 496 on.
#include <gtest/gtest.h>

#include <filesystem>

#include "setup/card.h"
#include "setup/playback.h"
#include "tests/setup/card/audio_measure.h"
#include "tests/support/pcsim_machine.h"

namespace {

namespace fs = std::filesystem;
using namespace card_test;

using kit_test::write_host_file;

class card_run : public ::testing::Test {
protected:
    kit_test::pcsim_machine machine{"card_e2e"};
    fs::path dir = machine.dir;
    std::vector<int16_t> captured;
    std::string console;

    void SetUp() override {
        machine.ini("[machine]\nclock = fast\nmax_seconds = 120\n[drives]\nC = c\n[card]\npresent = yes\n");
        machine.copy_in(fs::path(CARD_TEST_MODULE_DIR) / "CARDPLAY.EXE", "c/KEX16/CARDPLAY.EXE");
        for (const char* name : {"demo8.wav", "demo16.wav"}) machine.file(std::string("c/KEX16/") + name, demo_sound(name));
    }

    int run(const std::string& args) {
        kit_test::pcsim_result r =
            machine.run("--audio-out '" + (dir / "out.wav").string() + "' C:\\\\KEX16\\\\CARDPLAY.EXE " + args);
        console = r.out + r.err;
        captured = kit_test::wav_samples(dir / "out.wav");
        return r.exit_code;
    }
};

TEST_F(card_run, DemoSoundsPlayThroughTheCodecAndSoundBlasterPaths) {
    ASSERT_EQ(run("wav16 wav8"), 0) << console;
    EXPECT_NE(console.find("wav16 0"), std::string::npos) << console;
    EXPECT_NE(console.find("wav8 0"), std::string::npos) << console;
    // The set-up program's default levels: voice 85 under master 75.
    double gain = dac_gain(setup::dac_value_for_level(85 * 75 / 100));
    std::string s16 = demo_sound("demo16.wav").substr(setup::WAV_SKIP_BYTES);
    std::string s8 = demo_sound("demo8.wav").substr(setup::WAV_SKIP_BYTES);
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        // The DSP plays 11025 Hz files at its time constant's 11111 Hz.
        double expected = (file_energy(s16, 16, 22050, 2, c) + file_energy(s8, 8, 11111, 1, 0)) * gain * gain;
        EXPECT_NEAR(captured_energy(captured, c, 0) / expected, 1.0, 0.05);
    }
}

TEST_F(card_run, FmTestNotesSoundAtTheirPitches) {
    ASSERT_EQ(run("fm"), 0) << console;
    std::vector<double> pitches = note_pitches(captured, 0);
    ASSERT_EQ(pitches.size(), 3u);
    EXPECT_NEAR(pitches[0], 98.0, 2.0);
    EXPECT_NEAR(pitches[1], 110.0, 2.0);
    EXPECT_NEAR(pitches[2], 131.0, 2.0);
}

TEST_F(card_run, InterfaceDriverSwitchesAreWhatTheChipReportsAfterBoot) {
    machine.module("DSKINIT.SYS", "c/KEX16/DSKINIT.SYS");
    machine.file("c/CONFIG.SYS", "DEVICE=C:\\KEX16\\dskinit.sys /T:M /P:320 /I:10 /D:1\r\n");
    ASSERT_EQ(run("cdrom"), 0) << console;
    EXPECT_NE(console.find("interface 3 320 10 1"), std::string::npos) << console;
}

}  // namespace
