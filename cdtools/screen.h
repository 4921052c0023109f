// Text-mode screen helpers of the test tools (BIOS video) and the DOS clock.
#pragma once

namespace cdtools {

void clear_screen();
void go_to(int column, int row);  // 1-based, as the tools count them
int current_row();                // 1-based
// Seconds since midnight from the DOS clock.
long dos_seconds();
// Whole seconds from `start` to now, across midnight.
long seconds_since(long start);

}  // namespace cdtools
