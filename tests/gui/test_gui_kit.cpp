// The GUI kit on a test machine: what its controls leave in the planes, and
// what the modal loop makes of scripted keys and clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/doslib/gui/font.h"
#include "platform/doslib/gui/kit.h"
#include "platform/host/screenshot.h"
#include "platform/vga/vga.h"
#include "tests/support/gui_steps.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace gui;
using kit_test::alt;
using kit_test::click;
using kit_test::key;
using kit_test::script_input;

// What the handlers saw, in order.
struct seen_event {
    uint16_t cls, code;
    int32_t value;
    uint16_t id;
};
// The handlers are plain functions with no room for a fixture pointer, so they reach the running
// test's list through this global. It is null outside a test, and record() does not check for
// that.
std::vector<seen_event>* g_seen = nullptr;

int record(const event& e, object& o) {
    g_seen->push_back({e.cls, e.code, e.value, o.id});
    return 1;
}

// Records, then closes the control's window.
int record_and_close(const event& e, object& o) {
    // Recording comes first, and the close is posted instead of carried out here, so the window is
    // still up when the handler returns. The checks cover a control without a window and a window
    // that is on no desktop.
    record(e, o);
    if (o.owner && o.owner->on_desktop) o.owner->on_desktop->post(*o.owner, EV_WINDOW, CODE_CLOSE);
    return 1;
}

// An item list also reports CODE_OPEN when its drop-down opens. Closing on that would end the loop
// before the script's second click could choose an item.
int record_and_close_on_choose(const event& e, object& o) {
    return e.code == CODE_CHOOSE ? record_and_close(e, o) : record(e, o);
}

// Window handlers get no control object, so the recorded id is 0 and the command is told by its
// value. Other events return 0 and leave no record.
int notify_close_on_command(const event& e, window& w) {
    if (e.cls == EV_CONTROL && e.code == CODE_COMMAND) {
        g_seen->push_back({e.cls, e.code, e.value, 0});
        w.on_desktop->post(w, EV_WINDOW, CODE_CLOSE);
        return 1;
    }
    return 0;
}

// Each test inserts its own controls into the full-screen window, drives them with scripted input
// or direct calls, and then checks the recorded events or the VGA pixels.
struct gui_fixture : ::testing::Test {
    kit_test::test_machine tm;
    desktop d;
    window screen{{0, 0, 639, 479}, ""};
    std::vector<seen_event> seen;

    void SetUp() override {
        pc::attach_mouse(tm.m);
        // Set before anything is drawn, because drawing alone can call a handler: the scroll list
        // sends a paint event.
        g_seen = &seen;
        ASSERT_TRUE(d.start());
    }
    void TearDown() override {
        // The desktop stops first, so the record list is still in place should a handler run while
        // it does.
        d.stop();
        g_seen = nullptr;
    }
    // The colour at kit coordinates (y up).
    int at(int x, int y) { return pc::vga_pixel_value(*tm.m.vga, x, 479 - y); }
    // Both edges of the rectangle count, so {0, 0, 1, 1} covers four pixels.
    int count_colour(int colour, const rect& r) {
        int n = 0;
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x) n += at(x, y) == colour;
        return n;
    }
};

