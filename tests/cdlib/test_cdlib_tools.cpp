// The test tools' form of the request library: closing the tray drops the
// disc's validity, and the track play sends Red Book counts uncorrected.
#include <gtest/gtest.h>

#include "cdlib/cdmaster.h"
#include "cdlib/cdrom.h"
#include "tests/cdlib/cd_rig.h"

namespace {

using namespace cdlib;

// The scripted status word is all cdclose has to go on: ST_DONE clears all three bits, while
// ST_GENERAL_FAILURE leaves the cached bits exactly as they were.
TEST(cdlib_tools, ClosingTheTrayClearsEveryBit) {
    kit_test::test_machine tm;
    reset_library_state();
    cdtest::request_spy spy(tm.m);
    spy.answer = [](pc::far_addr) { return cdreq::ST_DONE; };
    OURDISCSTATUS[4] = CDVALID | CDPLAYING | CDPAUSED;
    cdclose(4);
    EXPECT_EQ(OURDISCSTATUS[4], 0);

    spy.answer = [](pc::far_addr) { return cdreq::ST_GENERAL_FAILURE; };
    OURDISCSTATUS[4] = CDVALID | CDPLAYING;
    cdclose(4);
    EXPECT_EQ(OURDISCSTATUS[4], CDVALID | CDPLAYING) << "accepted only without the error bit";
}

TEST(cdlib_tools, TrackPlayWithoutTheTwoSecondCorrection) {
    // Declared before the rig, so the image file is removed only after the machine using it is
    // gone.
    cdtest::scratch_image keep;
    pc::cue_image_layout layout = cdtest::audio_disc(3, 450);
    std::vector<uint32_t> starts = pc::cue_track_starts(layout);
    reset_library_state();
    cdtest::cd_rig rig(cdtest::make_audio_image(keep, layout));
    ASSERT_NE(buildaudiotoc(4), 0u);
    // The spy goes in after the rig, so the handler it passes requests on to is the resident
    // CD-ROM extensions.
    cdtest::request_spy spy(rig.tm.m);

    EXPECT_EQ(playcdtrack(4, 1, 0, PLAY_TO_LEADOUT) & cdreq::STATUS_ERROR, 0);
    const cdtest::sent_request* play = spy.last(cdreq::CMD_PLAY_AUDIO);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->start, 150u) << "track 1's Red Book frame count";
    // The lead-out lies at 1350 + 150 = 1500; taking off the start, 150, and the first track's
    // start, 150, leaves 1200.
    EXPECT_EQ(play->count, 3u * 450 - 150) << "lead-out - start - first track's start";
    pc::far_addr leadout = pc::far_add(gettrackinfotable(4), 3 * cdreq::trackinfo::BYTES);
    EXPECT_EQ(dos::peek_field(leadout, cdreq::trackinfo::track), 4u) << "the lead-out entry as created";

    cdstop(4);
    playcdtrack(4, 2, 1, PLAY_TO_TRACK_END);
    play = spy.last(cdreq::CMD_PLAY_AUDIO);
    // Values in starts count from the first sector, so 150 turns one into a Red Book count; the
    // one-second offset adds 75.
    EXPECT_EQ(play->start, starts[1] + 150 + 75);
    EXPECT_EQ(play->count, starts[2] - starts[1] - 75 - 150);
    EXPECT_EQ(destroyaudiotoc(4), 0);
}

TEST(cdlib_tools, TrackPlayCountLessTheFirstTrackStartStaysOnADiscWithALongLeadIn) {
    cdtest::scratch_image keep;
    pc::cue_image_layout layout = cdtest::audio_disc(2, 450);
    layout.tracks[0].pregap_in_file = 150;  // track 1 at 0:04:00
    std::vector<uint32_t> starts = pc::cue_track_starts(layout);
    reset_library_state();
    cdtest::cd_rig rig(cdtest::make_audio_image(keep, layout));
    ASSERT_NE(buildaudiotoc(4), 0u);
    cdtest::request_spy spy(rig.tm.m);

    EXPECT_EQ(playcdtrack(4, 2, 0, PLAY_TO_TRACK_END) & cdreq::STATUS_ERROR, 0);
    const cdtest::sent_request* play = spy.last(cdreq::CMD_PLAY_AUDIO);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->start, starts[1] + 150);
    // Track 1 starts at 150 + 150 = 300, so 450 - 300 = 150 frames are played. The tracks must be
    // longer than 300 frames for this expected count to stay positive.
    EXPECT_EQ(play->count, 450u - (starts[0] + 150)) << "end - start - first track's start";
    EXPECT_EQ(destroyaudiotoc(4), 0);
}

}  // namespace
