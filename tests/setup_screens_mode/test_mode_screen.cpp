// The sound card mode selection screen: what ACCEPT decides, which resources
// make the hand-off due, and the screen run on a machine with the card.
#include <gtest/gtest.h>

#include "platform/vga/vga.h"
#include "setup/card.h"
#include "setup/pnp_client.h"
#include "setup/screens/mode_selection.h"
#include "tests/setup_screens_mode/mode_machine.h"

namespace {

using namespace setup;
using namespace mode_test;

// ---- decisions -----------------------------------------------------------------------------------
TEST(mode_accept, OutcomesByTable) {
    // The first six values after the name are the arguments of decide_accept, the rest is the
    // outcome expected from them. A page of -1 stands for no box.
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
    // The rows also fix which condition wins when several hold. A failed test beats everything, as
    // the first row sets all three change flags and still expects page 26. The installer comes
    // next, then pnp 2. A CD-ROM change outranks a differing BLASTER (page 24, not 25), and so
    // does a due hand-off (page 32, not 25).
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
        SCOPED_TRACE(c.name);
        accept_outcome o = decide_accept(c.test_result, c.installer, c.pnp, c.cdrom, c.handoff, c.blaster);
        EXPECT_EQ(o.state, c.state);
        EXPECT_EQ(o.page, c.page);
        // Without a page there is no box to look at, so the kind listed in such a row is just a
        // filler and is not compared.
        if (c.page >= 0) {
            EXPECT_EQ(o.box_kind, c.kind);
        }
        EXPECT_EQ(o.dialog_type, c.dialog_type);
        EXPECT_EQ(o.write_files, c.write_files);
        EXPECT_EQ(o.leave_event, c.leave_event);
    }
}

// Compares a base table with a copy that has one field changed. The cases expecting 1 cover
// resources the hand-off carries; those expecting 0 change a field it leaves out, which must not
// make an update due.
TEST(mode_accept, HandOffFollowsTheResourcesItCarriesOnly) {
    pnp_device_table base{};
    base[PNP_AUDIO].io_base = {0x220, 0x530, 0x388};
    base[PNP_AUDIO].irq = 5;
    base[PNP_AUDIO].dma = {1, 0};
    base[PNP_IDE_CDROM].io_base = {0x170, 0x376, PNP_NO_IO};
    base[PNP_IDE_CDROM].dma = {PNP_NONE, PNP_NONE};
    // Equal tables are the control: without this check a function that reports a difference every
    // time would pass all the cases that expect 1.
    EXPECT_EQ(resources_differ(base, base), 0);

    struct change_case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; one that
        // needs a capture would not convert.
        void (*change)(pnp_device_table&);
        int differs;
    };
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
        // Each case starts from a fresh copy, so a change made by one row cannot make a later row
        // differ.
        pnp_device_table proposed = base;
        c.change(proposed);
        EXPECT_EQ(resources_differ(base, proposed), c.differs);
    }
}

// ---- the screen on a machine -------------------------------------------------------------------------
TEST(mode_screen, ShowsTheManagersResourcesAndTheSettingsWithTheFocusOnAccept) {
    // The probe reads the screen while it waits for input, before F3 and Alt+O end the loop with
    // STATE_EXIT. Positions are offsets from the screen centre with y upwards, so the row at 10
    // lies below the row at 30.
    mode_machine mm;
    int end = mm.run_screens({probe([] {
                                  EXPECT_EQ(label_at(-275, 138), "Sound Card Mode Selection");
                                  EXPECT_EQ(label_at(-190, 30), "220");
                                  EXPECT_EQ(label_at(0, 30), "530");
                                  EXPECT_EQ(label_at(-190, 10), "5");
                                  EXPECT_EQ(label_at(0, 10), "5");
                                  EXPECT_EQ(label_at(-190, -10), "1");
                                  EXPECT_EQ(label_at(0, -10), "1") << "no capture channel: one number";
                                  EXPECT_EQ(label_at(40, -78), "380");
                                  EXPECT_EQ(label_at(195, 88), "330");
                                  EXPECT_EQ(label_at(195, 68), "9");
                                  EXPECT_EQ(list_items(FOCUS_MODE_LIST), "Sound Blaster Pro   |Windows Sound System@0");
                                  EXPECT_EQ(list_items(FOCUS_MPU_LIST), "ON|OFF@0");
                                  EXPECT_EQ(list_items(FOCUS_GAMEPORT_LIST), "200|Disabled@0");
                                  EXPECT_EQ(label_at(190, 7), "None");
                                  EXPECT_EQ(focused_position(), FOCUS_ACCEPT);
                                  // Eight focus positions, 0 to 7; the modem option would add a
                                  // ninth, as the option cases further down show.
                                  EXPECT_EQ(screens.focus_count, 8) << "no modem option";
                                  EXPECT_TRUE(has_control(FOCUS_CHANGE_OPTIONS));
                                  EXPECT_FALSE(has_control(FOCUS_MODEM));
                                  // Sound Blaster values enabled, the other mode's greyed.
                                  EXPECT_EQ(mode_screen_values.sb_port, 0x220);
                                  EXPECT_EQ(mode_screen_values.fm_port, 0x380);
                              }),
                              key(F3), alt('O')});
    EXPECT_EQ(end, STATE_EXIT);
}


