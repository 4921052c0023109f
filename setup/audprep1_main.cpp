#include "platform/dosrt/module.h"
#include "setup/startup.h"

extern "C" int kit_program_entry(int argc, char** argv) { return setup::audprep1_main(argc, argv); }
