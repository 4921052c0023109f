/*
 * Forwards the program's entry call to mscdex_main and returns its exit code.
 */
#include "platform/mscdex/mscdex.h"
#include "platform/realmode/module.h"

extern "C" int kit_program_entry(int argc, char** argv) { return pc::mscdex_main(argc, argv); }
