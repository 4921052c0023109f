// --display term: the text screen drawn in the host's terminal with curses,
// keys from the terminal as BIOS key words.
#pragma once
#include <string>

#include "platform/core/machine.h"
#include "platform/host/display_input.h"

namespace host {

struct term_display;

// Takes over the terminal (standard input and output must be one that TERM
// names, with cursor addressing), in a UTF-8 locale; null with a one-line
// `error` when it cannot. Its size is the one the terminal reports (not LINES
// or COLUMNS), and its keypad is left in the mode it was found in.
pc::owned<term_display> term_open(std::string& error);

// Draws the machine's text screen and cursor, with a notice on the last row
// while the terminal is smaller than the screen; in graphics mode a notice.
void term_draw(term_display& d, const pc::machine& m);
// Draws again even where nothing seems to have changed (a new machine, a resize).
void term_invalidate(term_display& d);

// Reads what was typed, waiting up to `wait_ms` for the first key (term_keys).
// A sequence cut off waits for its rest, across calls, for the Esc delay
// (ESCDELAY, else TERM_ESC_DELAY_MS) after its last byte.
// A power-off signal the run caught (host_signals) or the end of the
// terminal's input is a power-off.
void term_read_input(term_display& d, int wait_ms, display_inputs& out);

// Gives the terminal back as it was.
void term_close(term_display& d);

// The text screen as lines of UTF-8, trailing blanks and blank rows at the end dropped.
std::string text_screen_as_utf8(const pc::machine& m);

}  // namespace host
