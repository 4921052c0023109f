// --display term and --display sdl: the screen refreshed from the machine's
// poll points, the user's keys and mouse, and the window's sound.
#pragma once
#include <deque>
#include <string>

#include "platform/core/machine.h"
#include "platform/host/display_input.h"
#include "platform/pcsim/options.h"

namespace host {
struct term_display;
struct sdl_display;
}  // namespace host

namespace pc {

struct key_feeder;

struct interactive_display {
    display_kind kind = display_kind::none;
    owned<host::term_display> term;
    owned<host::sdl_display> window;
    key_feeder* script = nullptr;          // its events go first, the user's after them
    std::deque<host::display_input> held;  // the user's, while the script runs
    sim_ns next_draw_ns = 0;               // host time of the next refresh
    sim_ns next_input_ns = 0;              // host time of the next look for input
    sim_ns next_audio_ns = 0;              // host time of the next sound delivery
    bool in_tick = false;
    bool powered_off = false;  // the user closed the window or pressed the power-off key
    int power_off_signal = 0;  // the host's signal (SIGINT, SIGTERM, SIGHUP) that powered off instead
};

// Opens the display of `kind` (term or sdl); `script` is the run's key script
// or null. False with a one-line `error`.
bool open_interactive_display(interactive_display& d, display_kind kind, key_feeder* script, std::string& error);

// Hooks a freshly powered-on machine to the display. A program waiting for a
// key waits for the user; closing the window (under term, Ctrl+\) powers the
// machine off by ending the run with machine_stop and `powered_off` set, and
// so does a power-off signal, with `power_off_signal` set too.
void connect_interactive_display(interactive_display& d, machine& m);

// The run has ended, the machine as it stands. The terminal is given back and
// the last text screen printed on standard output; the window shows the last
// screen, titled `how_it_ended`, until the user closes it.
void finish_interactive_display(interactive_display& d, machine& m, const std::string& how_it_ended);

// Gives the terminal back or closes the window, if still open (a run that
// ended before its end was shown).
void close_interactive_display(interactive_display& d);

// The one-line reason of a run a signal powered off ("SIGTERM powered the machine off").
std::string power_off_signal_reason(int signal);

}  // namespace pc
