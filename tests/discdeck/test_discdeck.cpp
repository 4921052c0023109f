// The player's decisions, its commands and state machine against the kit's
// driver, the error screens and the start-up exit codes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cdlib/cdmaster.h"
#include "cdlib/cdrom.h"
#include "discdeck/cdplay.h"
#include "discdeck/errhlp.h"
#include "discdeck/helpscr.h"
#include "discdeck/msespl.h"
#include "discdeck/screen.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/mouse.h"
#include "platform/ide/atapi.h"
#include "platform/ide/ide.h"
#include "platform/dosrt/dos.h"
#include "platform/vga/vga.h"
#include "platform/doslib/vgalib/vgalib.h"
#include "tests/cdlib/cd_rig.h"

namespace {

using namespace discdeck;

// ---- pure decisions -------------------------------------------------------------------------

TEST(deck_decisions, RemoteCodesGiveTheirCommands) {
    const char expected[] = {0, 0, 'E', 'P', 'U', 'S', 'K', 'B', 'F', 'R', 'M', 'M', 0};
    for (int code = 0; code < int(sizeof expected); ++code) EXPECT_EQ(remotecommand(code), expected[code]) << code;
    EXPECT_EQ(remotecommand(-1), 0);
    EXPECT_EQ(remotecommand(255), 0);
}

TEST(deck_decisions, KeysBecomeCommands) {
    struct key_case {
        int key, scan;
        char command;
    } cases[] = {
        {'p', 0, 'P'},  {'Q', 0, 'Q'},  {'-', 0, '-'},  {'7', 0, '7'},
        {0, 0x3B, 'H'},  // F1
        {0, 0x51, 'Q'},  // Page Down quits as its scan code reads
        {0, 0x4B, 'K'},  {0, 0x2D, '-'},  {0, 0x42, 'B'},
    };
    for (const key_case& c : cases) EXPECT_EQ(keycommand(c.key, c.scan), c.command) << c.key << "/" << c.scan;
}

TEST(deck_decisions, MouseAreasAreInclusiveAndGapsHitNothing) {
    struct hit_case {
        int x, y;
        char command;
    } cases[] = {
        {26, 215, 'P'},  {139, 234, 'P'}, {140, 220, 0},   {141, 220, 'U'}, {559, 220, 'E'}, {560, 220, 0},
        {563, 220, 'Q'}, {619, 234, 'Q'}, {620, 220, 0},   {25, 220, 0},    {100, 214, 0},   {100, 235, 0},
        {26, 245, 'M'},  {317, 250, 0},   {318, 250, '-'}, {26, 275, '1'},  {83, 280, 0},    {84, 280, '2'},
        {500, 294, '9'}, {604, 294, '0'}, {605, 280, 0},   {300, 240, 0},
    };
    for (const hit_case& c : cases) EXPECT_EQ(panelhit(c.x, c.y), c.command) << c.x << "," << c.y;
    EXPECT_EQ(helphit(300, 150), 'G');
    EXPECT_EQ(helphit(300, 460), 'A');
    EXPECT_EQ(helphit(30, 220), 'P');
    EXPECT_EQ(helphit(100, 100), 0);
}

TEST(deck_decisions, HoldingScanStepsTwoThenTenThenThirtySeconds) {
    int twos = 0, tens = 0, thirties = 0;
    std::vector<int> flushed_at;
    for (int step = 1, hold = 2; step <= 40; ++step, ++hold) {
        if (hold % 20 == 0) flushed_at.push_back(step);
        int s = scanstep(hold);
        twos += s == 2;
        tens += s == 10;
        thirties += s == 30;
    }
    EXPECT_EQ(twos, 19);
    EXPECT_EQ(tens, 9);
    EXPECT_EQ(thirties, 12);
    EXPECT_EQ(flushed_at, (std::vector<int>{19, 39}));
}

TEST(deck_decisions, TrackEntryTimesOutOnDiscSeconds) {
    struct timeout_case {
        int monitortime, opened;
        bool closed;
        int opened_after;
    } cases[] = {
        {10, 5, true, 5},    {8, 5, false, 5},     // more than 3 disc seconds
        {5, 5, false, 5},                          // a standing drive never times out
        {2, 56, true, -4},   {1, 58, false, -2},   // opened near the minute's end: wraps once
        {55, 56, false, -4},                       // no time-out from second 53 on
        {40, -4, true, -4},                        // stays negative
    };
    for (const timeout_case& c : cases) {
        int opened = c.opened;
        EXPECT_EQ(entrytimedout(c.monitortime, opened), c.closed) << c.monitortime << "/" << c.opened;
        EXPECT_EQ(opened, c.opened_after) << c.monitortime << "/" << c.opened;
    }
}

TEST(deck_decisions, TrackSelectionWrapsAndIgnoresMissingTracks) {
    struct track_case {
        char command;
        int track, strk, ltrk, selected;
    } cases[] = {
        {'K', 5, 1, 5, 1}, {'K', 2, 1, 5, 3}, {'B', 1, 1, 5, 5}, {'B', 3, 1, 5, 2},
        {'7', 3, 1, 5, 3},  // the disc lacks track 7
        {'5', 3, 1, 5, 5}, {'1', 4, 1, 5, 1}, {'P', 4, 1, 5, 1},  // any other letter: track 1
    };
    for (const track_case& c : cases)
        EXPECT_EQ(tracklimit(c.command, c.track, c.strk, c.ltrk), c.selected) << c.command << " on " << c.track;
}

TEST(deck_decisions, ProgressBarStartsAtFivePercentAndStopsAt49) {
    struct bar_case {
        long present, total;
        int width;
    } cases[] = {
        {0, 1000, -1}, {49, 1000, -1}, {50, 1000, 2}, {500, 1000, 25}, {999, 1000, 49}, {1000, 1000, 49},
        {5000, 1000, 49}, {7, 0, 49},  // a total of 0 counts as 1
    };
    for (const bar_case& c : cases) EXPECT_EQ(progresswidth(c.present, c.total), c.width) << c.present << "/" << c.total;
}

TEST(deck_decisions, ClockIsTwelveHourWithNoonPmAndMidnightZero) {
    struct hour_case {
        int hour, shown;
        bool pm;
    } cases[] = {{0, 0, false}, {11, 11, false}, {12, 12, true}, {13, 1, true}, {23, 11, true}};
    for (const hour_case& c : cases) {
        bool pm = !c.pm;
        EXPECT_EQ(clockhour(c.hour, &pm), c.shown) << c.hour;
        EXPECT_EQ(pm, c.pm) << c.hour;
    }
}

TEST(deck_decisions, ScanMovesWithinAndAcrossTracks) {
    const long TRACK_FRAMES = 20 * 75;  // every track 20 s long
    auto twenty_seconds = [&](int) { return TRACK_FRAMES; };
    struct move_case {
        const char* what;
        char command;
        int step;
        scan_position from, to;
        scan_move moved;
    } cases[] = {
        {"FF on the last track stops at its last second", 'F', 2, {3, 0, 19, 0}, {3, 0, 19, 0}, scan_move::same_track},
        {"FF past the end of a track passes to the next at 0:00", 'F', 2, {1, 0, 19, 0}, {2, 0, 0, 0},
         scan_move::next_track},
        {"FF within a track", 'F', 2, {2, 0, 5, 0}, {2, 0, 7, 0}, scan_move::same_track},
        {"REW from 0:05 of track 3 lands on track 2's last second", 'R', 10, {3, 0, 5, 0}, {2, 0, 19, 0},
         scan_move::previous_track},
        {"REW from 0:05 of track 1 lands on 0:00", 'R', 10, {1, 0, 5, 0}, {1, 0, 0, 0}, scan_move::track_start},
        {"REW within a track", 'R', 2, {2, 0, 10, 0}, {2, 0, 8, 0}, scan_move::same_track},
        {"REW near the start of track 1", 'R', 10, {1, 0, 12, 0}, {1, 0, 0, 0}, scan_move::track_start},
    };
    for (const move_case& c : cases) {
        scan_position p = c.from;
        EXPECT_EQ(scanmove(p, c.command, c.step, 3, twenty_seconds), c.moved) << c.what;
        EXPECT_EQ(p.track, c.to.track) << c.what;
        EXPECT_EQ(p.min, c.to.min) << c.what;
        EXPECT_EQ(p.sec, c.to.sec) << c.what;
    }
    // Minutes carry and borrow on a long track.
    auto long_track = [](int) { return 10L * 4500; };
    scan_position p{2, 0, 58, 0};
    scanmove(p, 'F', 2, 3, long_track);
    EXPECT_EQ(p.min, 1);
    EXPECT_EQ(p.sec, 0);
    p = {2, 1, 5, 0};
    scanmove(p, 'R', 10, 3, long_track);
    EXPECT_EQ(p.min, 0);
    EXPECT_EQ(p.sec, 55);
}

// ---- error screens -------------------------------------------------------------------------

std::string box_line(char left, char run, char tee, char right) {
    return std::string(1, left) + std::string(17, run) + tee + std::string(40, run) + right + "\r\n";
}
std::string box_row(const std::string& label, const std::string& text) {
    return "\xBA" + label + std::string(17 - label.size(), ' ') + "\xB3  " + text + std::string(38 - text.size(), ' ') +
           "\xBA\r\n";
}

TEST(deck_screens, InvalidDriverScreenHasNoCorrectionSection) {
    kit_test::test_machine tm;
    tm.console.clear();
    EXPECT_TRUE(showgrapherror(-4));
    std::string expected = std::string(22, '\xCD') + " ERROR ENCOUNTERED " + std::string(19, '\xCD') + "\r\n" +
                           box_line('\xC9', '\xCD', '\xD1', '\xBB') + box_row("  ERROR MESSAGE", "Invalid graphics driver") +
                           box_line('\xC7', '\xC4', '\xC5', '\xB6') +
                           box_row("  PROBABLE", "The graphics card does not support") +
                           box_row("  ERROR CAUSE", "VGA mode used by this program") +
                           box_line('\xC8', '\xCD', '\xCF', '\xBC');
    std::string shown = tm.console;
    // The console may or may not expand line ends; compare on CR LF.
    if (shown.find("\r\n") == std::string::npos) {
        std::string crlf;
        for (char ch : shown) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        shown = crlf;
    }
    EXPECT_EQ(shown, expected);
}

TEST(deck_screens, EachStartFailureHasItsScreen) {
    struct screen_case {
        int result;
        const char* first_text;
        int rows;  // lines between the header and the end
    } cases[] = {
        {-2, "Unable to detect a graphics card", 2 + 1 + 3 + 1 + 4 + 2},
        {-3, "driver present in your system", 2 + 1 + 3 + 1 + 4 + 2},
        {-5, "removing some drivers to achieve the", 1 + 1 + 2 + 1 + 5 + 2},
    };
    for (const screen_case& c : cases) {
        kit_test::test_machine tm;
        tm.console.clear();
        EXPECT_TRUE(showgrapherror(c.result));
        EXPECT_NE(tm.console.find(c.first_text), std::string::npos) << c.result;
        int lines = 0;
        for (char ch : tm.console) lines += ch == '\n';
        EXPECT_EQ(lines, 1 + c.rows) << c.result;
    }
    kit_test::test_machine tm;
    tm.console.clear();
    EXPECT_FALSE(showgrapherror(-1));
    EXPECT_EQ(tm.console, "");
}

// ---- start-up ------------------------------------------------------------------------------

// Answers INT 2Fh 1500h with scripted drive counts and a first drive; every
// other call and INT 10h's VGA check pass on, unless `no_vga`.
struct fake_mscdex {
    pc::machine& m;
    std::vector<uint16_t> counts;  // BX of successive 1500h calls; the last repeats
    uint16_t first = 4;
    bool no_vga = false;
    size_t calls = 0;
    pc::far_addr previous_2f = 0, previous_10 = 0;

