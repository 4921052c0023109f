// The player's request library: conversions, the status cache and the
// requests it sends, against the kit's driver and against scripted answers.
#include <gtest/gtest.h>

#include "cdlib/cdmaster.h"
#include "cdlib/cdrom.h"
#include "platform/dosrt/cd_address.h"
#include "tests/cdlib/cd_rig.h"

namespace {

using namespace cdlib;
using cdtest::cd_rig;
using cdtest::request_spy;

// A negative result means the time fell below zero, and then all three values stay as passed.
// Otherwise frames carry into seconds and seconds into minutes: 153 frames are 2 s and 3 frames,
// 118 + 2 = 120 s are 2 min, giving 2:00:03. Borrowing works the same way, so 2 min less 61 s is
// 0:59:00.
TEST(cdlib_conversions, MsfNormalisation) {
    struct fix_case {
        int frame, sec, min;
        int result;
        int out_frame, out_sec, out_min;
    } cases[] = {
        {-1, 0, 1, 0, 74, 59, 0},
        {-1, 0, 0, -1, -1, 0, 0},  // minutes below 0: unchanged
        {150, 59, 0, 0, 0, 1, 1},
        {153, 118, 0, 0, 3, 0, 2},
        {0, -61, 2, 0, 0, 59, 0},
        {74, 59, 99, 0, 74, 59, 99},
    };
    for (const fix_case& c : cases) {
        // fixmsf writes its results through the pointers, so it works on copies and the table
        // keeps the inputs for the failure messages.
        int f = c.frame, s = c.sec, m = c.min;
        EXPECT_EQ(fixmsf(&f, &s, &m), c.result) << c.frame << "," << c.sec << "," << c.min;
        EXPECT_EQ(f, c.out_frame) << c.frame << "," << c.sec << "," << c.min;
        EXPECT_EQ(s, c.out_sec) << c.frame << "," << c.sec << "," << c.min;
        EXPECT_EQ(m, c.out_min) << c.frame << "," << c.sec << "," << c.min;
    }
}

// 2:30:10 is 9000 + 2250 + 10 = 11260 frames. The Red Book form holds the minute in the third
// byte, the second in the next and the frame in the lowest (02, 1E, 0A in hex); msftolong takes
// the reverse order, with the minute lowest.
TEST(cdlib_conversions, AddressesAndBcd) {
    const long frames = 2 * 4500 + 30 * 75 + 10;
    EXPECT_EQ(redtolong(0x00021E0AL), frames);
    EXPECT_EQ(longtored(frames), 0x00021E0AL);
    EXPECT_EQ(msftolong(0x000A1E02L), frames);
    // 333333 frames are 74:04:33, so the round trip has a value in all three parts.
    EXPECT_EQ(redtolong(longtored(333333)), 333333);
    EXPECT_EQ(inttobcd(59), 0x59);
    EXPECT_EQ(bcdtoint(0x42), 42);
    for (int n = 0; n < 100; ++n) EXPECT_EQ(bcdtoint(inttobcd(n)), n);
}

// Scripted answers: Q-channel running times in turn, an audio status word.
struct scripted_drive {
    std::vector<long> running;  // frame counts the Q-channel reports, one per reading
    // Goes on counting past the end of running, so tests can check how many Q-channel readings a
    // call made.
    size_t reading = 0;
    // Given to every IOCTL, input and output alike; ST_DONE_BUSY here makes the drive look as if
    // it is playing.
    uint16_t request_status = cdreq::ST_DONE;
    uint16_t audio_status = 0;
    // Separate from request_status, so a play can fail while the status queries around it succeed.
    uint16_t play_status = cdreq::ST_DONE;
    std::vector<long> track_starts;  // Red Book frame counts of tracks 1..n
    long leadout = 0;

    // Splits a frame count into minute, second and frame: 1500 becomes 0, 20, 0.
    static uint32_t red(long frames) { return uint32_t(dos::pack_redbook(uint8_t(frames / 4500), uint8_t(frames % 4500 / 75), uint8_t(frames % 75))); }