// The four shortcuts are scripted back to back, so each one after the first works only if the
// screen before it has returned here. The visits must come out in the order of the keys, and the
// configuration file must still hold its starting text, since ACCEPT was not used.
TEST(mode_screen, ButtonsLeadToTheirScreensAndTheViewersComeBack) {
    mode_machine mm;
    int end = mm.run_screens({alt('H'), alt('S'), alt('V'), alt('C'), key(F3), alt('O')});
    EXPECT_EQ(end, STATE_EXIT);
    EXPECT_EQ(mm.visits, (std::vector<int>{STATE_CONFIG_VIEWER, STATE_SOUND_TEST, STATE_VOLUME, STATE_CDROM_TYPE}));
    EXPECT_EQ(screens.return_state, STATE_MODE_SELECTION);
    EXPECT_EQ(mm.cfg_text(), startup_test::placed_cfg()) << "only ACCEPT writes";
}

// Runs the screen once for each option setting and walks Tab all the way round from ACCEPT, back
// to ACCEPT at position 5.
TEST(mode_screen, TheModemAndCdromOptionsShapeButtonsAndFocusPositions) {
    struct option_case {
        const char* name;
        const char* options;  // the [OPTION] lines
        int focus_count;
        bool change_options, modem;
        int accept_x0;        // ACCEPT's left edge from the centre
        // The path shows the wrap: with focus_count 8 it goes 5, 6, 7, 0, and with 9 it goes 5, 6,
        // 7, 8, 0. In the last case positions 0, 1 and 3 are passed by, so six Tabs complete the
        // round instead of nine.
        std::vector<int> tab_path;  // positions Tab visits from ACCEPT
        const char* cd_row;   // the CD-ROM frame's first row
    };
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
        // The probe captures by reference, which holds because run_screens uses up the script
        // before this iteration's c goes out of scope.
        std::deque<step> script = {probe([&] {
            EXPECT_EQ(screens.focus_count, c.focus_count);
            EXPECT_EQ(has_control(FOCUS_CHANGE_OPTIONS), c.change_options);
            EXPECT_EQ(has_control(FOCUS_MODEM), c.modem);
            gui::object* accept = child_at_position(*screens.screen_window, FOCUS_ACCEPT);
            // ASSERT leaves just this lambda, so it guards the dereference below while the rest of
            // the script still runs and ends the screen.
            ASSERT_NE(accept, nullptr);
            EXPECT_EQ(accept->area.x0, run.screen_centre.x + c.accept_x0);
            EXPECT_EQ(label_at(105, c.change_options ? 7 : -13), c.cd_row);
        })};
        // A probe follows each Tab, so a wrong step is reported where it happens and not merely at
        // the end of the round. The position is captured by value because p changes before the
        // script runs.
        for (int p : c.tab_path) {
            script.push_back(key(TAB));
            script.push_back(probe([p] { EXPECT_EQ(focused_position(), p); }));
        }
        script.push_back(key(F3));
        script.push_back(alt('O'));
        EXPECT_EQ(mm.run_screens(script), STATE_EXIT);
    }
}

