// What the terminal TERM names can do, asked before curses takes it over.
#pragma once
#include <string>

namespace host {

// Whether curses can draw the screen on standard output's terminal: TERM is
// one it knows, and it can place the cursor (TERM=dumb cannot). False with a
// one-line `error`; nothing is written to the terminal either way.
bool term_can_draw(std::string& error);

// Keeps curses from switching the current terminal's keypad (and cursor
// keys) between their modes: the keys are read in whichever mode the
// terminal was found, and it is left in it.
void term_keep_keypad_mode();

}  // namespace host