    // Takes the place of the driver: it fills the control block in the machine's memory and
    // returns the status word, which the spy stores in the request. Seek and stop requests get
    // ST_DONE whatever the settings. Input blocks are filled in even when request_status is an
    // error, so a caller has to judge by the status and not by the block.
    uint16_t operator()(pc::far_addr req) {
        pc::machine& m = pc::current_machine();
        uint8_t cmd = uint8_t(pc::get_field(m.mem, req, pc::request_header::cmd));
        if (cmd == cdreq::CMD_PLAY_AUDIO) return play_status;
        if (cmd == cdreq::CMD_IOCTL_OUTPUT) return request_status;
        if (cmd != cdreq::CMD_IOCTL_INPUT) return cdreq::ST_DONE;
        pc::far_addr block = pc::get_field(m.mem, req, cdreq::ioctlrequest::buffer);
        uint8_t code = m.mem.get8(block);
        if (code == cdreq::IOCTL_IN_QCHANNEL) {
            // The last time repeats once the list is used up, so {1000} is a drive standing still;
            // an empty list reads as 0.
            long t = running.empty() ? 0 : running[std::min(reading, running.size() - 1)];
            ++reading;
            pc::set_field(m.mem, block, cdreq::qchaninfo::minute, uint32_t(t / 4500));
            pc::set_field(m.mem, block, cdreq::qchaninfo::second, uint32_t(t % 4500 / 75));
            pc::set_field(m.mem, block, cdreq::qchaninfo::frame, uint32_t(t % 75));
        }
        if (code == cdreq::IOCTL_IN_DISC_INFO) {
            pc::set_field(m.mem, block, cdreq::discinfo::low_track, 1);
            // Tracks are numbered from 1, so the highest track equals the number of starts, and no
            // starts give 0.
            pc::set_field(m.mem, block, cdreq::discinfo::high_track, uint32_t(track_starts.size()));
            pc::set_field(m.mem, block, cdreq::discinfo::leadout, red(leadout));
        }
        if (code == cdreq::IOCTL_IN_TRACK_INFO) {
            size_t t = pc::get_field(m.mem, block, cdreq::trackinfo::track);
            // A track outside 1..n leaves the start field as the caller had it.
            if (t >= 1 && t <= track_starts.size()) pc::set_field(m.mem, block, cdreq::trackinfo::start, red(track_starts[t - 1]));
        }
        if (code == cdreq::IOCTL_IN_AUDIO_STATUS) pc::set_field(m.mem, block, cdreq::ioctlstat::status, audio_status);
        return request_status;
    }
};

// Runs the library against scripted answers alone: the machine has no CD drive, driver or
// extensions, and the spy answers every device request through drive. A test sets up drive, calls
// the library, then checks the return value, the cached status and the requests in spy.sent.
class cdlib_scripted : public testing::Test {
protected:
    kit_test::test_machine tm;
    // Must follow tm: members are destroyed in reverse order, and the spy puts the old vector back
    // into a machine that still exists.
    request_spy spy{tm.m};
    scripted_drive drive;
    const int E = 4;

