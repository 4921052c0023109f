// The screen of each state the set-up program shows.
#pragma once
#include "setup/screen_framework.h"

namespace setup {

// The Plug-and-Play edition's screen of each state; empty slots end the loop.
screen_table audprep1_screens();

}  // namespace setup
