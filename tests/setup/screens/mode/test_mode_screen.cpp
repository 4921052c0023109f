// The sound card mode selection screen: what ACCEPT decides, which resources
// make the hand-off due, and the screen run on a machine with the card.
#include <gtest/gtest.h>

#include "platform/dosrt/dos.h"
#include "platform/vga/vga.h"
#include "setup/card.h"
#include "setup/pnp_client.h"
#include "setup/screens/mode_selection.h"
#include "tests/setup/screens/mode/mode_machine.h"

namespace {

using namespace setup;
using namespace mode_test;

// ---- decisions -----------------------------------------------------------------------------------
TEST(mode_accept, OutcomesByTable) {
    // One row of inputs to decide_accept and the outcome expected of it. `page` is -1 when no
    // message page is shown, and `kind` then holds a filler that the loop doesn't compare.
    struct accept_case {
        const char* name;
        int test_result;
        bool installer;
        int pnp;
        bool cdrom, handoff, blaster;
        int16_t state;
        int page, kind;
        int16_t dialog_type;
        bool write_files;
        uint16_t leave_event;
    };
    // The rows also pin the order in which the conditions win. A failed test beats the installer,
    // the installer beats a CD-ROM change and a due hand-off, and both of those beat a differing
    // BLASTER. The row "hand-off due", for example, has handoff and blaster both true and must
    // give page 32, not 25.
    const accept_case cases[] = {
        {"test failed: notice, nothing written", -2, false, 0, true, true, true, 10, 26, BOX_NOTICE, 3, false, 0},
        {"test failed in the installer too", -1, true, 0, false, false, false, 10, 26, BOX_NOTICE, 3, false, 0},
        {"installer goes on to the DOS files whatever changed", 0, true, 0, true, true, true, 15, -1, BOX_OK, 3,
         false, gui::EV_WINDOW},
        {"audio unusable: page 35, end", 0, false, 2, false, false, false, 88, 35, BOX_OK, 3, false, 0},
        {"CD-ROM changed with hand-off", 0, false, 0, true, true, false, 10, 33, BOX_OK, 2, true, 0},
        {"CD-ROM changed: restart or exit", 0, false, 0, true, false, true, 10, 24, BOX_OK_EXIT, 2, true, 0},
        {"hand-off due", 0, false, 1, false, true, true, 10, 32, BOX_OK, 2, true, 0},
        {"BLASTER differs", 0, false, 0, false, false, true, 10, 25, BOX_OK_EXIT, 2, true, 0},
        {"nothing to report ends the screens", 0, false, 0, false, false, false, 88, -1, BOX_OK, 3, true,
         gui::EV_MESSAGE_BOX},
    };
    for (const accept_case& c : cases) {
        // Puts the row's name into a failure message, since the rows share the same expectation
        // lines.
        SCOPED_TRACE(c.name);
        accept_outcome o = decide_accept(c.test_result, c.installer, c.pnp, c.cdrom, c.handoff, c.blaster);
        EXPECT_EQ(o.state, c.state);
        EXPECT_EQ(o.page, c.page);
        // Without a page there is no box, so its kind carries no meaning and is left unchecked.
        if (c.page >= 0) {
            EXPECT_EQ(o.box_kind, c.kind);
        }
        EXPECT_EQ(o.dialog_type, c.dialog_type);
        EXPECT_EQ(o.write_files, c.write_files);
        EXPECT_EQ(o.leave_event, c.leave_event);
    }
}

TEST(mode_accept, HandOffFollowsTheResourcesItCarriesOnly) {
    // Devices not filled in below keep their value-initialised contents. They are the same on both
    // sides of the comparison, so a difference can come only from the row's own change.
    pnp_device_table base{};
    base[PNP_AUDIO].io_base = {0x220, 0x530, 0x388};
    base[PNP_AUDIO].irq = 5;
    base[PNP_AUDIO].dma = {1, 0};
    base[PNP_IDE_CDROM].io_base = {0x170, 0x376, PNP_NO_IO};
    base[PNP_IDE_CDROM].dma = {PNP_NONE, PNP_NONE};
    // The zero case comes first: if equal tables already differed, the rows expecting 1 would
    // prove nothing.
    EXPECT_EQ(resources_differ(base, base), 0);

    struct change_case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(pnp_device_table&);
        int differs;
    };
    // The first nine rows change a resource that the comparison must notice. The last four change
    // a field it must pass over, so that a restart isn't asked for on account of something the
    // hand-off doesn't carry.
    const change_case cases[] = {
        {"audio FM range", [](pnp_device_table& t) { t[PNP_AUDIO].io_base[2] = 0x380; }, 1},
        {"audio capture DMA", [](pnp_device_table& t) { t[PNP_AUDIO].dma[1] = 3; }, 1},
        {"modem port", [](pnp_device_table& t) { t[PNP_MODEM].io_base[0] = 0x3E8; }, 1},
        {"modem IRQ", [](pnp_device_table& t) { t[PNP_MODEM].irq = 3; }, 1},
        {"control port", [](pnp_device_table& t) { t[PNP_CONTROL].io_base[0] = 0x38D; }, 1},
        {"game port", [](pnp_device_table& t) { t[PNP_GAMEPORT].io_base[0] = 0x200; }, 1},
        {"MPU-401 IRQ", [](pnp_device_table& t) { t[PNP_MPU401].irq = 9; }, 1},
        {"CD-ROM second range", [](pnp_device_table& t) { t[PNP_IDE_CDROM].io_base[1] = 0x3F6; }, 1},
        {"CD-ROM DMA", [](pnp_device_table& t) { t[PNP_IDE_CDROM].dma[0] = 3; }, 1},
        {"a state alone is no resource", [](pnp_device_table& t) { t[PNP_MPU401].state = 2; }, 0},
        {"the modem's second range is not carried", [](pnp_device_table& t) { t[PNP_MODEM].io_base[1] = 0x100; }, 0},
        {"the game port's DMA is not carried", [](pnp_device_table& t) { t[PNP_GAMEPORT].dma[0] = 1; }, 0},
        {"the CD-ROM's third range is not carried", [](pnp_device_table& t) { t[PNP_IDE_CDROM].io_base[2] = 1; }, 0},
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row keeps changes from adding up. Otherwise the rows expecting 0
        // would still see the differences made by the rows before them.
        pnp_device_table proposed = base;
        c.change(proposed);
        EXPECT_EQ(resources_differ(base, proposed), c.differs);
    }
}