// Rectangles are x0, y0, x1, y1 with y growing upwards, so the panel's lit top edge is at its y1
// of 60 and the shaded bottom edge at its y0 of 20.
TEST_F(gui_fixture, ControlsDrawInKitCoordinatesWithYUp) {
    panel raised({100, 20, 200, 60}, PANEL_RAISED);
    label text({300, 10}, "HI");
    text.style.colour = COLOUR_RED;
    screen.insert(raised);
    screen.insert(text);
    d.put(screen);

    EXPECT_EQ(at(150, 40), d.scheme().face) << "panel face";
    EXPECT_EQ(at(150, 60), d.scheme().light) << "lit top edge";
    EXPECT_EQ(at(150, 20), d.scheme().dark) << "shaded bottom edge";
    EXPECT_EQ(at(150, 70), screen.background) << "above the panel";
    // Reads the plane without at(), so a mistake in that helper's flip cannot hide one in the kit:
    // kit y 40 is VGA row 479 - 40 = 439.
    EXPECT_EQ(pc::vga_pixel_value(*tm.m.vga, 150, 479 - 40), d.scheme().face) << "row 439 on the screen";

    // "HI": both glyphs' lit pixels in the label's colour, none outside its cells.
    int lit = 0;
    // The expected count is taken from the font itself, so the test holds if the glyph shapes
    // change.
    for (int ch = 0; ch < 2; ++ch)
        for (int y = 0; y < FONT_HEIGHT; ++y)
            for (int x = 0; x < FONT_WIDTH; ++x) lit += font_pixel(uint8_t("HI"[ch]), x, y);
    EXPECT_EQ(count_colour(COLOUR_RED, {300, 10, 315, 10 + FONT_HEIGHT - 1}), lit);
    // The wider rectangle gives the same count as the two cells, which shows that no red pixel
    // lies around them.
    EXPECT_EQ(count_colour(COLOUR_RED, {280, 0, 340, 40}), lit);
}

TEST_F(gui_fixture, DisabledButtonIsDrawnGreyedAndTakesNoClick) {
    button ok({100, 100, 170, 120}, "~O~K");
    ok.on_event = record;
    // Cleared before put() draws the window, since the greyed look is checked from the pixels. The
    // cast is there because ~ turns the operand into an int.
    ok.state &= uint8_t(~STATE_ENABLED);
    screen.insert(ok);
    d.put(screen);
    // The rectangle is inset by two pixels so that the button's border stays out of the count,
    // leaving its face and text.
    EXPECT_EQ(count_colour(COLOUR_BLACK, {102, 102, 168, 118}), 0);
    EXPECT_GT(count_colour(d.scheme().dark, {102, 102, 168, 118}), 0);

    // The event is built by hand and given straight to hit_test(), so no modal loop or mouse
    // driver takes part.
    event press;
    press.cls = EV_MOUSE;
    press.button = 1;
    press.x = 120;
    press.y = 110;
    EXPECT_EQ(ok.hit_test(press).cls, EV_NONE);
}

TEST_F(gui_fixture, ButtonsAnswerClicksAndAltHotKeysRightClicksNot) {
    button ok({100, 100, 170, 120}, "~O~K");
    button cancel({200, 100, 270, 120}, "~C~ANCEL");
    ok.id = 0x80;
    cancel.id = 0x81;
    ok.on_event = record;
    cancel.on_event = record_and_close;
    // The hot key comes from the letter between the tildes. It is a BIOS key word with the scan
    // code in the high byte and 0 in the low one, which is why a plain o does not match it.
    EXPECT_EQ(ok.hot_key, 0x1800 /* Alt+O */);
    EXPECT_EQ(cancel.hot_key, 0x2E00 /* Alt+C */);
    screen.insert(ok);
    screen.insert(cancel);
    // Five steps, three records: the right click and the plain o leave none. Alt+C comes last
    // because its handler closes the window and so ends the loop.
    script_input(tm.m, {click(130, 110, true), click(130, 110), key('o'), alt('O'), alt('C')});
    EXPECT_EQ(d.run_modal(screen), EV_WINDOW);
    // Fatal, as the lines below index the list.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].code, CODE_CLICK);
    EXPECT_EQ(seen[0].id, 0x80);
    EXPECT_EQ(seen[1].code, CODE_HOT_KEY) << "a plain letter is no hot key";
    EXPECT_EQ(seen[1].id, 0x80);
    EXPECT_EQ(seen[2].id, 0x81);
    EXPECT_FALSE(d.holds(screen)) << "the close event took the window off";
}

// Runs on through the three parts of the close test, which expects 1, 2 and then 3, so a box
// closed twice would show.
int g_box_closed = 0;
void count_box_closed(window&) { ++g_box_closed; }

// Keys: the notify handler of the top window first; the event names it.
window* g_key_window = nullptr;
// Only watches: it returns 0 after noting the window. The cast relies on the target of a key event
// being a window, hence the class check before it.
int note_key_window(const event& e, window&) {
    if (e.cls != EV_KEY) return 0;
    g_key_window = static_cast<window*>(e.target);
    return 0;
}

