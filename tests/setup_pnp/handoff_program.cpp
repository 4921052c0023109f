// HANDOFF.EXE: the set-up program's last step on its own. It moves the card's
// Sound Blaster base and IRQ, releases the MPU-401 and hands off to escdfix in
// the home directory given as its argument.
#include "platform/dosrt/module.h"
#include "setup/handoff.h"

extern "C" int kit_program_entry(int argc, char** argv) {
    if (setup::find_config_manager() == 0) return 3;
    setup::set_device_io(setup::PNP_AUDIO, 0, 0x240, 16);
    setup::set_device_irq(setup::PNP_AUDIO, 0, 10);
    setup::release_mpu401();
    setup::hand_off_pnp_update(argc > 1 ? argv[1] : "C:\\KEX16");
}