// ---- the screen on a machine -------------------------------------------------------------------------
TEST(mode_screen, ShowsTheManagersResourcesAndTheSettingsWithTheFocusOnAccept) {
    mode_machine mm;
    // The probe runs while the screen is up, because the labels and lists can be read only as long
    // as their window exists. F3 and Alt+O then leave the screens without ACCEPT.
    int end = mm.run_screens({probe([] {
                                  EXPECT_EQ(label_at(-275, 138), "Sound Card Mode Selection");
                                  EXPECT_EQ(label_at(-190, 30), "220");
                                  // SYSTEM.INI on this machine says 534 and interrupt 11, so 530
                                  // here and 5 below show that the values don't come from that
                                  // file.
                                  EXPECT_EQ(label_at(0, 30), "530");
                                  EXPECT_EQ(label_at(-190, 10), "5");
                                  EXPECT_EQ(label_at(0, 10), "5");
                                  EXPECT_EQ(label_at(-190, -10), "1");
                                  EXPECT_EQ(label_at(0, -10), "1") << "no capture channel: one number";
                                  EXPECT_EQ(label_at(40, -78), "380");
                                  EXPECT_EQ(label_at(195, 88), "330");
                                  EXPECT_EQ(label_at(195, 68), "9");
                                  // The number after @ is the index of the shown item, so @0 means
                                  // that the first of the two texts is the current choice.
                                  EXPECT_EQ(list_items(FOCUS_MODE_LIST), "Sound Blaster Pro   |Windows Sound System@0");
                                  EXPECT_EQ(list_items(FOCUS_MPU_LIST), "ON|OFF@0");
                                  EXPECT_EQ(list_items(FOCUS_GAMEPORT_LIST), "200|Disabled@0");
                                  // The kit's cdrom.cfg has CURRENT_ID = 0, which is shown as no
                                  // drive chosen.
                                  EXPECT_EQ(label_at(190, 7), "None");
                                  EXPECT_EQ(focused_position(), FOCUS_ACCEPT);
                                  EXPECT_EQ(screens.focus_count, 8) << "no modem option";
                                  EXPECT_TRUE(has_control(FOCUS_CHANGE_OPTIONS));
                                  EXPECT_FALSE(has_control(FOCUS_MODEM));
                                  // Sound Blaster values enabled, the other mode's greyed.
                                  EXPECT_EQ(mode_screen_values.sb_port, 0x220);
                                  // The labels are hexadecimal without a prefix: the text "380"
                                  // checked above stands for this 0x380.
                                  EXPECT_EQ(mode_screen_values.fm_port, 0x380);
                              }),
                              key(KEY_F3), alt('O')});
    EXPECT_EQ(end, STATE_EXIT);
}


