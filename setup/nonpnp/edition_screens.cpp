/*
 * Joins this edition's own hardware and modem screens to the shared ones and runs them as one
 * state table. Showing the screens first resets their state, then sets the sound test's player and
 * clash check, and only then enters the table. The key handler takes Tab for itself and passes
 * other keys on. The card test and the modem values both read run.settings, so a screen must store
 * its working values there before testing.
 */
#include "setup/nonpnp/edition_screens.h"

#include "setup/nonpnp/focus_tab.h"
#include "setup/nonpnp/hardware_screen.h"
#include "setup/nonpnp/isapnp_prog.h"
#include "setup/nonpnp/modem_screen.h"
#include "setup/option_list.h"
#include "setup/run_state.h"
#include "setup/screens/screen_main.h"
#include "setup/screens/sound_test.h"
#include "setup/screens/volume.h"

namespace setup::nonpnp {

namespace {

gui::object* focused_control(gui::window& w) { return find_focused_child(w); }

void send_choose(gui::object& list) {
    gui::event e;
    e.cls = gui::EV_CONTROL;
    e.code = gui::CODE_CHOOSE;
    e.target = &list;
    list.handle_event(e);
}

}  // namespace

int edition_keys(const gui::event& e, gui::window& w) {
    // Tab is taken over only when it is aimed at the screen window itself; in a box above it the
    // shared handler decides.
    const bool own_tab = e.cls == gui::EV_KEY && e.key == KEY_TAB && screens.current_window &&
                         e.target == screens.current_window && screens.current_window == screens.screen_window;
    if (!own_tab) return message_box_keys(e, w);
    gui::window& screen = *screens.current_window;
    gui::object* focused = focused_control(screen);
    screens.key_busy = 1;
    if (focused && focused->kind == gui::KIND_OPTION_LIST && (focused->state & gui::STATE_BROWSING)) {
        // Tab out of a list being browsed counts as a choice, so the list's handler runs before
        // the focus moves on.
        send_choose(*focused);
        focused->state &= uint8_t(~gui::STATE_BROWSING);
    }
    const int p = focused ? (focused->id & ID_POSITION_MASK) : screens.focus_position;
    draw_focus_frame(screen, p, false, false);
    tab_context c;
    c.position = p;
    c.focus_count = screens.focus_count;
    c.screen_state = screens.screen_state;
    c.tab_jump_from = tab.from;
    c.tab_jump_to = tab.to;
    c.cdrom_option = run.settings.cdrom_option;
    c.modem_option = run.settings.modem_option;
    int next = next_tab_position(c);
    // A position whose control is switched off is passed by, so the frame never vanishes.
    for (int tries = 0; tries < screens.focus_count && !child_at_position(screen, next); ++tries) {
        c.position = next;
        // The jump applies to the first step only; from here on the search goes forward one
        // position at a time or by the fixed skips.
        c.tab_jump_to = 0;
        next = next_tab_position(c);
    }
    draw_focus_frame(screen, next, true, false);
    screens.focus_position = int16_t(next);
    screens.key_busy = 0;
    return 1;
}

int test_card_with_settings() {
    take_table_inputs(run.settings);
    return configure_card_and_test(current_resources(run.settings), current_modem(run.settings));
}

void load_modem_working_values() {
    modem_working = current_modem(run.settings);
    modem_working.on = modem_working.on != 0 ? 1 : 0;
}

screen_table audprep2_screens() {
    screen_table t = audprep1_screens();
    t[STATE_MODE_SELECTION] = mode_selection_screen;
    t[STATE_EDITION_MODEM] = modem_settings_screen;
    return t;
}

bool show_edition_screens(int first_state) {
    reset_edition_screens();
    sound_test_player = play_wav_file;
    sound_test_blocked = sound_test_clash_shown;
    return show_screens(audprep2_screens(), first_state);
}

}  // namespace setup::nonpnp
