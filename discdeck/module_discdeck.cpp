/*
 * Passes control to discdeck_main and returns its result, ignoring the command line.
 */
#include "discdeck/cdplay.h"
#include "platform/realmode/module.h"

extern "C" int kit_program_entry(int, char**) { return discdeck::discdeck_main(); }