TEST(mode_screen, ButtonsLeadToTheirScreensAndTheViewersComeBack) {
    mode_machine mm;
    // Every button leads to back_screen, which notes the state and returns here, so the next key
    // finds the mode selection screen again. The order of the keys is therefore the order expected
    // in `visits`.
    int end = mm.run_screens({alt('H'), alt('S'), alt('V'), alt('C'), key(KEY_F3), alt('O')});
    EXPECT_EQ(end, STATE_EXIT);
    EXPECT_EQ(mm.visits, (std::vector<int>{STATE_CONFIG_VIEWER, STATE_SOUND_TEST, STATE_VOLUME, STATE_CDROM_TYPE}));
    // back_screen leaves the viewer and the sound test through return_state. The mode screen has
    // to set it before it goes there, or the loop would carry on in some other state.
    EXPECT_EQ(screens.return_state, STATE_MODE_SELECTION);
    EXPECT_EQ(mm.cfg_text(), startup_test::placed_cfg()) << "only ACCEPT writes";
}

TEST(mode_screen, TheModemAndCdromOptionsShapeButtonsAndFocusPositions) {
    // One set of [OPTION] lines and the layout it must give. focus_count is the number of focus
    // positions, not of controls: it stays 9 in the last row although CHANGE OPTIONS has no
    // control there.
    struct option_case {
        const char* name;
        const char* options;  // the [OPTION] lines
        int focus_count;
        bool change_options, modem;
        int accept_x0;        // ACCEPT's left edge from the centre
        std::vector<int> tab_path;  // positions Tab visits from ACCEPT
        const char* cd_row;   // the CD-ROM frame's first row
    };
    // ACCEPT is position 5, so a full round of Tab ends on 5 again. With a modem, position 8 joins
    // the round and ACCEPT moves 32 pixels to the left, from x 185 to x 153. Without the CD-ROM
    // interface, positions 0, 1 and 3 are never stopped at.
    const option_case cases[] = {
        {"CD-ROM, no modem", "CDROM=YES\r\nMODEM=NO", 8, true, false, -135, {6, 7, 0, 1, 2, 3, 4, 5}, "  CD Type:"},
        {"CD-ROM and modem", "CDROM=YES\r\nMODEM=YES", 9, true, true, -167, {6, 7, 8, 0, 1, 2, 3, 4, 5},
         "  CD Type:"},
        // The framework sends Tab from 8 to 10 here, which holds no control either.
        {"no CD-ROM interface: its position is passed by", "CDROM=NO\r\nMODEM=YES", 9, false, true, -167,
         {6, 7, 8, 2, 4, 5}, "  CD-ROM Interface"},
    };
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.name);
        machine_options o;
        o.cfg.replace(o.cfg.find("CDROM=YES\r\nMODEM=NO"), 20, c.options);
        mode_machine mm(o);
        // Capturing the row by reference is fine because run_screens plays the script to its end
        // within the same pass of the loop.
        std::deque<step> script = {probe([&] {
            EXPECT_EQ(screens.focus_count, c.focus_count);
            EXPECT_EQ(has_control(FOCUS_CHANGE_OPTIONS), c.change_options);
            EXPECT_EQ(has_control(FOCUS_MODEM), c.modem);
            gui::object* accept = child_at_position(*screens.screen_window, FOCUS_ACCEPT);
            // ASSERT leaves just this probe, before the null pointer would be used below. The rest
            // of the script still runs and brings the screens to an end.
            ASSERT_NE(accept, nullptr);
            EXPECT_EQ(accept->area.x0, run.screen_centre.x + c.accept_x0);
            // The first row of the CD-ROM frame sits at 7 when there is an interface and at -13
            // when there is none.
            EXPECT_EQ(label_at(105, c.change_options ? 7 : -13), c.cd_row);
        })};
        for (int p : c.tab_path) {
            script.push_back(key(KEY_TAB));
            // The position is captured by value: the script runs after this loop has ended, when
            // `p` no longer exists.
            script.push_back(probe([p] { EXPECT_EQ(focused_position(), p); }));
        }
        script.push_back(key(KEY_F3));
        script.push_back(alt('O'));
        EXPECT_EQ(mm.run_screens(script), STATE_EXIT);
    }
}

