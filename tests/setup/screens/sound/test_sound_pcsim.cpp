// AUDPREP1.EXE /v on pcsim: the volume screen's levels reach the card, the
// sound test plays the demo sounds and the FM notes at them, the audio
// configuration file takes the levels, and the screens look as they should.
#include <gtest/gtest.h>

#include <filesystem>

#include "setup/card.h"
#include "setup/playback.h"
#include "tests/setup/card/audio_measure.h"
#include "tests/setup/startup/startup_machine.h"
#include "tests/support/pcsim_machine.h"
#include "tests/support/png_screenshot.h"

namespace {

namespace fs = std::filesystem;

struct sound_run {
    kit_test::pcsim_machine machine{"sound_pcsim"};
    kit_test::pcsim_result result;
    std::vector<int16_t> captured;

    sound_run() {
        startup_test::install_kit(machine, "AUDPREP1.EXE", startup_test::placed_cfg(), "[pnp]\nmanager = yes\n", 60);
        for (const char* f : {"demo8.wav", "demo16.wav"}) machine.file(std::string("c/KEX16/") + f, card_test::demo_sound(f));
        machine.file("c/AUTOEXEC.BAT", startup_test::INSTALLED_AUTOEXEC);
    }

    // CARDTUNE with `args` and the keys, one a line; the capture and the screenshot kept.
    void run(const std::string& keys, const std::string& args = "/v") {
        result = machine.run_keys(keys, "--audio-out " + machine.quoted("out.wav") + " --screenshot " +
                                            machine.quoted("shot.png") + " 'C:\\KEX16\\CARDTUNE' " + args);
        captured = kit_test::wav_samples(machine.path("out.wav"));
    }

    std::string cfg() const { return machine.read("c/KEX16/TONEKIT.CFG"); }
};

// The pixels of a rectangle in kit coordinates, row by row.
std::vector<uint32_t> area(const kit_test::png_screenshot& shot, int x0, int y0, int x1, int y1) {
    std::vector<uint32_t> out;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) out.push_back(shot.at(x, y));
    return out;
}

bool is_red(uint32_t rgb) { return (rgb >> 16) > 0x90 && ((rgb >> 8) & 0xFF) < 0x40 && (rgb & 0xFF) < 0x40; }

std::string cfg_line(const std::string& cfg, const std::string& key) {
    size_t at = cfg.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    return cfg.substr(at + 1, cfg.find_first_of("\r\n", at + 1) - at - 1);
}

// Master left raised to 80 on the screen, then SOUND TEST: both demo sounds
// play at the stored levels, left louder than right, and DONE writes the file.
TEST(SoundScreensPcsim, VolumeRunSetsTheLevelsTheDemoSoundsPlayAt) {
    sound_run r;
    r.run("Tab\nTab\nUp\nUp\nUp\nUp\nUp\nAlt+S\nAlt+S\nAlt+O\nAlt+W\nAlt+O\nAlt+D\nAlt+D\n");
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out << r.result.err;
    EXPECT_EQ(cfg_line(r.cfg(), "MASTERLEFT"), "MASTERLEFT=75,80");
    EXPECT_EQ(cfg_line(r.cfg(), "MASTERRIGHT"), "MASTERRIGHT=75,75");

    std::string s16 = card_test::demo_sound("demo16.wav").substr(setup::WAV_SKIP_BYTES);
    std::string s8 = card_test::demo_sound("demo8.wav").substr(setup::WAV_SKIP_BYTES);
    const int master[2] = {80, 75};
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        double gain = card_test::dac_gain(setup::dac_value_for_level(85 * master[c] / 100));
        // The DSP plays 11025 Hz files at its time constant's 11111 Hz.
        double expected = (card_test::file_energy(s16, 16, 22050, 2, c) + card_test::file_energy(s8, 8, 11111, 1, 0)) *
                          gain * gain;
        EXPECT_NEAR(card_test::captured_energy(r.captured, c, 0) / expected, 1.0, 0.05);
    }
}

TEST(SoundScreensPcsim, FmTestFromTheVolumeRunSoundsItsNotes) {
    sound_run r;
    r.run("Alt+S\nAlt+F\nAlt+O\nAlt+D\nAlt+D\n");
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out << r.result.err;
    std::vector<double> pitches = card_test::note_pitches(r.captured, 0);
    ASSERT_EQ(pitches.size(), 3u);
    EXPECT_NEAR(pitches[0], 98.0, 2.0);
    EXPECT_NEAR(pitches[1], 110.0, 2.0);
    EXPECT_NEAR(pitches[2], 131.0, 2.0);
}

std::string repeat(const std::string& line, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += line;
    return out;
}

// The configuration run: welcome, CONFIGURE, the mode selection screen's
// VOLUME, master left up by ten, SOUND TEST and its 8-bit test, back through
// both DONEs to the mode selection screen, and F3 to leave.
TEST(SoundScreensPcsim, ReachedThroughTheMainMenuTheLevelsAndTestMeetOnTheCard) {
    sound_run r;
    r.run("Alt+C\nAlt+C\nAlt+V\nTab\nTab\n" + repeat("Up\n", 10) + "Alt+S\nAlt+S\nAlt+O\nAlt+D\nAlt+D\nF3\nAlt+O\n", "");
    ASSERT_EQ(r.result.exit_code, 0) << r.result.out << r.result.err;
    // Only the mode selection screen's ACCEPT writes the file in this run.
    EXPECT_EQ(r.machine.read("c/KEX16/TONEKIT.cfg"), startup_test::placed_cfg());
    // The mono 8-bit sound on both sides, the left at master 85, the right at 75.
    double left = card_test::dac_gain(setup::dac_value_for_level(85 * 85 / 100));
    double right = card_test::dac_gain(setup::dac_value_for_level(85 * 75 / 100));
    double right_energy = card_test::captured_energy(r.captured, 1, 0);
    ASSERT_GT(right_energy, 0);
    EXPECT_NEAR(card_test::captured_energy(r.captured, 0, 0) / right_energy, left * left / (right * right), 0.02);
}

// A run stopped while a screen waits keeps that screen in the screenshot.
TEST(SoundScreensPcsim, ScreensAsTheyShow) {
    {
        SCOPED_TRACE("volume screen, master left raised");
        sound_run r;
        r.run("Tab\nTab\nUp\nUp\nUp\nUp\nUp\n");
        EXPECT_NE(r.result.exit_code, 0);
        kit_test::png_screenshot shot;
        ASSERT_TRUE(shot.read(r.machine.path("shot.png")));
        // The focus frame two pixels around master left's number box (x 61..116, y 202..222).
        EXPECT_TRUE(is_red(shot.at(59, 212)));
        EXPECT_FALSE(is_red(shot.at(270, 75 + 10)));  // DONE no longer framed
        // Master left's slider stands apart from master right's; voice's two alike.
        EXPECT_NE(area(shot, 71, 235, 96, 315), area(shot, 127, 235, 152, 315));
        EXPECT_EQ(area(shot, 207, 235, 232, 315), area(shot, 263, 235, 288, 315));
    }
    SCOPED_TRACE("sound test screen");
    sound_run r;
    r.run("Alt+S\n");
    kit_test::png_screenshot shot;
    ASSERT_TRUE(shot.read(r.machine.path("shot.png")));
    EXPECT_TRUE(is_red(shot.at(148, 160)));   // around the 8-bit test
    EXPECT_FALSE(is_red(shot.at(378, 110)));  // not around DONE
}

}  // namespace