TEST_F(gui_fixture, CloseEventsCloseTheWindowTheyAimAtWithItsBoxes) {
    window box({100, 150, 539, 329}, "Box");
    // This link is what makes the box close together with the screen in the later parts.
    box.parent_window = &screen;
    box.on_closed = count_box_closed;
    screen.notify = note_key_window;
    g_box_closed = 0;
    d.put(screen);
    d.put(box);
    // A box closes with (301, 12) aimed at it; the owner's loop goes on
    // until DONE closes the owner itself.
    button done({10, 10, 80, 30}, "~D~ONE");
    done.on_event = record_and_close;
    screen.insert(done);
    // Posted before the loop starts, so the box is gone by the time the scripted x arrives and
    // that key goes to the screen.
    d.post(box, EV_WINDOW, CODE_CLOSE);
    script_input(tm.m, {key('x'), alt('D')});
    EXPECT_EQ(d.run_modal(screen), EV_WINDOW);
    EXPECT_EQ(g_box_closed, 1);
    EXPECT_FALSE(d.holds(box));
    EXPECT_EQ(g_key_window, &screen) << "with the box gone keys belong to the screen";
    ASSERT_EQ(seen.size(), 1u);

    // (301, 12) aimed at the owner while its box is open ends the owner, and the box goes with it.
    d.put(screen);
    d.put(box);
    // No script is needed here: the posted close is enough to end the loop.
    d.post(screen, EV_WINDOW, CODE_CLOSE);
    EXPECT_EQ(d.run_modal(screen), EV_WINDOW);
    EXPECT_EQ(g_box_closed, 2);
    EXPECT_FALSE(d.holds(box));
    EXPECT_FALSE(d.holds(screen));

    d.put(screen);
    d.put(box);
    // Cleared so that the value checked below must come from this part's key.
    g_key_window = nullptr;
    script_input(tm.m, {key('x')});
    // The key arrives while the box is on top; then (101, 12) ends the loop and the box.
    screen.notify = [](const event& e, window& w) {
        if (e.cls != EV_KEY) return 0;
        g_key_window = static_cast<window*>(e.target);
        // Here w is the screen, whose handler is running, while the event's target is the box on
        // top. The close is therefore aimed at the owner, and the box goes with it.
        w.on_desktop->post(w, EV_MESSAGE_BOX, CODE_CLOSE);
        return 1;
    };
    // run_modal() returns the class of the event that closed the window, which tells this ending
    // from the EV_WINDOW ones above.
    EXPECT_EQ(d.run_modal(screen), EV_MESSAGE_BOX);
    EXPECT_EQ(g_key_window, &box) << "the key's window is the box on top";
    EXPECT_EQ(g_box_closed, 3);
    EXPECT_FALSE(d.holds(box));
    EXPECT_FALSE(d.holds(screen));
}

TEST_F(gui_fixture, CommandBarSendsItsButtonIndexToTheWindow) {
    command_bar bar({0, 440, 639, 465}, {"Page~U~p", "Page~D~n", "~Q~uit"});
    screen.insert(bar);
    screen.notify = notify_close_on_command;
    // Asking the bar for the area keeps the click on the button if the layout changes. Indexes
    // start at 0, so 1 is the second button and Alt+Q gives 2.
    rect second = bar.button_area(1);
    script_input(tm.m, {click((second.x0 + second.x1) / 2, (second.y0 + second.y1) / 2)});
    d.run_modal(screen);
    script_input(tm.m, {key(0x1000 /* Alt+Q */)});
    // The same window is run a second time after its close, so closing has to leave it and its bar
    // usable.
    d.run_modal(screen);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].value, 1);
    EXPECT_EQ(seen[1].value, 2);
}

void draw_label_item(point at, int index, object** items) {
    object* o = items[index];
    // Moves by the distance from wherever the label was last drawn, so the same label can serve
    // for the list's own field and for a drop-down row. From (0, 0) to (302, 284) the step is
    // (302, 284); a repeat at that place moves it by 0.
    o->move_by(at.x - o->area.x0, at.y - o->area.y0);
    o->draw();
}

