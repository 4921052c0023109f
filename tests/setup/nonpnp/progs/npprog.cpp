// NPPROG.EXE: finds the chip, programs the card over the Plug-and-Play ports
// with the Sound Blaster at 240h, IRQ 7, DMA 3 and runs the self-tests there.
// Prints where the block was found, the select number and the result; the exit
// code is 0 when the self-tests passed, 2 when no chip answered.
#include "platform/dosrt/dos.h"
#include "platform/realmode/module.h"
#include "setup/nonpnp/isapnp_prog.h"

extern "C" int kit_program_entry(int, char**) {
    using namespace setup::nonpnp;
    if (!init_card_defaults()) {
        dos::printf("no chip\n");
        return 2;
    }
    int r = configure_card_and_test({0, 0x240, 7, 3, 0x530, 7, 3, 0, 1, 0x330, 9, 0, 1, 0}, {0, 0x3E8, 3});
    dos::printf("mc %X csn %u result %d\n", edition.expected_mc_base, edition.card_csn, r);
    return r == 0 ? 0 : 1;
}
