/*
 * Passes the entry point's arguments to seektest_main and returns its exit code.
 */
#include "cdtools/discgate.h"
#include "platform/realmode/module.h"

extern "C" int kit_program_entry(int argc, char** argv) { return cdtools::seektest_main(argc, argv); }