// The kit's palette index of a screen pixel, kit coordinates from the centre.
int pixel(mode_machine& mm, int dx, int dy) {
    // The kit counts y upwards from the bottom and the VGA counts rows downwards from the top,
    // hence the 479 minus. With the centre at (320, 240), the point (-190, 30) is column 130 and
    // row 479 - 270 = 209.
    return pc::vga_pixel_value(*mm.tm.m.vga, run.screen_centre.x + dx, 479 - (run.screen_centre.y + dy));
}

// Whether any pixel of the value label at (dx, dy) is drawn in `colour`.
bool label_drawn_in(mode_machine& mm, int dx, int dy, int colour) {
    // Scans a box three characters wide and one high, starting at the label's corner, which covers
    // a value such as "220". One matching pixel is enough, as the background between the strokes
    // has another colour.
    for (int y = 0; y < gui::FONT_HEIGHT; ++y)
        for (int x = 0; x < 3 * gui::FONT_WIDTH; ++x)
            if (pixel(mm, dx + x, dy + y) == colour) return true;
    return false;
}

TEST(mode_screen, SwitchingTheModeRecoloursTheValuesAndAcceptStoresIt) {
    mode_machine mm;
    auto sb_enabled = [&](bool sb) {
        // Returns a probe function rather than checking at once, so that the screen is looked at
        // when the script gets there. `sb` is copied because the parameter is gone by then.
        return [&mm, sb] {
            // Light cyan is the greyed look, so the enabled side must have no such pixel and the
            // other side at least one. Checking both catches a switch that recolours just one of
            // them.
            EXPECT_EQ(label_drawn_in(mm, -190, 30, gui::COLOUR_LIGHT_CYAN), !sb) << "Sound Blaster port";
            EXPECT_EQ(label_drawn_in(mm, 0, 30, gui::COLOUR_LIGHT_CYAN), sb) << "WSS port";
        };
    };
    // Tab to the mode list, open it, an arrow only browses, Enter confirms.
    int end = mm.run_screens({probe(sb_enabled(true)), key(KEY_TAB), key(KEY_TAB), key(KEY_TAB),
                              probe([] { EXPECT_EQ(focused_position(), FOCUS_MODE_LIST); }), key(KEY_ENTER), key(KEY_DOWN),
                              probe([] {
                                  // The arrow has moved the highlight but the list is still open,
                                  // so the mode must not follow until Enter.
                                  EXPECT_EQ(mode_screen_values.mode, 0) << "an arrow only moves through the list";
                                  EXPECT_NE(list_at(FOCUS_MODE_LIST)->state & gui::STATE_BROWSING, 0);
                              }),
                              key(KEY_ENTER),
                              probe([&] {
                                  // The choice reaches the screen's values and its saved index at
                                  // once, while the settings table keeps the old mode. Leaving
                                  // without ACCEPT would thus change no setting.
                                  EXPECT_EQ(mode_screen_values.mode, 1);
                                  EXPECT_EQ(mode_screen.mode_index, 1);
                                  sb_enabled(false)();
                                  EXPECT_EQ(run.settings.table[ROW_MODE].current, 0) << "settings wait for ACCEPT";
                              }),
                              alt('A'),
                              // The IDE interface of no chosen drive was released: the hand-off is due.
                              probe([] { EXPECT_EQ(box_title(), "Plug and Play Update"); }), alt('O')});
    EXPECT_EQ(end, STATE_EXIT);
    EXPECT_EQ(run.settings.table[ROW_MODE].current, 1);
    EXPECT_EQ(card.card_mode, 1) << "the card was programmed in the new mode";
    EXPECT_EQ(run.handoff_pending, 1);
    // Alt+O on the notice accepts the restart, which is why this is set as well as
    // handoff_pending.
    EXPECT_EQ(run.reboot_pending, 1);
    EXPECT_EQ(run.dialog_type, 2);
    // The second number of the pair is the current setting, and the first one stays as it was: 0,0
    // becomes 0,1.
    EXPECT_NE(mm.cfg_text().find("MODE=0,1\r\n"), std::string::npos);
}