TEST_F(gui_fixture, ItemListOpensChoosesByClickAndCallsItsHandler) {
    // The positions do not matter, since the draw handler moves a label into place before drawing
    // it.
    label a({0, 0}, "ONE"), b({0, 0}, "TWO"), c({0, 0}, "SIX");
    object* items[] = {&a, &b, &c};
    item_list list({300, 300, 360, 316}, 0x21, draw_label_item, 16, 3, "");
    list.set_items(items);
    list.on_event = record_and_close_on_choose;
    screen.insert(list);
    d.put(screen);
    EXPECT_GT(count_colour(COLOUR_BLACK, {302, 300, 358, 316}), 0) << "the current item shows";

    // Open by a click; the drop-down then lies below the list.
    rect drop = list.drop_down_area();
    // Aims at the middle of the third row, counted down from the top edge: 2 for the border, two
    // rows of 16 and half a row make y1 - 42.
    int third_y = drop.y1 - 2 - 2 * 16 - 8;
    script_input(tm.m, {click(320, 308), click(320, third_y)});
    d.run_modal(screen);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].code, CODE_OPEN);
    EXPECT_EQ(seen[1].code, CODE_CHOOSE);
    EXPECT_EQ(list.current, 2);
    EXPECT_EQ(list.chosen, 2);
    EXPECT_EQ(list.drop_down.owner, nullptr) << "choosing takes the drop-down away";
}

// The screen as the list's choice handler saw it, before the window closes.
host::rgb_image* g_shot = nullptr;

// The picture is taken before the close is posted, so the window is still on the screen. The
// machine comes from current_machine() because a plain handler cannot see the fixture.
int shoot_and_close_on_choose(const event& e, object& o) {
    if (e.code == CODE_CHOOSE) *g_shot = host::render_screen(pc::current_machine());
    return record_and_close_on_choose(e, o);
}

TEST_F(gui_fixture, ClosingADropDownOverAPanelLeavesEverythingOutsideItsAreaAsItWas) {
    label a({0, 0}, "ONE"), b({0, 0}, "TWO"), c({0, 0}, "SIX");
    object* items[] = {&a, &b, &c};
    panel under({100, 100, 500, 400}, PANEL_RAISED);
    item_list list({200, 300, 260, 316}, 0x21, draw_label_item, 16, 3, "");
    list.set_items(items);
    list.on_event = shoot_and_close_on_choose;
    // Beside the drop-down, on the same panel, and drawn before the list.
    label beside({300, 270}, "KEEP");
    beside.style.colour = COLOUR_RED;
    screen.insert(under);
    screen.insert(beside);
    screen.insert(list);
    d.put(screen);
    const rect drop = list.drop_down_area();
    // Makes sure that the label was visible to begin with; otherwise an unchanged area would prove
    // nothing.
    ASSERT_GT(count_colour(COLOUR_RED, {300, 270, 331, 283}), 0);
    const host::rgb_image before = host::render_screen(tm.m);

    host::rgb_image after;
    g_shot = &after;
    // The second click hits the middle of the second row, y1 - 2 - 16 - 8 = y1 - 26, so item 1 is
    // chosen and the list's own field has to change.
    script_input(tm.m, {click(220, 308), click(220, drop.y1 - 2 - 16 - 8)});
    d.run_modal(screen);
    // The pointer aims at a local of this test, so it is cleared before that local goes away.
    g_shot = nullptr;
    ASSERT_EQ(list.chosen, 1);
    // The loop below uses one index for both images, so a size mismatch must stop the test first.
    ASSERT_EQ(after.pixels.size(), before.pixels.size());

    // Only the list itself shows the new choice; the drop-down's area is the
    // panel's face again and the label beside it is untouched.
    int changed_outside = 0, changed_in_drop = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            // Image rows run downwards and kit rectangles upwards: image row 0 is kit y 479.
            const int ky = SCREEN_HEIGHT - 1 - y;
            if (list.area.contains(x, ky)) continue;
            // Three bytes a pixel: x 1 in row 2 starts at (2 * 640 + 1) * 3 = 3843.
            const size_t i = (size_t(y) * SCREEN_WIDTH + size_t(x)) * 3;
            const bool same = std::equal(&before.pixels[i], &before.pixels[i] + 3, &after.pixels[i]);
            if (same) continue;
            if (drop.contains(x, ky)) ++changed_in_drop;
            else ++changed_outside;
        }
    EXPECT_EQ(changed_outside, 0) << "pixels outside the drop-down's area changed";
    EXPECT_EQ(changed_in_drop, 0) << "the drop-down's area is not as it was before it opened";
}

