// HANDOFF.EXE: the set-up program's last step on its own. It moves the card's
// Sound Blaster base and IRQ, releases the MPU-401 and hands off to escdfix in
// the home directory given as its argument. With /report it prints what the
// configuration manager reports and whether the DSP answers there.
#include <cstring>

#include "platform/dosrt/dos.h"
#include "platform/realmode/module.h"
#include "setup/handoff.h"

namespace {

bool dsp_answers(int base) {
    dos::outp(uint16_t(base + 6), 1);
    dos::delay(1);
    dos::outp(uint16_t(base + 6), 0);
    for (int pass = 0; pass < 1000; ++pass) {
        if (dos::inp(uint16_t(base + 0xE)) & 0x80) return dos::inp(uint16_t(base + 0xA)) == 0xAA;
        dos::idle();
    }
    return false;
}

int report() {
    int base = 0, irq = 0, flag = 0;
    int current = setup::get_device_io(setup::PNP_AUDIO, 0, base, nullptr);
    dos::printf("audio %x irq %d\n", current, setup::get_device_irq(setup::PNP_AUDIO, 0, irq));
    setup::pnp_device_status(setup::PNP_MPU401, &flag);
    dos::printf("mpu flag %d\n", flag);
    dos::printf("dsp at %x %s\n", current, dsp_answers(current) ? "answers" : "is silent");
    dos::printf("dsp at 220 %s\n", dsp_answers(0x220) ? "answers" : "is silent");
    return 0;
}

}  // namespace

extern "C" int kit_program_entry(int argc, char** argv) {
    if (setup::find_config_manager() == 0) return 3;
    if (argc > 1 && std::strcmp(argv[1], "/report") == 0) return report();
    setup::set_device_io(setup::PNP_AUDIO, 0, 0x240, 16);
    setup::set_device_irq(setup::PNP_AUDIO, 0, 10);
    setup::release_mpu401();
    setup::hand_off_pnp_update(argc > 1 ? argv[1] : "C:\\KEX16");
}
