// The screen-state machine, focus and keys, framed bodies and the message box.
#include "setup/screen_framework.h"

#include <string>

#include "setup/option_list.h"
#include "setup/run_state.h"

namespace setup {

// Shared by the functions below: the screen state, the current window, the focus count and
// position, the open box with the focus saved for its closing, and the lists that own the built
// objects.
framework_state screens;

const char* const KEY_HELP_FULL =
    "[F3]=Exit, [TAB]=Move to Option, [ENTER]=Execute Option, [\x18\x19]=Select Option";
const char* const KEY_HELP_SHORT = "[TAB]=Move to Option, [ENTER]=Execute Option";

namespace {

// Pixels by which the focus outline stands outside its control on each side.
constexpr int FRAME_GROW = 2;
constexpr int TITLE_INSET = 4;
constexpr int TEXT_COLUMN_STEP = 20;

constexpr int BOX_WIDTH = 440;
constexpr int BOX_LINE_STEP = 20;
constexpr int BOX_BUTTON_WIDTH = 70;
constexpr int BOX_BUTTON_BOTTOM = 13;
constexpr int BOX_BUTTON_TOP = 33;

// The arguments are distances from the screen centre, with y growing upwards. With the centre at
// (320, 240), centred(200, 100, 200, 120) gives {120, 140, 520, 360}.
gui::rect centred(int left, int bottom, int right, int top) {
    const screen_point c = run.screen_centre;
    return {int16_t(c.x - left), int16_t(c.y - bottom), int16_t(c.x + right), int16_t(c.y + top)};
}

// The list takes ownership, while the object stays at its own heap address. The returned reference
// therefore holds when the list grows, until free_objects drops the object.
template <typename T>
T& keep(built_objects& into, std::unique_ptr<T> o) {
    T& ref = *o;
    into.objects.push_back(std::move(o));
    return ref;
}

// A null text becomes an empty label, so line arrays may contain null entries. The label is
// returned for callers that restyle it.
gui::label& add_label(built_objects& into, gui::window& w, int x, int y, const char* text) {
    gui::label& l = keep(into, std::make_unique<gui::label>(gui::point{int16_t(x), int16_t(y)}, text ? text : ""));
    w.insert(l);
    return l;
}

void free_objects(built_objects& b) {
    // Last built first, so a window never outlives what it holds in a half-torn state.
    while (!b.objects.empty()) b.objects.pop_back();
}

bool has_focus_id(const gui::object& o) { return (o.id & ID_FOCUSABLE) != 0; }

// Calls the control's handler directly instead of queueing an event, so the handler has finished
// when this returns. The order of sends and state changes in the key code depends on that.
void send(gui::object& control, uint16_t code) {
    gui::event e;
    e.cls = gui::EV_CONTROL;
    e.code = code;
    e.target = &control;
    control.handle_event(e);
}

// The frame's outer panel, title bar and shadowed title.
gui::rect build_frame(built_objects& into, gui::window& w, const char* title, int left, int bottom, int right,
                      int top) {
    gui::rect outer = centred(left, bottom, right, top);
    w.insert(keep(into, std::make_unique<gui::panel>(outer, gui::PANEL_RAISED)));
    gui::rect bar = {int16_t(outer.x0 + TITLE_INSET), int16_t(outer.y1 - TITLE_INSET - (gui::FONT_HEIGHT + 8)),
                     int16_t(outer.x1 - TITLE_INSET), int16_t(outer.y1 - TITLE_INSET)};
    w.insert(keep(into, std::make_unique<gui::panel>(bar, gui::PANEL_FRAME)));
    // A title wider than its bar (a long one from the installation data) is cut to it.
    std::string t = title ? title : "";
    // The bar's width counts both edge pixels, less an inset on each side and one pixel for the
    // white copy shifted right. A bar from 0 to 399 leaves 400 - 8 - 1 = 391.
    const int room = bar.x1 - bar.x0 + 1 - 2 * TITLE_INSET - 1;
    while (!t.empty() && gui::text_width(t) > room) t.pop_back();
    int x = (bar.x0 + bar.x1 + 1 - gui::text_width(t)) / 2;
    int y = bar.y0 + 4;
    add_label(into, w, x, y, t.c_str());
    add_label(into, w, x + 1, y - 1, t.c_str()).style.colour = gui::COLOUR_WHITE;
    return outer;
}

// Puts back what show_message_box saved and draws the outline again. The box may still be waiting
// for its queued close at this point; keys already go to the window below it.
void restore_saved_focus() {
    screens.focus_count = screens.saved_focus.focus_count;
    screens.focus_position = screens.saved_focus.focus_position;
    screens.current_window = screens.saved_focus.current_window;
    if (screens.current_window) draw_focus_frame(*screens.current_window, screens.focus_position, true, false);
}

void free_box_now() {
    // Keys must not go to a box that is gone.
    if (screens.box && screens.current_window == screens.box.get())
        screens.current_window = screens.saved_focus.current_window;
    // The contents go before the window that shows them. With no box open, both steps do nothing,
    // so callers need not check first.
    free_objects(screens.box_objects);
    screens.box.reset();
}

// The kit closed the box: it is off the desktop and can go.
void box_closed(gui::window& box) {
    // A close notice for a window other than the present box is ignored, so it can't free a newer
    // one.
    if (screens.box.get() != &box) return;
    free_box_now();
    // Runs last, when the box is gone and the focus fields no longer point at it, so the callback
    // can open another box.
    if (screens.after_box_closed) screens.after_box_closed();
}

// The position Tab moves to from p: positions without a control are passed by.
int next_tab_position(gui::window& w, int p) {
    const int count = screens.focus_count;
    if (count <= 1) return p;
    // On the mode selection screen without the CD-ROM option, Tab from 8 goes to 10 and leaves out
    // 9. Elsewhere the next position wraps: with 12 positions, 11 leads to 0.
    int next = (p == 8 && !run.settings.cdrom_option && screens.screen_state == STATE_MODE_SELECTION)
                   ? 10
                   : (p + 1) % count;
    // Probes at most count positions, then stays at p if none has a control. With 4 positions and
    // nothing at 2, Tab from 1 lands on 3.
    for (int tries = 0; tries < count; ++tries, next = (next + 1) % count)
        if (child_at_position(w, next)) return next;
    return p;
}

bool is_option_list(const gui::object* o) { return o && o->kind == gui::KIND_OPTION_LIST; }
// Null gives false, so the result of find_focused_child can be passed unchecked.
bool browsing(const gui::object* o) { return is_option_list(o) && (o->state & gui::STATE_BROWSING); }

// Up (step -1) or down (+1) on the focused control.
void arrow(gui::object& focused, int step) {
    if (focused.kind == gui::KIND_SCROLL_LIST) {
        auto& list = static_cast<gui::scroll_list&>(focused);
        int index = list.current + step;
        // The selection stops at either end of the list; it doesn't wrap.
        if (index < 0 || index >= int(list.texts.size())) return;
        list.select(index);
        redraw_control(list);
        send(list, gui::CODE_LIST_CHANGED);
        return;
    }
    if (browsing(&focused)) {
        auto& list = static_cast<option_list&>(focused);
        int index = list.current + step;
        if (index < 0 || index >= list.count_items()) return;
        list.current = index;
        // The flag is 1 just while this direct send runs, which lets a handler tell a choice made
        // by arrow from one made with Enter or Tab.
        screens.arrow_activation = 1;
        send(list, gui::CODE_CHOOSE);
        screens.arrow_activation = 0;
        return;
    }
    // An option list gets here only when it isn't being browsed, as that case returned above. The
    // value is stepped and applied at once; other kinds of control ignore the arrows.
    if (focused.kind == gui::KIND_VALUE_BOX || is_option_list(&focused)) {
        send(focused, step < 0 ? gui::CODE_STEP_UP : gui::CODE_STEP_DOWN);
        send(focused, gui::CODE_APPLY);
    }
}

// Enter on an option list: leave browsing, or start it.
void enter_option_list(gui::window& w, gui::object& list) {
    const int p = list.id & ID_POSITION_MASK;
    if (list.state & gui::STATE_BROWSING) {
        // The choice is sent while the browsing bit is still set, then the bit is cleared and the
        // outline comes back.
        send(list, gui::CODE_CHOOSE);
        list.state &= uint8_t(~gui::STATE_BROWSING);
        draw_focus_frame(w, p, true, false);
    } else {
        // Takes the outline off but keeps the focus mark and key target. Without the mark,
        // find_focused_child would lose the list while it is being browsed, and the next Enter
        // couldn't close it.
        draw_focus_frame(w, p, false, true);
        send(list, gui::CODE_OPEN);
        list.state |= gui::STATE_BROWSING;
    }
}

}  // namespace

void reset_framework() {
    // The lists are emptied before the state is overwritten, so their objects are destroyed last
    // built first and not in whatever order the assignment would use.
    free_box_now();
    free_objects(screens.key_help);
    free_objects(screens.screen_frame);
    free_objects(screens.screen_box);
    free_objects(screens.text_column);
    screens = framework_state{};
}

// ---- the screen loop ---------------------------------------------------------------------------
int run_screen_loop(gui::desktop& desk, const screen_table& table, int first_state) {
    // Each pass shows one screen in a new window, then reads screen_state again. A screen names
    // its successor by changing that field, usually through leave_screen; if the field is
    // unchanged, the same screen is shown again.
    screens.screen_state = int16_t(first_state);
    for (;;) {
        const int state = screens.screen_state;
        screen_function show = state >= 0 && state < SCREEN_STATE_SLOTS ? table[size_t(state)] : nullptr;
        // A state outside the table or with an empty slot ends the loop and becomes the result.
        if (!show) return state;
        // The window and its context live for one pass only. That is why the pointers to them in
        // screens are cleared below, before the pass ends.
        gui::window w({0, 0, int16_t(desk.width() - 1), int16_t(desk.height() - 1)}, run.window_title);
        w.window_style = SCREEN_WINDOW_STYLE;
        screen_context context{&desk, &w};
        screens.current_window = &w;
        screens.screen_window = &w;
        screens.screen = &context;
        show(context);
        // A box the screen left open goes with it.
        free_box_now();
        screens.screen = nullptr;
        screens.screen_window = nullptr;
        screens.current_window = nullptr;
    }
}

// Returns false if the desktop can't start, and true after the screens have run, whatever state
// they ended in.
bool show_screens(const screen_table& table, int first_state) {
    gui::desktop desk;
    if (!desk.start()) return false;
    const gui::rect r = desk.screen();
    const int height = r.y1 - r.y0;
    if (height < 300) desk.set_display_setting(gui::DISPLAY_SMALL);
    else if (height < 400 && desk.colours() == 16) desk.select_scheme(gui::SCHEME_HIGH_CONTRAST);
    desk.select_scheme(run.settings.colour_scheme);
    // User colours go in after the scheme is selected and are applied together. Clearing the list
    // keeps a later call from setting them again.
    if (!run.settings.colours.empty()) {
        desk.use_user_palette();
        for (const colour_entry& c : run.settings.colours) desk.set_user_colour(c.index, c.red, c.green, c.blue);
        desk.apply_palette();
        run.settings.colours.clear();
    }
    // Must be set before the first screen runs, since centred() places the frames around it. A 640
    // by 480 desktop gives (320, 240).
    run.screen_centre = {int16_t(desk.width() / 2), int16_t(desk.height() / 2)};
    run_screen_loop(desk, table, first_state);
    desk.stop();
    return true;
}

// The close is queued, so the caller goes on running with a live window. A window that isn't on a
// desktop is posted through the running screen's desktop, if there is one.
void post_close(gui::window& w) {
    if (w.on_desktop) w.on_desktop->post(w, gui::EV_WINDOW, gui::CODE_CLOSE);
    else if (screens.screen && screens.screen->desk) screens.screen->desk->post(w, gui::EV_WINDOW, gui::CODE_CLOSE);
}

// Only records the next state and queues the close; run_screen_loop acts on the state once the
// screen function has returned.
void leave_screen(gui::window& w, int16_t state) {
    screens.screen_state = state;
    post_close(w);
}

// ---- focus -----------------------------------------------------------------------------------------
gui::object* find_focused_child(gui::window& w) {
    for (gui::object* c : w.children())
        if (has_focus_id(*c) && (c->id & ID_FOCUS_MARK)) return c;
    return nullptr;
}

// The focusable bit is tested first because a plain child whose low id bits are zero would
// otherwise pass for position 0.
gui::object* child_at_position(gui::window& w, int position) {
    for (gui::object* c : w.children())
        if (has_focus_id(*c) && (c->id & ID_POSITION_MASK) == position) return c;
    return nullptr;
}

// Moves the focus mark, key target and outline together. `on` sets all three; off clears them,
// except that keep_mark leaves the mark and key target and removes the outline alone. A position
// without a control changes nothing.
void draw_focus_frame(gui::window& w, int position, bool on, bool keep_mark) {
    gui::object* c = child_at_position(w, position);
    if (!c) return;
    // A KIND_RECT control gets an empty rectangle: it can hold the focus but shows no outline.
    // Other areas grow on each side, so {100, 50, 169, 70} becomes {98, 48, 171, 72}.
    gui::rect r = c->kind == gui::KIND_RECT ? gui::rect{0, 0, -1, -1} : c->area;
    if (!r.empty()) r = {int16_t(r.x0 - FRAME_GROW), int16_t(r.y0 - FRAME_GROW), int16_t(r.x1 + FRAME_GROW),
                         int16_t(r.y1 + FRAME_GROW)};
    gui::desktop* d = w.on_desktop;
    const bool drawn = d && d->started() && !r.empty();
    const gui::point at = w.origin();
    // Control areas are relative to the window, so its origin is added for drawing. The outline
    // stored in the window stays relative.
    const gui::rect screen_r = {int16_t(r.x0 + at.x), int16_t(r.y0 + at.y), int16_t(r.x1 + at.x),
                                int16_t(r.y1 + at.y)};
    if (on) {
        c->id |= ID_FOCUS_MARK;
        w.key_target = c;
        w.outline = r;
        w.outline_colour = d ? d->scheme().highlight : uint8_t(gui::COLOUR_RED);
        if (drawn) gui::frame_rect(screen_r, w.outline_colour);
    } else {
        if (!keep_mark) {
            c->id &= uint16_t(~ID_FOCUS_MARK);
            if (w.key_target == c) w.key_target = nullptr;
        }
        w.outline = {0, 0, -1, -1};
        // Erases the outline by drawing the same frame in the window's background colour.
        if (drawn) gui::frame_rect(screen_r, w.background);
    }
}

// Works on the current window, which is the message box while one has the focus. The old outline
// comes off before focus_position changes, because that field says where it is.
void set_focus_item(int position) {
    gui::window* w = screens.current_window;
    if (!w) return;
    draw_focus_frame(*w, screens.focus_position, false, false);
    // With no positions counted, the number is used as it stands, which also avoids a division by
    // zero.
    const int at = screens.focus_count > 0 ? position % screens.focus_count : position;
    draw_focus_frame(*w, at, true, false);
    screens.focus_position = int16_t(position & ID_POSITION_MASK);
}

// ---- keys ---------------------------------------------------------------------------------------------
int message_box_keys(const gui::event& e, gui::window&) {
    // Returns 1 when the key was dealt with here and 0 to leave it to the kit. Keys for a window
    // other than the current one are left alone.
    if (e.cls != gui::EV_KEY || !screens.current_window || e.target != screens.current_window) return 0;
    gui::window& w = *screens.current_window;
    gui::object* focused = find_focused_child(w);
    screens.key_busy = 1;
    int took = 1;
    switch (e.key) {
    case KEY_TAB: {
        // An open list is closed with its present choice before the focus moves, so it isn't left
        // browsing without the focus.
        if (browsing(focused)) {
            send(*focused, gui::CODE_CHOOSE);
            focused->state &= uint8_t(~gui::STATE_BROWSING);
        }
        // The marked control's own id decides where Tab starts; focus_position serves when no
        // control is marked.
        const int p = focused ? (focused->id & ID_POSITION_MASK) : screens.focus_position;
        draw_focus_frame(w, p, false, false);
        const int next = next_tab_position(w, p);
        draw_focus_frame(w, next, true, false);
        screens.focus_position = int16_t(next);
        break;
    }
    case KEY_ENTER:
    case KEY_ESC:
        // On an option list Enter opens or closes, while Esc acts only on an open one and is
        // otherwise swallowed. Elsewhere Enter clicks the focused control, and Esc goes back to
        // the kit.
        if (is_option_list(focused)) {
            if (e.key == KEY_ENTER || browsing(focused)) enter_option_list(w, *focused);
        } else if (e.key == KEY_ENTER && focused) {
            send(*focused, gui::CODE_CLICK);
        } else {
            took = 0;
        }
        break;
    case KEY_F3:
        // While a box has the keys, F3 is taken but does nothing, so a second exit question can't
        // open over the first.
        if (&w == screens.screen_window) {
            static const char* const question[] = {"   Are you sure you want to exit Program ?"};
            show_message_box(w, "Exit Program", question, 1, BOX_OK_CANCEL);
        }
        break;
    case KEY_UP:
    case KEY_LEFT:
        if (focused) arrow(*focused, -1);
        break;
    case KEY_DOWN:
    case KEY_RIGHT:
        if (focused) arrow(*focused, +1);
        break;
    default:
        // Typed text and hot keys stay the kit's, after an open list closes.
        if (is_option_list(focused)) {
            send(*focused, gui::CODE_CHOOSE);
            focused->state &= uint8_t(~gui::STATE_BROWSING);
        }
        took = 0;
        break;
    }
    // The cases above leave by break and not by return, so the flag is cleared on each path.
    screens.key_busy = 0;
    return took;
}

// ---- building blocks -------------------------------------------------------------------------------------
void create_key_help_line(gui::window& w, int kind) {
    free_key_help_line();
    gui::rect r = {4, 4, 636, int16_t(gui::FONT_HEIGHT + 12)};
    w.insert(keep(screens.key_help, std::make_unique<gui::panel>(r, gui::PANEL_FRAME)));
    // Kind 1 gets the full text with F3 and the arrows; other values get the short one.
    add_label(screens.key_help, w, 10, 8, kind == 1 ? KEY_HELP_FULL : KEY_HELP_SHORT);
}

void free_key_help_line() { free_objects(screens.key_help); }

void create_screen_frame(screen_context&, gui::window& w, const char* title, const char* const* lines, int line_count,
                         int left, int bottom, int right, int top, int text_x, int text_y, int key_help_kind) {
    // Also frees the key help line, so a frame built with key_help_kind 0 has none left over from
    // the one before.
    free_screen_frame();
    gui::rect outer = build_frame(screens.screen_frame, w, title, left, bottom, right, top);
    for (int i = 0; lines && i < line_count; ++i)
        add_label(screens.screen_frame, w, outer.x0 + text_x, outer.y1 - text_y - i * (gui::FONT_HEIGHT + 1),
                  lines[i]);
    if (key_help_kind != 0) create_key_help_line(w, key_help_kind);
}

void free_screen_frame() {
    free_objects(screens.screen_frame);
    free_key_help_line();
}

void create_screen_box(screen_context&, gui::window& w, const char* title, int left, int bottom, int right,
                       int top) {
    // Kept in a list of its own, so this box can be replaced or removed while the screen frame
    // stays.
    free_screen_box();
    build_frame(screens.screen_box, w, title, left, bottom, right, top);
}

void free_screen_box() { free_objects(screens.screen_box); }

void create_text_column(int x, int y, int line_count, const char* const* texts, gui::window& w) {
    free_text_column();
    // Lines run downwards from y in steps of 20: with y = 200, the third line stands at 160. A
    // null array gives no labels.
    for (int i = 0; texts && i < line_count; ++i)
        add_label(screens.text_column, w, x, y - i * TEXT_COLUMN_STEP, texts[i]);
}

void free_text_column() { free_objects(screens.text_column); }

// Without a desktop the control is still drawn, but no update events are posted around it.
void redraw_control(gui::object& control) {
    gui::window* w = control.kind == gui::KIND_WINDOW ? static_cast<gui::window*>(&control) : control.owner;
    gui::desktop* d = w ? w->on_desktop : nullptr;
    if (d) d->post(*w, gui::EV_UPDATE, gui::CODE_UPDATE_BEGIN);
    control.draw();
    if (d) d->post(*w, gui::EV_UPDATE, gui::CODE_UPDATE_END);
}

// ---- the message box -----------------------------------------------------------------------------------------
int show_message_box(gui::window& parent, const char* title, const char* const* lines, int line_count, int kind) {
    // Opens the box and returns at once; the answer comes later through message_box_buttons. The
    // outline is removed and the focus saved first, because the fields are overwritten for the box
    // further down.
    if (screens.current_window) draw_focus_frame(*screens.current_window, screens.focus_position, false, false);
    screens.saved_focus = {screens.focus_count, screens.focus_position, screens.current_window};
    free_box_now();

    // Seven line steps are added for the title, margins and buttons. One line gives a height of
    // 160, which on a 640 by 480 desktop puts the corner at (100, 160).
    const int height = BOX_LINE_STEP * (line_count + 7);
    gui::desktop* d = parent.on_desktop;
    const int width_all = d ? d->width() : gui::SCREEN_WIDTH;
    const int height_all = d ? d->height() : gui::SCREEN_HEIGHT;
    const int16_t x0 = int16_t((width_all - BOX_WIDTH) / 2), y0 = int16_t((height_all - height) / 2);
    screens.box = std::make_unique<gui::window>(
        gui::rect{x0, y0, int16_t(x0 + BOX_WIDTH - 1), int16_t(y0 + height - 1)}, title ? title : "");
    gui::window& box = *screens.box;
    box.parent_window = &parent;
    box.on_closed = box_closed;
    screens.current_window = &box;

    box.insert(keep(screens.box_objects,
                    std::make_unique<gui::panel>(gui::rect{15, 40, 425, int16_t(height - 42)}, gui::PANEL_FRAME)));
    for (int i = 0; lines && i < line_count; ++i)
        add_label(screens.box_objects, box, 27, height - 80 - i * BOX_LINE_STEP, lines[i]);

    struct box_button {
        const char* caption;
        int x;
        int position;
    };
    std::vector<box_button> buttons;
    int count = screens.focus_count, first = screens.focus_position;
    // A button's position selects its action in message_box_buttons, so the notices use 2 and 3
    // although they have a single button. Tab copes with that, since next_tab_position stays put
    // when the count is 1. An unknown kind gets no buttons.
    switch (kind) {
    case BOX_OK: buttons = {{"~O~K", 185, 0}}; count = 1; first = 0; break;
    case BOX_OK_CANCEL: buttons = {{"~O~K", 120, 0}, {"~C~ANCEL", 250, 1}}; count = 2; first = 0; break;
    case BOX_NOTICE: buttons = {{"~O~K", 185, 2}}; count = 1; first = 2; break;
    case BOX_CDROM_NOTICE: buttons = {{"~O~K", 185, 3}}; count = 1; first = 3; break;
    case BOX_OK_EXIT: buttons = {{"~O~K", 120, 0}, {"~E~XIT", 250, 1}}; count = 2; first = 0; break;
    default: break;
    }
    for (const box_button& b : buttons) {
        auto& button = keep(screens.box_objects,
                            std::make_unique<gui::button>(gui::rect{int16_t(b.x), BOX_BUTTON_BOTTOM,
                                                                    int16_t(b.x + BOX_BUTTON_WIDTH), BOX_BUTTON_TOP},
                                                          b.caption, gui::BUTTON_STYLE_STANDARD));
        button.id = uint16_t(ID_FOCUSABLE + b.position);
        button.on_event = message_box_buttons;
        box.insert(button);
    }
    screens.focus_count = int16_t(count);
    screens.focus_position = int16_t(first);
    // The box goes on the desktop before the focus frame is drawn, as draw_focus_frame paints
    // nothing for a window without one.
    if (d) d->put(box);
    draw_focus_frame(box, screens.focus_position, true, false);
    return 1;
}

void tell_not_updated(gui::window& parent, const std::vector<std::string>& names, void (*then)()) {
    std::vector<std::string> texts;
    for (const std::string& name : names) texts.push_back(name + " could not be updated.");
    // Pointers are collected in a second pass, once texts has stopped growing; an earlier
    // push_back could move the strings and leave them dangling.
    std::vector<const char*> lines;
    for (const std::string& t : texts) lines.push_back(t.c_str());
    show_message_box(parent, "Error!", lines.data(), int(lines.size()), BOX_NOTICE);
    // Called by box_closed after the box is freed; null means nothing follows.
    screens.after_box_closed = then;
}

int message_box_buttons(const gui::event& e, gui::object& button) {
    if (e.cls != gui::EV_CONTROL || (e.code != gui::CODE_CLICK && e.code != gui::CODE_HOT_KEY)) return 0;
    gui::window* box = button.owner;
    gui::window* owner = box ? box->parent_window : nullptr;
    gui::desktop* d = owner ? owner->on_desktop : nullptr;
    // Answers are posted through the parent's desktop, so a box without a parent on one leaves the
    // event untaken.
    if (!owner || !d) return 0;
    switch (button.id & ID_POSITION_MASK) {
    // The first button ends the program: the state is set before the parent is told to close. With
    // dialog type 2 it asks for a reboot as well.
    case 0:
        screens.screen_state = STATE_EXIT;
        if (run.dialog_type == 2) run.reboot_pending = 1;
        d->post(*owner, gui::EV_MESSAGE_BOX, gui::CODE_CLOSE);
        break;
    case 1:
        // With dialog type 2 the second button exits too, but without the reboot. With the other
        // types it is a cancel and hands the focus back to the window below.
        if (run.dialog_type == 2) {
            screens.screen_state = STATE_EXIT;
            run.reboot_pending = 0;
            d->post(*owner, gui::EV_MESSAGE_BOX, gui::CODE_CLOSE);
        } else {
            if (run.dialog_type == 1 || run.dialog_type == 3) d->post(*box, gui::EV_WINDOW, gui::CODE_CLOSE);
            restore_saved_focus();
        }
        break;
    case 2:
        d->post(*box, gui::EV_WINDOW, gui::CODE_CLOSE);
        // The focus returns before the queued close is handled. free_box_now then finds that the
        // box is no longer the current window and leaves the restored focus alone.
        restore_saved_focus();
        break;
    case 3:
        d->post(*box, gui::EV_WINDOW, gui::CODE_CLOSE);
        // No focus is restored here, as the callback is there to close the CD-ROM screen under the
        // box.
        if (screens.close_cdrom_screen && screens.screen) screens.close_cdrom_screen(*screens.screen);
        break;
    default:
        return 0;
    }
    return 1;
}

}  // namespace setup
