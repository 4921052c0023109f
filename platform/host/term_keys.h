// The bytes a terminal sends for keys and mouse reports, as the machine's
// input: control sequences (CSI and SS3) read whole, ESC and a key as Alt+key.
#pragma once
#include <string>

#include "platform/host/display_input.h"

namespace host {

// How long the rest of an escape sequence may take to arrive after its last
// byte, unless ESCDELAY says otherwise: curses' own wait, long enough for a
// slow link to deliver a key's bytes.
constexpr int TERM_ESC_DELAY_MS = 1000;

// The Esc delay ESCDELAY (`value`, may be null) gives, in milliseconds as
// curses reads it: a whole number of them; TERM_ESC_DELAY_MS when unset or
// not such a number.
int term_esc_delay_ms(const char* value);

// Takes the inputs at the front of `pending` off it, in order:
//   - a byte as its key (Ctrl+\ as the power-off);
//   - ESC and a key the BIOS has an Alt word for as that word; ESC and any
//     other byte as Esc, then that byte's key;
//   - a CSI or SS3 sequence read whole to its final byte: the arrows, Home,
//     End, Insert, Delete, Page Up/Down and F1-F12 with their Shift/Ctrl/Alt
//     parameter or rxvt's ending ($ ^ @) and arrows (ESC [ a..d, ESC O a..d),
//     the keypad in application mode (ESC O M, ESC O j..y), ESC before the
//     sequence being Alt too; one it does not know is dropped;
//   - a mouse report (SGR or X10 form) as a move to its cell, 8x8 pixels of
//     the mouse driver's text coordinates each, and a left or right button
//     change.
// A sequence the bytes end inside stays in `pending` for the rest, unless
// `no_more` (the Esc delay has passed): then ESC alone is Esc, ESC [ and
// ESC O alone are Alt with [ and O, and a sequence cut after its introducer
// is dropped.
void term_take_inputs(std::string& pending, bool no_more, display_inputs& out);

}  // namespace host
