// The seek-time test: pairs of SEEK requests to random places in a band of
// the disc, 120 pairs a run, and the average time a seek took.
#include "cdtools/discgate.h"

#include <cstdlib>

#include "cdlib/cdrom.h"
#include "cdtools/mscdex_calls.h"
#include "cdtools/screen.h"
#include "platform/realmode/cdrom_requests.h"

namespace cdtools {

namespace {

constexpr int CYCLES = 120;
constexpr int SEEKS_PER_CYCLE = 2;
// Targets start at this sector; random_target adds a step of 0 to 12999 multiplied by 1 to 8.
constexpr long BAND_START = 130000;
constexpr long BAND_STEP_RANGE = 13000;
constexpr long BAND_SPREAD = 8;
constexpr long WARM_UP_SECTOR = 1000;
constexpr unsigned WARM_UP_MS = 1000;
constexpr int BAR_SHADES = 58;
constexpr char LIGHT_SHADE = char(0xB0);
constexpr char MEDIUM_SHADE = char(0xB1);

// The random source: 0-32767, a fixed sequence from the same start.
unsigned long random_state = 1;
int next_random() {
    // Bits 16 to 30 are returned because the low bits of such a generator repeat after short
    // periods.
    random_state = random_state * 1103515245UL + 12345UL;
    return int((random_state >> 16) & 0x7FFF);
}

// The draws are separate statements so that their order is fixed. With r1 16384 and r2 8192 the
// step is 6500 and the factor 3, giving sector 149500. The highest target is 233992.
long random_target() {
    long r1 = next_random();
    long r2 = next_random();
    return BAND_START + (r1 * BAND_STEP_RANGE / 32768) * (r2 * BAND_SPREAD / 32768 + 1);
}

void c_break(dos::regs& r) {
    dos::printf("\n\nKeyboard break by user.  Program Terminated!\n\n");
    r.set_carry(true);  // DOS ends the program
}

void fail_seek(int result) {
    dos::printf("Error in seeking ! (%d)\n", result);
    dos::exit(1);
}

// Any result but SEEK_DONE ends the program with exit code 1, so an average is printed only when
// all seeks of the run finished.
void seek_or_fail(int drive, long sector) {
    if (int result = el_cdseek(drive, sector)) fail_seek(result);
}

void beep() {
    constexpr uint16_t PIT_COMMAND = 0x43, PIT_COUNTER2 = 0x42, SPEAKER_PORT = 0x61;
    constexpr uint8_t SPEAKER_ON = 0x03;
    constexpr uint32_t PIT_HZ = 1193182;
    // 1193182 / 440 gives 2711, or 0A97h, for a tone near 440 Hz. The counter expects 97h first,
    // then 0Ah.
    constexpr uint16_t divisor = uint16_t(PIT_HZ / 440);
    dos::outp(PIT_COMMAND, 0xB6);  // counter 2, square wave, low then high byte
    dos::outp(PIT_COUNTER2, uint8_t(divisor));
    dos::outp(PIT_COUNTER2, uint8_t(divisor >> 8));
    // Only bits 0 and 1 are changed; the others in this port serve other hardware and must be
    // kept.
    dos::outp(SPEAKER_PORT, uint8_t(dos::inp(SPEAKER_PORT) | SPEAKER_ON));
    dos::delay(100);
    dos::outp(SPEAKER_PORT, uint8_t(dos::inp(SPEAKER_PORT) & ~SPEAKER_ON));
}

void run_once(int drive, int run, int runs) {
    int row = current_row();
    go_to(1, row);
    dos::printf("0%%");
    for (int i = 0; i < BAR_SHADES; ++i) dos::putchar(LIGHT_SHADE);
    dos::printf("100%%");

    // The clock starts once the bar is drawn, so only the seeks and the progress marks are timed.
    long first = dos_seconds();
    int counter = 0, mark_column = 2;
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        for (int seek = 0; seek < SEEKS_PER_CYCLE; ++seek) seek_or_fail(drive, random_target());
        // The first mark comes in the third cycle and then one every second cycle, because the
        // counter restarts at 1. It lands in column 3, right after "0%".
        if (counter > 1) {
            ++mark_column;
            go_to(mark_column, row);
            dos::putchar(MEDIUM_SHADE);
            counter = 1;
        } else {
            ++counter;
        }
    }
    long elapsed = seconds_since(first);
    dos::printf("\n  The Average Seek Time (%d of %d) without read = ", run, runs);
    // Seconds times 1000, divided by two seeks per cycle, gives the factor 500: 36 seconds over
    // 120 cycles is 150 msec. One second of clock shifts the average by about 4 msec.
    dos::printf("%.0f msec\n\n", double(elapsed) * 500.0 / CYCLES);
}

}  // namespace

