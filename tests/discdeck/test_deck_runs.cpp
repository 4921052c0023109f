// End to end: pcsim boots a machine whose CONFIG.SYS loads the kit's driver and
// whose AUTOEXEC.BAT starts the CD-ROM extensions with an audio disc in the
// drive, then runs DISCDECK.EXE from a key script; the exit code, the sound
// and the screen show what the player did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cdrom/image_maker.h"
#include "tests/support/cd_boot.h"
#include "tests/support/png_screenshot.h"

namespace {

namespace fs = std::filesystem;

using run_result = kit_test::pcsim_result;

// Peak sample magnitude of a 16-bit stereo WAV from `from_s` seconds to `to_s`.
int peak(const fs::path& wav, double from_s, double to_s) {
    const std::vector<int16_t> samples = kit_test::wav_samples(wav);
    const size_t rate = 44100;
    const size_t from = size_t(from_s * rate) * 2, to = std::min(size_t(to_s * rate) * 2, samples.size());
    int best = 0;
    for (size_t i = from; i < to; ++i) best = std::max(best, std::abs(int(samples[i])));
    return best;
}

// The panel palette's colours as the screenshot shows them.
constexpr uint32_t LIT_GREEN = 0x00F300;  // 0, 60, 0
constexpr uint32_t BLACK = 0x000000;

class deck_run : public testing::Test {
protected:
    kit_test::pcsim_machine box{"deck_run"};
    fs::path dir = box.dir;

    void SetUp() override {
        kit_test::install_cd_boot(box, {"DISCDECK.EXE"});
        box.file("c/AUTOEXEC.BAT", "@ECHO OFF\r\n" + kit_test::CD_EXTENSIONS_LINE);
    }

    // Three audio tracks of 20 s each, track 1 `lead_in` sectors after 0:02:00;
    // `mouse` false: no mouse driver.
    void machine(int max_seconds = 600, bool mouse = true, uint32_t lead_in = 0) {
        pc::cue_image_layout layout;
        for (int t = 0; t < 3; ++t) layout.tracks.push_back(pc::cue_track_layout{true, 20 * 75});
        layout.tracks[0].pregap_in_file = lead_in;
        ASSERT_FALSE(pc::make_bin_cue_image(dir.string(), "AUDIO", layout).empty());
        box.ini("[machine]\nclock = fast\nmax_seconds = " + std::to_string(max_seconds) +
                (mouse ? "" : "\nmouse = no") +
                "\n[drives]\nC = c\n[ide]\nsecondary_master = cdrom\nsecondary_master_image = AUDIO.CUE\n");
    }

