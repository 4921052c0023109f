/*
 * Passes the entry point's arguments to dtr_main and returns its result.
 */
#include "cdtools/t.h"
#include "platform/realmode/module.h"

extern "C" int kit_program_entry(int argc, char** argv) { return cdtools::dtr_main(argc, argv); }