    void SetUp() override {
        // The status cache and tables are global to the library, so a previous test's state has to
        // go first.
        reset_library_state();
        // Calls drive through this, so a test may change or replace drive at any time and the next
        // request sees it.
        spy.answer = [this](pc::far_addr req) { return drive(req); };
    }
};

// cdstatus compares each re-reading with the first reading, and 75 frames or more within four
// re-readings means playing. In the first case the steps are only 10, 30 and 35 frames, but 1075 -
// 1000 = 75 settles it at the fourth reading. When time falls to 10, the later 200 is still below
// 1000, so it does not count. A drive not found playing costs six readings, the last of which no
// longer decides.
TEST_F(cdlib_scripted, RunningTimeThatMovesASecondMeansPlaying) {
    struct motion_case {
        const char* name;
        std::vector<long> running;  // first reading, then the re-readings
        bool playing;
        int readings;
    } cases[] = {
        {"a second within four re-readings", {1000, 1010, 1040, 1075}, true, 4},
        {"a second at the first re-reading", {1000, 1080}, true, 2},
        {"a track change (time falls)", {1000, 10, 40, 80, 100, 200}, false, 6},
        {"a second only at the fifth re-reading", {1000, 1001, 1002, 1003, 1004, 1100}, false, 6},
        {"standing still", {1000}, false, 6},
    };
    for (const motion_case& c : cases) {
        // A fresh drive also sets reading back to 0, which the count of readings below relies on.
        drive = scripted_drive{};
        drive.running = c.running;
        OURDISCSTATUS[E] = 0;
        EXPECT_EQ(cdstatus(E), c.playing ? CDVALID | CDPLAYING : CDVALID) << c.name;
        EXPECT_EQ(int(drive.reading), c.readings) << c.name;
    }
}

TEST_F(cdlib_scripted, BusyAndPausedComeFromTheAnswers) {
    drive.request_status = cdreq::ST_DONE_BUSY;
    // The busy bit in the Q-channel answer is enough to set CDPLAYING.
    EXPECT_EQ(cdstatus(E), CDVALID | CDPLAYING);
    EXPECT_EQ(drive.reading, 1u) << "no motion test when busy";

    drive.request_status = cdreq::ST_DONE;
    drive.audio_status = 1;
    long start = -1, end = -1;
    // The result is the paused flag. The call also refreshes the cache: CDPLAYING from the busy
    // answer above is gone and CDPAUSED is set.
    EXPECT_EQ(cdaudiostatus(E, &start, &end), 1);
    EXPECT_EQ(OURDISCSTATUS[E], CDVALID | CDPAUSED);
    EXPECT_EQ(start, 0);

    // An error answer to the Q-channel makes the disc invalid and skips the test.
    drive.request_status = cdreq::ST_NOT_READY;
    drive.audio_status = 0;
    // The calls above have already advanced the counter.
    drive.reading = 0;
    EXPECT_EQ(cdstatus(E), 0);
    EXPECT_EQ(drive.reading, 1u);
}

// cdplay sets CDPLAYING although the answer carries the error bit, so the cached bit alone does
// not prove that the disc plays.
TEST_F(cdlib_scripted, PlayAnsweredWithErrorAndDoneStillMarksPlaying) {
    drive.play_status = cdreq::ST_GENERAL_FAILURE;
    EXPECT_EQ(cdplay(E, 0, 75), cdreq::ST_GENERAL_FAILURE);
    EXPECT_EQ(OURDISCSTATUS[E] & CDPLAYING, CDPLAYING);
    // With running empty each reading is 0, so the motion test finds nothing and the bit is
    // cleared.
    cdstatus(E);
    EXPECT_EQ(OURDISCSTATUS[E] & CDPLAYING, 0) << "recomputed from the drive";
}

TEST_F(cdlib_scripted, PauseStopAndTheirStopRequests) {
    // Not playing: pause sends nothing, stop sends one STOP AUDIO.
    EXPECT_EQ(cdpause(E), 0);
    EXPECT_EQ(spy.count(cdreq::CMD_STOP_AUDIO), 0);
    cdstop(E);
    EXPECT_EQ(spy.count(cdreq::CMD_STOP_AUDIO), 1);

    // Playing: pause sends one; stop sends two.
    drive.request_status = cdreq::ST_DONE_BUSY;
    spy.sent.clear();
    cdpause(E);
    EXPECT_EQ(spy.count(cdreq::CMD_STOP_AUDIO), 1);
    EXPECT_EQ(OURDISCSTATUS[E] & (CDPLAYING | CDPAUSED), CDPAUSED);
    spy.sent.clear();
    cdstop(E);
    EXPECT_EQ(spy.count(cdreq::CMD_STOP_AUDIO), 2);
    // Both bits are cleared although the script still answers busy, so cdstop's own result stands
    // until the next status query.
    EXPECT_EQ(OURDISCSTATUS[E] & (CDPLAYING | CDPAUSED), 0);
}

TEST_F(cdlib_scripted, TrackPlayStopsAPlayingDriveFirst) {
    drive.track_starts = {150, 1500, 4500};  // 0:02:00, 0:20:00, 1:00:00
    drive.leadout = 6000;
    // The table is created while the drive answers idle; only afterwards does it turn busy, so the
    // stops counted below belong to playcdtrack.
    ASSERT_NE(createaudiotoc(E), 0u);
    drive.request_status = cdreq::ST_DONE_BUSY;  // the drive plays

    EXPECT_EQ(playcdtrack(E, 2, 10, PLAY_TO_TRACK_END), int(cdreq::ST_DONE));
    EXPECT_EQ(spy.count(cdreq::CMD_STOP_AUDIO), 2);
    const cdtest::sent_request* play = spy.last(cdreq::CMD_PLAY_AUDIO);
    ASSERT_NE(play, nullptr);
    // The start goes from Red Book to High Sierra by taking off 150, then 10 s add 750: 1500 - 150
    // + 750 = 2100. The count runs to track 3's start, 4500 - 1500 - 750 = 2250.
    EXPECT_EQ(play->start, 1500u - 150 + 750);
    EXPECT_EQ(play->count, 4500u - 1500 - 750);

    // A length plays to High Sierra sector length x 75, whatever the track.
    playcdtrack(E, 2, 0, 40);
    EXPECT_EQ(spy.last(cdreq::CMD_PLAY_AUDIO)->start, 1350u);
    // The length sets an end position, not a duration: 40 x 75 = 3000, less the start at 1350,
    // plays 1650 frames.
    EXPECT_EQ(spy.last(cdreq::CMD_PLAY_AUDIO)->count, 40u * 75 - 1350);

    // An offset past the track's end: stopped all the same, nothing played.
    spy.sent.clear();
    // Track 2 is 3000 frames long and 60 s are 4500. The range is found wanting only after the
    // stops have gone out.
    EXPECT_EQ(playcdtrack(E, 2, 60, PLAY_TO_TRACK_END), -1);
    EXPECT_EQ(spy.count(cdreq::CMD_STOP_AUDIO), 2);
    EXPECT_EQ(spy.count(cdreq::CMD_PLAY_AUDIO), 0);
    EXPECT_EQ(destroyaudiotoc(E), 0);
}

// The correction is a fixed 150 and does not follow the first track's start: track 1 at 300 is
// sent as 150, and 6000 - 300 = 5700 frames take it to the lead-out. Counts are differences of two
// Red Book positions, so they need no correction.
TEST_F(cdlib_scripted, TrackPlayReachesItsEndWhereverTheFirstTrackStarts) {
    // Track 1 at 0:04:00: two seconds of lead-in beyond the usual.
    drive.track_starts = {300, 1500, 4500};
    drive.leadout = 6000;
    ASSERT_NE(createaudiotoc(E), 0u);
    struct play_case {
        const char* what;
        int track, offset, length;
        uint32_t start, count;
    } cases[] = {
        {"track 1 to the lead-out", 1, 0, PLAY_TO_LEADOUT, 300 - 150, 6000 - 300},
        {"the last track to its end", 3, 0, PLAY_TO_TRACK_END, 4500 - 150, 6000 - 4500},
        {"the last track to the lead-out from 5 s in", 3, 5, PLAY_TO_LEADOUT, 4500 - 150 + 375, 6000 - 4500 - 375},
        {"track 2 from 10 s in to its end", 2, 10, PLAY_TO_TRACK_END, 1500 - 150 + 750, 4500 - 1500 - 750},
        {"a length still ends at High Sierra sector length x 75", 2, 0, 40, 1500 - 150, 40 * 75 - (1500 - 150)},
    };
    for (const play_case& c : cases) {
        // Without this, last() could find the previous case's play request and hide a call that
        // sent none.
        spy.sent.clear();
        EXPECT_EQ(playcdtrack(E, c.track, c.offset, c.length), int(cdreq::ST_DONE)) << c.what;
        const cdtest::sent_request* play = spy.last(cdreq::CMD_PLAY_AUDIO);
        ASSERT_NE(play, nullptr) << c.what;
        EXPECT_EQ(play->start, c.start) << c.what;
        EXPECT_EQ(play->count, c.count) << c.what;
    }
    EXPECT_EQ(destroyaudiotoc(E), 0);
}

// Unlike playcdtrack, these calls take no 150 off: 0:02:00 goes out as 150. The second triple of
// cdplaymsf is a length, so 0:01:00 gives a count of 75.
TEST_F(cdlib_scripted, MsfCallsSendFrameCountsUnchanged) {
    cdseekmsf(E, 2, 30, 10);
    ASSERT_NE(spy.last(cdreq::CMD_SEEK), nullptr);
    EXPECT_EQ(spy.last(cdreq::CMD_SEEK)->start, 2u * 4500 + 30 * 75 + 10);
    cdplaymsf(E, 0, 2, 0, 0, 1, 0);
    ASSERT_NE(spy.last(cdreq::CMD_PLAY_AUDIO), nullptr);
    EXPECT_EQ(spy.last(cdreq::CMD_PLAY_AUDIO)->start, 150u);
    EXPECT_EQ(spy.last(cdreq::CMD_PLAY_AUDIO)->count, 75u);
}

// The lock calls report the new door state through the pointer, 1 for locked and 0 for unlocked,
// and only when the answer has no error.
TEST_F(cdlib_scripted, OutputBlocksAndTheirAnswers) {
    int door = -1;
    EXPECT_EQ(cdlockdoor(E, &door), 0);
    EXPECT_EQ(spy.sent.back().code, cdreq::IOCTL_OUT_LOCK);
    EXPECT_EQ(door, 1);
    EXPECT_EQ(cdunlockdoor(E, &door), 0);
    EXPECT_EQ(door, 0);

    OURDISCSTATUS[E] = CDVALID | CDPLAYING;
    cdclose(E);
    EXPECT_EQ(spy.sent.back().code, cdreq::IOCTL_OUT_CLOSE_TRAY);
    // Only CDPLAYING is dropped here, whereas cdeject below clears CDVALID as well.
    EXPECT_EQ(OURDISCSTATUS[E], CDVALID) << "closing keeps the disc valid";
    cdeject(E);
    EXPECT_EQ(OURDISCSTATUS[E], 0);

    drive.request_status = cdreq::ST_NOT_READY;
    // Values the calls would not write themselves, so an accidental write shows up.
    door = 7;
    EXPECT_EQ(cdlockdoor(E, &door), -1);
    EXPECT_EQ(door, 7) << "untouched on an error answer";
    unsigned long devstat = 9;
    EXPECT_EQ(cddevicestatus(E, &devstat), -1);
    EXPECT_EQ(devstat, 9u);
}

// With no extensions resident nobody fills in the status word. It stays 0, which has no error bit,
// so the library takes such a request as accepted.
TEST(cdlib_without_mscdex, RequestsStayUnansweredWithStatusZero) {
    kit_test::test_machine tm;
    reset_library_state();
    const int E = 4;
    EXPECT_EQ(ismscdex(), 0);
    EXPECT_EQ(cdplay(E, 0, 75), 0);
    EXPECT_EQ(OURDISCSTATUS[E], CDPLAYING) << "a refused play counts as accepted";
    // Set by hand so that the clearing by createaudiotoc can be seen.
    OURDISCSTATUS[E] = CDVALID;
    pc::far_addr table = createaudiotoc(E);
    ASSERT_NE(table, 0u) << "built without tracks";
    EXPECT_EQ(OURDISCSTATUS[E] & CDVALID, 0);
    EXPECT_EQ(dos::peek_field(table, cdreq::discinfo::high_track), 0u);
    EXPECT_EQ(playcdtrack(E, 0, 0, -1), -1);
    EXPECT_EQ(destroyaudiotoc(E), 0);
    // The first call released the table, so a second finds none and returns -1.
    EXPECT_EQ(destroyaudiotoc(E), -1);
    // Drive numbers past Z: touch no table.
    EXPECT_EQ(cdstatus(40), 0);
    // A negative drive number is turned away too, with a null table address.
    EXPECT_EQ(createaudiotoc(-1), 0u);
}

// ---- the table of contents on a generated audio disc --------------------------------

class cdlib_audio_disc : public testing::Test {
protected:
    cdtest::scratch_image keep;
    pc::cue_image_layout layout = cdtest::audio_disc(12);
    // Start sectors counted from 0; the drive reports each of them 150 higher, as a Red Book
    // position.
    std::vector<uint32_t> starts = pc::cue_track_starts(layout);
    uint32_t total = 12 * 150;  // sectors to the lead-out
    // Built in SetUp rather than as a plain member, so that the library state is reset before the
    // machine starts.
    std::unique_ptr<cd_rig> rig;
    int E = 4;

