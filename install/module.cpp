/*
 * Exports a C-linkage entry point that passes its arguments to install_main.
 */
#include "install/install.h"
#include "platform/realmode/module.h"

extern "C" int kit_program_entry(int argc, char** argv) { return install::install_main(argc, argv); }
