// The sound test screen and its test dialogs.
#include "setup/screens/sound_test.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "setup/install_dat.h"
#include "setup/playback.h"
#include "setup/pnp_client.h"
#include "setup/run_state.h"
#include "setup/screens/mode_values.h"

namespace setup {

// Shown while a test plays, and left up when it ends without an error.
const char* const SOUND_TEST_LINES[SOUND_TEST_DIALOG_LINES] = {
    "Performing Sound Test. If you do not hear any ",
    "sound, please check that your speakers are  ",
    "connected properly; or reconfigure your",
    "hardware settings and select Sound Test again.",
};

namespace {

// The default behind `sound_test_player`. Tests play through that pointer, so another player with
// the same parameters can take its place; play_test calls it unchecked, so it must not be null.
int shared_player(uint8_t path_kind, uint16_t port, uint16_t irq, uint16_t dma, uint16_t capture_dma,
                  uint8_t channel_choice, const char* path) {
    return play_wav_file(path_kind, port, irq, dma, capture_dma, channel_choice, path);
}

constexpr int PAGE_TESTS_OFFERED = 11;
constexpr int PAGE_TESTS_WITHHELD = 12;
// Must equal the DONE button's id (131) under ID_POSITION_MASK, just as ids 128 to 130 give
// positions 0 to 2.
constexpr int POSITION_DONE = 3;
constexpr uint8_t BOTH_CHANNELS = 2;

constexpr int DIALOG_WIDTH = 440;
constexpr int DIALOG_HEIGHT = 180;
constexpr uint16_t DIALOG_OK_ID = 128;

// The greyed look of a test that cannot run.
constexpr gui::text_style WITHHELD_STYLE = {0x0E, 0x0F, 0x00, 0x01};

// Indexed by test number, so the order has to follow the TEST_ values.
const char* const DIALOG_TITLES[] = {"8-bit SB Sound Test", "16-bit WSS Sound Test", "FM Synthesis Test"};

struct test_button_spec {
    const char* caption;
    int16_t x0, y0, x1, y1;  // relative to the screen's centre
    uint16_t id;
};
// Ids and order carry meaning: the masked id is both the focus position and, for the first three,
// the test number given to run_sound_test. A further entry also needs room in
// sound_test_objects::buttons.
const test_button_spec BUTTONS[] = {
    {"8-bit ~S~B Test", -170, -90, 20, -70, 128},
    {"16-bit ~W~SS Test", -170, -120, 20, -100, 129},
    {"~F~M Synthesis Test", -170, -150, 20, -130, 130},
    {"~D~ONE", 60, -140, 160, -120, 131},
};

// The screen's objects, for free_sound_test_screen.
struct sound_test_objects {
    std::unique_ptr<gui::panel> panel;
    std::unique_ptr<gui::button> buttons[4];
    // The open test dialog and what it holds.
    std::unique_ptr<gui::window> dialog;
    std::vector<std::unique_ptr<gui::object>> dialog_objects;
    saved_focus_state saved;
    char page_title[PAGE_TITLE_SIZE] = {};
};
sound_test_objects built;

// Takes the corners as x0, y0, x1, y1, unlike parts::centred, which takes both x values first.
gui::rect centred(int x0, int y0, int x1, int y1) {
    const screen_point c = run.screen_centre;
    return {int16_t(c.x + x0), int16_t(c.y + y0), int16_t(c.x + x1), int16_t(c.y + y1)};
}

// The focus frame onto `position` of the current window, without the modulo
// of set_focus_item: the test buttons' positions stay theirs when only DONE counts.
void move_focus(int position) {
    gui::window* w = screens.current_window;
    if (!w) return;
    // The old frame is erased first, while screens.focus_position still tells where it is.
    draw_focus_frame(*w, screens.focus_position, false, false);
    draw_focus_frame(*w, position, true, false);
    screens.focus_position = int16_t(position);
}

// The contents go before the window they were inserted into.
void free_dialog() {
    built.dialog_objects.clear();
    built.dialog.reset();
}

// Runs when the desktop closes the dialog. Emptying `built.dialog` is also what lets
// sound_test_button start the next test.
void dialog_closed(gui::window& w) {
    if (built.dialog.get() == &w) free_dialog();
}

// `built.dialog` must exist already. The window only refers to the object; `dialog_objects` owns
// it.
gui::object& dialog_add(std::unique_ptr<gui::object> o) {
    gui::object& ref = *o;
    built.dialog->insert(ref);
    built.dialog_objects.push_back(std::move(o));
    return ref;
}

void dialog_remove_all() {
    // The dialog stays open afterwards, so each object is taken out of it before being destroyed;
    // otherwise the window would still refer to dead objects.
    for (auto& o : built.dialog_objects) built.dialog->remove(*o);
    built.dialog_objects.clear();
}

int play_test(int test) {
    const mode_values& v = mode_screen_values;
    // The 16 extra bytes cover the backslash, the ten characters of demo16.wav and the terminator,
    // 12 in all.
    char path[RUN_PATH_SIZE + 16];
    switch (test) {
    case TEST_SB_8BIT:
        std::snprintf(path, sizeof path, "%s\\%s", run.home_dir, "demo8.wav");
        // Sound Blaster mode has one DMA channel here, passed for both playback and capture; the
        // codec test passes two.
        return sound_test_player(PLAY_SOUND_BLASTER, v.sb_port, v.sb_irq, v.sb_dma, v.sb_dma, BOTH_CHANNELS, path);
    case TEST_WSS_16BIT:
        std::snprintf(path, sizeof path, "%s\\%s", run.home_dir, "demo16.wav");
        return sound_test_player(PLAY_CODEC, v.wss_port, v.wss_irq, v.wss_play_dma, v.wss_capture_dma,
                                 BOTH_CHANNELS, path);
    default:
        // The FM test reports no result, so it always counts as played and never shows an error
        // text.
        fm_test();
        return 0;
    }
}

}  // namespace

wav_player sound_test_player = shared_player;

// The non-PnP edition always offers the tests; the other only when the Plug-and-Play start ended
// in PNP_START_UNCHANGED.
bool sound_tests_available() {
    return run.settings.edition == EDITION_NON_PNP || run.pnp_start_result == PNP_START_UNCHANGED;
}

// Fills `out` from the top and returns how many lines are set; the caller must read no further.
// Any result other than -1 to -4 gives 0 lines, which run_sound_test takes as success. `test`
// matters only for -1, where it picks the options to name.
int sound_test_result_lines(int test, int result, dialog_line out[3]) {
    switch (result) {
    case -1:
        out[0] = {"Sound Test Failed. Please reconfigure your", 35, 105};
        out[1] = {test == TEST_SB_8BIT ? "Sound Blaster options and select " : "Windows Sound System options and select",
                  35, 85};
        out[2] = {"this test again.", 35, 65};
        return 3;
    case -2:
        out[0] = {"Error! Sound Test has detected a wave file ", 40, 100};
        out[1] = {"format which it cannot play.", 40, 80};
        return 2;
    case -3:
        out[0] = {"Error! The wave file for Sound Test could not", 40, 100};
        out[1] = {"be found. Please verify its location.", 40, 80};
        return 2;
    case -4:
        out[0] = {"Error! Not enough memory to play wave file.", 60, 90};
        return 1;
    default:
        return 0;
    }
}

int sound_test_screen(screen_context& context) {
    gui::window& w = *context.window;
    w.notify = message_box_keys;

    const bool offered = sound_tests_available();
    int lines = load_install_page(run.pages, run.source_dir, offered ? PAGE_TESTS_OFFERED : PAGE_TESTS_WITHHELD,
                                  built.page_title, sizeof built.page_title, run.line_buffers.data());
    if (lines < 0) lines = 0;
    create_screen_frame(context, w, built.page_title, run.line_buffers.data(), lines, 200, 0, 200, 180, 20, 60, 1);
    create_screen_box(context, w, "Select a Sound Test Option", 200, 180, 200, -10);
    create_key_help_line(w, 1);

    built.panel = std::make_unique<gui::panel>(centred(-180, -160, 30, -60), gui::PANEL_FRAME);
    w.insert(*built.panel);
    for (size_t i = 0; i < std::size(BUTTONS); ++i) {
        const test_button_spec& s = BUTTONS[i];
        auto b = std::make_unique<gui::button>(centred(s.x0, s.y0, s.x1, s.y1), s.caption, gui::BUTTON_STYLE_STANDARD);
        b->id = s.id;
        b->on_event = sound_test_button;
        // DONE stays enabled even when the tests are withheld, or the user could not leave the
        // screen by a button.
        if (!offered && (s.id & ID_POSITION_MASK) != POSITION_DONE) {
            b->state &= uint8_t(~gui::STATE_ENABLED);
            b->style = WITHHELD_STYLE;
        }
        w.insert(*b);
        built.buttons[i] = std::move(b);
    }

    if (context.desk) context.desk->put(w);
    // move_focus does nothing without a current window, so this is set before the loop can deliver
    // a click.
    screens.current_window = &w;
    screens.focus_count = offered ? 4 : 1;
    // With the tests withheld there is one position, yet the focus sits on 3. A modulo by the
    // count would turn 3 into 0, a disabled button.
    screens.focus_position = int16_t(offered ? 0 : POSITION_DONE);
    draw_focus_frame(w, screens.focus_position, true, false);
    const int result = context.desk ? context.desk->run_modal(w) : 0;
    free_sound_test_screen();
    return result;
}

void free_sound_test_screen() {
    free_dialog();
    for (auto& b : built.buttons) b.reset();
    built.panel.reset();
    free_screen_frame();
    free_key_help_line();
    free_screen_box();
}

// DONE returns to the state in screens.return_state; the other buttons open a test dialog. Returns
// 0 for events that are not a click or hot key, so they can be handled elsewhere.
int sound_test_button(const gui::event& e, gui::object& control) {
    if (e.cls != gui::EV_CONTROL || (e.code != gui::CODE_CLICK && e.code != gui::CODE_HOT_KEY)) return 0;
    gui::window* w = control.owner;
    if (!w) return 0;
    const int position = control.id & ID_POSITION_MASK;
    move_focus(position);
    if (position == POSITION_DONE) {
        leave_screen(*w, screens.return_state);
        return 1;
    }
    if (built.dialog) return 1;  // one test at a time
    return run_sound_test(*w, position, SOUND_TEST_LINES);
}

// Puts up the dialog, plays the test, swaps in an error text if it failed, and only then adds the
// OK button. It returns with the dialog still open: test_dialog_ok restores the focus saved here,
// and dialog_closed frees the objects. `dialog_lines` must hold SOUND_TEST_DIALOG_LINES strings.
int run_sound_test(gui::window& w, int test, const char* const* dialog_lines) {
    built.saved = {screens.focus_count, screens.focus_position, screens.current_window};
    draw_focus_frame(w, screens.focus_position, false, false);

    gui::desktop* d = gui::desktop_of(w);
    const int width_all = d ? d->width() : gui::SCREEN_WIDTH;
    const int height_all = d ? d->height() : gui::SCREEN_HEIGHT;
    // On a desktop 640 wide the dialog starts at (640 - 440) / 2 = 100 and, both edges included,
    // ends at 539.
    const int16_t x0 = int16_t((width_all - DIALOG_WIDTH) / 2), y0 = int16_t((height_all - DIALOG_HEIGHT) / 2);
    free_dialog();
    built.dialog = std::make_unique<gui::window>(
        gui::rect{x0, y0, int16_t(x0 + DIALOG_WIDTH - 1), int16_t(y0 + DIALOG_HEIGHT - 1)},
        DIALOG_TITLES[test >= 0 && test <= TEST_FM ? test : TEST_FM]);
    built.dialog->parent_window = &w;
    built.dialog->on_closed = dialog_closed;
    dialog_add(std::make_unique<gui::panel>(gui::rect{15, 40, 425, 130}, gui::PANEL_FRAME));
    // y grows upward, so the lines run down from 112 in steps of 20: 112, 92, 72 and so on.
    for (int i = 0; i < SOUND_TEST_DIALOG_LINES; ++i)
        dialog_add(std::make_unique<gui::label>(gui::point{30, int16_t(112 - 20 * i)}, dialog_lines[i]));
    // Put up before play_test so the user can read the text while the sound plays.
    if (d) d->put(*built.dialog);

    const int result = play_test(test);

    dialog_line lines[3];
    const int count = sound_test_result_lines(test, result, lines);
    if (count > 0) {
        // Takes out the panel along with the labels, so the error text stands on the bare dialog.
        dialog_remove_all();
        for (int i = 0; i < count; ++i)
            dialog_add(std::make_unique<gui::label>(gui::point{lines[i].x, lines[i].y}, lines[i].text));
        redraw_control(*built.dialog);
    }
    auto& ok = dialog_add(std::make_unique<gui::button>(gui::rect{185, 13, 255, 33}, "~O~K", gui::BUTTON_STYLE_STANDARD));
    ok.id = DIALOG_OK_ID;
    ok.on_event = test_dialog_ok;
    ok.draw();
    // From here focus moves act on the dialog, whose one position is OK.
    screens.current_window = built.dialog.get();
    screens.focus_count = 1;
    screens.focus_position = 0;
    draw_focus_frame(*built.dialog, 0, true, false);
    return 1;
}

int test_dialog_ok(const gui::event& e, gui::object& control) {
    if (e.cls != gui::EV_CONTROL || (e.code != gui::CODE_CLICK && e.code != gui::CODE_HOT_KEY)) return 0;
    gui::window* dialog = control.owner;
    if (!dialog) return 0;
    // The close is posted rather than done here: freeing the dialog now would destroy the button
    // whose handler is still running.
    if (gui::desktop* d = gui::desktop_of(*dialog)) d->post(*dialog, gui::EV_WINDOW, gui::CODE_CLOSE);
    screens.focus_count = built.saved.focus_count;
    screens.focus_position = built.saved.focus_position;
    screens.current_window = built.saved.current_window;
    if (screens.current_window) draw_focus_frame(*screens.current_window, screens.focus_position, true, false);
    return 1;
}

}  // namespace setup
