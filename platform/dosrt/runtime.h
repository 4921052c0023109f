// The C runtime's start-up and shut-down of a program: the state is made at the
// program's first runtime call, and the loader ends it through
// dos_kernel::program_runtime_end.
#pragma once
#include "platform/dos/kernel.h"

namespace pc {

// Creates the program's runtime state (stdio, heap, environment cache).
void dosrt_program_start(dos_kernel& k, dos_process& p);
// Flushes and closes the program's streams; a resident program keeps its files open.
void dosrt_program_end(dos_kernel& k, dos_process& p, bool resident);

}  // namespace pc
