// A character device driver for pcsim's end-to-end runs: it keeps its INIT
// command line and hands it back on IOCTL input. With /NONE it keeps nothing;
// with /S0 it leaves INIT's status word untouched.
#include <cstring>
#include <string>

#include "platform/dosrt/dos.h"
#include "platform/realmode/module.h"
#include "tests/pcsim/progs/testdrv_protocol.h"

namespace {

// Serves DOS device requests in the usual two steps: strategy saves the request's address, then
// interrupt reads the command from it and writes the result back into the same block.
// kit_driver_load must run first, since it builds the header and the two entry points in the load
// segment. INIT saves the command line that a later IOCTL input returns. All of this lives in
// file-level variables, so one request is handled at a time.
constexpr uint16_t STRATEGY_OFFSET = 0x0100;
constexpr uint16_t INTERRUPT_OFFSET = 0x0104;
constexpr uint16_t RESIDENT_BYTES = 0x0200;
constexpr uint16_t STATUS_DONE = 0x0100;
// Error bit 0x8000, done bit 0x0100 and error code 3.
constexpr uint16_t STATUS_UNKNOWN_COMMAND = 0x8103;

uint16_t driver_segment = 0;
dos::far_addr request = 0;
std::string init_line;
bool ended_by_crlf = false;

void print(const char* s) {
    for (; *s; ++s) {
        dos::regs r;
        r.ax = 0x0200;
        r.dx = uint8_t(*s);
        dos::int86(0x21, r);
    }
}

void strategy(dos::regs& r) { request = dos::MK_FP(r.es, r.bx); }

void init() {
    dos::far_addr text = dos::peekl(request + 0x12);
    init_line.clear();
    for (int i = 0; i < 256; ++i) {
        char c = char(dos::peekb(text + uint32_t(i)));
        if (c == '\r' || c == '\n' || c == 0) {
            // Only a CR directly followed by LF counts; a lone LF or a zero ends the line but
            // leaves the flag false.
            ended_by_crlf = c == '\r' && dos::peekb(text + uint32_t(i + 1)) == '\n';
            break;
        }
        init_line.push_back(c);
    }
    dos::pokeb(request + 0x0D, 0);
    if (init_line.find("/NONE") != std::string::npos) {
        print("TESTDRV: nothing to serve, not installed\r\n");
        // Clearing bit 15 turns 0xC800 into 0x4800, a block device. With zero units and an end
        // address at the segment's start, DOS keeps none of it.
        dos::poke(dos::MK_FP(driver_segment, 4), uint16_t(dos::peek(dos::MK_FP(driver_segment, 4)) & 0x7FFF));
        dos::pokel(request + 0x0E, dos::MK_FP(driver_segment, 0));
        return;
    }
    dos::setvect_addr(testdrv::HEADER_VECTOR, dos::MK_FP(driver_segment, 0));
    dos::pokel(request + 0x0E, dos::MK_FP(driver_segment, RESIDENT_BYTES));
    print("TESTDRV: installed\r\n");
}

void ioctl_input() {
    std::string answer = init_line + (ended_by_crlf ? " [CR LF]" : " [no CR LF]");
    dos::far_addr buffer = dos::peekl(request + 0x0E);
    // The count field works both ways: it brings the buffer's size and takes back the bytes
    // written. A longer answer is cut, and no closing zero is added.
    uint16_t room = dos::peek(request + 0x12);
    uint16_t n = uint16_t(answer.size() < room ? answer.size() : room);
    dos::far_write(buffer, answer.data(), n);
    dos::poke(request + 0x12, n);
}

void interrupt(dos::regs&) {
    uint8_t command = dos::peekb(request + 2);
    uint16_t status = STATUS_DONE;
    if (command == testdrv::COMMAND_INIT) {
        init();
        // /S0: the status word stays as the loader left it, to show no status is required.
        if (init_line.find("/S0") != std::string::npos) return;
    } else if (command == testdrv::COMMAND_IOCTL_INPUT) ioctl_input();
    else status = STATUS_UNKNOWN_COMMAND;
    dos::poke(request + 3, status);
}

}  // namespace

extern "C" void kit_driver_load(uint16_t load_segment) {
    driver_segment = load_segment;
    dos::far_addr h = dos::MK_FP(load_segment, 0);
    // An all-ones link marks the last driver in the chain.
    dos::pokel(h, 0xFFFFFFFF);
    dos::poke(h + 4, 0xC800);  // character device, IOCTL supported
    dos::poke(h + 6, STRATEGY_OFFSET);
    dos::poke(h + 8, INTERRUPT_OFFSET);
    // The name field is exactly eight bytes with no terminator.
    dos::far_write(h + 10, "TESTDRV$", 8);
    dos::place_entry(dos::MK_FP(load_segment, STRATEGY_OFFSET), strategy);
    dos::place_entry(dos::MK_FP(load_segment, INTERRUPT_OFFSET), interrupt);
}