// An open list over a framed panel that the window draws after it: whenever
// the window is drawn, the drop-down shows its own face and every row, and no
// border of what lies beneath.
TEST_F(gui_fixture, OpenDropDownPaintsItsOwnBackgroundAndRowsOverWhatLiesBeneath) {
    label a({0, 0}, "ONE"), b({0, 0}, "TWO"), c({0, 0}, "SIX");
    object* items[] = {&a, &b, &c};
    item_list list({200, 300, 260, 316}, 0x21, draw_label_item, 16, 3, "");
    list.set_items(items);
    // Framed groups crossing the drop-down's area, inserted after the list.
    panel group({150, 250, 400, 290}, PANEL_FRAME);
    // Its borders run through the drop-down's columns, and being inserted after the list it would
    // overdraw the open rows if the window drew in plain insertion order.
    panel box({230, 240, 300, 280}, PANEL_FRAME);
    screen.insert(list);
    screen.insert(group);
    screen.insert(box);
    d.put(screen);
    // Opened directly, with no modal loop, so the pixels can be examined while the drop-down is
    // still open.
    list.show_drop_down();
    const rect drop = list.drop_down_area();
    for (const char* when : {"as it opens", "after the window is drawn again"}) {
        // Inside the bevel: the face, the rows' text and the current row's mark only.
        const rect inside = {int16_t(drop.x0 + 1), int16_t(drop.y0 + 1), int16_t(drop.x1 - 1), int16_t(drop.y1 - 1)};
        int other = 0;
        for (int y = inside.y0; y <= inside.y1; ++y)
            for (int x = inside.x0; x <= inside.x1; ++x) {
                const int colour = at(x, y);
                // Those three colours are what an open list may show; a pixel of a panel's light
                // or dark border counts as showing through.
                if (colour != d.scheme().face && colour != COLOUR_BLACK && colour != d.scheme().highlight) ++other;
            }
        EXPECT_EQ(other, 0) << when << ": something beneath shows through";
        for (int row = 0; row < 3; ++row) {
            // Top line of a row, counted down from the drop-down's top edge: row 1 starts at y1 -
            // 18 and its 16 lines end at y1 - 33.
            const int top = drop.y1 - 2 - row * 16;
            EXPECT_GT(count_colour(COLOUR_BLACK, {int16_t(drop.x0 + 2), int16_t(top - 15), int16_t(drop.x1 - 2),
                                                  int16_t(top)}),
                      0)
                << when << ": row " << row;
        }
        // Redraws the window with the list still open; the second pass of the loop checks the
        // result.
        screen.draw();
    }
}

