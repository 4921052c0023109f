#include "platform/dosrt/module.h"
#include "platform/mscdex/mscdex.h"

extern "C" int kit_program_entry(int argc, char** argv) { return pc::mscdex_main(argc, argv); }