    explicit fake_mscdex(pc::machine& machine) : m(machine) {
        previous_2f = pc::get_vector(m, 0x2F);
        previous_10 = pc::get_vector(m, 0x10);
        pc::set_vector(m, 0x2F, pc::publish_native(m, &multiplex, this));
        pc::set_vector(m, 0x10, pc::publish_native(m, &video, this));
    }
    ~fake_mscdex() {
        pc::set_vector(m, 0x2F, previous_2f);
        pc::set_vector(m, 0x10, previous_10);
    }
    static void multiplex(void* ctx, pc::cpu_regs& r) {
        fake_mscdex& f = *static_cast<fake_mscdex*>(ctx);
        if (r.ax != 0x1500) return pc::far_call(f.m, f.previous_2f, r);
        r.bx = f.counts.empty() ? 0 : f.counts[std::min(f.calls, f.counts.size() - 1)];
        r.cx = f.first;
        ++f.calls;
    }
    static void video(void* ctx, pc::cpu_regs& r) {
        fake_mscdex& f = *static_cast<fake_mscdex*>(ctx);
        if (f.no_vga && r.ax == 0x1A00) {
            r.ax = 0;
            return;
        }
        pc::far_call(f.m, f.previous_10, r);
    }
};

TEST(deck_startup, ExitCodesBeforeGraphics) {
    struct start_case {
        const char* what;
        std::vector<uint16_t> counts;
        uint16_t first;
        int exit_code;
        const char* message;
    } cases[] = {
        {"no MSCDEX", {0}, 4, 1, "MSCDEX is not installed.\n"},
        {"no CD-ROM drive", {1, 0}, 4, 2, "No CDROM drives attached.\n"},
        {"first drive A:", {1}, 0, 4, "No CDROM drives attached.\n"},
    };
    for (const start_case& c : cases) {
        kit_test::test_machine tm;
        fake_mscdex f(tm.m);
        f.counts = c.counts;
        f.first = c.first;
        tm.console.clear();
        EXPECT_EQ(discdeck_main(), c.exit_code) << c.what;
        std::string shown = tm.console;
        std::erase(shown, '\r');
        EXPECT_EQ(shown, c.message) << c.what;
        EXPECT_FALSE(tm.m.vga->graphics) << c.what;
    }
}

TEST(deck_startup, NoGraphicsCardShowsItsScreenAndExitsOne) {
    kit_test::test_machine tm;
    fake_mscdex f(tm.m);
    f.counts = {1};
    f.no_vga = true;
    EXPECT_EQ(discdeck_main(), 1);
    EXPECT_NE(tm.console.find("ERROR ENCOUNTERED"), std::string::npos);
    EXPECT_NE(tm.console.find("Unable to detect a graphics card"), std::string::npos);
    EXPECT_NE(tm.console.find("present in your system"), std::string::npos);
}

TEST(deck_startup, WithoutMscdexNothingIsSentToAnyDrive) {
    kit_test::test_machine tm;
    cdtest::request_spy spy(tm.m);
    EXPECT_EQ(discdeck_main(), 1);
    EXPECT_TRUE(spy.sent.empty());
}

// ---- commands and the state machine on the kit's driver -----------------------------------

// Three audio tracks of 20 s each in the drive, track 1 LEAD_IN sectors after
// 0:02:00; a mouse driver when MOUSE; graphics on, the player's records.
template <uint32_t LEAD_IN, bool MOUSE>
struct deck_on : testing::Test {
    static pc::cue_image_layout disc() {
        pc::cue_image_layout layout = cdtest::audio_disc(3, 20 * 75);
        layout.tracks[0].pregap_in_file = LEAD_IN;
        return layout;
    }
    cdtest::scratch_image image;
    cdtest::cd_rig rig{cdtest::make_audio_image(image, disc())};
    player p;