TEST_F(gui_fixture, ScrollListTakesClicksOnRowsAndArrowsAndPaintsThroughItsHandler) {
    std::vector<std::string> texts;
    for (int i = 0; i < 12; ++i) texts.push_back("Drive " + std::to_string(i));
    // The second rectangle holds the arrows: the clicks at x 312 fall inside it, near its bottom
    // for down and near its top for up.
    scroll_list list({140, 80, 300, 180}, {302, 80, 322, 180}, 0x24, texts);
    list.on_event = record;
    screen.insert(list);
    d.put(screen);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().code, CODE_PAINT) << "drawing ends with the paint event";
    // A row is the font's height plus 2. The first click goes down from the top edge by 2, two
    // whole rows and half a row, which is the middle of row 2.
    const int row = FONT_HEIGHT + 2;
    const int rows = list.visible_rows();
    // With room for all twelve texts the list would have nothing to scroll, and the checks of top
    // would be empty.
    ASSERT_LT(rows, 12);
    // Drops the paint events of the first drawing, so that what remains was caused by the script.
    seen.clear();
    // Row 2, then the down arrow, then the up arrow twice, then a click past the last text.
    script_input(tm.m, {click(200, 180 - 2 - 2 * row - row / 2), click(312, 85), click(312, 175), click(312, 175),
                        key(dos::KEY_ESC)});
    // Esc has no meaning to the recording handler, so the window's own handler ends the loop on
    // it.
    screen.notify = [](const event& e, window& w) {
        if (e.cls == EV_KEY && e.key == dos::KEY_ESC) w.on_desktop->post(w, EV_WINDOW, CODE_CLOSE);
        return 0;
    };
    d.run_modal(screen);
    std::vector<std::pair<uint16_t, int32_t>> changes;
    for (const auto& s : seen)
        if (s.code != CODE_PAINT) changes.push_back({s.code, s.value});
    // The values follow the current item: the click selects 2, the down arrow moves to 3, and two
    // up arrows go back to 2 and 1.
    const std::vector<std::pair<uint16_t, int32_t>> expected = {
        {CODE_LIST_CHANGED, 2}, {CODE_LIST_SCROLLED, 3}, {CODE_LIST_SCROLLED, 2}, {CODE_LIST_SCROLLED, 1}};
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(list.current, 1);

    // Selecting past the visible rows scrolls the list.
    list.select(11);
    // The list scrolls just far enough to put the last text on the bottom row: with six visible
    // rows top would be 6, showing items 6 to 11.
    EXPECT_EQ(list.top, 12 - rows);
    list.select(0);
    EXPECT_EQ(list.top, 0);
}

TEST_F(gui_fixture, SliderAndValueBoxStepWithinTheirRange) {
    slider s({100, 100, 125, 180}, 0, 10, 9);
    // Carries out the request on the partner slider and returns the text to show. The buffer is
    // static because the returned pointer outlives the call.
    value_box box({100, 70, 150, 90}, 2, [](uint16_t request, value_box& b) -> const char* {
        static char text[8];
        auto& sl = *static_cast<slider*>(b.partner);
        // Asks for one step more without looking at the range, so the limit has to be kept by
        // set_value(): at 10 it is given 11 and stays at 10.
        if (request == REQUEST_INCREASE) sl.set_value(sl.value + 1);
        if (request == REQUEST_DECREASE) sl.set_value(sl.value - 1);
        snprintf(text, sizeof text, "%d", sl.value);
        return text;
    });
    // Linked before put() draws the box, because the callback follows partner without a null
    // check.
    box.partner = &s;
    s.partner = &box;
    screen.insert(s);
    screen.insert(box);
    d.put(screen);
    struct step {
        uint16_t code;
        int value;
        const char* shown;
    };
    // From 9 the first step reaches the top, the second stays there, the third goes back to 9, and
    // a refresh changes nothing.
    const step steps[] = {{CODE_STEP_UP, 10, "10"}, {CODE_STEP_UP, 10, "10"}, {CODE_STEP_DOWN, 9, "9"},
                          {CODE_REFRESH, 9, "9"}};
    for (const auto& st : steps) {
        event e;
        e.cls = EV_CONTROL;
        e.code = st.code;
        box.handle_event(e);
        EXPECT_EQ(s.value, st.value);
        EXPECT_EQ(box.shown, st.shown);
    }
    // A click low on the track moves the knob there; a display-only one ignores it.
    event press;
    press.cls = EV_MOUSE;
    press.button = 1;
    press.x = 110;
    press.y = 103;
    // hit_test() answers with an event describing the change; the value is changed when that event
    // is handed to handle_event().
    event moved = s.hit_test(press);
    ASSERT_EQ(moved.code, CODE_VALUE_CHANGED);
    s.handle_event(moved);
    EXPECT_EQ(s.value, 0);
    s.state &= uint8_t(~STATE_SELECTABLE);
    EXPECT_EQ(s.hit_test(press).cls, EV_NONE);
}

