#include "platform/realmode/module.h"
#include "setup/run_state.h"
#include "setup/screens/cdrom_screens.h"
#include "setup/screens/screen_main.h"
#include "setup/startup.h"

extern "C" int kit_program_entry(int argc, char** argv) {
    setup::screen_loop = [](int first_state) {
        // Start-up placed the chip's CD-ROM interface among the choices; the screens show them as texts.
        const uint16_t kind = setup::run.cdrom_kind;
        if (kind != setup::KIND_NONE && kind != setup::KIND_IDE) setup::apply_cdrom_choices(1);
        setup::show_screens(setup::audprep1_screens(), first_state);
    };
    return setup::audprep1_main(argc, argv);
}