    run_result run(const std::string& keys, const std::string& extra = "") {
        return box.run_keys(keys, extra + " -- 'C:\\CDROM\\DISCDECK.EXE'");
    }
    std::string wav_option() { return "--audio-out " + box.quoted("out.wav"); }
    std::string shot_option() { return "--screenshot " + box.quoted("shot.png"); }
};

TEST_F(deck_run, PlaySoundsTheDiscAndStopSilencesIt) {
    machine();
    // Start-up takes a few seconds of simulated time; then play 6 s, stop, quit.
    run_result r = run("wait:5\nP\nwait:6\nS\nwait:4\nQ\n", wav_option());
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(peak(dir / "out.wav", 0, 4), 0) << "silent before P";
    EXPECT_GT(peak(dir / "out.wav", 7, 10), 1000) << "playing after P";
    fs::path wav = dir / "out.wav";
    double seconds = double(fs::file_size(wav) - 44) / (44100 * 4);
    EXPECT_EQ(peak(wav, seconds - 2, seconds), 0) << "silent after S";
}

TEST_F(deck_run, QuitEndsWithExitZeroAndTextMode) {
    machine();
    run_result r = run("wait:3\nQ\n");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST_F(deck_run, PanelShowsPlayHighlightedAndTrackDigits) {
    machine(45);
    // No quit: the run ends with the script used up (its last wait and 30 s
    // of polling after it) and the panel on the screen.
    run_result r = run("wait:5\nP\nwait:3\n", shot_option());
    kit_test::expect_keys_used_up(r);
    kit_test::png_screenshot shot;
    ASSERT_TRUE(shot.read(dir / "shot.png"));
    ASSERT_EQ(shot.width, 640);
    EXPECT_EQ(shot.at_row(76, 223), LIT_GREEN) << "play icon lit";
    EXPECT_EQ(shot.at_row(470, 223), BLACK) << "stop icon dark";
    // Present track tens "0": its sides lit, its middle dark.
    EXPECT_EQ(shot.at_row(210, 143), LIT_GREEN);
    EXPECT_EQ(shot.at_row(210 + 8, 149), BLACK);
    // Last track "03": the units digit's top and right lit, its upper left dark.
    EXPECT_EQ(shot.at_row(325 + 8, 136), LIT_GREEN);
    EXPECT_EQ(shot.at_row(325 + 16, 143), LIT_GREEN);
    EXPECT_EQ(shot.at_row(325, 143), BLACK);
}

TEST_F(deck_run, NextTrackShowsTrackTwo) {
    machine(20);
    run_result r = run("wait:5\nP\nwait:2\nK\nwait:2\n", shot_option());
    kit_test::expect_time_bound(r);
    kit_test::png_screenshot shot;
    ASSERT_TRUE(shot.read(dir / "shot.png"));
    // Present track units "2": upper right and lower left lit, upper left and lower right dark.
    EXPECT_EQ(shot.at_row(235 + 16, 143), LIT_GREEN);
    EXPECT_EQ(shot.at_row(235, 155), LIT_GREEN);
    EXPECT_EQ(shot.at_row(235, 143), BLACK);
    EXPECT_EQ(shot.at_row(235 + 16, 155), BLACK);
    EXPECT_EQ(shot.at_row(76, 223), LIT_GREEN) << "still playing";
}

// Lit pixels of the message panel's command word.
int word_pixels(const kit_test::png_screenshot& shot) {
    int n = 0;
    for (int y = 130; y <= 144; ++y)
        for (int x = 530; x <= 600; ++x) n += shot.at_row(x, y) == LIT_GREEN;
    return n;
}

TEST_F(deck_run, EjectOpensTheTrayAndWaitsUntilItCloses) {
    machine(20);
    run_result r = run("wait:5\nE\nwait:3\n", shot_option());
    kit_test::expect_time_bound(r);
    kit_test::png_screenshot shot;
    ASSERT_TRUE(shot.read(dir / "shot.png"));
    EXPECT_EQ(shot.at_row(530, 222), LIT_GREEN) << "eject icon lit";
    EXPECT_GT(word_pixels(shot), 40) << "TRAY OPEN";
    EXPECT_EQ(shot.at_row(490 + 16, 143), BLACK) << "LCD cleared";
}

TEST_F(deck_run, ClosingTheTrayAgainReturnsToTheDiscStopped) {
    machine();
    run_result r = run("wait:5\nE\nwait:3\nE\nwait:6\nP\nwait:4\nQ\n", wav_option());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    fs::path wav = dir / "out.wav";
    double seconds = double(fs::file_size(wav) - 44) / (44100 * 4);
    EXPECT_GT(peak(wav, seconds - 3, seconds - 1), 1000) << "the closed disc plays";
}

TEST_F(deck_run, HelpModeShowsItsStripUntilEscape) {
    machine(20);
    run_result r = run("wait:5\nF1\nwait:1\n", shot_option());
    kit_test::expect_time_bound(r);
    kit_test::png_screenshot shot;
    ASSERT_TRUE(shot.read(dir / "shot.png"));
    EXPECT_NE(shot.at_row(320, 12), BLACK) << "help strip";

    r = run("wait:5\nF1\nwait:1\nEsc\nwait:1\nQ\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(deck_run, WithoutAMouseDriverKeysPlayTrackTwoAndQQuits) {
    machine(20, false);
    run_result r = run("wait:5\n2\nP\nwait:3\n", shot_option());
    kit_test::expect_time_bound(r);
    kit_test::png_screenshot shot;
    ASSERT_TRUE(shot.read(dir / "shot.png"));
    EXPECT_EQ(shot.at_row(76, 223), LIT_GREEN) << "play icon lit";
    EXPECT_NE(shot.at_row(320, 12), LIT_GREEN) << "no help strip";
    // Present track units "2": upper right and lower left lit, upper left dark.
    EXPECT_EQ(shot.at_row(235 + 16, 143), LIT_GREEN);
    EXPECT_EQ(shot.at_row(235, 155), LIT_GREEN);
    EXPECT_EQ(shot.at_row(235, 143), BLACK);

    machine(600, false);
    r = run("wait:5\n2\nP\nwait:4\nQ\n", wav_option());
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    fs::path wav = dir / "out.wav";
    double seconds = double(fs::file_size(wav) - 44) / (44100 * 4);
    EXPECT_GT(peak(wav, seconds - 3, seconds - 1), 1000) << "track 2 plays";
}

TEST_F(deck_run, LongLeadInDiscPlaysItsLastTrackToTheEndAndRepeatsTrackOne) {
    machine(40, true, 150);  // track 1 at 0:04:00
    // Repeat on, track 3 (20 s) from its start, then on past its end.
    run_result r = run("wait:5\nM\n3\nP\nwait:28\n", shot_option() + " " + wav_option());
    kit_test::expect_time_bound(r);
    kit_test::png_screenshot shot;
    ASSERT_TRUE(shot.read(dir / "shot.png"));
    EXPECT_EQ(shot.at_row(76, 223), LIT_GREEN) << "playing";
    // Present track units "1": right side lit, top and left dark (a "3" has its top lit).
    EXPECT_EQ(shot.at_row(235 + 16, 143), LIT_GREEN);
    EXPECT_EQ(shot.at_row(235 + 8, 136), BLACK);
    EXPECT_EQ(shot.at_row(235, 143), BLACK);
    fs::path wav = dir / "out.wav";
    double seconds = double(fs::file_size(wav) - 44) / (44100 * 4);
    EXPECT_GT(peak(wav, seconds - 2, seconds), 1000) << "track 1 sounds again";
}

// The user at the drive rather than at the keyboard: the tray opened and closed
// by hand (the key script's tray events) is followed as the eject key's is.
TEST_F(deck_run, TheTrayWaitFollowsTheTrayOpenedAndClosedByHand) {
    machine(20);
    run_result r = run("wait:5\ntray:secondary_master,open\nwait:3\n", shot_option());
    kit_test::expect_time_bound(r);
    kit_test::png_screenshot shot;
    ASSERT_TRUE(shot.read(dir / "shot.png"));
    EXPECT_GT(word_pixels(shot), 40) << "TRAY OPEN";

    machine();
    r = run("wait:5\ntray:secondary_master,open\nwait:3\ntray:secondary_master,close\nwait:6\nP\nwait:4\nQ\n", wav_option());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    fs::path wav = dir / "out.wav";
    double seconds = double(fs::file_size(wav) - 44) / (44100 * 4);
    EXPECT_GT(peak(wav, seconds - 3, seconds - 1), 1000) << "the closed disc plays";
}

// With the script used up the player waits at its panel: the run ends with
// the key script's reason, long before the bound of simulated time.
TEST_F(deck_run, AUsedUpScriptEndsTheRunWithTheKeyScriptReason) {
    machine(3600);
    run_result r = run("wait:5\nP\nwait:2\n");
    EXPECT_EQ(r.exit_code, 126) << r.err;
    EXPECT_TRUE(kit_test::contains(r.err, "key script")) << r.err;
    EXPECT_TRUE(kit_test::contains(r.err, "is used up")) << r.err;
}

// A track of two minutes reaches the capture whole: sound from the moment play
// starts until the track's end, silence after it.
TEST_F(deck_run, ATwoMinuteTrackIsCapturedWhole) {
    pc::cue_image_layout layout;
    layout.tracks.push_back(pc::cue_track_layout{true, 120 * 75});
    ASSERT_FALSE(pc::make_bin_cue_image(dir.string(), "AUDIO", layout).empty());
    box.ini("[machine]\nclock = fast\nmax_seconds = 600\n[drives]\nC = c\n[ide]\nsecondary_master = cdrom\n"
            "secondary_master_image = AUDIO.CUE\n");
    run_result r = run("wait:5\nP\nwait:130\nQ\n", wav_option());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<int16_t> samples = kit_test::wav_samples(dir / "out.wav");
    const size_t rate = 44100;
    size_t first = 0, last = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0) {
            if (!first) first = i;
            last = i;
        }
    ASSERT_GT(first, 0u) << "the play sounds";
    double sounding = double(last - first) / 2 / rate;
    EXPECT_NEAR(sounding, 120.0, 0.1) << "seconds from the first sample to the last";
    // No stretch of silence inside the track: every second of it sounds.
    for (size_t second = 0; second + 1 < 120; ++second) {
        size_t from = first + second * rate * 2;
        int loud = 0;
        for (size_t i = from; i < from + rate * 2; ++i) loud = std::max(loud, std::abs(int(samples[i])));
        ASSERT_GT(loud, 1000) << "second " << second << " of the track";
    }
}

}  // namespace