    void SetUp() override {
        reset_library_state();
        rig = std::make_unique<cd_rig>(cdtest::make_audio_image(keep, layout));
    }
    void TearDown() override {
        // Comes before the machine goes, since the tables are in its memory. The result is ignored
        // because a test may have released them already, or never made them.
        destroyaudiotoc(E);
        rig.reset();
    }
    // Index k holds track k + 1; the index after the last track, 12 on this disc, is the lead-out.
    pc::far_addr entry(int index) { return pc::far_add(gettrackinfotable(E), uint32_t(index) * cdreq::trackinfo::BYTES); }
    long entry_frames(int index) {
        return long(dos::peek_field(entry(index), cdreq::trackinfo::minute)) * 4500 + dos::peek_field(entry(index), cdreq::trackinfo::second) * 75 +
               dos::peek_field(entry(index), cdreq::trackinfo::frame);
    }
};

// createaudiotoc fills in only the disc information and the lead-out entry. The track entries keep
// track number 0, which marks them as unread, until a call such as gettrackframes needs them.
TEST_F(cdlib_audio_disc, CreateGivesOneEntryPerTrackAndTheLeadOut) {
    pc::far_addr table = createaudiotoc(E);
    ASSERT_NE(table, 0u);
    EXPECT_EQ(table, getdiscinfotable(E));
    EXPECT_EQ(OURDISCSTATUS[E] & CDVALID, CDVALID);
    EXPECT_EQ(dos::peek_field(table, cdreq::discinfo::low_track), 1u);
    EXPECT_EQ(dos::peek_field(table, cdreq::discinfo::high_track), 12u);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(dos::peek_field(entry(k), cdreq::trackinfo::track), 0u) << "unread " << k;
    EXPECT_EQ(dos::peek_field(entry(12), cdreq::trackinfo::track), 13u);
    EXPECT_EQ(entry_frames(12), long(total + 150));

    // Hooked in after the table was made, so only the later track reads are counted.
    request_spy spy(rig->tm.m);
    // Track 12's length is the lead-out less its own start: 1950 - 1800 = 150. Only its own entry
    // has to be fetched.
    EXPECT_EQ(gettrackframes(E, 12), 150);
    EXPECT_EQ(spy.count(cdreq::CMD_IOCTL_INPUT), 1) << "the lead-out entry is never read";
    EXPECT_EQ(gettrackframes(E, 12), 150);
    EXPECT_EQ(spy.count(cdreq::CMD_IOCTL_INPUT), 1) << "an entry is read once";
    EXPECT_EQ(gettrackframes(E, 13), 0);
    EXPECT_EQ(gettrackframes(E, 0), 0);
}

// buildaudiotoc reads all the entries up front, so no track number is left at 0. Track 3, for
// instance, starts at sector 300 and its entry holds 450 frames, 0:06:00.
TEST_F(cdlib_audio_disc, BuildReadsEveryTrack) {
    ASSERT_NE(buildaudiotoc(E), 0u);
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(dos::peek_field(entry(k), cdreq::trackinfo::track), uint32_t(k + 1));
        EXPECT_EQ(entry_frames(k), long(starts[size_t(k)] + 150)) << "track " << k + 1;
        EXPECT_EQ(dos::peek_field(entry(k), cdreq::trackinfo::control) & 0x40, 0u) << "audio";
    }
    EXPECT_EQ(destroyaudiotoc(E), 0);
    // Releasing the tables also clears their recorded address, which is how the second
    // destroyaudiotoc knows there is nothing to release.
    EXPECT_EQ(gettrackinfotable(E), 0u);
    EXPECT_EQ(destroyaudiotoc(E), -1);
}

