// The bytes a terminal sends for keys and mouse reports, as the machine's
// input: control sequences (CSI and SS3) read whole, ESC and a key as Alt+key.
#pragma once
#include <string>

#include "platform/host/display_input.h"

namespace host {

// How long the rest of an escape sequence may take to arrive after its ESC.
constexpr int TERM_ESC_DELAY_MS = 25;

// Takes the inputs at the front of `pending` off it, in order:
//   - a byte as its key (Ctrl+\ as the power-off);
//   - ESC and a key the BIOS has an Alt word for as that word; ESC and any
//     other byte as Esc, then that byte's key;
//   - a CSI or SS3 sequence whole: the arrows, Home, End, Insert, Delete,
//     Page Up/Down and F1-F12 with their Shift/Ctrl/Alt parameter (ESC before
//     the sequence is Alt too); one it does not know is dropped;
//   - a mouse report (SGR or X10 form) as a move to its cell, 8x8 pixels of
//     the mouse driver's text coordinates each, and a left or right button
//     change.
// A sequence the bytes end inside stays in `pending` for the rest, unless
// `no_more` (the Esc delay has passed): then its ESC is a key of its own.
void term_take_inputs(std::string& pending, bool no_more, display_inputs& out);

}  // namespace host
