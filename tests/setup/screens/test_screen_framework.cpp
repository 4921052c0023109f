// The set-up program's screen framework and option list on a test machine:
// the state machine, keys and focus, the message box, and browsing a list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/doslib/gui/kit.h"
#include "platform/vga/vga.h"
#include "setup/option_list.h"
#include "setup/run_state.h"
#include "setup/screen_framework.h"
#include "tests/support/gui_steps.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace setup;
using kit_test::alt;
using kit_test::click;
using kit_test::key;

// ---- the state machine ---------------------------------------------------------------------
std::vector<int>* g_visited = nullptr;
// States still to come, taken from the front, one per screen shown. It points at a vector local to
// the test's loop, so it is valid only while a case runs.
std::vector<int16_t>* g_next = nullptr;

// Stands in for each screen in the table. It notes the state it was called for and checks the
// window the loop prepared, then steers the loop by writing screen_state; the return value is 0 on
// every visit. A case must supply one next state per expected visit, because front() on an empty
// vector is undefined.
int scripted_screen(screen_context& c) {
    g_visited->push_back(screens.screen_state);
    EXPECT_EQ(screens.current_window, c.window);
    EXPECT_EQ(c.window->window_style, SCREEN_WINDOW_STYLE);
    EXPECT_EQ(c.window->title, run.window_title);
    // Corners are inclusive, so 639 and 479 are the last column and row of a 640 by 480 screen.
    EXPECT_EQ(c.window->area.x1, 639);
    EXPECT_EQ(c.window->area.y1, 479);
    // The next state has to be read before the erase, which invalidates the reference front()
    // gives.
    screens.screen_state = g_next->front();
    g_next->erase(g_next->begin());
    return 0;
}