    void SetUp() override {
        cdlib::reset_library_state();
        cdlib::reset_tables();
        if (MOUSE) pc::attach_mouse(rig.tm.m);
        ASSERT_GE(vgalib::register_vga_driver(), 0);
        ASSERT_GE(vgalib::register_small_font(), 0);
        ASSERT_EQ(vgalib::init_graphics(), vgalib::GR_OK);
        vgalib::set_text_style(vgalib::SMALL_FONT, vgalib::HORIZ_DIR, 4);
        p.ourdrive = rig.drive();
        p.dinfo = record(7);
        p.tinfo = record(7);
        p.qinfo = record(11);
        cdlib::cddiscinfo(p.ourdrive, p.dinfo);
        initqinfo(1, p.qinfo);
        cdlib::cdtrackinfo(p.ourdrive, 1, p.tinfo);
    }
    void TearDown() override {
        for (pc::far_addr r : {p.dinfo, p.tinfo, p.qinfo}) dos::far_free(r);
        vgalib::close_graphics();
    }
    static pc::far_addr record(uint16_t bytes) {
        pc::far_addr r = dos::far_malloc(bytes);
        dos::far_fill(r, 0, bytes);
        return r;
    }
    int pixel(int x, int y) { return pc::vga_pixel_value(*rig.tm.m.vga, x, y); }
    bool playing() { return rig.atapi().audio.state == pc::audio_state::playing; }
    bool paused() { return rig.atapi().audio.state == pc::audio_state::paused; }
    int qbyte(const pc::field& f) { return int(dos::peek_field(p.qinfo, f)); }
    void key(uint16_t word) { pc::keyboard_push_key(rig.tm.m, word); }
    void type(const std::string& keys) {
        for (char c : keys) key(uint16_t(c));
    }
    // Loop passes until the keyboard buffer is empty, and one more.
    void passes(int n) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(loop_pass(p)) << i;
    }
};
using deck_fixture = deck_on<0, true>;
using deck_without_mouse = deck_on<0, false>;
using deck_long_lead_in = deck_on<150, true>;  // track 1 at 0:04:00

