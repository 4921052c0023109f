// CARDCHK.EXE: where the card answers, as any program would find it. Each
// argument is "dsp:<hex port>" (a Sound Blaster DSP reset there) or
// "codec:<hex port>" (the WSS codec's index register at port + 4). Prints one
// line an argument: the port and "yes" or "no".
#include <cstdlib>
#include <cstring>

#include "platform/dosrt/dos.h"
#include "platform/realmode/module.h"

namespace {

constexpr uint16_t DSP_RESET = 0x6, DSP_READ = 0xA, DSP_STATUS = 0xE;
constexpr uint8_t DSP_DATA_READY = 0x80, DSP_RESET_ANSWER = 0xAA;
constexpr uint16_t CODEC_INDEX = 0x4;
constexpr uint8_t IDLE_BUS = 0xFF;
constexpr int DSP_POLLS = 1000;

bool dsp_answers(uint16_t base) {
    dos::outp(uint16_t(base + DSP_RESET), 1);
    dos::outp(uint16_t(base + DSP_RESET), 0);
    for (int i = 0; i < DSP_POLLS; ++i) {
        if ((dos::inp(uint16_t(base + DSP_STATUS)) & DSP_DATA_READY) &&
            dos::inp(uint16_t(base + DSP_READ)) == DSP_RESET_ANSWER)
            return true;
        dos::idle();
    }
    return false;
}

bool codec_answers(uint16_t base) { return dos::inp(uint16_t(base + CODEC_INDEX)) != IDLE_BUS; }

}  // namespace

extern "C" int kit_program_entry(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* colon = std::strchr(argv[i], ':');
        if (!colon) return 2;
        uint16_t port = uint16_t(std::strtoul(colon + 1, nullptr, 16));
        bool dsp = std::strncmp(argv[i], "dsp", 3) == 0;
        bool yes = dsp ? dsp_answers(port) : codec_answers(port);
        dos::printf("%s %X %s\n", dsp ? "dsp" : "codec", port, yes ? "yes" : "no");
    }
    return 0;
}
