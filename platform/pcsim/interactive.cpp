/*
 * Ties a running machine to a terminal or window display at a pace set by the host's clock.
 * Connecting installs two hooks: one runs at the machine's poll points to read input, redraw and
 * mix sound, the other answers a program that found no key. Both share the display's deadlines and
 * its queue of held input, which drains into the BIOS keyboard and mouse only when no script event
 * is left. A power-off leaves through an exception that ends the run. Open the display before
 * connecting it, and finish it after the run, while the machine still exists.
 */
#include "platform/pcsim/interactive.h"

#include <chrono>
#include <csignal>
#include <cstdio>

#include "platform/audio/mixer.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/mouse.h"
#include "platform/host/sdl_display.h"
#include "platform/host/term_display.h"
#include "platform/pcsim/key_script.h"
#include "platform/vga/vga.h"

namespace pc {

namespace {

constexpr sim_ns DRAW_INTERVAL_NS = NS_PER_S / 30;
constexpr sim_ns INPUT_INTERVAL_NS = 10 * NS_PER_MS;
constexpr sim_ns AUDIO_INTERVAL_NS = 10 * NS_PER_MS;
constexpr int KEY_WAIT_MS = 10;    // how long one look of a waiting program waits for the user
constexpr int CLOSE_WAIT_MS = 100;

// The steady clock is not moved when the host's wall clock is set, so the deadlines built on it
// neither stall nor fire in a burst.
sim_ns host_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// False as soon as the last event is taken, even if a final wait has yet to run out, so the user's
// input can go in during that wait.
bool script_running(const interactive_display& d) { return d.script && d.script->next < d.script->events.size(); }

void draw(interactive_display& d, const machine& m) {
    if (d.term) host::term_draw(*d.term, m);
    if (d.window) host::sdl_draw(*d.window, m);
}

void read_input(interactive_display& d, int wait_ms, host::display_inputs& out) {
    if (d.term) host::term_read_input(*d.term, wait_ms, out);
    if (d.window) host::sdl_read_input(*d.window, wait_ms, out);
}

// Hands the user's input to the machine once the script has run out; true
// when a key went in. The power-off ends the run at once.
bool apply_input(interactive_display& d, machine& m, const host::display_inputs& inputs) {
    for (const host::display_input& in : inputs) {
        if (in.kind == host::display_input_kind::power_off) {
            d.powered_off = true;
            d.power_off_signal = in.signal;
            // Input read before the power-off in the same batch stays in the queue undelivered,
            // and what follows it is dropped.
            throw machine_stop{"the machine was powered off"};
        }
        // New input goes through the queue even without a script, so it cannot overtake older
        // input still held there.
        d.held.push_back(in);
    }
    if (script_running(d)) return false;
    bool key = false;
    // An event is popped only after its delivery, which keeps the reference to the front valid
    // through the switch.
    for (; !d.held.empty(); d.held.pop_front()) {
        const host::display_input& in = d.held.front();
        switch (in.kind) {
        case host::display_input_kind::key:
            keyboard_push_key(m, in.key_word);
            key = true;
            break;
        case host::display_input_kind::mouse_move: mouse_move(m, in.x, in.y); break;
        case host::display_input_kind::mouse_button: mouse_button_event(m, in.button, in.down); break;
        case host::display_input_kind::power_off: break;
        }
    }
    return key;
}

bool take_input(interactive_display& d, machine& m, int wait_ms) {
    host::display_inputs inputs;
    read_input(d, wait_ms, inputs);
    // The next look is timed from the end of this read, so time spent waiting for the user does
    // not use up the interval. It is set before the input is applied, since that may throw.
    d.next_input_ns = host_now_ns() + INPUT_INTERVAL_NS;
    return apply_input(d, m, inputs);
}

// At every poll point, each at its own pace of host time: the user's input,
// the screen, the sound.
void tick(interactive_display& d, machine& m) {
    // Work done below may come back to a poll point, and a nested call must not start a second
    // round.
    if (d.in_tick) return;
    d.in_tick = true;
    // Clears the flag on the way out even when a power-off throws through here.
    struct reset_flag {
        bool& flag;
        ~reset_flag() { flag = false; }
    } reset{d.in_tick};
    sim_ns now = host_now_ns();
    if (now >= d.next_input_ns) take_input(d, m, 0);
    if (now >= d.next_draw_ns) {
        draw(d, m);
        // Counted from now and not from the missed deadline, so after a long pause there is one
        // redraw, not a series to catch up.
        d.next_draw_ns = now + DRAW_INTERVAL_NS;
    }
    if (d.window && host::sdl_has_audio(*d.window) && now >= d.next_audio_ns) {
        mix_audio_until_now(m);
        d.next_audio_ns = now + AUDIO_INTERVAL_NS;
    }
}

// A program found no key: the script's next one, else the user's. A waiting
// program always hears that more may come, so it waits for the user.
bool starved(interactive_display& d, machine& m, bool blocking) {
    if (script_running(d)) {
        bool fed = feed_next_key(m, *d.script, blocking);
        // The end of the script is not the end of input here, because the user can still type.
        d.script->used_up_while_waiting = false;
        if (fed) return true;
    }
    tick(d, m);
    // A look never waits on the host. If tick has just read the input, the deadline lies 10 ms
    // ahead and the second read is skipped.
    if (!blocking) return host_now_ns() >= d.next_input_ns && take_input(d, m, 0);
    // Waits up to 10 ms and reports true even without a key, so the caller looks again and tick
    // keeps the screen moving between looks.
    take_input(d, m, KEY_WAIT_MS);
    return true;
}

}  // namespace

bool open_interactive_display(interactive_display& d, display_kind kind, key_feeder* script, std::string& error) {
    d.kind = kind;
    d.script = script;
    if (kind == display_kind::term) {
        d.term = host::term_open(error);
        if (!d.term) error = "--display term: " + error;
        return d.term != nullptr;
    }
    if (kind == display_kind::sdl) {
        d.window = host::sdl_open(error);
        if (!d.window) error = "--display sdl: " + error;
        return d.window != nullptr;
    }
    // Other kinds open nothing and succeed, and the later steps then find neither display.
    return true;
}

void connect_interactive_display(interactive_display& d, machine& m) {
    if (d.term) {
        m.console_sink = nullptr;  // the terminal shows the screen; stdout is the terminal's
        host::term_invalidate(*d.term);
    }
    if (d.window) host::sdl_invalidate(*d.window);
    // A deadline of zero has passed already, so the first tick draws at once.
    d.next_draw_ns = 0;
    // The hooks hold references, so the display and the machine must both stay in place until the
    // hooks are cleared.
    m.host_tick = [&d, &m] { tick(d, m); };
    m.input_starved = [&d, &m](bool blocking) { return starved(d, m, blocking); };
    if (d.window && host::sdl_has_audio(*d.window) && m.audio)
        m.audio->sinks.push_back(
            [&d](const int16_t* stereo, int frames) { host::sdl_queue_audio(*d.window, stereo, frames); });
}

void finish_interactive_display(interactive_display& d, machine& m, const std::string& how_it_ended) {
    // The hooks come off first, so nothing below can start a tick or ask for input.
    m.host_tick = nullptr;
    m.input_starved = nullptr;
    if (d.term) {
        host::term_invalidate(*d.term);
        host::term_draw(*d.term, m);
        // The terminal is given back before the text is written, since standard output belongs to
        // the display until then. In a graphics mode there is no text screen to print.
        d.term.reset();
        if (!(m.vga && m.vga->graphics)) {
            std::string text = host::text_screen_as_utf8(m);
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        }
    }
    if (d.window) {
        host::sdl_invalidate(*d.window);
        host::sdl_draw(*d.window, m);
        if (!d.powered_off) host::sdl_set_title(*d.window, "pcsim: " + how_it_ended + " - close the window to quit");
        // A run that ended by power-off skips this loop and closes the window directly. Otherwise
        // each pass waits up to 100 ms for input, ignores all but a power-off, and redraws.
        while (!d.powered_off) {
            host::display_inputs inputs;
            host::sdl_read_input(*d.window, CLOSE_WAIT_MS, inputs);
            for (const host::display_input& in : inputs)
                if (in.kind == host::display_input_kind::power_off) {
                    d.powered_off = true;
                    d.power_off_signal = in.signal;
                }
            host::sdl_draw(*d.window, m);
        }
        d.window.reset();
    }
}

void close_interactive_display(interactive_display& d) {
    // Resetting an empty pointer does nothing, so this may follow a finished display.
    d.term.reset();
    d.window.reset();
}

std::string power_off_signal_reason(int signal) {
    const char* name = signal == SIGINT    ? "SIGINT"
                       : signal == SIGTERM ? "SIGTERM"
                       : signal == SIGHUP  ? "SIGHUP"
                                           : "a signal";
    return std::string(name) + " powered the machine off";
}

}  // namespace pc