// Sits on INT 33h and counts the button polls (function 5), calling `on_poll`
// with their number; passes every call on to the mouse driver beneath, or,
// with none, returns at once with the registers as they came, as a vector
// without a driver does.
struct mouse_spy {
    pc::machine& m;
    bool driver_beneath;
    int polls = 0;
    std::function<void(int)> on_poll;
    pc::far_addr previous = 0;

    mouse_spy(pc::machine& machine, bool driver) : m(machine), driver_beneath(driver) {
        previous = pc::get_vector(m, 0x33);
        pc::set_vector(m, 0x33, pc::publish_native(m, &call, this));
    }
    ~mouse_spy() { pc::set_vector(m, 0x33, previous); }
    static void call(void* ctx, pc::cpu_regs& r) {
        mouse_spy& s = *static_cast<mouse_spy*>(ctx);
        if (r.ax == 0x0005) {
            ++s.polls;
            if (s.on_poll) s.on_poll(s.polls);
        }
        if (s.driver_beneath) pc::far_call(s.m, s.previous, r);
    }
};

// A poll without a driver reads the button number back as a press count:
// the old player then sat in help for good, so such a poll ends the run.
constexpr int POLLED_WITHOUT_DRIVER = 99;

// Icons' probe pixels: play, pause, stop.
constexpr int PLAY_X = 76, PAUSE_X = 167, STOP_X = 470;
constexpr int ICON_Y = 223;

