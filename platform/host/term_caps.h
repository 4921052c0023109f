// What the terminal TERM names can do, asked before curses takes it over.
#pragma once
#include <string>

namespace host {

// Whether curses can draw the screen on standard output's terminal: TERM is
// one it knows, and it can place the cursor (TERM=dumb cannot). False with a
// one-line `error`; nothing is written to the terminal either way.
bool term_can_draw(std::string& error);

}  // namespace host