TEST(mode_screen, AcceptWithNothingToReportStoresTestsWritesAndEnds) {
    machine_options o;
    o.cdrom_cfg = cdrom_cfg_with_current(4);  // the card's IDE interface stays in use
    // A setting that the test touches nowhere else. It must come out of the rewritten file as
    // LINE,LINE, which shows that the file is written from the loaded settings and not from
    // defaults.
    o.cfg.replace(o.cfg.find("INPUTSOURCE=MIC,MIC"), 19, "INPUTSOURCE=LINE,LINE");
    mode_machine mm(o);
    // The script ends with Alt+A: with nothing to report no box opens, so there is nothing left to
    // answer.
    int end = mm.run_screens({probe([] { EXPECT_EQ(label_at(190, 7), "Generic"); }), alt('A')});
    EXPECT_EQ(end, STATE_EXIT);
    EXPECT_EQ(box_title(), "") << "no message box";
    EXPECT_EQ(run.handoff_pending, 0);
    EXPECT_EQ(run.reboot_pending, 0);
    EXPECT_EQ(card.settings_stored, 1);
    EXPECT_EQ(run.chosen_sb_irq, 5);
    // The working copy, the manager's resources, reached the settings and the files.
    EXPECT_NE(mm.cfg_text().find("IRQ2=11,5\r\nDRQ2=0,1\r\nDRQ3=0,1\r\nPORT3=330,330\r\nIRQ3=9,9\r\nMPU401=ON,ON\r\n"
                                 "MODE=0,0\r\nGAMEPORT=ON,ON\r\nINPUTSOURCE=LINE,LINE\r\n"),
              std::string::npos)
        << mm.cfg_text();
    // The SET BLASTER line moves to the front and the other lines keep their order. Its value is
    // the same as in the environment, so no notice about a differing BLASTER is due.
    EXPECT_EQ(mm.tm.read("C:\\AUTOEXEC.BAT"), "SET BLASTER=A220 I5 D1 T4\r\n@ECHO OFF\r\nPATH C:\\DOS\r\n");
    // Just the four resource values change, for example IOAddress from 534 to 530. With no capture
    // channel given, DMAADC repeats the playback channel 1. The other sections and MPU401 stay as
    // they were.
    EXPECT_EQ(mm.tm.read("C:\\WINDOWS\\SYSTEM.INI"),
              "[boot]\r\nshell=progman.exe\r\n[wvx16.drv]\r\nIOAddress=530\r\nInterrupt=5\r\nDMADAC=1\r\nDMAADC=1\r\n"
              "MPU401=YES\r\n[386Enh]\r\n");
    EXPECT_EQ(mm.tm.read("C:\\CONFIG.SYS"), "FILES=30\r\n") << "the CD-ROM set-up did not change";
}