TEST_F(deck_fixture, PlayPauseResumeStopDriveTheDriveAndLightOneIcon) {
    playcd(p.ourdrive, 2);
    EXPECT_TRUE(playing());
    EXPECT_EQ(pixel(PLAY_X, ICON_Y), COLOUR_LIT);
    EXPECT_EQ(pixel(STOP_X, ICON_Y), 0);

    EXPECT_EQ(chkpauseprevcmd(p, 'P'), 'U');
    EXPECT_TRUE(paused());
    EXPECT_EQ(pixel(PAUSE_X, 222), COLOUR_LIT);
    EXPECT_EQ(pixel(PLAY_X, ICON_Y), 0);

    EXPECT_EQ(chkpauseprevcmd(p, 'U'), 'P');
    EXPECT_TRUE(playing());

    stopcd(p.ourdrive);
    EXPECT_FALSE(playing());
    EXPECT_EQ(pixel(STOP_X, ICON_Y), COLOUR_LIT);
    EXPECT_EQ(pixel(PLAY_X, ICON_Y), 0);
}

TEST_F(deck_fixture, EachHighlightLeavesExactlyOneIconLit) {
    struct icon_probe {
        void (*highlight)();
        int x, y;
    } icons[] = {
        {highlightplay, 76, 223},  {highlightpause, 167, 222}, {highlightskipb, 230, 223}, {highlightrew, 285, 223},
        {highlightff, 345, 223},   {highlightskipf, 410, 223}, {highlightstop, 470, 223},  {highlighteject, 530, 222},
    };
    for (const icon_probe& lit : icons) {
        lit.highlight();
        for (const icon_probe& other : icons)
            EXPECT_EQ(pixel(other.x, other.y), &other == &lit ? COLOUR_LIT : 0) << lit.x << " lit, probe " << other.x;
    }
    clearallbuttonhighlight();
    for (const icon_probe& icon : icons) EXPECT_EQ(pixel(icon.x, icon.y), 0) << icon.x;
}

TEST_F(deck_fixture, PauseKeyWhileStoppedSendsNothing) {
    cdtest::request_spy spy(rig.tm.m);
    EXPECT_EQ(chkpauseprevcmd(p, 'S'), 'S');
    EXPECT_EQ(chkpauseprevcmd(p, 'E'), 'S');
    EXPECT_EQ(chkpauseprevcmd(p, '-'), 'U');
    EXPECT_TRUE(spy.sent.empty());
}

TEST_F(deck_fixture, DisplayShowsTrackTimeAndProgress) {
    initqinfo(2, p.qinfo);
    dos::poke_field(p.qinfo, cdreq::qchaninfo::second, 5);
    cdlib::cdtrackinfo(p.ourdrive, 2, p.tinfo);
    displayinfo(p);
    // Track "02": the units digit's upper right lit and upper left dark.
    EXPECT_EQ(pixel(LCD_TRACK_UNITS + 16, 143), COLOUR_LIT);
    EXPECT_EQ(pixel(LCD_TRACK_UNITS, 143), 0);
    // Seconds "05": the units digit's upper left lit, upper right dark.
    EXPECT_EQ(pixel(LCD_SEC_UNITS, 143), COLOUR_LIT);
    EXPECT_EQ(pixel(LCD_SEC_UNITS + 16, 143), 0);
    // 5 of 20 seconds: a bar 12 pixels on from x 531.
    EXPECT_EQ(pixel(531 + 12, 162), COLOUR_LIT);
    EXPECT_EQ(pixel(531 + 13, 162), 0);

    initqinfo(2, p.qinfo);
    displayinfo(p);
    EXPECT_EQ(pixel(531, 162), 0) << "no bar in the first 5% of a track";
}