// Here the spy only listens and the real driver answers, so the status bits follow an actual play.
TEST_F(cdlib_audio_disc, TrackPlayAndTheDriveState) {
    ASSERT_NE(createaudiotoc(E), 0u);
    request_spy spy(rig->tm.m);

    EXPECT_EQ(playcdtrack(E, 1, 0, PLAY_TO_LEADOUT) & cdreq::STATUS_ERROR, 0);
    const cdtest::sent_request* play = spy.last(cdreq::CMD_PLAY_AUDIO);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->start, 0u);
    EXPECT_EQ(play->count, total);
    // Playing to the lead-out replaces the 13 that createaudiotoc put in this entry with a marker,
    // so its track number cannot be relied on afterwards.
    EXPECT_EQ(dos::peek_field(entry(12), cdreq::trackinfo::track), LEADOUT_PLAYED);
    EXPECT_EQ(OURDISCSTATUS[E] & (CDPLAYING | CDPAUSED), CDPLAYING);

    // From a second into track 3 to the start of track 4.
    EXPECT_EQ(cdstop(E) & cdreq::STATUS_ERROR, 0);
    EXPECT_EQ(playcdtrack(E, 3, 1, PLAY_TO_TRACK_END) & cdreq::STATUS_ERROR, 0);
    play = spy.last(cdreq::CMD_PLAY_AUDIO);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->start, starts[2] + 75);
    // Track 3 starts at 300 and track 4 at 450: the play begins at 375 and lasts 75 frames.
    EXPECT_EQ(play->count, starts[3] - starts[2] - 75);

    EXPECT_EQ(cdstop(E) & cdreq::STATUS_ERROR, 0);
    spy.sent.clear();
    // Three seconds are 225 frames, more than the track's 150, so no play request goes out.
    EXPECT_EQ(playcdtrack(E, 5, 3, PLAY_TO_TRACK_END), -1);
    EXPECT_EQ(spy.count(cdreq::CMD_PLAY_AUDIO), 0);

    EXPECT_EQ(playcdtrack(E, 13, 0, 0), -1);
    // A track past the last gives 0 here but -1 from playcdtrack, so the two results cannot be
    // tested alike.
    EXPECT_EQ(seektotrack(E, 13), 0);
    EXPECT_EQ(seektotrack(E, 2) & cdreq::STATUS_ERROR, 0);
    EXPECT_EQ(spy.last(cdreq::CMD_SEEK)->start, starts[1] + 150) << "the Red Book count, sent as it is";
}

TEST_F(cdlib_audio_disc, AnOpenTrayRefusesTheTable) {
    // The tray is opened at the drive and not through cdeject, so the library can learn of it only
    // from the answers to its requests.
    ASSERT_TRUE(pc::cdrom_open_tray(rig->atapi()));
    EXPECT_EQ(createaudiotoc(E), 0u);
    EXPECT_EQ(OURDISCSTATUS[E] & CDVALID, 0);
    EXPECT_EQ(isanaudiocd(E), 0);
    pc::cdrom_close_tray(rig->atapi());
}

}  // namespace
