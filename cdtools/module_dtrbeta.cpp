/*
 * Starts dtrbeta_main, ignoring the entry point's arguments, and returns its result.
 */
#include "cdtools/t.h"
#include "platform/realmode/module.h"

extern "C" int kit_program_entry(int, char**) { return cdtools::dtrbeta_main(); }