TEST_F(deck_fixture, DisplayIgnoresATrackTheDiscLacks) {
    initqinfo(9, p.qinfo);
    displayinfo(p);
    EXPECT_EQ(pixel(LCD_TRACK_UNITS + 16, 143), 0);
    EXPECT_EQ(pixel(LCD_LAST_UNITS + 16, 143), 0);
}

TEST_F(deck_fixture, FastForwardPastATrackEndSeeksAndReadsTheNextTrack) {
    dos::poke_field(p.qinfo, cdreq::qchaninfo::second, 19);
    EXPECT_EQ(chkfblimit(p, 'F', 1, 2), 2);
    EXPECT_EQ(qbyte(cdreq::qchaninfo::track), 2);
    EXPECT_EQ(qbyte(cdreq::qchaninfo::second), 0);
    EXPECT_EQ(dos::peek_field(p.tinfo, cdreq::trackinfo::track), 2u);

    dos::poke_field(p.qinfo, cdreq::qchaninfo::second, 5);
    EXPECT_EQ(chkfblimit(p, 'R', 2, 10), 1);
    EXPECT_EQ(qbyte(cdreq::qchaninfo::second), 19) << "the last second of track 1";
}

TEST_F(deck_fixture, PlayKeyFromStopPlaysTheSelectedTrack) {
    p.prevcmd = p.cmd = 'S';
    p.bgntrack = 1;
    type("p");
    passes(1);
    EXPECT_EQ(p.prevcmd, 'P');
    EXPECT_TRUE(playing());
    EXPECT_EQ(rig.atapi().audio.start_lba, 0u);

    type("s");
    passes(1);
    EXPECT_EQ(p.prevcmd, 'S');
    EXPECT_FALSE(playing());
}

TEST_F(deck_fixture, TrackEntryOfAMissingTrackStaysOnTheCurrentTrack) {
    type("p");
    passes(1);
    ASSERT_TRUE(playing());
    type("-15");
    passes(3);
    EXPECT_EQ(p.doubledash, 0);
    EXPECT_EQ(p.bgntrack, 1);
    EXPECT_TRUE(playing()) << "paused and resumed";
    EXPECT_LT(rig.atapi().audio.start_lba, 20u * 75);
}

TEST_F(deck_fixture, TrackEntryOfTwoDigitsPlaysThatTrack) {
    type("p");
    passes(1);
    type("-02");
    passes(3);
    EXPECT_EQ(p.bgntrack, 2);
    EXPECT_TRUE(playing());
    EXPECT_GE(rig.atapi().audio.start_lba, 20u * 75);
}

TEST_F(deck_fixture, TrackEntryOfTrackZeroKeepsPlaying) {
    type("p");
    passes(1);
    type("-00");
    passes(3);
    EXPECT_EQ(p.bgntrack, 1);
    EXPECT_EQ(p.prevcmd, 'P');
    EXPECT_TRUE(playing());
}

TEST_F(deck_fixture, DigitWhilePausedResumes) {
    type("pu");
    passes(2);
    ASSERT_TRUE(paused());
    type("-1");
    passes(2);
    EXPECT_TRUE(playing());
    EXPECT_EQ(p.doubledash, 1) << "the entry waits for its second digit";
}

TEST_F(deck_fixture, SkipForwardWhilePlayingPlaysTheNextTrack) {
    type("p");
    passes(1);
    type("k");
    passes(1);
    EXPECT_EQ(p.bgntrack, 2);
    EXPECT_EQ(p.prevcmd, 'P');
    EXPECT_TRUE(playing());
    EXPECT_GE(rig.atapi().audio.start_lba, 20u * 75);
    type("b");
    passes(1);
    EXPECT_EQ(p.bgntrack, 1);
    type("b");
    passes(1);
    EXPECT_EQ(p.bgntrack, 3) << "back from the first track wraps to the last";
    // Keys typed during a skip are its further steps: one dispatch, two steps.
    type("kk");
    passes(1);
    EXPECT_EQ(p.bgntrack, 1);
}