// The kit's palette index of a screen pixel, kit coordinates from the centre.
int pixel(mode_machine& mm, int dx, int dy) {
    // Kit coordinates grow upwards and VGA rows grow downwards, hence 479 - y: kit row 479 is VGA
    // row 0, the top line.
    return pc::vga_pixel_value(*mm.tm.m.vga, run.screen_centre.x + dx, 479 - (run.screen_centre.y + dy));
}

// Whether any pixel of the value label at (dx, dy) is drawn in `colour`.
bool label_drawn_in(mode_machine& mm, int dx, int dy, int colour) {
    // Scans a cell three characters wide, enough for a port such as 530, and stops at the first
    // pixel of the colour. A false result means that no pixel of the cell has it.
    for (int y = 0; y < gui::FONT_HEIGHT; ++y)
        for (int x = 0; x < 3 * gui::FONT_WIDTH; ++x)
            if (pixel(mm, dx + x, dy + y) == colour) return true;
    return false;
}

// Follows one choice through its stages: browsing the list changes nothing, Enter changes the
// screen's own values, and ACCEPT carries them into the settings, the card and the configuration
// file.
TEST(mode_screen, SwitchingTheModeRecoloursTheValuesAndAcceptStoresIt) {
    mode_machine mm;
    // Builds a probe for one mode. Light cyan marks the values of the mode that is not chosen, so
    // with sb true the Sound Blaster port must be free of it and the WSS port must show it. The
    // flag is copied into the returned lambda, because the parameter is gone by the time the
    // script runs it.
    auto sb_enabled = [&](bool sb) {
        return [&mm, sb] {
            EXPECT_EQ(label_drawn_in(mm, -190, 30, gui::COLOUR_LIGHT_CYAN), !sb) << "Sound Blaster port";
            EXPECT_EQ(label_drawn_in(mm, 0, 30, gui::COLOUR_LIGHT_CYAN), sb) << "WSS port";
        };
    };
    // Tab to the mode list, open it, an arrow only browses, Enter confirms.
    int end = mm.run_screens({probe(sb_enabled(true)), key(TAB), key(TAB), key(TAB),
                              probe([] { EXPECT_EQ(focused_position(), FOCUS_MODE_LIST); }), key(ENTER), key(DOWN),
                              probe([] {
                                  EXPECT_EQ(mode_screen_values.mode, 0) << "an arrow only moves through the list";
                                  // The list is still open at this point, which is why the arrow's
                                  // move has not reached the mode value.
                                  EXPECT_NE(list_at(FOCUS_MODE_LIST)->state & gui::STATE_BROWSING, 0);
                              }),
                              key(ENTER),
                              probe([&] {
                                  EXPECT_EQ(mode_screen_values.mode, 1);
                                  EXPECT_EQ(mode_screen.mode_index, 1);
                                  // Calls the built probe at once, to check the colours in the
                                  // same pause as the values.
                                  sb_enabled(false)();
                                  // The settings table is a separate copy of the choice; keeping
                                  // it at 0 until ACCEPT is what lets the user leave without a
                                  // change.
                                  EXPECT_EQ(run.settings.table[ROW_MODE].current, 0) << "settings wait for ACCEPT";
                              }),
                              alt('A'),
                              // The IDE interface of no chosen drive was released: the hand-off is due.
                              probe([] { EXPECT_EQ(box_title(), "Plug and Play Update"); }), alt('O')});
    // Alt+O answers the update box, and that ends the screens.
    EXPECT_EQ(end, STATE_EXIT);
    EXPECT_EQ(run.settings.table[ROW_MODE].current, 1);
    EXPECT_EQ(card.card_mode, 1) << "the card was programmed in the new mode";
    // A due hand-off also asks for a restart and sets dialog type 2, the same type the hand-off
    // rows of the decision table expect.
    EXPECT_EQ(run.handoff_pending, 1);
    EXPECT_EQ(run.reboot_pending, 1);
    EXPECT_EQ(run.dialog_type, 2);
    // The file is checked as well as memory, since ACCEPT has to write the new mode out.
    EXPECT_NE(mm.cfg_text().find("MODE=0,1\r\n"), std::string::npos);
}

}  // namespace
