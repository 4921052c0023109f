// The sound test and volume control screens: their decisions by table, and
// runs of the screens on the kit's machine through the screen loop.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "setup/card.h"
#include "setup/pnp_client.h"
#include "setup/run_state.h"
#include "tests/setup/screens/sound/screens_machine.h"

namespace {

using namespace sound_screens_test;
using dos::KEY_DOWN, dos::KEY_ENTER, dos::KEY_F3, dos::KEY_TAB, dos::KEY_UP;
using setup::run;

// ---- decisions ---------------------------------------------------------------------------
TEST(VolumeDecisions, NumberBoxStepsStayBetweenZeroAndTheMaximum) {
    struct step_case {
        int value;
        uint16_t request;
        int maximum;
        int expected;
    };
    // The cases sit on the limits: 98 goes up to 99, 99 stays there, 1 goes down to 0 and 0 stays.
    // The pair 5 and 5 shows that the limit comes from the maximum passed in and not from a fixed
    // 99, and a show request leaves 50 as it is.
    const step_case cases[] = {
        {98, gui::REQUEST_INCREASE, 99, 99}, {99, gui::REQUEST_INCREASE, 99, 99}, {5, gui::REQUEST_INCREASE, 5, 5},
        {1, gui::REQUEST_DECREASE, 99, 0},   {0, gui::REQUEST_DECREASE, 99, 0},   {50, gui::REQUEST_SHOW, 99, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(setup::step_level(c.value, c.request, c.maximum), c.expected)
            << c.value << " request " << c.request << " max " << c.maximum;
}

TEST(VolumeDecisions, ListChoicesSetTheSwitchesAndListPositionsFollowThem) {
    struct switch_case {
        int position, index;
        uint8_t source, mic;  // after the choice, from source 0 and mic 1
    };
    // The source list's index is the switch value itself, while the boost list runs the other way:
    // item 0 sets the microphone switch to 1 and item 1 sets it to 0. Index 2 and index -1 name no
    // item, so both switches keep their starting values of 0 and 1.
    const switch_case cases[] = {
        {setup::POSITION_SOURCE_LIST, 1, 1, 1}, {setup::POSITION_SOURCE_LIST, 0, 0, 1},
        {setup::POSITION_BOOST_LIST, 1, 0, 0},  {setup::POSITION_BOOST_LIST, 0, 0, 1},
        {setup::POSITION_BOOST_LIST, 2, 0, 1},  {setup::POSITION_SOURCE_LIST, -1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " index " << c.index);
        // The screen's values are global, so they are cleared for each case; otherwise a choice
        // made by one row would be the starting point of the next.
        setup::volume_screen = {};
        setup::volume_screen.mic_switch = 1;
        setup::switches_to_lists();
        setup::choose_input_switch(c.position, c.index);
        EXPECT_EQ(setup::volume_screen.source_switch, c.source);
        EXPECT_EQ(setup::volume_screen.mic_switch, c.mic);
        // The copy keeps the list positions as the choice left them. Working the positions out
        // again from the switches must give the same ones, also after an index that was refused,
        // or the lists would show something other than what is stored.
        const setup::volume_copies chosen = setup::volume_screen;
        setup::switches_to_lists();
        EXPECT_EQ(setup::volume_screen.source_index, chosen.source_index);
        EXPECT_EQ(setup::volume_screen.mic_index, chosen.mic_index);
    }
}

TEST(SoundTestDecisions, ResultLinesByTable) {
    // The expected position is that of the first line; the lines below share its x and are checked
    // at 20 less in y each time.
    struct lines_case {
        int test, result;
        std::vector<std::string> texts;
        int first_x, first_y;
    };
    // Result -1 is the one tried with both tests, because its wording depends on which test ran:
    // test 0 names the Sound Blaster options, test 1 the Windows Sound System ones. The trailing
    // spaces in some texts are part of the expected strings.
    const lines_case cases[] = {
        {0, 0, {}, 0, 0},
        {0, -1, {"Sound Test Failed. Please reconfigure your", "Sound Blaster options and select ", "this test again."}, 35, 105},
        {1, -1, {"Sound Test Failed. Please reconfigure your", "Windows Sound System options and select", "this test again."}, 35, 105},
        {1, -2, {"Error! Sound Test has detected a wave file ", "format which it cannot play."}, 40, 100},
        {1, -3, {"Error! The wave file for Sound Test could not", "be found. Please verify its location."}, 40, 100},
        {0, -4, {"Error! Not enough memory to play wave file."}, 60, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "test " << c.test << " result " << c.result);
        setup::dialog_line lines[3];
        int n = setup::sound_test_result_lines(c.test, c.result, lines);
        // The count has to stop the test when it is wrong, since the loop below uses it to index
        // the expected texts.
        ASSERT_EQ(n, int(c.texts.size()));
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(lines[i].text, c.texts[size_t(i)]);
            // Kit coordinates grow upwards, so a following line has a smaller y: the three lines
            // of the failure text stand at 105, 85 and 65.
            EXPECT_EQ(lines[i].y, c.first_y - 20 * i);
            EXPECT_EQ(lines[i].x, c.first_x);
        }
    }
}

TEST(SoundDecisions, WhatTheStartUpResultAllowsByEdition) {
    struct gate_case {
        setup::program_edition edition;
        int start_result;
        bool tests_offered, mixer_programmed;
    };
    // In the Plug and Play edition a changed start still lets the mixer be programmed but
    // withholds the tests, and the worse results withhold both. The other edition ignores the
    // result, which its two rows show with values that would block something in the first edition.
    const gate_case cases[] = {
        {setup::EDITION_PNP, setup::PNP_START_UNCHANGED, true, true},
        {setup::EDITION_PNP, setup::PNP_START_CHANGED, false, true},
        {setup::EDITION_PNP, setup::PNP_START_AUDIO_UNUSABLE, false, false},
        {setup::EDITION_PNP, setup::PNP_START_CARD_MISSING, false, false},
        {setup::EDITION_PNP, setup::PNP_START_CONTROL_UNPLACEABLE, false, false},
        {setup::EDITION_PNP, setup::PNP_START_NO_MANAGER, false, false},
        {setup::EDITION_NON_PNP, setup::PNP_START_CHANGED, true, true},
        {setup::EDITION_NON_PNP, setup::PNP_START_NO_MANAGER, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "edition " << int(c.edition) << " start-up " << c.start_result);
        setup::reset_run_state();
        run.settings.edition = c.edition;
        run.pnp_start_result = int16_t(c.start_result);
        EXPECT_EQ(setup::sound_tests_available(), c.tests_offered);
        EXPECT_EQ(setup::volume_programs_mixer(), c.mixer_programmed);
    }
    // The run state is shared by the tests in this program, so the edition and start-up result of
    // the last row are not left behind for a later one.
    setup::reset_run_state();
}

// ---- the volume screen -----------------------------------------------------------------------
struct mixer_snapshot {
    std::array<uint8_t, pc::CODEC_REGISTERS> codec{};
    std::array<uint8_t, 256> sb{};
    // The defaulted comparison goes through both arrays element by element, so one differing
    // register is enough to make two snapshots unequal.
    bool operator==(const mixer_snapshot&) const = default;
};
// The registers are copied, so a snapshot keeps its values while the card is programmed further.
mixer_snapshot snapshot(pc::sound_card& c) { return {c.codec.reg, c.sb_mixer}; }

TEST(VolumeScreen, VolumeRunDoneStoresEveryChoiceProgramsTheCardAndRewritesTheFile) {
    screens_machine sm;
    // The focus starts on DONE. Two Tabs reach master left, one more master right, and seven more
    // the source list; the boost list and the gain box follow. An open list is left with Tab,
    // which takes the browsed item without a second Enter. The focus check before the last Up
    // catches a change in this order, which would otherwise send keys to the wrong control.
    sm.run({"/v"}, setup::STATE_VOLUME,
           {probe([&] {
                EXPECT_EQ(sm.focused(), setup::POSITION_VOLUME_DONE);
                // The frame two pixels around DONE (x 270..370 on the centre line), none around DEFAULT.
                EXPECT_EQ(sm.pixel(268, 85), gui::COLOUR_RED);
                EXPECT_EQ(sm.pixel(372, 85), gui::COLOUR_RED);
                EXPECT_NE(sm.pixel(128, 85), gui::COLOUR_RED);
            }),
            key(KEY_TAB), key(KEY_TAB), key(KEY_UP), key(KEY_UP),  // master left 75 -> 77
            key(KEY_TAB), key(KEY_DOWN),                            // master right 75 -> 74
            key(KEY_TAB), key(KEY_TAB), key(KEY_TAB), key(KEY_TAB), key(KEY_TAB), key(KEY_TAB), key(KEY_TAB),
            key(KEY_ENTER), key(KEY_DOWN), key(KEY_TAB),            // source: Mix
            key(KEY_ENTER), key(KEY_DOWN), key(KEY_TAB),            // boost: OFF
            probe([&] { EXPECT_EQ(sm.focused(), setup::POSITION_GAIN_BOX); }),
            key(KEY_UP),                                            // record gain 75 -> 76
            alt('D')});
    EXPECT_EQ(sm.visited, std::vector<int>({setup::STATE_VOLUME}));
    EXPECT_EQ(sm.end_state, setup::STATE_EXIT);

    std::string cfg = sm.cfg();
    // A line holds the first value and then the current one. DONE changes the second alone, so 75
    // stays in front of the new 77.
    EXPECT_EQ(cfg_line(cfg, "MASTERLEFT"), "MASTERLEFT=75,77");
    EXPECT_EQ(cfg_line(cfg, "MASTERRIGHT"), "MASTERRIGHT=75,74");
    EXPECT_EQ(cfg_line(cfg, "VOICELEFT"), "VOICELEFT=85,85");
    EXPECT_EQ(cfg_line(cfg, "RECORDGAIN"), "RECORDGAIN=75,76");
    // The list item shown as "Mix" is written to the file as LINE.
    EXPECT_EQ(cfg_line(cfg, "INPUTSOURCE"), "INPUTSOURCE=MIC,LINE");
    EXPECT_EQ(cfg_line(cfg, "MIC20DBGAIN"), "MIC20DBGAIN=ON,OFF");
    EXPECT_EQ(cfg.substr(0, cfg.find("[SETTINGS]")),
              startup_test::placed_cfg().substr(0, startup_test::placed_cfg().find("[SETTINGS]")));

    // The card holds exactly what these levels and inputs give.
    mixer_snapshot after = snapshot(sm.card());
    // The same levels are now programmed directly, over what the screen left, and the card must
    // not change. This is why the snapshot is taken before these calls. A register that they do
    // not write compares equal whatever the screen did to it.
    setup::set_mixer_levels(77, 74, 85, 85, 75, 75, 75, 75, 76, 99);
    setup::set_codec_mode(0, 1, 1, 0);
    EXPECT_TRUE(after == snapshot(sm.card()));
}

TEST(VolumeScreen, MouseMovesASliderWithItsBoxAndPicksAListItem) {
    screens_machine sm;
    std::string shown;
    sm.run({}, setup::STATE_VOLUME,
           {click(83, 275),  // master left's track, about half way up
            probe([&] {
                EXPECT_EQ(sm.focused(), 0);
                // The cast is unchecked, so the control with this id has to remain master left's
                // number box, with the slider as its partner. The ASSERT below leaves just this
                // probe; the text would then stay empty and the comparison after the run would
                // fail.
                auto* box = static_cast<gui::value_box*>(sm.control(0x80));
                ASSERT_NE(box, nullptr);
                shown = box->shown;
                EXPECT_EQ(shown, std::to_string(static_cast<gui::slider*>(box->partner)->value));
            }),
            click(180, 142),  // the source list opens
            click(180, 105),  // its second item, "Mix"
            probe([&] { EXPECT_EQ(sm.focused(), setup::POSITION_SOURCE_LIST); }),
            click(320, 85)});  // DONE
    EXPECT_EQ(sm.visited, std::vector<int>({12, 10}));
    // The click's exact level is not fixed here: the stored level must equal the number the box
    // showed, and that number must have moved away from 75.
    EXPECT_EQ(std::to_string(run.settings.mixer[setup::MIX_MASTERLEFT].current), shown);
    EXPECT_NE(shown, "75");
    EXPECT_EQ(run.settings.table[setup::ROW_INPUTSOURCE].current, 1);
    EXPECT_EQ(setup::mode_screen_values.input_source, 1);  // what ACCEPT will store
    EXPECT_EQ(run.settings.table[setup::ROW_MIC20DBGAIN].current, 1);
}

TEST(VolumeScreen, DefaultAloneStoresNothingAndDoneAfterItStoresTheFirstValues) {
    // Each current value differs from its first value, so a run that stores nothing and a run that
    // stores the first values cannot be mistaken for each other.
    const std::string cfg = cfg_with({"MASTERLEFT=75,40", "CDAUDIORIGHT=75,10", "RECORDGAIN=75,30",
                                      "INPUTSOURCE=MIC,LINE", "MIC20DBGAIN=ON,OFF"});
    {
        startup_test::startup_options o;
        o.cfg = cfg;
        screens_machine sm(o);
        mixer_snapshot before;
        // The snapshot is taken in the first step, when start-up has finished and the screen is
        // open, so the comparison covers just DEFAULT and the confirmed F3 exit.
        sm.run({"/v"}, setup::STATE_VOLUME,
               {probe([&] { before = snapshot(sm.card()); }), alt('E'), key(KEY_F3), alt('O')});
        EXPECT_EQ(sm.end_state, setup::STATE_EXIT);
        EXPECT_EQ(run.settings.mixer[setup::MIX_MASTERLEFT].current, 40);
        EXPECT_EQ(run.settings.mixer[setup::MIX_RECORDGAIN].current, 30);
        EXPECT_EQ(run.settings.table[setup::ROW_INPUTSOURCE].current, 1);
        EXPECT_TRUE(before == snapshot(sm.card()));
        EXPECT_EQ(sm.cfg(), cfg);
    }
    startup_test::startup_options o;
    o.cfg = cfg;
    screens_machine sm(o);
    sm.run({"/v"}, setup::STATE_VOLUME, {alt('E'), alt('D')});
    std::string written = sm.cfg();
    for (const char* line : {"MASTERLEFT=75,75", "CDAUDIORIGHT=75,75", "RECORDGAIN=75,75", "INPUTSOURCE=MIC,MIC",
                             "MIC20DBGAIN=ON,ON"})
        EXPECT_EQ(cfg_line(written, std::string(line).substr(0, std::string(line).find('='))), line);
}

TEST(VolumeScreen, NumberBoxesStopAtTheMaximumAndAtZero) {
    startup_test::startup_options o;
    // Master left and the record gain begin at 99 and get an Up; master right begins at 0 and gets
    // a Down. All three must come out unchanged. Nine Tabs lead from master right to the gain box.
    o.cfg = cfg_with({"MASTERLEFT=75,99", "MASTERRIGHT=75,0", "RECORDGAIN=75,99"});
    screens_machine sm(o);
    sm.run({"/v"}, setup::STATE_VOLUME,
           {key(KEY_TAB), key(KEY_TAB), key(KEY_UP), key(KEY_TAB), key(KEY_DOWN),
            key(KEY_TAB), key(KEY_TAB), key(KEY_TAB), key(KEY_TAB), key(KEY_TAB), key(KEY_TAB), key(KEY_TAB),
            key(KEY_TAB), key(KEY_TAB), key(KEY_UP), alt('D')});
    EXPECT_EQ(run.settings.mixer[setup::MIX_MASTERLEFT].current, 99);
    EXPECT_EQ(run.settings.mixer[setup::MIX_MASTERRIGHT].current, 0);
    EXPECT_EQ(run.settings.mixer[setup::MIX_RECORDGAIN].current, 99);
}

// With the card not at the shown resources the mixer is left alone, while
// the settings, the codec's input and the file are still written.
TEST(VolumeScreen, StartUpThatLeftTheCardElsewhereStoresWithoutProgrammingTheMixer) {
    screens_machine sm;
    mixer_snapshot before;
    // The last argument runs after start-up and before the screens, so the result set here
    // replaces the one start-up found, and the snapshot already includes whatever start-up did to
    // the card.
    sm.run({"/v"}, setup::STATE_VOLUME, {key(KEY_TAB), key(KEY_TAB), key(KEY_UP), alt('D')}, [&] {
        run.pnp_start_result = setup::PNP_START_AUDIO_UNUSABLE;
        before = snapshot(sm.card());
    });
    EXPECT_EQ(run.settings.mixer[setup::MIX_MASTERLEFT].current, 76);
    mixer_snapshot after = snapshot(sm.card());
    // The codec's input set-up may unmute the DACs; their levels stay.
    for (int r : {pc::CODEC_LEFT_DAC, pc::CODEC_RIGHT_DAC, pc::CODEC_LEFT_AUX1, pc::CODEC_LEFT_AUX2})
        EXPECT_EQ(after.codec[size_t(r)] & 0x3F, before.codec[size_t(r)] & 0x3F) << r;
    EXPECT_EQ(after.sb, before.sb);
    EXPECT_EQ(cfg_line(sm.cfg(), "MASTERLEFT"), "MASTERLEFT=75,76");
}

TEST(VolumeScreen, ConfigurationRunGoesBackToModeSelectionOrOnToTheSoundTest) {
    struct leave_case {
        const char* name;
        std::deque<step> steps;
        std::vector<int> visited;
    };
    std::vector<leave_case> cases;
    cases.push_back({"DONE", {alt('D')}, {12, 10}});
    cases.push_back({"SOUND TEST, its DONE, then DONE", {alt('S'), alt('D'), alt('D')}, {12, 11, 12, 10}});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        screens_machine sm;
        std::string cfg_before = sm.cfg();
        // The steps are moved out of the case, which is why the loop variable is not const; the
        // name and the visited list stay usable for the checks.
        sm.run({}, setup::STATE_VOLUME, std::move(c.steps));
        EXPECT_EQ(sm.visited, c.visited);
        EXPECT_EQ(sm.end_state, setup::STATE_EXIT);
        // A visited list longer than two marks the case that went through the sound test. There
        // the return state still names the volume screen, where the test's DONE led back; the
        // direct way out leaves it at 0.
        EXPECT_EQ(setup::screens.return_state, c.visited.size() > 2 ? setup::STATE_VOLUME : 0);
        // Only the volume-control run writes the file from here.
        EXPECT_EQ(sm.cfg(), cfg_before);
    }
}

// ---- the sound test screen ---------------------------------------------------------------------
TEST(SoundTestScreen, ChangedStartUpShowsPageTwelveAndOffersOnlyDone) {
    screens_machine sm;
    sm.run({}, setup::STATE_SOUND_TEST,
           {probe([&] {
                EXPECT_EQ(sm.focused(), 3);
                EXPECT_STREQ(run.line_buffers[0], "The card's Plug and Play resources were");
                for (int id : {128, 129, 130}) {
                    gui::object* b = sm.control(id);
                    ASSERT_NE(b, nullptr) << id;
                    EXPECT_FALSE(b->state & gui::STATE_ENABLED) << id;
                    EXPECT_EQ(b->style.colour, 0x0E) << id;
                }
            }),
            alt('S'), key(KEY_TAB), key(KEY_UP),
            probe([&] {
                // Alt+S, Tab and Up must all have had no effect: with the three tests disabled,
                // DONE at position 3 is the one place for the focus. The Enter that follows
                // therefore presses DONE.
                EXPECT_EQ(sm.focused(), 3);
                EXPECT_EQ(sm.desk.top(), setup::screens.screen_window);  // no dialog opened
            }),
            key(KEY_ENTER)},
           [] {
               run.pnp_start_result = setup::PNP_START_CHANGED;
               // The run starts directly on the sound test, so no earlier screen has said where
               // DONE should lead; this sends it to mode selection, state 10.
               setup::screens.return_state = setup::STATE_MODE_SELECTION;
           });
    EXPECT_EQ(sm.visited, std::vector<int>({11, 10}));
    EXPECT_FALSE(sm.card().dsp_stream.running);
}

TEST(SoundTestScreen, FailedTestsShowTheirLinesUntilOk) {
    struct failure_case {
        const char* name;
        char test_letter;  // Alt and this starts the test
        std::function<void(screens_machine&)> spoil;
        std::vector<std::string> lines;
    };
    // The rows reach three different results through the real playback: no file, a file without a
    // wave header, and a card that stays silent on its interrupt line. Alt+W uses demo16.wav and
    // Alt+S demo8.wav, so each spoiled file must match its letter.
    const failure_case cases[] = {
        {"missing demo16.wav", 'W',
         [](screens_machine& m) { std::filesystem::remove(m.tm().host("C:\\KEX16\\demo16.wav")); },
         {"Error! The wave file for Sound Test could not", "be found. Please verify its location."}},
        {"not a wave file", 'S', [](screens_machine& m) { m.tm().write("C:\\KEX16\\demo8.wav", std::string(600, 'x')); },
         {"Error! Sound Test has detected a wave file ", "format which it cannot play."}},
        {"a card that never interrupts", 'S', [](screens_machine& m) { m.card().settings.irq_missing = true; },
         {"Sound Test Failed. Please reconfigure your", "Sound Blaster options and select ", "this test again."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screens_machine sm;
        // Building the machine writes the demo files, so the damage has to come after that and
        // before the run.
        c.spoil(sm);
        sm.run({}, setup::STATE_SOUND_TEST,
               {probe([&] { EXPECT_EQ(sm.focused(), 0); }), alt(c.test_letter),
                probe([&] {
                    EXPECT_EQ(sm.top_labels(), c.lines);
                    EXPECT_NE(sm.desk.top(), setup::screens.screen_window);
                    // The dialog must also be the current window, because that is where the focus
                    // is looked up.
                    EXPECT_EQ(setup::screens.current_window, sm.desk.top());
                }),
                key(KEY_F3),  // the dialog has the keys: no exit question
                alt('O'),
                probe([&] {
                    EXPECT_EQ(sm.desk.top(), setup::screens.screen_window);
                    // Closing the dialog returns the focus to the test that was started: position
                    // 1 after Alt+W, position 0 after Alt+S.
                    EXPECT_EQ(sm.focused(), c.test_letter == 'W' ? 1 : 0);
                }),
                alt('D'), alt('D')},
               [] {
                   // The run clears these values before start-up, so they are filled in here,
                   // after it; set any earlier they would be lost.
                   setup::mode_screen_values = {{0, 0x220, 5, 1, 0x530, 11, 0, 0}};
                   setup::screens.return_state = setup::STATE_VOLUME;
               });
        EXPECT_EQ(sm.visited, std::vector<int>({11, 12, 10}));
    }
}

}  // namespace