TEST_F(gui_fixture, EditFieldTakesTypedTextAndReportsEnter) {
    edit_field field({100, 100, 300, 120}, "\\KEX", 6);
    field.on_event = record_and_close;
    screen.insert(field);
    // Typed keys go to this control, which the script never clicks.
    screen.key_target = &field;
    // Starts with Backspace, which takes off the X. The field then holds three characters, so 1, 6
    // and 7 fill it to its limit of six and the 8 is dropped.
    script_input(tm.m, {key(0x0E08), key('1'), key('6'), key('7'), key('8'), key(dos::KEY_ENTER)});
    d.run_modal(screen);
    EXPECT_EQ(field.text, "\\KE167") << "six characters at most";
    // One record in total: typing does not call the handler, and the Enter that does also closes
    // the window.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, CODE_APPLY);
}

TEST_F(gui_fixture, BitmapColoursMapToTheNearestOfSixteen) {
    auto colours = make_palette(2);
    colours->entries[0] = {250, 90, 80, 0};    // near light red
    colours->entries[1] = {0, 0, 160, 0};     // near blue
    auto rows = make_row_store(2, 4, 1, STORAGE_CONVENTIONAL);
    ASSERT_EQ(rows->status, ROW_STORE_OK);
    // The two rows mirror each other, so a picture drawn upside down or reversed would fail the
    // checks.
    const uint8_t top[4] = {0, 0, 1, 1}, bottom[4] = {1, 1, 0, 0};
    put_row(*rows, top, 0);
    put_row(*rows, bottom, 1);
    d.put(screen);
    put_bitmap(50, 60, *rows, *colours, 4);
    EXPECT_EQ(at(50, 61), COLOUR_LIGHT_RED) << "row 0 is the picture's top";
    EXPECT_EQ(at(53, 61), COLOUR_BLUE);
    EXPECT_EQ(at(50, 60), COLOUR_BLUE) << "lower-left corner at (50, 60)";
    // The picture is four pixels wide, x 50 to 53, so 54 is the first column past it.
    EXPECT_EQ(at(54, 60), screen.background);
}

TEST_F(gui_fixture, DrawingHelpersHonourTheClipRectInKitCoordinates) {
    auto colours = make_palette(1);
    colours->entries[0] = {0, 0, 160, 0};   // blue
    auto rows = make_row_store(2, 4, 1, STORAGE_CONVENTIONAL);
    ASSERT_EQ(rows->status, ROW_STORE_OK);
    const uint8_t blue[4] = {0, 0, 0, 0};
    put_row(*rows, blue, 0);
    put_row(*rows, blue, 1);
    d.put(screen);

    // Only the picture's top row, right of its first column.
    set_clip_rect({51, 61, 100, 100});
    put_bitmap(50, 60, *rows, *colours, 4);
    // Text crossing the clip's left edge keeps its part inside.
    text_style red;
    red.colour = COLOUR_RED;
    // The first H spans x 200 to 207, so an edge at 204 cuts through the middle of the glyph and
    // not between two letters.
    set_clip_rect({204, 100, 300, 120});
    draw_text(200, 100, "HH", red, 0);
    // Overlaps the clip in x but ends at y 99, one line below the clip's lower edge of 100, so
    // none of it may be drawn.
    fill_rect({195, 90, 210, 99}, COLOUR_GREEN);
    // The clip stays in force for later drawing until it is replaced, so the whole screen is set
    // again.
    set_clip_rect(d.screen());

    // The picture covers x 50 to 53 and y 60 to 61. Cutting off column 50 and row 60 leaves x 51
    // to 53 on row 61, three pixels.
    EXPECT_EQ(count_colour(COLOUR_BLUE, {50, 60, 53, 61}), 3);
    EXPECT_EQ(at(50, 61), screen.background);
    EXPECT_EQ(at(51, 60), screen.background);
    EXPECT_EQ(count_colour(COLOUR_RED, {195, 95, 203, 120}), 0);
    EXPECT_GT(count_colour(COLOUR_RED, {204, 100, 215, 113}), 0);
    EXPECT_EQ(count_colour(COLOUR_GREEN, d.screen()), 0) << "a fill wholly outside the clip";
}

}  // namespace
