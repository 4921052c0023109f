// CARDPLAY.EXE: the sound test's three tests on the machine's card, for the
// end-to-end runs. Arguments name the tests: wav16 (codec path), wav8 (Sound
// Blaster path), fm, cdrom (prints the CD-ROM interface the chip reports).
// Prints each result; the exit code is 0 when all gave 0.
#include <cstring>

#include "platform/dosrt/dos.h"
#include "platform/realmode/module.h"
#include "setup/card.h"
#include "setup/playback.h"

extern "C" int kit_program_entry(int argc, char** argv) {
    setup::init_card_defaults(0xF0D, 0x380, 0x530);
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        int r = 0;
        if (std::strcmp(argv[i], "wav16") == 0)
            r = setup::play_wav_file(setup::PLAY_CODEC, 0x530, 5, 1, 0, 2, "C:\\KEX16\\DEMO16.WAV");
        else if (std::strcmp(argv[i], "wav8") == 0)
            r = setup::play_wav_file(setup::PLAY_SOUND_BLASTER, 0x220, 5, 1, 1, 2, "C:\\KEX16\\DEMO8.WAV");
        else if (std::strcmp(argv[i], "fm") == 0)
            setup::fm_test();
        else if (std::strcmp(argv[i], "cdrom") == 0) {
            uint8_t kind = 0;
            uint16_t port = 0, irq = 0, dma = 0;
            setup::get_cdrom_interface(kind, port, irq, dma);
            dos::printf("interface %u %X %u %u\n", kind, port, irq, dma);
        }
        else
            r = 99;
        dos::printf("%s %d\n", argv[i], r);
        if (r != 0) ++failures;
    }
    return failures ? 1 : 0;
}