TEST(screen_loop, ShowsScreensUntilAStateWithoutOne) {
    kit_test::test_machine tm;
    reset_run_state();
    reset_framework();
    snprintf(run.window_title, sizeof run.window_title, "%s", "Sound Card Setup");
    gui::desktop d;
    screen_table table{};
    // The braces above leave the other entries null. States such as 0, 4 and 19 therefore have no
    // screen, which is what ends the loop for them.
    for (int s : {1, 2, 3, 8, 10, 11, 12, 20, 22}) table[size_t(s)] = scripted_screen;

    struct loop_case {
        const char* name;
        int first;
        std::vector<int16_t> next;   // what each screen sets
        std::vector<int> visited;
        int end;
    };
    // The first row reads: state 1 runs its screen, which sets 2, whose screen sets 10, whose
    // screen sets 88. No screen is entered for 88, so the loop returns 88 after visiting 1, 2 and
    // 10.
    const loop_case cases[] = {
        {"welcome, menu, configure, exit", 1, {2, 10, 88}, {1, 2, 10}, 88},
        {"viewer returns to the menu", 2, {20, 2, 88}, {2, 20, 2}, 88},
        {"modem then back to mode selection", 10, {22, 10, 12, 19}, {10, 22, 10, 12}, 19},
        {"a state without a screen ends at once", 4, {}, {}, 4},
        {"state 0 has no screen", 0, {}, {}, 0},
        {"a state past the table ends", 1, {120}, {1}, 120},
        {"a negative state ends", 1, {-1}, {1}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> visited;
        // A copy, because scripted_screen uses the list up while the case table is const.
        std::vector<int16_t> next = c.next;
        g_visited = &visited;
        g_next = &next;
        EXPECT_EQ(run_screen_loop(d, table, c.first), c.end);
        EXPECT_EQ(visited, c.visited);
        // The window belonged to the loop's last screen, so the framework must not go on pointing
        // at it.
        EXPECT_EQ(screens.current_window, nullptr);
    }
    // Both vectors died with the last pass of the loop; clearing the pointers keeps a later test
    // from reaching them.
    g_visited = nullptr;
    g_next = nullptr;
}

// Counts the calls of check_start. The expectations inside that screen prove nothing unless it
// ran, so the test also requires this to be 1.
int g_checked = 0;
pc::vga_adapter* g_vga = nullptr;
// The only screen in its table. It looks at the desktop from inside, while graphics mode is still
// on, since show_screens is back in text mode by the time it returns.
int check_start(screen_context& c) {
    ++g_checked;
    // Colour 1's DAC entry (attribute 01h) holds the colour in six bits a component.
    const pc::vga_rgb rgb = g_vga->dac[1];
    // The configured colour 255, 128, 0 has eight bits a component and the DAC six, so each is
    // divided by 4: 63, 32 and 0.
    EXPECT_EQ(rgb.r, 63);
    EXPECT_EQ(rgb.g, 32);
    EXPECT_EQ(rgb.b, 0);
    EXPECT_EQ(run.screen_centre.x, 320);
    EXPECT_EQ(run.screen_centre.y, 240);
    EXPECT_TRUE(c.desk->started());
    EXPECT_EQ(c.desk->scheme_number, 3) << "the .CFG's scheme";
    EXPECT_TRUE(run.settings.colours.empty()) << "the colour list is applied once";
    // Without this the state would remain the main menu and the loop would show this same screen
    // again.
    screens.screen_state = STATE_EXIT;
    return 0;
}

TEST(screen_loop, ShowScreensStartsTheDesktopWithTheConfiguredColours) {
    kit_test::test_machine tm;
    reset_run_state();
    reset_framework();
    run.settings.colour_scheme = 3;
    // Colour number 1 with its red, green and blue, the entry check_start reads back from the DAC.
    run.settings.colours.push_back({1, 255, 128, 0});
    screen_table table{};
    table[STATE_MAIN_MENU] = check_start;
    g_checked = 0;
    // A screen function receives only its context, so the adapter is passed through a global. It
    // borrows from tm, which outlives the call.
    g_vga = tm.m.vga.get();
    EXPECT_TRUE(show_screens(table, STATE_MAIN_MENU));
    EXPECT_EQ(screens.screen_state, STATE_EXIT);
    EXPECT_EQ(g_checked, 1);
    EXPECT_FALSE(tm.m.vga->graphics) << "text mode again after the screens";
}

// ---- a screen on a machine ---------------------------------------------------------------------
std::vector<std::pair<uint16_t, uint16_t>>* g_events = nullptr;  // (code, id)
// Null outside the list tests. When set, it gets the value of arrow_activation at the moment a
// choice reaches the handler, as the flag may have changed by the time the test can look.
std::vector<int>* g_arrow_flags = nullptr;

// The default handler for the test controls: it records what arrived and returns 1 for every
// event, without closing anything, so the screen goes on.
int note(const gui::event& e, gui::object& o) {
    g_events->push_back({e.code, o.id});
    if (g_arrow_flags && e.code == gui::CODE_CHOOSE) g_arrow_flags->push_back(screens.arrow_activation);
    return 1;
}

// A DONE button: leaves the screen for state 88.
int done_button(const gui::event& e, gui::object& o) {
    // Both codes are needed: Enter or the mouse produces a click, while most scripts press Alt+D
    // and arrive as a hot key.
    if (e.code != gui::CODE_CLICK && e.code != gui::CODE_HOT_KEY) return 0;
    leave_screen(*o.owner, STATE_EXIT);
    return 1;
}

// A started desktop with one screen window, and the framework's globals filled in by hand in place
// of the screen loop. Members are destroyed in reverse order, so the machine, declared first,
// outlives the desktop and the window.
struct screen_fixture : ::testing::Test {
    kit_test::test_machine tm;
    gui::desktop d;
    gui::window w{{0, 0, 639, 479}, ""};
    screen_context context{&d, &w};
    std::vector<std::pair<uint16_t, uint16_t>> events;
    std::vector<std::unique_ptr<gui::object>> owned;

    void SetUp() override {
        pc::attach_mouse(tm.m);
        reset_run_state();
        reset_framework();
        run.screen_centre = {320, 240};
        g_events = &events;
        // A fatal failure here makes the test framework skip the test body, so no test draws on a
        // desktop that did not start.
        ASSERT_TRUE(d.start());
        w.window_style = SCREEN_WINDOW_STYLE;
        // Keys for the window pass through this function, which opens the exit question on F3. A
        // test that wants to watch them replaces it with a wrapper.
        w.notify = message_box_keys;
        screens.screen_state = STATE_MODE_SELECTION;
        screens.current_window = &w;
        screens.screen_window = &w;
        screens.screen = &context;
    }
    void TearDown() override {
        // Comes before the desktop stops, because a test that ends in machine_stop can leave a
        // message box open.
        reset_framework();
        d.stop();
        g_events = nullptr;
    }
    // Adds a control whose focus position is carried in its id. The window holds only a reference
    // and `owned` keeps the button alive, so a button must be removed from the window before
    // `owned` is cleared.
    gui::button& add_button(int position, int x, const char* caption, gui::handler h = note) {
        auto b = std::make_unique<gui::button>(gui::rect{int16_t(x), 100, int16_t(x + 60), 120}, caption);
        b->id = uint16_t(ID_FOCUSABLE + position);
        b->on_event = h;
        // Moving the unique_ptr leaves the button itself where it is, so this reference stays
        // valid after the push_back.
        gui::button& ref = *b;
        w.insert(ref);
        owned.push_back(std::move(b));
        return ref;
    }
    // Shows the screen with `count` focus positions, the frame on `first`, and runs it.
    int run_screen(int count, int first, kit_test::script input) {
        d.put(w);
        screens.focus_count = int16_t(count);
        screens.focus_position = int16_t(first);
        draw_focus_frame(w, first, true, false);
        // The whole script is queued before the modal loop starts, because run_modal returns only
        // when the window closes. A script that runs out first ends in machine_stop, so it needs a
        // last key that closes the screen.
        kit_test::script_input(tm.m, std::move(input));
        return d.run_modal(w);
    }
    // Reads the position from the control that carries the frame, not from screens.focus_position,
    // so that tests can compare the two. Gives -1 when no control has the frame.
    int focused_position() {
        gui::object* f = find_focused_child(w);
        return f ? f->id & ID_POSITION_MASK : -1;
    }
    // Window coordinates count up from the bottom and the adapter's rows count down from the top:
    // y 110 is row 369.
    int at(int x, int y) { return pc::vga_pixel_value(*tm.m.vga, x, 479 - y); }
};

TEST_F(screen_fixture, TabMovesTheFrameByTable) {
    struct tab_case {
        const char* name;
        std::vector<int> positions;  // controls present
        int count, from;
        uint8_t cdrom_option;
        int16_t state;
        int to;
    };
    // Positions are tried upwards from `from`, modulo `count`. In the sixth row 8 would go to 9,
    // the CD-ROM option being off sends it to 10, and with no control there it ends on 11.
    const tab_case cases[] = {
        {"next position", {0, 1, 2}, 3, 0, 1, 10, 1},
        {"wraps to 0", {0, 1, 2}, 3, 2, 1, 10, 0},
        {"one position keeps the frame", {0}, 1, 0, 1, 10, 0},
        {"a position without a control is passed by", {0, 2}, 3, 0, 1, 10, 2},
        {"the CD-ROM option off sends 8 to 10", {7, 8, 10, 11}, 12, 8, 0, 10, 10},
        {"... and past 10 when 10 has no control", {7, 8, 11}, 12, 8, 0, 10, 11},
        {"the CD-ROM option on goes to 9", {8, 9, 10}, 11, 8, 1, 10, 9},
        {"only on the mode selection screen", {8, 9, 10}, 11, 8, 0, 5, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window must let go of the last case's buttons before the next line destroys them.
        for (auto& o : owned) w.remove(*o);
        owned.clear();
        for (int p : c.positions) add_button(p, 10 + 62 * p, "~X~");
        // Position 63 is beyond every count in the table, so Tab cannot land on it; Alt+D is what
        // reaches it.
        add_button(63, 500, "~D~ONE", done_button);
        run.settings.cdrom_option = c.cdrom_option;
        // Set anew for each case, as DONE left STATE_EXIT here at the end of the one before.
        screens.screen_state = c.state;
        run_screen(c.count, c.from, {key(dos::KEY_TAB), alt('D')});
        EXPECT_EQ(focused_position(), c.to);
        EXPECT_EQ(screens.focus_position, c.to);
        // One frame drawn: the highlight around the focused control only.
        gui::object* f = child_at_position(w, c.to);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(w.outline.x0, f->area.x0 - 2);
    }
}

TEST_F(screen_fixture, EnterClicksTheFocusedButtonAndTheFrameIsDrawn) {
    add_button(0, 100, "~O~NE");
    add_button(1, 200, "~T~WO", done_button);
    // The first Enter goes to ONE, whose handler keeps the screen open; Tab moves on to TWO, and
    // the second Enter closes it. Only one event is recorded because done_button does not write to
    // the list.
    run_screen(2, 0, {key(dos::KEY_ENTER), key(dos::KEY_TAB), key(dos::KEY_ENTER)});
    ASSERT_EQ(events.size(), 1u);
    // The focused control's id carries the mark as well as its position, which is why ids are
    // masked before positions are compared.
    EXPECT_EQ(events[0], std::make_pair(uint16_t(gui::CODE_CLICK), uint16_t(0x80 | ID_FOCUS_MARK)));
    EXPECT_EQ(screens.screen_state, STATE_EXIT);
    EXPECT_FALSE(d.holds(w)) << "the close event ended the screen";
}

TEST_F(screen_fixture, FocusFrameIsDrawnAndErased) {
    add_button(0, 100, "~O~NE");
    add_button(1, 200, "~T~WO");
    d.put(w);
    screens.focus_count = 2;
    draw_focus_frame(w, 0, true, false);
    const uint8_t highlight = d.scheme().highlight;
    EXPECT_EQ(at(98, 110), highlight) << "two pixels out from the control";
    set_focus_item(3);  // 3 modulo 2
    // The old frame is erased by drawing it in the window's background colour.
    EXPECT_EQ(at(98, 110), w.background);
    EXPECT_EQ(at(198, 110), highlight);
    EXPECT_EQ(screens.focus_position, 3) << "the position is stored as given";
    EXPECT_EQ(focused_position(), 1);
}

// The F3 question and its buttons, by dialog type.
TEST_F(screen_fixture, ExitQuestionByDialogType) {
    struct exit_case {
        const char* name;
        int16_t dialog_type;
        uint16_t button_key;
        int loop_result;     // 0: the screen goes on (DONE ends it)
        int16_t state;
        uint8_t reboot;
    };
    const exit_case cases[] = {
        {"configure: OK ends the program", 3, gui::alt_key_of('O'), gui::EV_MESSAGE_BOX, STATE_EXIT, 0},
        {"installer: OK ends the program", 1, gui::alt_key_of('O'), gui::EV_MESSAGE_BOX, STATE_EXIT, 0},
        {"final messages: OK ends with the restart", 2, gui::alt_key_of('O'), gui::EV_MESSAGE_BOX, STATE_EXIT, 1},
        {"final messages: CANCEL ends without it", 2, gui::alt_key_of('C'), gui::EV_MESSAGE_BOX, STATE_EXIT, 0},
        {"configure: CANCEL returns to the screen", 3, gui::alt_key_of('C'), 0, STATE_MODE_SELECTION, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& o : owned) w.remove(*o);
        owned.clear();
        add_button(0, 100, "~A~");
        add_button(1, 200, "~D~ONE", done_button);
        run.dialog_type = c.dialog_type;
        // Set only for the final messages, where OK must keep it and CANCEL must clear it.
        run.reboot_pending = c.dialog_type == 2 ? 1 : 0;
        screens.screen_state = STATE_MODE_SELECTION;
        // The second F3 arrives with the box already open and must change nothing, so the button
        // key still answers the first question.
        kit_test::script input = {key(dos::KEY_F3), key(dos::KEY_F3), key(c.button_key)};
        // When CANCEL returns to the screen, the loop is still running and needs DONE to end it.
        if (!c.loop_result) input.push_back(alt('D'));
        int result = -1;
        // If the box fails to close, the script runs dry and the machine throws. Catching it here
        // marks this case as failed and lets the others run.
        try {
            result = run_screen(2, 1, input);
        } catch (const pc::machine_stop&) {
            ADD_FAILURE() << "the screen still waits";
        }
        // The result tells which close ended the loop: EV_MESSAGE_BOX for the question's button,
        // EV_WINDOW for DONE.
        EXPECT_EQ(result, c.loop_result ? c.loop_result : gui::EV_WINDOW);
        // Where DONE ended the screen, leave_screen has already written STATE_EXIT, so the state
        // is compared only when the box ended it.
        if (c.loop_result) {
            EXPECT_EQ(screens.screen_state, c.state);
        }
        EXPECT_EQ(run.reboot_pending, c.reboot);
        EXPECT_EQ(run.dialog_type, c.dialog_type) << "the buttons leave the dialog type";
        EXPECT_EQ(screens.box, nullptr) << "the box is gone with its loop";
        if (!c.loop_result) {
            EXPECT_EQ(screens.current_window, &w);
            EXPECT_EQ(screens.focus_count, 2);
        }
    }
}

std::vector<gui::window*>* g_boxes = nullptr;
// Passes the key on first and looks afterwards, so the box a key has just opened is the one
// recorded. The framework's answer is returned unchanged.
int keys_noting_the_box(const gui::event& e, gui::window& w) {
    int took = message_box_keys(e, w);
    if (e.cls == gui::EV_KEY) g_boxes->push_back(screens.box.get());
    return took;
}

TEST_F(screen_fixture, F3WhileTheBoxIsOpenDoesNothing) {
    add_button(0, 100, "~A~");
    std::vector<gui::window*> boxes;
    g_boxes = &boxes;
    w.notify = keys_noting_the_box;
    // Nothing answers the question, so the loop waits until the machine stops it. The box stays
    // open after the throw, which lets the lines below examine it.
    EXPECT_THROW(run_screen(1, 0, {key(dos::KEY_F3), key(dos::KEY_F3)}), pc::machine_stop);
    g_boxes = nullptr;
    ASSERT_EQ(boxes.size(), 2u);
    ASSERT_NE(boxes[0], nullptr);
    EXPECT_EQ(boxes[1], boxes[0]);
    EXPECT_EQ(boxes[0]->title, "Exit Program");
    EXPECT_EQ(screens.focus_count, 2) << "OK and CANCEL";
    // Had the second F3 saved the focus again, the box's own count of 2 would stand here.
    EXPECT_EQ(screens.saved_focus.focus_count, 1) << "the screen's focus is kept once";
}

TEST_F(screen_fixture, NoticeBoxRestoresTheFrameWhereItWas) {
    add_button(0, 100, "~A~");
    add_button(1, 200, "~B~");
    add_button(2, 300, "~D~ONE", done_button);
    d.put(w);
    screens.focus_count = 3;
    screens.focus_position = 1;
    draw_focus_frame(w, 1, true, false);
    static const char* const lines[] = {"You have entered an invalid field format.", "Please enter again."};
    EXPECT_EQ(show_message_box(w, "Error!", lines, 2, BOX_NOTICE), 1);
    ASSERT_NE(screens.box, nullptr);
    EXPECT_EQ(screens.current_window, screens.box.get());
    EXPECT_EQ(screens.focus_position, 2) << "kind 2's OK is position 2";
    // Both edges belong to the box, hence the 1 added to get its height of 180.
    EXPECT_EQ(screens.box->area.y1 - screens.box->area.y0 + 1, 20 * 9);
    EXPECT_EQ(focused_position(), -1) << "the screen's frame is erased while the box is open";

    // Enter presses the box's OK, then Tab starts from the restored position 1 and reaches 2. Had
    // the box's position 2 been left in place, Tab would have wrapped to 0.
    kit_test::script_input(tm.m, {key(dos::KEY_ENTER), key(dos::KEY_TAB), alt('D')});
    EXPECT_EQ(d.run_modal(w), gui::EV_WINDOW);
    EXPECT_EQ(screens.box, nullptr);
    EXPECT_EQ(screens.current_window, &w);
    EXPECT_EQ(focused_position(), 2) << "back on position 1, then Tab moved it on";
    EXPECT_EQ(screens.screen_state, STATE_EXIT);
}

int g_cdrom_closed = 0;
// The hook called when the CD-ROM notice closes. It only posts the close, so the screen ends when
// the modal loop gets to that event.
void close_cdrom(screen_context& c) {
    ++g_cdrom_closed;
    post_close(*c.window);
}

TEST_F(screen_fixture, CdromNoticeClosesTheScreenBehindIt) {
    add_button(0, 100, "~A~");
    screens.close_cdrom_screen = close_cdrom;
    g_cdrom_closed = 0;
    d.put(w);
    static const char* const lines[] = {"No CD-ROM drive found."};
    show_message_box(w, "CD-ROM", lines, 1, BOX_CDROM_NOTICE);
    EXPECT_EQ(screens.focus_position, 3);
    // There is no DONE key in this script: the loop can return only if closing the box also closes
    // the screen through the hook.
    kit_test::script_input(tm.m, {key(dos::KEY_ENTER)});
    EXPECT_EQ(d.run_modal(w), gui::EV_WINDOW) << "the box's close, then the screen's";
    EXPECT_EQ(g_cdrom_closed, 1);
    EXPECT_EQ(screens.box, nullptr);
    EXPECT_FALSE(d.holds(w));
}

// A page title from the installation data as long as its buffer takes: cut
// to the title bar, never drawn past the frame.
TEST_F(screen_fixture, AFrameTitleWiderThanItsBarIsCutToIt) {
    run.screen_centre = {300, 200};
    static const char* const lines[] = {"first"};
    const std::string title = "A page title far longer than the frame it is shown in, up to eighty characters";
    for (const std::string& t : {title, std::string("Title")}) {
        // After the title and lines come the distances from the centre: left 200, bottom 110,
        // right 180 and top 120. The frame is thus 380 pixels from edge to edge, too narrow for
        // the long title.
        create_screen_frame(context, w, t.c_str(), lines, 1, 200, 110, 180, 120, 20, 60, 1);
        const gui::rect bar = w.children()[1]->area;
        // Child 2 is the title and child 3 its shadowed copy. Both are measured, since the copy
        // starts one pixel further right and so reaches further.
        for (int n : {2, 3}) {
            const auto* label = static_cast<gui::label*>(w.children()[size_t(n)]);
            // The text shown must be a beginning of the title, so a cut may drop characters from
            // the end only.
            EXPECT_EQ(t.compare(0, label->text.size(), label->text), 0) << label->text;
            EXPECT_GE(label->area.x0, bar.x0) << label->text;
            EXPECT_LE(label->area.x0 + gui::text_width(label->text) - 1, bar.x1) << label->text;
        }
        const std::string shown = static_cast<gui::label*>(w.children()[2])->text;
        if (t == title) EXPECT_LT(shown.size(), title.size());
        else EXPECT_EQ(shown, t);
        // Empties the window for the next title; otherwise the child numbers used above would find
        // the first frame's parts.
        free_screen_frame();
    }
}

TEST_F(screen_fixture, FrameBodyAndKeyHelpLineStandWhereTheCentreSays) {
    run.screen_centre = {300, 200};
    static const char* const lines[] = {"first", "second"};
    create_screen_frame(context, w, "Title", lines, 2, 200, 110, 180, 120, 20, 60, 1);
    std::vector<gui::rect> areas;
    std::vector<std::string> texts;
    for (gui::object* c : w.children()) {
        areas.push_back(c->area);
        texts.push_back(c->kind == gui::KIND_LABEL ? static_cast<gui::label*>(c)->text : "");
    }
    ASSERT_EQ(areas.size(), 8u) << "panel, bar, two titles, two lines, key-help panel and text";
    auto same = [](const gui::rect& a, const gui::rect& b) {
        return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
    };
    EXPECT_TRUE(same(areas[0], {100, 90, 480, 320})) << "centre minus (left, bottom) to centre plus (right, top)";
    // The bar lies 4 pixels inside the frame: 100 + 4, 480 - 4 and 320 - 4. Its height is the
    // font's plus 8.
    EXPECT_TRUE(same(areas[1], {104, int16_t(316 - (gui::FONT_HEIGHT + 8)), 476, 316}));
    EXPECT_EQ(areas[3].x0, areas[2].x0 + 1) << "the title's shadow: right and down";
    EXPECT_EQ(areas[3].y0, areas[2].y0 - 1);
    EXPECT_EQ(static_cast<gui::label*>(w.children()[3])->style.colour, gui::COLOUR_WHITE);
    EXPECT_EQ(texts[4], "first");
    EXPECT_EQ(areas[4].x0, 120);
    EXPECT_EQ(areas[4].y0, 260);
    // Later lines have smaller y values, because y grows upwards.
    EXPECT_EQ(areas[5].y0, 260 - (gui::FONT_HEIGHT + 1));
    EXPECT_TRUE(same(areas[6], {4, 4, 636, int16_t(gui::FONT_HEIGHT + 12)}));
    // Codes 18h and 19h are the up and down arrows in the PC character set.
    EXPECT_EQ(texts[7], "[F3]=Exit, [TAB]=Move to Option, [ENTER]=Execute Option, [\x18\x19]=Select Option");

    free_screen_frame();
    EXPECT_TRUE(w.children().empty()) << "the free function takes the key-help line too";
    // Kind 2 leaves out the F3 and arrow-key parts that kind 1 shows.
    create_key_help_line(w, 2);
    EXPECT_EQ(static_cast<gui::label*>(w.children()[1])->text, "[TAB]=Move to Option, [ENTER]=Execute Option");
    free_key_help_line();
    static const char* const column[] = {"a", "b", "c"};
    create_text_column(-140, -20, 3, column, w);
    ASSERT_EQ(w.children().size(), 3u);
    // The lines step down by 20 from the y given: -20, -40, -60. The screen centre of 300, 200 is
    // not added.
    EXPECT_EQ(w.children()[2]->area.y0, -60);
    free_text_column();
}

// ---- the option list ---------------------------------------------------------------------------
struct list_fixture : screen_fixture {
    std::unique_ptr<option_list> list;
    std::vector<std::unique_ptr<gui::label>> items;
    // Raw pointers into `items`, which owns the labels. The list is given this array, so both must
    // stay in place while it is used.
    gui::object* item_array[3] = {};
    std::vector<int> arrow_flags;

    void SetUp() override {
        screen_fixture::SetUp();
        for (const char* t : {"Mic", "Mix", "CD"}) items.push_back(std::make_unique<gui::label>(gui::point{}, t));
        for (int i = 0; i < 3; ++i) item_array[i] = items[size_t(i)].get();
        list = option_list_create({149, 300, 229, 316}, 0x21, draw_option_item, 16, 3, "");
        list->set_items(item_array);
        // Focus position 1 with the focusable bit 80h, which is why the two buttons below take
        // positions 0 and 2.
        list->id = 0x81;
        list->on_event = note;
        w.insert(*list);
        add_button(0, 400, "~O~K");
        add_button(2, 500, "~D~ONE", done_button);
        g_arrow_flags = &arrow_flags;
    }
    void TearDown() override {
        g_arrow_flags = nullptr;
        screen_fixture::TearDown();
    }
    bool browsing() const { return list->state & gui::STATE_BROWSING; }
};

TEST_F(list_fixture, EnterOpensArrowsApplyAtOnceAndKeysLeaveBrowsing) {
    EXPECT_EQ(option_list_count(*list), 3);
    // Tab to the list, Enter opens it, Down applies item 1 at once.
    run_screen(3, 0, {key(dos::KEY_TAB), key(dos::KEY_ENTER), key(dos::KEY_DOWN),
                      alt('D')});
    EXPECT_EQ(list->current, 1);
    EXPECT_EQ(list->chosen, 1);
    ASSERT_EQ(arrow_flags.size(), 1u);
    EXPECT_EQ(arrow_flags[0], 1) << "the handler knows an arrow made the choice";
    EXPECT_FALSE(browsing());
    EXPECT_EQ(list->drop_down.owner, nullptr);

    // Enter opens; Esc leaves without a change; Enter again, then a letter leaves.
    for (uint16_t leave : {dos::KEY_ESC, uint16_t('x'), dos::KEY_ENTER}) {
        SCOPED_TRACE(leave);
        arrow_flags.clear();
        // The last run closed the window, so it is shown again. The frame is still on the list,
        // and Enter opens it without a Tab.
        d.put(w);
        kit_test::script_input(tm.m, {key(dos::KEY_ENTER), key(leave), alt('D')});
        d.run_modal(w);
        EXPECT_FALSE(browsing());
        EXPECT_EQ(list->chosen, 1);
        // Even Esc sends the handler a choice, but of the item already chosen and with the arrow
        // flag at 0.
        ASSERT_EQ(arrow_flags.size(), 1u) << "one choice made by the leaving key";
        EXPECT_EQ(arrow_flags[0], 0);
    }
}

TEST_F(list_fixture, ClickOpensAndMovesTheFrameRightClickDoesNothing) {
    // Right click: nothing. Left click: the frame moves from OK to the list and it opens.
    events.clear();
    // The loop then waits for input that never comes: the machine stops it there.
    EXPECT_THROW(run_screen(3, 0, {click(160, 308, true), click(160, 308)}), pc::machine_stop);
    EXPECT_TRUE(browsing());
    EXPECT_EQ(focused_position(), 1);
    EXPECT_EQ(screens.focus_position, 1);
    EXPECT_NE(list->drop_down.owner, nullptr) << "the drop-down shows";
    for (const auto& e : events) EXPECT_NE(e.second & 0x7F, 0x01) << "opening calls no handler";

    // A click on the open drop-down's third item chooses it.
    gui::rect drop = list->drop_down_area();
    // Measured down from the top edge: 2 for the border, two items of 16, then 8 to reach the
    // middle of the third. The list is still open from the stopped run, and this loop carries on
    // from there.
    kit_test::script_input(tm.m, {click(160, drop.y1 - 2 - 2 * 16 - 8), alt('D')});
    d.run_modal(w);
    EXPECT_EQ(list->chosen, 2);
    EXPECT_FALSE(browsing());
}

TEST_F(list_fixture, ChooseWhileClosedIsDroppedAndMissingItemsDrawNothing) {
    d.put(w);
    // Puts the highlight on item 2 while item 0 is the chosen one, so a choice wrongly applied
    // would show in `chosen`.
    list->current = 2;
    gui::event choose;
    choose.cls = gui::EV_CONTROL;
    choose.code = gui::CODE_CHOOSE;
    // The event is reported as taken although it is dropped, and the handler is not called.
    EXPECT_EQ(list->handle_event(choose), 1);
    EXPECT_EQ(list->chosen, 0) << "a stray activation changes nothing";
    EXPECT_TRUE(events.empty());

    // With no item array, drawing the list and drawing a null item must both return without
    // reading through the pointer.
    list->set_items(nullptr);
    list->draw();
    draw_option_item({10, 10}, 0, nullptr);
    gui::event open;
    open.cls = gui::EV_CONTROL;
    open.code = gui::CODE_OPEN;
    // Opening returns 0, yet the list has entered browsing, so the return value does not tell
    // whether it opened.
    EXPECT_EQ(list->handle_event(open), 0);
    EXPECT_TRUE(browsing());
}

TEST_F(list_fixture, ArrowsOnAClosedListStepAndApply) {
    // The frame starts on the list, which stays closed. From item 0 the keys give 1, 2, 2 and then
    // 1.
    run_screen(3, 1, {key(dos::KEY_DOWN), key(dos::KEY_DOWN), key(dos::KEY_DOWN),
                      key(dos::KEY_UP), alt('D')});
    EXPECT_EQ(list->chosen, 1) << "down to the last item, which holds, then up one";
    EXPECT_FALSE(browsing());
}

}  // namespace
