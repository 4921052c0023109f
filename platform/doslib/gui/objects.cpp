// The kit's controls: how each draws, which mouse presses it takes, and what
// it does with the events sent to it.
#include <algorithm>
#include <cstdio>

#include "platform/doslib/gui/kit.h"

namespace gui {

namespace {

// Turns the state of each control into pixels and turns presses and events into changes of that
// state. A press goes through hit_test, which compares it with `area` in window coordinates and
// only builds an event; handle_event then changes the control, redraws it and passes the event on
// to the program's handler. Drawing starts from visible_area, which shifts the area by the
// window's origin, because the drawing helpers take screen coordinates. A control off a started
// desktop keeps its state but draws nothing, so the setters work before the window is shown.
constexpr int TEXT_PAD = 4;          // between a control's edge and its text
constexpr int BAR_BUTTON_GAP = 4;
// Height of the zone at each end of a scroll bar that counts as its arrow; drawing and hit testing
// share it.
constexpr int SCROLL_ARROW_HEIGHT = 16;
constexpr int32_t CHOOSE_BY_CLICK = 1;  // value2 of a choice a drop-down click made

// The control's rectangle on the screen, or an empty one while it is not on
// a window that the desktop shows.
bool visible_area(const object& o, rect& out) {
    // An item drawn by a list has no owner, so the window comes from `host`, which the list sets
    // before it draws.
    const window* w = o.owner ? o.owner : o.host;
    // On false `out` stays as it was, so a caller has to return without using it.
    if (!w || !w->on_desktop || !w->on_desktop->started()) return false;
    point at = w->origin();
    out = {int16_t(o.area.x0 + at.x), int16_t(o.area.y0 + at.y), int16_t(o.area.x1 + at.x),
           int16_t(o.area.y1 + at.y)};
    return true;
}

// The order makes the edges: the frame puts bottom_right on all four sides, then the top row and
// left column are painted over it. The top is y1 because y grows upward. Passing the dark colour
// first and the light one second makes the box look sunken, as the lists and fields do.
void bevel(const rect& r, uint8_t face, uint8_t top_left, uint8_t bottom_right) {
    fill_rect(r, face);
    frame_rect(r, bottom_right);
    fill_rect({r.x0, r.y1, r.x1, r.y1}, top_left);
    fill_rect({r.x0, r.y0, r.x0, r.y1}, top_left);
}

// The fallback is static because a reference is returned; it holds the default colours for an
// object whose desktop is not found.
const colour_scheme& scheme_of(const object& o) {
    static const colour_scheme fallback;
    desktop* d = desktop_of(o);
    return d ? d->scheme() : fallback;
}

// Hot key from a "~X~" caption.
uint16_t caption_hot_key(const std::string& caption) {
    // Only the first tilde counts: "~O~K" gives Alt+O. A caption without a tilde, or with its
    // first one at the very end, gives 0, no hot key.
    size_t at = caption.find('~');
    return at != std::string::npos && at + 1 < caption.size() ? alt_key_of(caption[at + 1]) : 0;
}

// Text vertically centred in r, starting `pad` in from its left edge (or centred when pad < 0).
void text_in(const rect& r, const std::string& text, const text_style& style, uint8_t face, int pad) {
    // The + 1 is there because x1 is inclusive. In a box from 0 to 79 the 16 pixels of "~O~K"
    // start at (0 + 79 + 1 - 16) / 2 = 32. Text wider than the box starts left of it, as nothing
    // here cuts it.
    int x = pad < 0 ? (r.x0 + r.x1 + 1 - text_width(text)) / 2 : r.x0 + pad;
    int y = (r.y0 + r.y1 + 1 - FONT_HEIGHT) / 2;
    draw_text(x, y, text, style, face);
}

bool left_press(const event& e) { return e.cls == EV_MOUSE && e.button == 1; }

// A left press inside the control's own area.
bool left_press_on(const object& o, const event& e) { return left_press(e) && o.area.contains(e.x, e.y); }

// Copies the position and key of the input; target, value and value2 keep their defaults, and a
// hit test that has an index or a position to report sets it afterwards.
event control_event(uint16_t code, const event& input) {
    event e;
    e.cls = EV_CONTROL;
    e.code = code;
    e.x = input.x;
    e.y = input.y;
    e.key = input.key;
    return e;
}

// Tells the control's handler it was drawn, so it can draw inside it.
void send_paint(object& o) {
    // Calls the handler directly, not through handle_event, so a class's own event handling does
    // not see the paint event. The handler's answer is dropped.
    event paint;
    paint.cls = EV_CONTROL;
    paint.code = CODE_PAINT;
    paint.target = &o;
    if (o.on_event) o.on_event(paint, o);
}

}  // namespace

// ---- object ----------------------------------------------------------------------------
object::object(uint16_t kind_, rect area_) : kind(kind_), area(area_) {}

// The derived part is already destroyed here, so a virtual call on the object during the removal
// reaches only object's own versions.
object::~object() {
    if (owner) owner->remove(*this);
}

void object::draw() {}

// The empty event has class EV_NONE, so a control that does not override this, such as a label or
// panel, takes no press.
event object::hit_test(const event&) { return {}; }

int object::handle_event(const event& e) { return on_event ? on_event(e, *this) : 0; }

// Only shifts the rectangle; nothing is erased or redrawn here.
void object::move_by(int dx, int dy) {
    area.x0 = int16_t(area.x0 + dx);
    area.x1 = int16_t(area.x1 + dx);
    area.y0 = int16_t(area.y0 + dy);
    area.y1 = int16_t(area.y1 + dy);
}

// The cast relies on KIND_WINDOW being given to window objects alone. `host` is not looked at, so
// an object that only has a host yields null.
desktop* desktop_of(const object& o) {
    const window* w = o.kind == KIND_WINDOW ? static_cast<const window*>(&o) : o.owner;
    return w ? w->on_desktop : nullptr;
}

// ---- label -------------------------------------------------------------------------------
label::label(point at, const std::string& text_) : object(KIND_LABEL, {}), text(text_) {
    // The width follows the text: four letters at x = 10 are 32 pixels wide and end at x1 = 41. An
    // empty text still counts as one pixel, which keeps the rectangle from being empty.
    area = {at.x, at.y, int16_t(at.x + std::max(text_width(text), 1) - 1), int16_t(at.y + FONT_HEIGHT - 1)};
}

// Keeps the left edge and recomputes the right one; the caller has to draw the label for the
// change to show.
void label::set_text(const std::string& t) {
    text = t;
    area.x1 = int16_t(area.x0 + std::max(text_width(text), 1) - 1);
}

void label::draw() {
    rect r;
    if (!visible_area(*this, r)) return;
    // One of the two is set, since visible_area returned true.
    draw_text(r.x0, r.y0, text, style, (owner ? owner : host)->background);
}

// ---- panel -------------------------------------------------------------------------------
panel::panel(rect area_, uint8_t panel_style_) : object(KIND_PANEL, area_), panel_style(panel_style_) {}

void panel::draw() {
    rect r;
    if (!visible_area(*this, r)) return;
    const colour_scheme& s = scheme_of(*this);
    switch (panel_style) {
    case PANEL_RAISED:
        bevel(r, s.face, s.light, s.dark);
        break;
    case PANEL_FRAME:
        fill_rect(r, owner->background);
        frame_rect(r, s.dark);
        frame_rect({int16_t(r.x0 + 1), int16_t(r.y0 + 1), int16_t(r.x1 + 1), int16_t(r.y1 + 1)}, s.light);
        break;
    // PANEL_FILL5 and every style without a case of its own end here.
    default:
        fill_rect(r, owner->background);
        break;
    }
    // Comes after the fill, which would otherwise wipe out what the handler draws. A panel that is
    // not visible has returned above, so its handler is not called.
    send_paint(*this);
}

// ---- button ------------------------------------------------------------------------------
button::button(rect area_, const std::string& caption_, uint8_t button_style_)
    : object(KIND_BUTTON, area_), caption(caption_), button_style(button_style_) {
    // Taken once, at construction: changing `caption` later leaves the hot key as it was.
    hot_key = caption_hot_key(caption);
}

void button::draw() {
    rect r;
    if (!visible_area(*this, r)) return;
    const colour_scheme& s = scheme_of(*this);
    bevel(r, s.face, s.light, s.dark);
    text_style t = style;
    // Works on a copy, so the button gets its own colours back once it is enabled again.
    if (!(state & STATE_ENABLED)) t.colour = t.hot_key_colour = s.dark;
    text_in(r, caption, t, s.face, -1);
}

event button::hit_test(const event& input) {
    if (!left_press_on(*this, input) || !(state & STATE_ENABLED)) return {};
    return control_event(CODE_CLICK, input);
}

// ---- command bar --------------------------------------------------------------------------
command_bar::command_bar(rect area_, const std::vector<std::string>& captions_)
    : object(KIND_COMMAND_BAR, area_), captions(captions_) {
    // hot_keys[i] belongs to captions[i]. A caption without a letter adds a 0, which keeps the
    // indexes equal; code that changes one vector must change the other.
    for (const auto& c : captions) hot_keys.push_back(caption_hot_key(c));
}

rect command_bar::button_area(int index) const {
    int n = int(captions.size());
    // The gaps stand before, between and after the buttons, hence n + 1. A bar from 0 to 639 with
    // four buttons gives (640 - 20) / 4 = 155, so button 1 covers x 163 to 317. Without captions
    // the width is 0, which avoids dividing by zero.
    int width = n ? (area.x1 - area.x0 + 1 - BAR_BUTTON_GAP * (n + 1)) / n : 0;
    int x0 = area.x0 + BAR_BUTTON_GAP + index * (width + BAR_BUTTON_GAP);
    return {int16_t(x0), int16_t(area.y0 + 2), int16_t(x0 + width - 1), int16_t(area.y1 - 2)};
}

int command_bar::button_at(int x, int y) const {
    for (int i = 0; i < int(captions.size()); ++i)
        if (button_area(i).contains(x, y)) return i;
    // Also the answer for a press in a gap between two buttons.
    return -1;
}

void command_bar::draw() {
    rect r;
    if (!visible_area(*this, r)) return;
    const colour_scheme& s = scheme_of(*this);
    bevel(r, s.face, s.light, s.dark);
    point at = owner->origin();
    for (int i = 0; i < int(captions.size()); ++i) {
        rect b = button_area(i);
        // button_area works in window coordinates, as the hit test needs; drawing needs the
        // screen's.
        b = {int16_t(b.x0 + at.x), int16_t(b.y0 + at.y), int16_t(b.x1 + at.x), int16_t(b.y1 + at.y)};
        bevel(b, s.face, s.light, s.dark);
        text_in(b, captions[i], style, s.face, -1);
    }
}

event command_bar::hit_test(const event& input) {
    if (!left_press(input)) return {};
    int i = button_at(input.x, input.y);
    if (i < 0) return {};
    event e = control_event(CODE_COMMAND, input);
    e.value = i;
    return e;
}

// ---- item list -----------------------------------------------------------------------------
item_list::item_list(rect area_, uint8_t list_style_, item_draw draw_item_, int item_height_, int count_,
                     const std::string& title_)
    : object(KIND_ITEM_LIST, area_),
      list_style(list_style_),
      draw_item(draw_item_),
      item_height(item_height_ > 0 ? item_height_ : FONT_HEIGHT + 2),
      count(std::max(count_, 0)),
      title(title_),
      drop_down(rect{}, PANEL_RAISED) {}

item_list::~item_list() {
    // Runs while the drop-down member still exists, so the window does not keep a pointer to it
    // after the list is gone.
    if (drop_down.owner) drop_down.owner->remove(drop_down);
}

void item_list::set_current(int index) {
    // An index out of range is ignored, so stepping stops at the first and last item and does not
    // wrap round.
    if (index >= 0 && index < count) current = index;
}

rect item_list::drop_down_area() const {
    // Two pixels of margin above the items and two below. Three items of 16 under a list with y0 =
    // 200 need 52 pixels and cover y 148 to 199.
    int height = count * item_height + 4;
    return {area.x0, int16_t(area.y0 - height), area.x1, int16_t(area.y0 - 1)};
}

void item_list::draw() {
    rect r;
    if (!visible_area(*this, r)) return;
    const colour_scheme& s = scheme_of(*this);
    // The title stands left of the list, outside its area, ending TEXT_PAD before the edge.
    if (!title.empty()) draw_text(r.x0 - text_width(title) - TEXT_PAD, r.y0 + 1, title, style, owner->background);
    bevel(r, COLOUR_WHITE, s.dark, s.light);
    // The items are not inserted in a window, so each gets the list's window as its host;
    // visible_area needs it to place them. It is set at every draw, so a new items array is
    // covered too.
    if (items && draw_item)
        for (int i = 0; i < count; ++i)
            if (items[i]) items[i]->host = owner;
    // draw_item takes window coordinates, unlike the drawing helpers.
    if (items && current >= 0 && current < count && draw_item)
        draw_item({int16_t(area.x0 + 2), int16_t(area.y0 + 1)}, current, items);
    // The drop-down's owner doubles as the list's open flag. Its background goes first, then the
    // items, then the mark, each over the one before.
    if (drop_down.owner) {
        drop_down.draw();
        for (int i = 0; i < count && items && draw_item; ++i)
            draw_item({int16_t(area.x0 + 2), int16_t(area.y0 - 3 - (i + 1) * item_height + 1)}, i, items);
        rect cur = drop_down_area();
        // With y0 = 200 and items of 16, item 0 has top = 197 and a mark from 182 to 197; its item
        // is drawn at 200 - 3 - 16 + 1 = 182, the same bottom row. Changing one formula means
        // changing the other, and the one in hit_test.
        int top = cur.y1 - 2 - current * item_height;
        rect mark = {int16_t(cur.x0 + 1), int16_t(top - item_height + 1), int16_t(cur.x1 - 1), int16_t(top)};
        point at = owner->origin();
        frame_rect({int16_t(mark.x0 + at.x), int16_t(mark.y0 + at.y), int16_t(mark.x1 + at.x),
                    int16_t(mark.y1 + at.y)},
                   s.highlight);
    }
}

event item_list::hit_test(const event& input) {
    if (!left_press(input) || !(state & STATE_ENABLED)) return {};
    if (area.contains(input.x, input.y)) return control_event(CODE_OPEN, input);
    if (drop_down.owner && drop_down_area().contains(input.x, input.y)) {
        // Counts rows down from the top margin. With the drop-down at y 148 to 199, a press at 170
        // gives (197 - 170) / 16 = 1. One on the bottom edge, 148, gives 3, which the clamp below
        // turns into the last of three items.
        int row = (drop_down_area().y1 - 2 - input.y) / item_height;
        event e = control_event(CODE_CHOOSE, input);
        e.value = std::clamp(row, 0, count - 1);
        // Tells handle_event that `value` names the item; a choice made by keys leaves value2 at 0
        // and `current` decides.
        e.value2 = CHOOSE_BY_CLICK;
        return e;
    }
    return {};
}

void item_list::show_drop_down() {
    if (!owner || drop_down.owner) return;
    // The rectangle is empty at construction and is worked out at each opening, from where the
    // list is now and how many items it has.
    drop_down.area = drop_down_area();
    owner->insert(drop_down);
    draw();
}

void item_list::hide_drop_down() {
    if (!drop_down.owner) return;
    // Kept in a local, as drop_down.owner is not to be relied on after the removal.
    window* w = drop_down.owner;
    // The removal comes before the redraw, or the window would paint the drop-down again with its
    // other children.
    w->remove(drop_down);
    if (desktop* d = desktop_of(*w); d && d->started()) {
        point at = w->origin();
        rect r = drop_down_area();
        d->redraw_area({int16_t(r.x0 + at.x), int16_t(r.y0 + at.y), int16_t(r.x1 + at.x), int16_t(r.y1 + at.y)});
    }
}

int item_list::handle_event(const event& e) {
    if (e.cls != EV_CONTROL) return object::handle_event(e);
    switch (e.code) {
    case CODE_OPEN:
        show_drop_down();
        return object::handle_event(e);
    case CODE_CHOOSE:
        // A click in the drop-down names its item; keys have set `current` already.
        if (e.value2 == CHOOSE_BY_CLICK && drop_down.owner) set_current(e.value);
        // Closing first matters: draw() paints the drop-down for as long as it has an owner. The
        // handler is called last, when `chosen` is set and the list is redrawn.
        hide_drop_down();
        chosen = current;
        draw();
        return object::handle_event(e);
    case CODE_STEP_UP:
    case CODE_STEP_DOWN:
        // Moves `current` only; `chosen` stays and the handler is not called until CODE_APPLY
        // arrives.
        set_current(current + (e.code == CODE_STEP_UP ? -1 : 1));
        draw();
        return 1;
    case CODE_APPLY: {
        // A step applies at once: the handler sees a choice.
        chosen = current;
        // The copy goes straight to the handler and not through the CODE_CHOOSE case, so nothing
        // is closed or redrawn; the step has already drawn the item.
        event choose = e;
        choose.code = CODE_CHOOSE;
        return object::handle_event(choose);
    }
    default:
        return object::handle_event(e);
    }
}

// ---- scrolling list ------------------------------------------------------------------------
scroll_list::scroll_list(rect area_, rect scroll_bar_, uint8_t list_style_, const std::vector<std::string>& texts_)
    : object(KIND_SCROLL_LIST, area_), scroll_bar(scroll_bar_), list_style(list_style_), texts(texts_) {}

// Leaves two pixels at the top and bottom: an area from 0 to 99 gives 96 / 16 = 6 rows. Even a
// very low list counts one row, so select() can always scroll to its item.
int scroll_list::visible_rows() const { return std::max(1, (area.y1 - area.y0 - 3) / (FONT_HEIGHT + 2)); }

void scroll_list::select(int index) {
    if (index < 0 || index >= int(texts.size())) return;
    current = index;
    // Scrolls no further than needed. With six rows and top = 0, selecting item 7 sets top to 7 -
    // 6 + 1 = 2, which shows items 2 to 7.
    if (current < top) top = current;
    if (current >= top + visible_rows()) top = current - visible_rows() + 1;
}

void scroll_list::draw() {
    rect r;
    if (!visible_area(*this, r)) return;
    const colour_scheme& s = scheme_of(*this);
    bevel(r, COLOUR_WHITE, s.dark, s.light);
    int y = r.y1 - 2 - (FONT_HEIGHT + 2);
    for (int i = top; i < int(texts.size()) && i < top + visible_rows(); ++i, y -= FONT_HEIGHT + 2) {
        // A fresh copy for each row, so the current row's text colour does not carry over to the
        // next.
        text_style t = style;
        if (i == current) {
            fill_rect({int16_t(r.x0 + 2), int16_t(y), int16_t(r.x1 - 2), int16_t(y + FONT_HEIGHT + 1)}, s.title);
            t.colour = s.title_text;
        }
        draw_text(r.x0 + TEXT_PAD, y + 1, texts[size_t(i)], t, COLOUR_WHITE);
    }
    point at = owner->origin();
    rect b = {int16_t(scroll_bar.x0 + at.x), int16_t(scroll_bar.y0 + at.y), int16_t(scroll_bar.x1 + at.x),
              int16_t(scroll_bar.y1 + at.y)};
    bevel(b, s.face, s.light, s.dark);
    text_style arrows = style;
    // 0x18 and 0x19 are the font's up and down arrows. Each lies within the end zone of the bar
    // that hit_test takes for it.
    draw_text((b.x0 + b.x1 + 1 - FONT_WIDTH) / 2, b.y1 - SCROLL_ARROW_HEIGHT + 1, "\x18", arrows, s.face);
    draw_text((b.x0 + b.x1 + 1 - FONT_WIDTH) / 2, b.y0 + 1, "\x19", arrows, s.face);
    send_paint(*this);
}

event scroll_list::hit_test(const event& input) {
    if (!left_press(input) || !(state & STATE_ENABLED)) return {};
    if (area.contains(input.x, input.y)) {
        int row = (area.y1 - 2 - input.y) / (FONT_HEIGHT + 2);
        event e = control_event(CODE_LIST_CHANGED, input);
        e.value = top + row;
        // A press below the last text names no item and gives no event.
        return e.value < int(texts.size()) ? e : event{};
    }
    if (scroll_bar.contains(input.x, input.y)) {
        event e = control_event(CODE_LIST_SCROLLED, input);
        // y grows upward, so the up arrow is the zone with the high values: on a bar from 0 to 99
        // it is 84 to 99, and the down arrow is 0 to 15. Between them the value stays `current`:
        // the handler is still called, but the list does not move.
        e.value = input.y > scroll_bar.y1 - SCROLL_ARROW_HEIGHT ? current - 1
                  : input.y < scroll_bar.y0 + SCROLL_ARROW_HEIGHT ? current + 1 : current;
        // At either end of the list the arrow leads out of range and the press is dropped.
        return e.value >= 0 && e.value < int(texts.size()) ? e : event{};
    }
    return {};
}

int scroll_list::handle_event(const event& e) {
    // `value` names the new item, so a program that sends one of these events itself must fill it
    // in. The handler below runs after the change and sees the new `current`; it is called even
    // when nothing moved.
    if (e.cls == EV_CONTROL && (e.code == CODE_LIST_CHANGED || e.code == CODE_LIST_SCROLLED) && e.value != current &&
        e.value >= 0 && e.value < int(texts.size())) {
        select(e.value);
        draw();
    }
    return object::handle_event(e);
}

// ---- slider ---------------------------------------------------------------------------------
slider::slider(rect area_, int minimum_, int maximum_, int value_)
    : object(KIND_SLIDER, area_), minimum(minimum_), maximum(std::max(minimum_, maximum_)), value(minimum_) {
    // The constructor has already raised `maximum` to at least `minimum`, so the starting value
    // can be clamped like any other.
    set_value(value_);
}

// std::clamp needs minimum <= maximum; code that changes these public fields has to keep that.
void slider::set_value(int v) { value = std::clamp(v, minimum, maximum); }

void slider::draw() {
    rect r;
    if (!visible_area(*this, r)) return;
    const colour_scheme& s = scheme_of(*this);
    // Erases the knob at its old place, as the knob is wider than the track.
    fill_rect(r, owner->background);
    int mid = (r.x0 + r.x1) / 2;
    bevel({int16_t(mid - 2), r.y0, int16_t(mid + 2), r.y1}, COLOUR_BLACK, s.dark, s.light);
    // Keeps the division below valid when minimum and maximum are equal.
    int span = std::max(1, maximum - minimum);
    // The knob is 7 pixels high, so its centre keeps 3 from each end. On an area from 0 to 106
    // with values 0 to 10, value 5 puts it at 3 + 5 * 100 / 10 = 53.
    int knob_y = r.y0 + 3 + (value - minimum) * (r.y1 - r.y0 - 6) / span;
    bevel({r.x0, int16_t(knob_y - 3), r.x1, int16_t(knob_y + 3)}, s.face, s.light, s.dark);
}

event slider::hit_test(const event& input) {
    if (!left_press_on(*this, input) || !(state & STATE_SELECTABLE) || !(state & STATE_ENABLED)) return {};
    event e = control_event(CODE_VALUE_CHANGED, input);
    int height = std::max(1, area.y1 - area.y0 - 6);
    // The reverse of the knob's formula: on the area from 0 to 106 with values 0 to 100, y = 53
    // gives 50. A press on the top edge gives 103, beyond the range; set_value clamps it when the
    // event is handled.
    e.value = minimum + (input.y - area.y0 - 3) * (maximum - minimum) / height;
    return e;
}

int slider::handle_event(const event& e) {
    if (e.cls == EV_CONTROL) {
        if (e.code == CODE_VALUE_CHANGED) set_value(e.value);
        else if (e.code == CODE_STEP_UP) set_value(value + 1);
        else if (e.code == CODE_STEP_DOWN) set_value(value - 1);
        // A step at the limit changes nothing but still redraws, and the handler is still called.
        if (e.code == CODE_VALUE_CHANGED || e.code == CODE_STEP_UP || e.code == CODE_STEP_DOWN) draw();
    }
    return object::handle_event(e);
}

// ---- value box ----------------------------------------------------------------------------------
value_box::value_box(rect area_, uint8_t box_style_, value_text text_of_)
    : object(KIND_VALUE_BOX, area_), box_style(box_style_), text_of(text_of_) {}

void value_box::draw() {
    rect r;
    if (!visible_area(*this, r)) return;
    const colour_scheme& s = scheme_of(*this);
    bevel(r, COLOUR_WHITE, s.dark, s.light);
    // `shown` is empty until the first step or CODE_REFRESH, as the constructor does not call the
    // callback.
    text_in(r, shown, style, COLOUR_WHITE, -1);
}

event value_box::hit_test(const event& input) {
    if (!left_press_on(*this, input) || !(state & STATE_ENABLED)) return {};
    // The upper half steps up, the lower half down.
    return control_event(input.y > (area.y0 + area.y1) / 2 ? CODE_STEP_UP : CODE_STEP_DOWN, input);
}

int value_box::handle_event(const event& e) {
    if (e.cls == EV_CONTROL && text_of) {
        uint16_t request = e.code == CODE_STEP_UP     ? REQUEST_INCREASE
                           : e.code == CODE_STEP_DOWN ? REQUEST_DECREASE
                           : e.code == CODE_REFRESH   ? REQUEST_SHOW
                                                      : 0xFFFF;
        // 0xFFFF marks an event that asks for no text; it goes to the handler alone.
        if (request != 0xFFFF) {
            const char* t = text_of(request, *this);
            // Copied at once, so the callback may reuse its buffer for the next call. A null
            // answer shows an empty box.
            shown = t ? t : "";
            draw();
            // The handler hears of the step after the box shows the new text; its answer is
            // ignored and the event counts as taken.
            object::handle_event(e);
            return 1;
        }
    }
    return object::handle_event(e);
}

// ---- edit field -------------------------------------------------------------------------------------
edit_field::edit_field(rect area_, const std::string& text_, int max_length_)
    : object(KIND_EDIT, area_), text(text_.substr(0, size_t(std::max(max_length_, 0)))), max_length(max_length_) {}

void edit_field::draw() {
    rect r;
    if (!visible_area(*this, r)) return;
    const colour_scheme& s = scheme_of(*this);
    bevel(r, COLOUR_WHITE, s.dark, s.light);
    text_style t = style;
    t.transparent = 1;
    std::string shown = text;
    int fits = std::max(0, (r.x1 - r.x0 - 2 * TEXT_PAD) / FONT_WIDTH);
    // Keeps the end of the text in view, where typing takes place. A field 80 pixels wide has room
    // for (79 - 8) / 8 = 8 characters, so of ten the last eight are shown.
    if (int(shown.size()) > fits) shown = shown.substr(shown.size() - size_t(fits));
    // The underscore is the cursor, shown while the window sends its unhandled keys to this field.
    text_in(r, shown + (owner && owner->key_target == this ? "_" : ""), t, COLOUR_WHITE, TEXT_PAD);
}

event edit_field::hit_test(const event& input) {
    if (!left_press_on(*this, input) || !(state & STATE_ENABLED)) return {};
    // Only reports the click; making the field the window's key target is left to whoever handles
    // the event.
    return control_event(CODE_FOCUS, input);
}

int edit_field::handle_event(const event& e) {
    constexpr uint16_t KEY_TAB = 0x0F09, KEY_ENTER = 0x1C0D, KEY_BACKSPACE = 0x0E08;
    if (e.cls == EV_KEY) {
        // Both are compared as whole key words, scan code and character. The text is not changed;
        // the result is the handler's answer, so without a handler the key counts as not taken.
        if (e.key == KEY_TAB || e.key == KEY_ENTER) {
            event accepted = e;
            accepted.cls = EV_CONTROL;
            accepted.code = CODE_APPLY;
            accepted.target = this;
            return object::handle_event(accepted);
        }
        if (e.key == KEY_BACKSPACE) {
            if (!text.empty()) text.pop_back();
        } else {
            // The low byte of a BIOS key word is the character. Arrow, function and Alt keys have
            // 0 there and are refused by the range check, which lets them go on to others; so does
            // a character typed into a full field.
            char c = char(e.key & 0xFF);
            if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E || int(text.size()) >= max_length) return 0;
            text.push_back(c);
        }
        draw();
        return 1;
    }
    if (e.cls == EV_CONTROL && e.code == CODE_CLICK) {
        // Enter on the field, passed as a click: the text is accepted.
        event accepted = e;
        accepted.code = CODE_APPLY;
        accepted.key = KEY_ENTER;
        return object::handle_event(accepted);
    }
    if (e.cls == EV_CONTROL && e.code == CODE_SET_TEXT) {
        // The program writes `text` directly, past the limit that typing obeys, so the length is
        // cut here before drawing.
        if (int(text.size()) > max_length) text.resize(size_t(max_length));
        draw();
    }
    return object::handle_event(e);
}

}  // namespace gui
