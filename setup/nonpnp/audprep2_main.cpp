#include "platform/dosrt/module.h"
#include "setup/nonpnp/startup2.h"

extern "C" int kit_program_entry(int argc, char** argv) { return setup::nonpnp::audprep2_main(argc, argv); }