TEST(mode_screen, WindowsSoundSystemDmaShowsTheCaptureChannelWhenTheManagerGivesOne) {
    // `capture` is what the manager is made to give, `shown` the label's text and `capture_value`
    // the number the screen keeps. They part when none is given: the label is "1", yet the kept
    // capture channel is 1 and not PNP_NONE.
    struct dma_case {
        const char* name;
        uint8_t capture;
        const char* shown;
        uint16_t capture_value;
    };
    const dma_case cases[] = {
        {"none: the playback channel alone", PNP_NONE, "1", 1},
        {"another channel", 3, "1/3", 3},
        {"the same channel given is still shown twice", 1, "1/1", 1},
    };
    for (const dma_case& c : cases) {
        SCOPED_TRACE(c.name);
        mode_machine mm;
        // The channel is set in the `before` hook, after start-up and before the screen is built
        // from the proposed devices. Setting it ahead of run_screens would be too early, since the
        // program state is reset there.
        mm.run_screens({probe([&] { EXPECT_EQ(label_at(0, -10), c.shown); }), key(KEY_F3), alt('O')},
                       [&] { proposed_devices[PNP_AUDIO].dma[1] = c.capture; });
        EXPECT_EQ(mode_screen_values.wss_capture_dma, c.capture_value);
    }
}

TEST(mode_screen, DisabledAudioShowsNotAvailableAndAcceptTakesTheSettings) {
    mode_machine mm;
    mm.run_screens({probe([] {
                        for (auto [x, y] : {std::pair{-190, 30}, {-190, 10}, {-190, -10}, {0, 30}, {0, 10}, {0, -10},
                                            {40, -78}})
                            EXPECT_EQ(label_at(x, y), "N/A") << x << "," << y;
                    }),
                    key(KEY_F3), alt('O')},
                   [] { release_audio(); });
    // N/A is only what the labels say. The values behind them fall back to the current settings,
    // so that ACCEPT has real numbers to store.
    const mode_values& v = mode_screen_values;
    EXPECT_EQ(v.sb_port, run.settings.table[ROW_PORT1].current);
    EXPECT_EQ(v.wss_port, run.settings.table[ROW_PORT2].current);
    EXPECT_EQ(v.wss_irq, run.settings.table[ROW_IRQ2].current);
    EXPECT_EQ(v.wss_capture_dma, run.settings.table[ROW_DRQ3].current);
}

TEST(mode_screen, MpuSwitchedOffStaysOffAcrossScreensAndMakesTheHandOffDue) {
    machine_options o;
    // With drive 4 chosen the IDE interface stays in use, so a hand-off in this test can only come
    // from the MPU-401.
    o.cdrom_cfg = cdrom_cfg_with_current(4);
    mode_machine mm(o);
    auto mpu_off = [] {
        // The list is rebuilt with the current choice first: "ON|OFF" has become "OFF|ON", and the
        // shown index is still 0.
        EXPECT_EQ(list_items(FOCUS_MPU_LIST), "OFF|ON@0");
        EXPECT_EQ(label_at(195, 88), "Disabled");
        EXPECT_EQ(label_at(195, 68), "Disabled");
        EXPECT_EQ(mode_screen_values.mpu_on, 0);
    };
    // A click opens the list, a click on its second item chooses it.
    int end = mm.run_screens({click_at(230, 115), click_at(230, 80), probe(mpu_off),
                              probe([] { EXPECT_EQ(focused_position(), FOCUS_MPU_LIST); }), alt('S'),
                              probe(mpu_off), alt('A'),
                              probe([] { EXPECT_EQ(box_title(), "Plug and Play Update"); }), alt('O')});
    EXPECT_EQ(end, STATE_EXIT);
    EXPECT_EQ(mm.visits, std::vector<int>{STATE_SOUND_TEST});
    EXPECT_EQ(run.handoff_pending, 1);
    EXPECT_EQ(run.reboot_pending, 1);
    EXPECT_EQ(run.settings.table[ROW_MPU401].current, 0);
    EXPECT_NE(mm.cfg_text().find("MPU401=ON,OFF\r\n"), std::string::npos);
}

