/*
 * Starts the hand-off update and returns its exit code, ignoring the arguments.
 */
#include "escdfix/escdfix.h"
#include "platform/realmode/module.h"

extern "C" int kit_program_entry(int, char**) { return escdfix::escd_update_main(); }