TEST_F(deck_fixture, ScanWhilePausedOnlyTurnsTheStateToStop) {
    type("pu");
    passes(2);
    ASSERT_TRUE(paused());
    type("f");
    passes(1);
    EXPECT_TRUE(paused());
    EXPECT_EQ(p.prevcmd, 'S');
    type("p");
    passes(1);
    EXPECT_TRUE(playing());
    EXPECT_EQ(rig.atapi().audio.start_lba, 0u) << "from the selected track's start";
}

TEST_F(deck_fixture, RewindIntoTheStartOfTrackOneStops) {
    type("p");
    passes(1);
    type("r");
    passes(1);
    EXPECT_EQ(p.prevcmd, 'S');
    EXPECT_EQ(p.bgntrack, 1);
    EXPECT_FALSE(playing());
}

TEST_F(deck_fixture, RepeatKeyTogglesTheArrowAndKeepsTheState) {
    type("m");
    passes(1);
    EXPECT_EQ(p.mode, 1);
    EXPECT_EQ(p.prevcmd, 'S');
    EXPECT_EQ(pixel(532, 147), COLOUR_LIT) << "circular arrow";
    type("m");
    passes(1);
    EXPECT_EQ(p.mode, 0);
    EXPECT_EQ(pixel(560, 150), COLOUR_LIT) << "straight arrow";
    EXPECT_EQ(pixel(560, 147), 0);
}

TEST_F(deck_fixture, QuitKeyEndsTheLoop) {
    type("q");
    EXPECT_FALSE(loop_pass(p));
    key(0x5100);  // Page Down
    p.cmd = p.prevcmd = 'S';
    EXPECT_FALSE(loop_pass(p));
}

TEST_F(deck_fixture, ClickBetweenButtonsIsIgnored) {
    p.mouse = setupmouse();
    pc::mouse_click(rig.tm.m, 140, 230, false);
    passes(1);
    EXPECT_EQ(p.prevcmd, 'S');
    EXPECT_FALSE(playing());
    pc::mouse_click(rig.tm.m, 80, 230, false);
    passes(1);
    EXPECT_TRUE(playing());
}

TEST_F(deck_fixture, HelpModeNarrowsTheMouseAndRestoresIt) {
    ASSERT_TRUE(setupmouse());
    status_clock c;
    key(0x011B);  // Esc
    help(c, true);
    EXPECT_EQ(rig.tm.m.mouse->min_y, PANEL_MOUSE_TOP);
    EXPECT_EQ(rig.tm.m.mouse->max_y, PANEL_MOUSE_BOTTOM);
    EXPECT_EQ(pixel(320, 12), 0) << "the help strip is cleared";

    // A left click ends help after its pass; a key for a control shows its text first.
    type("p");
    pc::mouse_click(rig.tm.m, 300, 300, false);
    key('x');
    help(c, true);
    EXPECT_EQ(rig.tm.m.mouse->max_y, PANEL_MOUSE_BOTTOM);
}

TEST(deck_remote, UnboundRemoteHasNoKeysAndSendsNothing) {
    kit_test::test_machine tm;
    remote_link none;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pollremote(none), 0);
    EXPECT_EQ(update(none, 0x12, 0x01, 0x02, REMOTE_SHOW_RUNNING), 0);
}

// Passes until `done` holds, at most `limit` of them.
template <typename F>
bool passes_until(player& p, int limit, F done) {
    for (int i = 0; i < limit; ++i) {
        if (!loop_pass(p)) return false;
        if (done()) return true;
    }
    return false;
}

TEST_F(deck_fixture, DiscEndWithRepeatOffStopsOnTrackOne) {
    type("p");
    passes(1);
    type("3");
    passes(1);
    ASSERT_GE(rig.atapi().audio.start_lba, 40u * 75);
    EXPECT_TRUE(passes_until(p, 400, [&] { return p.prevcmd == 'S'; }));
    EXPECT_EQ(p.bgntrack, 1);
    EXPECT_FALSE(playing());
}

TEST_F(deck_fixture, DiscEndWithRepeatOnPlaysTrackOneAgain) {
    type("m");
    passes(1);
    type("p");
    passes(1);
    type("3");
    passes(1);
    ASSERT_GE(rig.atapi().audio.start_lba, 40u * 75);
    EXPECT_TRUE(passes_until(p, 400, [&] { return playing() && rig.atapi().audio.start_lba < 75; }));
    EXPECT_EQ(p.bgntrack, 1);
    EXPECT_EQ(p.prevcmd, 'P');
}