TEST(mode_screen, GamePortSwitchedOffAndOnAgainThroughTheClient) {
    mode_machine mm;
    // A click opens the list; its second item lies two rows below it.
    const std::deque<step> pick_second = {click_at(-150, -70), click_at(-150, -105)};
    // A copy, because the same two clicks are needed again further down.
    std::deque<step> script = pick_second;
    script.push_back(probe([] {
        EXPECT_EQ(list_items(FOCUS_GAMEPORT_LIST), "Disable|Enable@0");
        EXPECT_EQ(mode_screen_values.gameport_off, 1);
        EXPECT_EQ(mode_screen.gameport_user_off, 1);
        EXPECT_EQ(proposed_devices[PNP_GAMEPORT].state, 0) << "released";
    }));
    // The list now starts with the current "Disable", so its second item is "Enable" and the same
    // two clicks switch the port back on.
    script.insert(script.end(), pick_second.begin(), pick_second.end());
    script.push_back(probe([] {
        // Switching on asks for the device again, and the base 0x200 comes back both as the list's
        // text and as the value.
        EXPECT_EQ(list_items(FOCUS_GAMEPORT_LIST), "200|Disable@0");
        EXPECT_EQ(mode_screen_values.gameport_off, 0);
        EXPECT_EQ(mode_screen.gameport_user_off, 0);
        EXPECT_EQ(mode_screen_values.gameport_base, 0x200);
    }));
    script.push_back(key(KEY_F3));
    script.push_back(alt('O'));
    EXPECT_EQ(mm.run_screens(script), STATE_EXIT);
}

// A read-only AUTOEXEC.BAT stays as it is; ACCEPT says so, naming it, and
// then ends as it would have.
TEST(mode_screen, AcceptTellsWhichFilesWereNotUpdatedThenEnds) {
    machine_options o;
    // Leaves nothing else to report, so the box seen after ACCEPT can only be the one about the
    // files.
    o.cdrom_cfg = cdrom_cfg_with_current(4);
    mode_machine mm(o);
    const std::string autoexec = mm.tm.read("C:\\AUTOEXEC.BAT");
    std::vector<std::string> lines;
    // The file is made read-only in the `before` hook, once the machine has been set up. Enter
    // then closes the error box, and the run must still end normally.
    int end = mm.run_screens({alt('A'),
                              probe([&] {
                                  EXPECT_EQ(box_title(), "Error!");
                                  for (gui::object* c : screens.box->children())
                                      if (c->kind == gui::KIND_LABEL) lines.push_back(static_cast<gui::label*>(c)->text);
                              }),
                              key(KEY_ENTER)},
                             [] { ASSERT_EQ(dos::set_attributes("C:\\AUTOEXEC.BAT", dos::FA_RDONLY), 0); });
    EXPECT_EQ(end, STATE_EXIT);
    // Comparing the whole list also shows that no second file is named.
    EXPECT_EQ(lines, std::vector<std::string>{"Autoexec.bat could not be updated."});
    EXPECT_EQ(mm.tm.read("C:\\AUTOEXEC.BAT"), autoexec);
    EXPECT_EQ(card.settings_stored, 1);
}

TEST(mode_screen, FailedCardTestKeepsTheScreenAndWritesNothing) {
    mode_machine mm;
    const std::string autoexec = mm.tm.read("C:\\AUTOEXEC.BAT");
    // The card is taken away after start-up, so the program starts normally and the failure shows
    // up first in the test that ACCEPT runs.
    int end = mm.run_screens({alt('A'),
                              probe([] {
                                  EXPECT_EQ(box_title(), "Sound Card Test Failed");
                                  EXPECT_EQ(screens.screen_state, STATE_MODE_SELECTION);
                              }),
                              alt('O'), probe([] { EXPECT_EQ(focused_position(), FOCUS_ACCEPT); }), key(KEY_F3), alt('O')},
                             [&] { mm.tm.m.card.reset(); });
    EXPECT_EQ(end, STATE_EXIT);
    // ACCEPT puts the new values into the settings before it tests the card, and a failed test
    // doesn't take them back. The files below are what must stay untouched.
    EXPECT_EQ(run.settings.table[ROW_IRQ2].current, 5) << "the settings keep the new current values";
    EXPECT_EQ(mm.cfg_text(), startup_test::placed_cfg());
    EXPECT_EQ(mm.tm.read("C:\\AUTOEXEC.BAT"), autoexec);
}

