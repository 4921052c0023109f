// The modem settings screen, reached by the mode selection screen's MODEM
// button on a machine with the card and the configuration manager.
#include <gtest/gtest.h>

#include "setup/pnp_client.h"
#include "setup/screens/modem_settings.h"
#include "tests/setup/screens/mode/mode_machine.h"

namespace {

using namespace setup;
using namespace mode_test;

// The kit's file with the modem option and the modem as given.
machine_options with_modem(bool on) {
    machine_options o;
    o.cfg.replace(o.cfg.find("MODEM=NO"), 8, "MODEM=YES");
    if (on) {
        o.cfg.replace(o.cfg.find("COMM=OFF,OFF"), 12, "COMM=ON,ON");
        o.card[PNP_MODEM] = {true, {{0x3E8, 8}}, {3}, {}};
    }
    return o;
}

void on_modem_screen(const char* items, const char* port, const char* irq) {
    EXPECT_EQ(screens.screen_state, STATE_MODEM);
    EXPECT_EQ(list_items(FOCUS_MODEM_LIST), items);
    EXPECT_EQ(label_at(-30, -112), port);
    EXPECT_EQ(label_at(-30, -92), irq);
}

TEST(modem_screen, FirstVisitWithTheModemOnShowsTheSettingsWithTheFocusOnOk) {
    mode_machine mm(with_modem(true));
    int end = mm.run_screens({alt('M'), probe([] {
                                  on_modem_screen("ON|OFF@0", "3e8", "3");
                                  EXPECT_EQ(focused_position(), FOCUS_MODEM_OK);
                                  EXPECT_EQ(screens.focus_count, 2);
                                  EXPECT_EQ(label_at(-170, -111), "    I/O Port:");
                              }),
                              alt('O'), probe([] { EXPECT_EQ(screens.screen_state, STATE_MODE_SELECTION); }),
                              key(KEY_F3), alt('O')});
    EXPECT_EQ(end, STATE_EXIT);
    EXPECT_EQ(run.settings.table[ROW_COMM].current, 1);
    EXPECT_EQ(run.settings.table[ROW_COMM_PORT].current, 0x3E8);
}

TEST(modem_screen, SwitchedOffStaysOffWhateverTheClientSaysAndOkKeepsTheLastPort) {
    mode_machine mm(with_modem(true));
    // Tab to the list, open it, an arrow only browses, Enter confirms "OFF".
    int end = mm.run_screens({alt('M'), key(KEY_TAB), key(KEY_ENTER), key(KEY_DOWN),
                              probe([] {
                                  EXPECT_EQ(modem_screen.modem_on, 1) << "an arrow does not switch the modem";
                                  EXPECT_EQ(modem_screen.modem_state, 0);
                              }),
                              key(KEY_ENTER), probe([] { on_modem_screen("OFF|ON@0", "Disabled", "Disabled"); }), alt('O'),
                              // The client places the modem again behind the screen's back.
                              probe([] { EXPECT_NE(assign_modem(), 0); }), alt('M'),
                              probe([] { on_modem_screen("OFF|ON@0", "Disabled", "Disabled"); }), alt('O'), key(KEY_F3),
                              alt('O')});
    EXPECT_EQ(end, STATE_EXIT);
    EXPECT_EQ(run.settings.table[ROW_COMM].current, 0);
    EXPECT_EQ(run.settings.table[ROW_COMM_PORT].current, 0x3E8) << "the last port the screen held";
    EXPECT_EQ(run.settings.table[ROW_COMM_IRQ].current, 3);
}

TEST(modem_screen, NoFreeResourcesShowTheConflictAndEveryTryAsksAgain) {
    machine_options o = with_modem(false);
    // Every IRQ the modem may take but the card's own audio and MPU-401 ones.
    o.other_devices = {pnp_test_other({}, {3, 4, 10, 11, 7})};
    mode_machine mm(o);
    // The notice gives the focus back to the list: the second try starts there.
    auto choose_on = std::deque<step>{key(KEY_ENTER), key(KEY_DOWN), key(KEY_ENTER)};
    std::deque<step> script = {alt('M'), probe([] { on_modem_screen("OFF|ON@0", "Disabled", "Disabled"); }),
                               key(KEY_TAB)};
    for (int attempt = 0; attempt < 2; ++attempt) {
        script.insert(script.end(), choose_on.begin(), choose_on.end());
        script.push_back(probe([] {
            EXPECT_EQ(box_title(), "MODEM Resource");
            on_modem_screen("N/A|ON@0", "N/A", "N/A");
            EXPECT_EQ(modem_screen.modem_state, 2);
        }));
        script.push_back(alt('O'));  // the notice
        script.push_back(probe([] {
            EXPECT_EQ(box_title(), "");
            EXPECT_EQ(focused_position(), FOCUS_MODEM_LIST);
        }));
    }
    script.push_back(alt('O'));
    script.push_back(key(KEY_F3));
    script.push_back(alt('O'));
    EXPECT_EQ(mm.run_screens(script), STATE_EXIT);
    EXPECT_EQ(run.settings.table[ROW_COMM].current, 0);
}

}  // namespace
