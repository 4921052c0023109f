// Windows, the desktop and the modal loop: posted events first, then the
// keyboard (INT 16h) and the mouse's presses (INT 33h function 5), then one
// posted notification, the step of a program's work.
#include <algorithm>
#include <exception>

#include "platform/dosrt/dos.h"
#include "platform/doslib/gui/kit.h"
#include "platform/doslib/vgalib/vgalib.h"

namespace gui {

namespace {

constexpr int TITLE_PAD = 3;
// Passes of the loop without any input before it waits for a key alone: a
// bound on the busy poll, so a run whose input has ended stops at the read.
constexpr long INPUT_POLL_PASSES = 1L << 16;

constexpr uint8_t MOUSE_INT = 0x33;
constexpr uint16_t MOUSE_RESET = 0x0000;
constexpr uint16_t MOUSE_PRESSES = 0x0005;
constexpr uint16_t MOUSE_PRESENT = 0xFFFF;

bool key_waiting() {
    dos::regs r;
    r.ax = 0x0100;
    dos::int86(0x16, r);
    return (r.flags & pc::FLAG_ZERO) == 0;
}

uint16_t read_key() {
    dos::regs r;
    r.ax = 0x0000;
    dos::int86(0x16, r);
    return r.ax;
}

bool mouse_reset() {
    dos::regs r;
    r.ax = MOUSE_RESET;
    dos::int86(MOUSE_INT, r);
    return r.ax == MOUSE_PRESENT;
}

// A press of `button` (0 left, 1 right) since the last look, in kit coordinates.
bool mouse_press(int button, event& e) {
    dos::regs r;
    r.ax = MOUSE_PRESSES;
    r.bx = uint16_t(button);
    dos::int86(MOUSE_INT, r);
    if (r.bx == 0) return false;
    e.cls = EV_MOUSE;
    e.button = uint16_t(button + 1);
    e.x = int16_t(r.cx);
    e.y = int16_t(SCREEN_HEIGHT - 1 - int16_t(r.dx));
    return true;
}

// The scheme colours: 0 the default, 14 high contrast, any other the default.
colour_scheme scheme_by_number(int number) {
    colour_scheme s;
    if (number == SCHEME_HIGH_CONTRAST) {
        s.face = COLOUR_WHITE;
        s.light = COLOUR_WHITE;
        s.dark = COLOUR_BLACK;
        s.title = COLOUR_BLACK;
        s.highlight = COLOUR_LIGHT_RED;
        s.desktop = COLOUR_BLACK;
    }
    return s;
}

// The default palette as 0-255 components (the DAC's 0-63 times 4 plus 3).
constexpr uint8_t DEFAULT_DAC[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

rect intersect(const rect& a, const rect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

rect on_screen(const window& w, const rect& local) {
    point at = w.origin();
    return {int16_t(local.x0 + at.x), int16_t(local.y0 + at.y), int16_t(local.x1 + at.x), int16_t(local.y1 + at.y)};
}

}  // namespace

// ---- window -------------------------------------------------------------------------
window::window(rect area_, const std::string& title_) : object(KIND_WINDOW, area_), title(title_) {}

window::~window() {
    for (object* c : children_) c->owner = nullptr;
    children_.clear();
    if (on_desktop) on_desktop->forget(*this);
}

int window::title_height() const { return title.empty() ? 0 : FONT_HEIGHT + 2 * TITLE_PAD; }

point window::origin() const { return {area.x0, area.y0}; }

void window::insert(object& child) {
    if (child.owner == this) return;
    if (child.owner) child.owner->remove(child);
    child.owner = this;
    children_.push_back(&child);
    if (on_desktop && on_desktop->started()) child.draw();
}

void window::remove(object& child) {
    auto at = std::find(children_.begin(), children_.end(), &child);
    if (at == children_.end()) return;
    children_.erase(at);
    child.owner = nullptr;
    if (key_target == &child) key_target = nullptr;
}

object* window::child_at(int x, int y) {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if ((*it)->area.contains(x, y) && ((*it)->state & STATE_ENABLED)) return *it;
    return nullptr;
}

void window::draw() {
    if (!on_desktop || !on_desktop->started()) return;
    const colour_scheme& s = on_desktop->scheme();
    fill_rect(area, background);
    frame_rect(area, s.dark);
    if (!title.empty()) {
        rect bar = {int16_t(area.x0 + 1), int16_t(area.y1 - title_height()), int16_t(area.x1 - 1), int16_t(area.y1 - 1)};
        fill_rect(bar, s.title);
        text_style t;
        t.colour = s.title_text;
        draw_text((bar.x0 + bar.x1 + 1 - text_width(title)) / 2, bar.y0 + TITLE_PAD, title, t, s.title);
    }
    for (object* c : children_) c->draw();
    if (!outline.empty()) frame_rect(on_screen(*this, outline), outline_colour);
}

// ---- desktop ----------------------------------------------------------------------------
desktop::desktop() : scheme_(scheme_by_number(SCHEME_DEFAULT)) {
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) user_rgb_[i][c] = uint8_t(DEFAULT_DAC[i][c] * 4 + (DEFAULT_DAC[i][c] ? 3 : 0));
}

desktop::~desktop() {
    for (window* w : windows_) w->on_desktop = nullptr;
}

bool desktop::start() {
    if (started_) return true;
    if (vgalib::register_vga_driver() < 0 || vgalib::register_small_font() < 0) return false;
    if (vgalib::init_graphics() != vgalib::GR_OK) return false;
    started_ = true;
    mouse_ = mouse_reset();
    if (user_palette_) apply_palette();
    redraw();
    return true;
}

void desktop::stop() {
    if (!started_) return;
    vgalib::close_graphics();
    started_ = false;
}

void desktop::select_scheme(int number) {
    scheme_number = number;
    scheme_ = scheme_by_number(number);
    if (started_) redraw();
}

void desktop::use_user_palette() { user_palette_ = true; }

void desktop::set_user_colour(int index, int red, int green, int blue) {
    if (index < 0 || index >= 16) return;
    user_rgb_[index][0] = uint8_t(red);
    user_rgb_[index][1] = uint8_t(green);
    user_rgb_[index][2] = uint8_t(blue);
}

void desktop::apply_palette() {
    if (!started_ || !user_palette_) return;
    vgalib::palette p;
    vgalib::get_palette(p);
    // The DAC takes six bits a component.
    for (int i = 0; i < 16; ++i)
        vgalib::set_rgb_palette(p.colours[i], user_rgb_[i][0] >> 2, user_rgb_[i][1] >> 2, user_rgb_[i][2] >> 2);
}

bool desktop::holds(const window& w) const {
    return std::find(windows_.begin(), windows_.end(), &w) != windows_.end();
}

window* desktop::top() const { return windows_.empty() ? nullptr : windows_.back(); }

void desktop::put(window& w) {
    if (w.on_desktop && w.on_desktop != this) w.on_desktop->take_off(w);
    auto at = std::find(windows_.begin(), windows_.end(), &w);
    if (at != windows_.end()) windows_.erase(at);
    windows_.push_back(&w);
    w.on_desktop = this;
    w.draw();
}

void desktop::take_off(window& w) {
    auto at = std::find(windows_.begin(), windows_.end(), &w);
    if (at == windows_.end()) return;
    windows_.erase(at);
    w.on_desktop = nullptr;
    redraw_area(w.area);
}

void desktop::forget(window& w) {
    auto at = std::find(windows_.begin(), windows_.end(), &w);
    bool shown = at != windows_.end();
    if (shown) windows_.erase(at);
    std::erase_if(queue_, [&w](const posted& p) { return p.to == &w; });
    for (modal_frame* f : modal_)
        if (f->w == &w) {
            f->w = nullptr;
            f->ended = true;
        }
    for (window* other : windows_)
        if (other->parent_window == &w) other->parent_window = nullptr;
    w.on_desktop = nullptr;
    // A window destroyed while a stopped program unwinds leaves the screen as
    // the program last drew it, and draws nothing that could stop it again.
    if (shown && std::uncaught_exceptions() == 0) redraw_area(w.area);
}

void desktop::redraw() {
    if (!started_) return;
    fill_rect(screen(), scheme_.desktop);
    for (window* w : windows_) w->draw();
}

void desktop::redraw_area(rect area) {
    if (!started_) return;
    const rect outer = clip_rect();
    area = intersect(intersect(area, screen()), outer);
    if (area.empty()) return;
    // The clip goes back however the drawing ends (a machine stop passes through).
    struct restore_clip {
        rect r;
        ~restore_clip() { set_clip_rect(r); }
    } guard{outer};
    set_clip_rect(area);
    fill_rect(area, scheme_.desktop);
    for (window* w : windows_)
        if (!intersect(w->area, area).empty()) w->draw();
}

// ---- events ---------------------------------------------------------------------------------
void desktop::post(window& to, uint16_t cls, uint16_t code) {
    event e;
    e.cls = cls;
    e.code = code;
    post(to, e);
}

void desktop::post(window& to, const event& e) {
    // Updates bracket a redraw the program does at once, so they count at once.
    if (e.cls == EV_UPDATE) {
        if (e.code == CODE_UPDATE_BEGIN) ++hold_depth_;
        else if (e.code == CODE_UPDATE_END && hold_depth_ > 0) --hold_depth_;
        return;
    }
    queue_.push_back({&to, e});
}

int desktop::send(window& w, const event& e) {
    if (e.cls == EV_CONTROL && e.target && e.target->owner == &w && e.code != CODE_COMMAND)
        return e.target->handle_event(e);
    return w.notify ? w.notify(e, w) : 0;
}

// The boxes of a window (windows on the desktop whose parent it is), top first.
static std::vector<window*> boxes_of(const std::vector<window*>& windows, const window& w) {
    std::vector<window*> out;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if ((*it)->parent_window == &w) out.push_back(*it);
    return out;
}

void desktop::close(window& w, modal_frame* frame) {
    take_off(w);
    // What was still on its way to a closed window has no one to take it.
    std::erase_if(queue_, [&w](const posted& p) { return p.to == &w; });
    if (frame && frame->w == &w) {
        frame->ended = true;
        return;
    }
    if (w.on_closed) w.on_closed(w);
}

// Delivers the first posted notification (503) or the first other posted
// event; false when there is none of that kind.
bool desktop::take_posted(bool notification) {
    auto next = std::find_if(queue_.begin(), queue_.end(),
                             [notification](const posted& p) { return (p.e.cls == EV_NOTIFY) == notification; });
    if (next == queue_.end()) return false;
    posted p = *next;
    queue_.erase(next);
    window& to = *p.to;
    modal_frame* frame = nullptr;
    for (modal_frame* f : modal_)
        if (f->w == &to) frame = f;
    if ((p.e.cls == EV_WINDOW || p.e.cls == EV_MESSAGE_BOX) && p.e.code == CODE_CLOSE) {
        // A window closes with the boxes it owns; a box is closed by a close aimed at it.
        for (window* box : boxes_of(windows_, to)) close(*box, nullptr);
        if (frame) frame->code = p.e.cls;
        close(to, frame);
        return true;
    }
    send(to, p.e);
    return true;
}

// Keys go to the notify handlers from the top window down to the modal one
// (the event's target is the top window), then to a hot key of the top
// window, then to its key target.
void desktop::dispatch_key(window& modal, uint16_t key) {
    window* top_window = top();
    if (!top_window) return;
    event e;
    e.cls = EV_KEY;
    e.key = key;
    e.target = top_window;
    std::vector<window*> order(windows_.rbegin(), windows_.rend());
    for (window* w : order) {
        if (!holds(*w)) continue;
        if (w->notify && w->notify(e, *w)) return;
        if (w == &modal) break;
    }
    if (!holds(*top_window)) return;
    for (object* c : top_window->children()) {
        if (!(c->state & STATE_ENABLED)) continue;
        if (c->kind == KIND_COMMAND_BAR) {
            auto& bar = static_cast<command_bar&>(*c);
            auto hit = std::find(bar.hot_keys.begin(), bar.hot_keys.end(), key);
            if (key && hit != bar.hot_keys.end()) {
                event cmd;
                cmd.cls = EV_CONTROL;
                cmd.code = CODE_COMMAND;
                cmd.key = key;
                cmd.value = int32_t(hit - bar.hot_keys.begin());
                cmd.target = c;
                send(*top_window, cmd);
                return;
            }
        } else if (c->hot_key && c->hot_key == key) {
            event hot;
            hot.cls = EV_CONTROL;
            hot.code = CODE_HOT_KEY;
            hot.key = key;
            hot.target = c;
            c->handle_event(hot);
            return;
        }
    }
    if (top_window->key_target) top_window->key_target->handle_event(e);
}

// A press goes to the top window only: a box is modal.
void desktop::dispatch_press(const event& press) {
    window* w = top();
    if (!w || !w->area.contains(press.x, press.y)) return;
    event local = press;
    point at = w->origin();
    local.x = int16_t(press.x - at.x);
    local.y = int16_t(press.y - at.y);
    std::vector<object*> children(w->children().rbegin(), w->children().rend());
    for (object* c : children) {
        event e = c->hit_test(local);
        if (e.cls == EV_NONE) continue;
        e.target = c;
        if (e.code == CODE_COMMAND) send(*w, e);
        else c->handle_event(e);
        return;
    }
}

int desktop::run_modal(window& w) {
    if (!holds(w)) put(w);
    modal_frame frame;
    frame.w = &w;
    modal_.push_back(&frame);
    // The frame leaves the stack however the loop ends (a machine stop passes through).
    struct unstack {
        std::vector<modal_frame*>& frames;
        modal_frame* frame;
        ~unstack() { std::erase(frames, frame); }
    } guard{modal_, &frame};
    long quiet = 0;
    while (!frame.ended) {
        if (take_posted(false)) {
            quiet = 0;
            continue;
        }
        event press;
        if (key_waiting()) {
            dispatch_key(w, read_key());
            quiet = 0;
        } else if (mouse_ && (mouse_press(0, press) || mouse_press(1, press))) {
            dispatch_press(press);
            quiet = 0;
        } else if (take_posted(true)) {
            // A program that works a step a notification reads input between its steps.
            quiet = 0;
        } else if (++quiet >= INPUT_POLL_PASSES) {
            dispatch_key(w, read_key());
            quiet = 0;
        } else {
            dos::idle();
        }
    }
    return frame.code;
}

}  // namespace gui