TEST_F(deck_long_lead_in, LastTrackPlaysToTheLeadOutAndRepeatRestartsTrackOne) {
    const uint32_t leadout = 150 + 3 * 20 * 75;  // High Sierra address of the lead-out
    type("m");
    passes(1);
    type("p");
    passes(1);
    type("3");
    passes(1);
    ASSERT_TRUE(playing());
    EXPECT_EQ(rig.atapi().audio.end_lba, leadout) << "the last track in full";
    EXPECT_TRUE(passes_until(p, 400, [&] { return playing() && rig.atapi().audio.start_lba < 150 + 75; }))
        << "the disc end is seen and repeat plays track 1";
    EXPECT_EQ(p.bgntrack, 1);
}

// ---- without a mouse driver ------------------------------------------------------------------

// Runs `body` with no mouse driver beneath a spy that ends the program at the
// first button poll: the body must end the program itself, with no poll made.
template <typename Rig>
void run_with_no_button_poll(Rig& rig, const std::function<void()>& body) {
    mouse_spy spy(rig.tm.m, false);
    spy.on_poll = [](int) { dos::exit(POLLED_WITHOUT_DRIVER); };
    EXPECT_EQ(rig.tm.run_until_exit(body), -1);
    EXPECT_EQ(spy.polls, 0);
}

TEST_F(deck_without_mouse, KeysPlayATrackAndQuitWithNoButtonPolled) {
    run_with_no_button_poll(rig, [&] {
        p.mouse = setupmouse();
        EXPECT_FALSE(p.mouse) << "the reset was not answered";
        type("2");
        passes(1);
        type("p");
        passes(1);
        EXPECT_TRUE(playing());
        EXPECT_EQ(rig.atapi().audio.start_lba, 20u * 75) << "track 2";
        type("q");
        EXPECT_FALSE(loop_pass(p));
    });
}

TEST_F(deck_without_mouse, HelpAndTheTrayWaitReadTheKeyboardAlone) {
    run_with_no_button_poll(rig, [&] {
        p.mouse = setupmouse();
        // Help: a control's text, a key to go back to the hints, Esc to leave.
        type("px");
        key(0x011B);
        help(p.clock, p.mouse);
        EXPECT_FALSE(dos::kbhit()) << "every key read in help";
        // Eject, then quit from the tray wait.
        type("eq");
        EXPECT_FALSE(loop_pass(p));
        EXPECT_TRUE(pc::cdrom_tray_open(rig.atapi()));
    });
}

// ---- the tray wait -------------------------------------------------------------------------

TEST_F(deck_fixture, TrayWaitShowsWhatTheDriveShowsNow) {
    // Lit pixels of the message panel's word.
    auto word = [&] {
        int n = 0;
        for (int y = 130; y <= 144; ++y)
            for (int x = 530; x <= 600; ++x) n += pixel(x, y) == COLOUR_LIT;
        return n;
    };
    cdtest::scratch_image data_disc;
    data_disc.path = testing::TempDir() + cdtest::scratch_base("data.iso");
    ASSERT_TRUE(pc::make_iso_image(data_disc.path, 600));
    p.mouse = setupmouse();
    ASSERT_TRUE(pc::cdrom_open_tray(rig.atapi()));
    // Each pass of the wait polls both buttons. Between passes, by hand: take
    // the disc out and close the tray; then a data disc goes in; then quit.
    std::vector<int> words;
    mouse_spy spy(rig.tm.m, true);
    spy.on_poll = [&](int n) {
        if (n % 6 != 0) return;
        words.push_back(word());
        if (n == 6) {
            pc::cdrom_remove_disc(rig.atapi());
            pc::cdrom_close_tray(rig.atapi());
        } else if (n == 12) {
            ASSERT_TRUE(pc::cdrom_insert_disc(rig.atapi(), data_disc.path));
        } else if (n == 18) {
            type("q");
        }
    };
    EXPECT_EQ(aftereject(p), 'Q');
    ASSERT_EQ(words.size(), 3u);
    EXPECT_GT(words[0], 40) << "TRAY OPEN";
    EXPECT_EQ(words[1], 0) << "closed without a disc: no word";
    EXPECT_GT(words[2], 40) << "NONAUDIO";
    EXPECT_NE(words[2], words[0]) << "NONAUDIO, not TRAY OPEN";
}

}  // namespace
