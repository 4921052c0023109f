/*
 * Installs this edition's screens as the screen loop, then runs its main routine with the
 * program's arguments.
 */
#include "platform/realmode/module.h"
#include "setup/nonpnp/edition_screens.h"
#include "setup/nonpnp/startup2.h"
#include "setup/startup.h"

extern "C" int kit_program_entry(int argc, char** argv) {
    setup::screen_loop = [](int first_state) { setup::nonpnp::show_edition_screens(first_state); };
    return setup::nonpnp::audprep2_main(argc, argv);
}