// Takes the place of the CD-ROM type screen: it selects type 5 as a user would and goes back to
// the mode selection. It has to store the returned kind itself, because the mode screen reads its
// state from `run`.
int choose_other_drive(screen_context&) {
    run.cdrom_kind = select_cdrom_type(run.cdrom, 5);
    screens.screen_state = STATE_MODE_SELECTION;
    return 0;
}

TEST(mode_screen, ChangedCdromSetUpWritesConfigSysAndTheChosenTypeThenAsksToRestart) {
    machine_options o;
    o.cdrom_cfg = cdrom_cfg_with_current(4);
    mode_machine mm(o);
    // The set-up starts with type 4, so choosing 5 counts as a change. Alt+E takes EXIT in a box
    // that offers OK and EXIT.
    int end = mm.run_screens({alt('C'), probe([] { EXPECT_EQ(label_at(190, 7), "Other"); }), alt('A'),
                              probe([] { EXPECT_EQ(box_title(), "Restart Required"); }), alt('E')},
                             {}, {{STATE_CDROM_TYPE, choose_other_drive}});
    EXPECT_EQ(end, STATE_EXIT);
    EXPECT_EQ(run.dialog_type, 2);
    EXPECT_EQ(run.reboot_pending, 0) << "EXIT leaves without the restart";
    // Both types keep the IDE interface in use, so the resources match and the plain restart
    // question appears, not the hand-off notice.
    EXPECT_EQ(run.handoff_pending, 0);
    EXPECT_NE(mm.tm.read("C:\\KEX16\\CDROM.CFG").find("CURRENT_ID = 5"), std::string::npos);
    // The driver line goes in front of the existing lines, which are kept.
    EXPECT_EQ(mm.tm.read("C:\\CONFIG.SYS"), "DEVICE=C:\\KEX16\\dskinit.sys /T:I /P:340 /I:X /D:X\r\nFILES=30\r\n");
}

TEST(mode_screen, AcceptInTheInstallerGoesToTheDosFilesScreenWritingNothing) {
    mode_machine mm;
    // Installer mode is switched on in the `before` hook because run_screens resets the program
    // state first. The table has no DOS files screen of its own, so the test supplies one that
    // ends the loop at once.
    int end = mm.run_screens({alt('A')}, [] { run.installer_mode = 1; },
                             {{STATE_DOS_FILES, [](screen_context&) {
                                   screens.screen_state = STATE_EXIT;
                                   return 0;
                               }}});
    EXPECT_EQ(end, STATE_EXIT);
    // No notice is shown for it in the installer, although the flag is set.
    EXPECT_EQ(run.handoff_pending, 1) << "computed all the same: the unused IDE interface was released";
    EXPECT_EQ(card.settings_stored, 1);
    EXPECT_EQ(mm.cfg_text(), startup_test::placed_cfg());
}

TEST(mode_screen, AcceptWithTheAudioDeviceUnusableOnlyStoresAndEnds) {
    mode_machine mm;
    // The start result is replaced after start-up, which would otherwise overwrite it. The card's
    // test still passes, so this outcome comes from the result alone.
    int end = mm.run_screens({alt('A'), probe([] { EXPECT_EQ(box_title(), "Audio Device Disabled"); }), alt('O')},
                             [] { run.pnp_start_result = PNP_START_AUDIO_UNUSABLE; });
    EXPECT_EQ(end, STATE_EXIT);
    // Alt+O here just closes the notice; it isn't an answer to a restart question.
    EXPECT_EQ(run.reboot_pending, 0);
    EXPECT_EQ(mm.cfg_text(), startup_test::placed_cfg());
}

}  // namespace