int el_cdseek(int drive, long sector) {
    far_addr req = dos::far_malloc(cdreq::ioctlseek::BYTES);
    if (!req) return SEEK_DRIVER_ERROR;
    dos::far_fill(req, 0, cdreq::ioctlseek::BYTES);
    dos::poke_field(req, pc::request_header::len, pc::request_header::BYTES);
    dos::poke_field(req, pc::request_header::unit, uint8_t(drive));
    dos::poke_field(req, pc::request_header::cmd, cdreq::CMD_SEEK);
    dos::poke_field(req, cdreq::ioctlseek::addr_mode, cdreq::ADDR_HSG);
    dos::poke_field(req, cdreq::ioctlseek::start, uint32_t(sector));
    senddevreq(drive, req);
    // The status must be copied out before the record is freed.
    uint16_t status = uint16_t(dos::peek_field(req, pc::request_header::stat));
    dos::far_free(req);
    // Busy is tested before the error bit, so an answer carrying both is reported as busy.
    if (status & cdreq::STATUS_BUSY) {
        dos::printf("Drive busy\n");
        return SEEK_BUSY;
    }
    if (status & cdreq::STATUS_ERROR) {
        dos::printf("CD-ROM Driver Error Codes %01x\n", status & 0x0F);
        return SEEK_DRIVER_ERROR;
    }
    // No driver answered (no MSCDEX, or it refused the request): no seek was made.
    if (!(status & cdreq::STATUS_DONE)) return SEEK_UNANSWERED;
    return SEEK_DONE;
}

int seektest_main(int argc, char** argv) {
    dos::setvect(0x23, c_break);
    dos::printf("\n%s\n", "DiscGate 3.0 08-Jun-95 VSL");
    dos::printf("Varnel Storage CD-ROM Drive Seek Performance Test\n");
    dos::printf("(for models up to 8X Speed)\n");
    dos::printf("Copyright (c) 1995 Varnel Storage. All rights reserved.\n\n");
    // These checks only print. Without MSCDEX the warm-up seek below comes back without the done
    // bit and ends the program.
    if (ismscdex() == 0) dos::printf("\nMSCDEX is not installed.\n");
    if (getnumcdroms() == 0) dos::printf("\nNo CDROM drives attached.\n");
    int drive = getfirstcdrom();
    if (drive == 0) dos::printf("\nNo CDROM drives found.\n");

    // An untimed seek brings the head to a known place before the first run.
    seek_or_fail(drive, WARM_UP_SECTOR);
    dos::delay(WARM_UP_MS);

    int runs = 1;
    if (argc > 1) {
        runs = std::atoi(argv[1]);
    } else {
        dos::printf("\nCMD Line Syntax: %s [Number of Program Loops]", argv[0]);
        dos::printf("\nDefaulting to 1 Loop.\n\n");
    }
    // An argument that is not a number reads as 0 and becomes one run.
    if (runs < 1) ++runs;
    // The random sequence is not restarted between runs, so it carries on where the last run
    // stopped.
    for (int run = 1; run <= runs; ++run) run_once(drive, run, runs);

    dos::printf("Seek Test completed!\n");
    beep();
    return 0;
}

}  // namespace cdtools
