#include "platform/dosrt/module.h"
#include "setup/screens/screen_main.h"
#include "setup/startup.h"

extern "C" int kit_program_entry(int argc, char** argv) {
    setup::screen_loop = [](int first_state) { setup::show_screens(setup::audprep1_screens(), first_state); };
    return setup::audprep1_main(argc, argv);
}
