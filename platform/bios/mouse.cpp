/*
 * Answers INT 33h from one mouse_state held by the machine and shared by two sides. Host calls
 * write the position, the button levels and the press and release counts; int33_mouse copies them
 * into registers and lets programs change position, ranges and cursor settings. Polls may first
 * pull in scripted host events, so they read the state only afterwards. attach_mouse has to run
 * first: the host calls do nothing without the state, and the handler uses it unchecked.
 */
#include "platform/bios/mouse.h"

#include <algorithm>

#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "platform/core/machine.h"

namespace pc {

namespace {

constexpr int VGA_GRAPHICS_HEIGHT = 480;

machine& machine_of(void* context) { return *static_cast<machine*>(context); }

// Read only at reset, so a later mode change leaves the vertical range alone until the program
// resets the driver.
int screen_height(const machine& m) {
    return m.video && m.video->mode == VIDEO_MODE_VGA_640X480 ? VGA_GRAPHICS_HEIGHT : MOUSE_TEXT_HEIGHT;
}

// std::clamp needs min <= max; the defaults and set_range both keep that order.
void clamp_position(mouse_state& s) {
    s.x = std::clamp(s.x, s.min_x, s.max_x);
    s.y = std::clamp(s.y, s.min_y, s.max_y);
}

// Reset: centred, hidden, whole-screen ranges, no counts, default cursor and speed.
void reset_driver(machine& m) {
    mouse_state& s = *m.mouse;
    // Levels of held buttons outlive the reset. If they were lost, mouse_button_event would see
    // the later release as no change and drop it.
    bool was_down[MOUSE_BUTTON_SLOTS];
    for (int b = 0; b < MOUSE_BUTTON_SLOTS; ++b) was_down[b] = s.buttons[size_t(b)].down;
    s = mouse_state{};
    for (int b = 0; b < MOUSE_BUTTON_SLOTS; ++b) s.buttons[size_t(b)].down = was_down[b];
    // Text mode gives rows 0-199 and a start at (320, 100); mode 12h gives 0-479 and (320, 240).
    s.max_y = screen_height(m) - 1;
    s.x = MOUSE_SCREEN_WIDTH / 2;
    s.y = screen_height(m) / 2;
}

// Slot b becomes bit b: left alone is 1, right alone 2, both 3.
uint16_t button_bits(const mouse_state& s) {
    uint16_t bits = 0;
    for (int b = 0; b < MOUSE_BUTTON_SLOTS; ++b)
        if (s.buttons[size_t(b)].down) bits |= uint16_t(1 << b);
    return bits;
}

// Scripted host events come when a program looks and nothing is typed ahead.
void take_host_events(machine& m) {
    if (!m.input_starved) return;
    // Equal head and tail mean an empty ring. A key still there, or still on its way to port 60h,
    // holds the events back.
    if (m.mem.rd16(BDA_KEY_HEAD) != m.mem.rd16(BDA_KEY_TAIL)) return;
    if (m.keyboard && !m.keyboard->pending.empty()) return;
    m.input_starved(false);
}

// Takes the limits in either order and as signed words: 100 and FFF6h give -10 to 100.
void set_range(int& lo, int& hi, uint16_t a, uint16_t b) {
    lo = std::min(int16_t(a), int16_t(b));
    hi = std::max(int16_t(a), int16_t(b));
}

void int33_mouse(void* context, cpu_regs& r) {
    machine& m = machine_of(context);
    mouse_state& s = *m.mouse;
    // The whole of AX is compared, so 0103h is not function 3 and returns with the registers
    // unchanged.
    switch (r.ax) {
    case MOUSE_RESET:
    case MOUSE_SOFTWARE_RESET:
        reset_driver(m);
        r.ax = MOUSE_PRESENT;
        r.bx = MOUSE_BUTTONS;
        return;
    case MOUSE_SHOW_CURSOR:
        // After a reset (-1) and one hide (-2) it takes two shows to reach 0; further shows are
        // not saved up.
        if (s.cursor_level < 0) ++s.cursor_level;
        return;
    case MOUSE_HIDE_CURSOR: --s.cursor_level; return;
    case MOUSE_GET_POSITION:
        take_host_events(m);
        r.bx = button_bits(s);
        r.cx = uint16_t(s.x);
        r.dx = uint16_t(s.y);
        return;
    case MOUSE_SET_POSITION:
        s.x = int16_t(r.cx);
        s.y = int16_t(r.dx);
        clamp_position(s);
        return;
    case MOUSE_GET_PRESSES:
    case MOUSE_GET_RELEASES: {
        bool presses = r.ax == MOUSE_GET_PRESSES;
        uint16_t which = r.bx;
        if (which >= MOUSE_BUTTON_SLOTS) {
            take_host_events(m);
            r.ax = button_bits(s);
            r.bx = r.cx = r.dx = 0;
            return;
        }
        mouse_button& b = s.buttons[which];
        // A click not yet read is answered first, as its own press: the next
        // scripted event waits for the next call.
        if ((presses ? b.presses : b.releases) == 0) take_host_events(m);
        // The bits are the levels now, while the count covers the past: after a finished click the
        // count is 1 and the bit is clear.
        r.ax = button_bits(s);
        r.bx = presses ? b.presses : b.releases;
        r.cx = uint16_t(presses ? b.press_x : b.release_x);
        r.dx = uint16_t(presses ? b.press_y : b.release_y);
        (presses ? b.presses : b.releases) = 0;
        return;
    }
    case MOUSE_HORIZONTAL_RANGE:
        set_range(s.min_x, s.max_x, r.cx, r.dx);
        clamp_position(s);
        return;
    case MOUSE_VERTICAL_RANGE:
        set_range(s.min_y, s.max_y, r.cx, r.dx);
        clamp_position(s);
        return;
    case MOUSE_GRAPHICS_CURSOR:
        s.hot_x = int16_t(r.bx);
        s.hot_y = int16_t(r.cx);
        // The offset wraps within the segment: with DX = FFF0h, word 8 is read from ES:0000.
        for (int i = 0; i < MOUSE_CURSOR_MASK_WORDS; ++i)
            s.cursor_masks[size_t(i)] = m.mem.get16(make_far(r.es, uint16_t(r.dx + 2 * i)));
        return;
    case MOUSE_TEXT_CURSOR:
        s.text_cursor_type = r.bx;
        s.text_screen_mask = r.cx;
        s.text_cursor_mask = r.dx;
        return;
    case MOUSE_MICKEY_RATIO:
        s.mickeys_x = r.cx;
        s.mickeys_y = r.dx;
        return;
    case MOUSE_SPEED_THRESHOLD: s.speed_threshold = r.dx; return;
    default: return;
    }
}

}  // namespace

void attach_mouse(machine& m) {
    // reset_driver writes through m.mouse, so the state must exist before it runs.
    m.mouse = make_owned(new mouse_state);
    reset_driver(m);
    set_vector(m, 0x33, publish_native(m, &int33_mouse, &m));
}

void mouse_move(machine& m, int x, int y) {
    if (!m.mouse) return;
    m.mouse->x = x;
    m.mouse->y = y;
    clamp_position(*m.mouse);
}

void mouse_button_event(machine& m, int button, bool down) {
    if (!m.mouse || button < 0 || button >= MOUSE_BUTTON_SLOTS) return;
    mouse_state& s = *m.mouse;
    mouse_button& b = s.buttons[size_t(button)];
    // Only a change of level counts, so a repeated "down" from the host adds no press.
    if (b.down == down) return;
    b.down = down;
    if (down) {
        ++b.presses;
        b.press_x = s.x;
        b.press_y = s.y;
    } else {
        ++b.releases;
        b.release_x = s.x;
        b.release_y = s.y;
    }
}

// The move comes first so that press and release both record the clamped target. The button is up
// again on return, so a later position poll shows no click; functions 5 and 6 report it.
void mouse_click(machine& m, int x, int y, bool right) {
    int button = right ? MOUSE_BUTTON_RIGHT : MOUSE_BUTTON_LEFT;
    mouse_move(m, x, y);
    mouse_button_event(m, button, true);
    mouse_button_event(m, button, false);
}

}  // namespace pc
