// A test program for pcsim's end-to-end runs; the first argument picks what it does.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dosrt/dos.h"
#include "platform/realmode/module.h"
#include "tests/pcsim/progs/testdrv_protocol.h"

namespace {

constexpr uint16_t PIC_COMMAND = 0x20;
constexpr uint16_t PIC_MASK = 0x21;
constexpr uint8_t EOI = 0x20;
constexpr uint8_t IRQ5_VECTOR = 0x0D;
constexpr uint8_t IRQ5_BIT = 0x20;
constexpr uint16_t TEST_DEVICE = 0x2E0;
constexpr uint32_t TICKS_30_S = 546;  // 18.2 a second

volatile uint8_t irq_seen = 0;

void irq5_handler(dos::regs&) {
    irq_seen = 1;
    dos::outp(TEST_DEVICE, 0x02);  // acknowledge
    dos::outp(PIC_COMMAND, EOI);
}

// Sends IOCTL input to the test driver through its strategy and interrupt entries.
int ask_driver() {
    dos::far_addr header = dos::getvect(testdrv::HEADER_VECTOR);
    if (!header) return 1;
    uint16_t seg = dos::FP_SEG(header);
    dos::far_addr strategy = dos::MK_FP(seg, dos::peek(header + 6));
    dos::far_addr interrupt = dos::MK_FP(seg, dos::peek(header + 8));
    dos::far_addr request = dos::far_malloc(64);
    dos::far_addr buffer = dos::far_malloc(128);
    dos::far_fill(request, 0, 64);
    dos::pokeb(request + 0, 0x14);
    dos::pokeb(request + 2, testdrv::COMMAND_IOCTL_INPUT);
    dos::pokel(request + 0x0E, buffer);
    dos::poke(request + 0x12, 127);
    dos::regs r;
    r.es = dos::FP_SEG(request);
    r.bx = dos::FP_OFF(request);
    dos::far_call(strategy, r);
    dos::far_call(interrupt, r);
    uint16_t status = dos::peek(request + 3);
    uint16_t n = dos::peek(request + 0x12);
    char text[128] = {};
    dos::far_read(buffer, text, n < 127 ? n : 127);
    dos::printf("driver status %04X: %s\n", status, text);
    dos::far_free(buffer);
    dos::far_free(request);
    return 0;
}

int files_on_a_and_c() {
    dos::FILE* in = dos::fopen("A:\\INPUT.TXT", "r");
    if (!in) {
        dos::printf("no A:\\INPUT.TXT\n");
        return 1;
    }
    char line[80] = {};
    dos::fgets(line, sizeof line, in);
    dos::fclose(in);
    line[std::strcspn(line, "\r\n")] = 0;
    dos::FILE* out = dos::fopen("C:\\OUT.TXT", "w");
    dos::fprintf(out, "from A: %s\n", line);
    dos::fclose(out);
    dos::FILE* back = dos::fopen("A:\\BACK.TXT", "wb");
    dos::fputs("written on A:", back);
    dos::fclose(back);
    dos::printf("read A: \"%s\"\n", line);
    return 0;
}

// Channel 1, memory to device, single mode; IRQ 5 at terminal count.
int dma_and_irq() {
    constexpr uint16_t BYTES = 200;
    dos::far_addr buf = dos::far_malloc(512);
    uint32_t linear = (uint32_t(dos::FP_SEG(buf)) << 4) + dos::FP_OFF(buf);
    if ((linear & 0xFFFF) + BYTES > 0x10000) linear += BYTES;  // stay inside one 64 KB page
    unsigned sum = 0;
    for (uint16_t i = 0; i < BYTES; ++i) {
        dos::pokeb(dos::MK_FP(uint16_t(linear >> 4), uint16_t((linear & 0xF) + i)), uint8_t(i * 7));
        sum += uint8_t(i * 7);
    }
    dos::far_addr old = dos::getvect(IRQ5_VECTOR);
    dos::setvect(IRQ5_VECTOR, irq5_handler);
    dos::outp(PIC_MASK, uint8_t(dos::inp(PIC_MASK) & ~IRQ5_BIT));
    dos::outp(0x0A, 0x05);  // mask channel 1
    dos::outp(0x0C, 0x00);
    dos::outp(0x0B, 0x49);  // single, read (memory to device), channel 1
    dos::outp(0x02, uint8_t(linear));
    dos::outp(0x02, uint8_t(linear >> 8));
    dos::outp(0x83, uint8_t(linear >> 16));
    dos::outp(0x03, uint8_t(BYTES - 1));
    dos::outp(0x03, uint8_t((BYTES - 1) >> 8));
    dos::outp(0x0A, 0x01);  // unmask
    dos::outp(TEST_DEVICE, 0x01);
    uint32_t start = dos::bios_ticks();
    while (!irq_seen && dos::bios_ticks() - start < 18) dos::idle();
    unsigned count = dos::inp(TEST_DEVICE + 2) | (dos::inp(TEST_DEVICE + 3) << 8);
    dos::printf("irq 5 %s: %u bytes, sum %s\n", irq_seen ? "seen" : "missing", count,
                dos::inp(TEST_DEVICE + 1) == uint8_t(sum) ? "right" : "wrong");
    dos::outp(PIC_MASK, uint8_t(dos::inp(PIC_MASK) | IRQ5_BIT));
    dos::setvect_addr(IRQ5_VECTOR, old);
    dos::far_free(buf);
    return irq_seen ? 0 : 1;
}

void thirty_second_timeout() {
    uint32_t start = dos::bios_ticks();
    while (!dos::kbhit() && dos::bios_ticks() - start < TICKS_30_S) dos::idle();
    dos::printf("no key in %lu ticks\n", static_cast<unsigned long>(dos::bios_ticks() - start));
}

int main_scenario() {
    const char* var = dos::getenv("KITVAR");
    dos::printf("KITVAR=%s\n", var ? var : "(unset)");
    ask_driver();
    files_on_a_and_c();
    dma_and_irq();
    thirty_second_timeout();
    dos::printf("exec in place\n");
    dos::exec_in_place("C:\\BIN\\CHILD.EXE", {"child", "42"});
    dos::printf("exec came back\n");
    return 99;
}

// Runs each line of a file through the command processor.
int shell_commands(const char* list) {
    dos::FILE* f = dos::fopen(list, "r");
    if (!f) return 1;
    char line[128];
    while (dos::fgets(line, sizeof line, f)) {
        line[std::strcspn(line, "\r\n")] = 0;
        dos::printf("[%s] -> %d\n", line, dos::system(line));
    }
    dos::fclose(f);
    return 0;
}

// READ LONG of `count` sectors from `lba` on CD-ROM drive E: through the
// extensions' device request call; the request's status word.
uint16_t read_long(dos::far_addr request, dos::far_addr buffer, uint32_t lba, uint16_t count) {
    dos::far_fill(request, 0, 27);
    dos::pokeb(request + 0, 27);
    dos::pokeb(request + 2, 128);  // READ LONG
    dos::pokel(request + 14, buffer);
    dos::poke(request + 18, count);
    dos::pokel(request + 20, lba);
    dos::regs r;
    r.ax = 0x1510;
    r.cx = 4;  // E:
    r.es = dos::FP_SEG(request);
    r.bx = dos::FP_OFF(request);
    dos::int86(0x2F, r);
    return dos::peek(request + 3);
}

// Twice, each after a key: the volume name, then the disc's first sectors
// read in runs of 16 until one fails. A read right after a disc change is
// tried once more, as DOS does.
int read_discs(unsigned sectors) {
    constexpr uint16_t RUN = 16;
    dos::far_addr request = dos::far_malloc(32);
    dos::far_addr buffer = dos::far_malloc(RUN * 2048u);
    for (int pass = 1; pass <= 2; ++pass) {
        dos::getch();
        uint16_t status = read_long(request, buffer, 16, 1);
        if (status & 0x8000) {
            dos::printf("pass %d: first read %04X\n", pass, status);
            status = read_long(request, buffer, 16, 1);
        }
        char volume[33] = {};
        dos::far_read(buffer + 40, volume, 32);
        for (int i = 31; i >= 0 && (volume[i] == ' ' || volume[i] == 0); --i) volume[i] = 0;
        unsigned done = 0;
        while (!(status & 0x8000) && done < sectors) {
            status = read_long(request, buffer, 32 + done, RUN);
            if (!(status & 0x8000)) done += RUN;
        }
        dos::printf("pass %d: %s, %u sectors, status %04X\n", pass, volume, done, status);
    }
    dos::far_free(buffer);
    dos::far_free(request);
    return 0;
}

// Makes C:\SUB\NEW with a file in it, deletes C:\SUB\OLD.TXT and renames
// C:\SUB\A.TXT to B.TXT: entries made, removed and renamed in one folder.
int change_entries() {
    const char dir[] = "C:\\SUB\\NEW";
    dos::far_addr name = dos::far_malloc(sizeof dir);
    for (size_t i = 0; i < sizeof dir; ++i) dos::pokeb(name + uint32_t(i), uint8_t(dir[i]));
    dos::regs r;
    r.ax = 0x3900;
    r.ds = dos::FP_SEG(name);
    r.dx = dos::FP_OFF(name);
    dos::int86(0x21, r);
    dos::far_free(name);
    int h = -1;
    uint16_t written = 0;
    int failed = (r.flags & pc::FLAG_CARRY) ? 1 : 0;
    failed |= dos::create_file("C:\\SUB\\NEW\\F.TXT", 0, h);
    if (h >= 0) {
        failed |= dos::write_file(h, "made\r\n", 6, written);
        failed |= dos::close_file(h);
    }
    failed |= dos::delete_file("C:\\SUB\\OLD.TXT");
    failed |= dos::rename_file("C:\\SUB\\A.TXT", "C:\\SUB\\B.TXT");
    dos::printf(failed ? "failed\n" : "made\n");
    return failed;
}

// Polls for input the way the named service is polled, until some comes.
int poll_for_input(const std::string& how) {
    for (;;) {
        dos::regs r;
        if (how == "bios01" || how == "bios11") {
            r.ax = how == "bios01" ? 0x0100 : 0x1100;
            dos::int86(0x16, r);
            if (!(r.flags & pc::FLAG_ZERO)) break;
        } else if (how == "dos") {
            if (dos::kbhit()) break;
        } else if (how == "mouse") {
            r.ax = 0x0005;  // button press data, left button
            r.bx = 0;
            dos::int86(0x33, r);
            if (r.bx) {
                dos::printf("click\n");
                return 0;
            }
        } else {
            return 2;
        }
        dos::idle();
    }
    dos::printf("key %c\n", dos::getch());
    return 0;
}

}  // namespace

extern "C" int kit_program_entry(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "main") return main_scenario();
    if (mode == "child") {
        dos::printf("child runs with %s\n", argc > 2 ? argv[2] : "-");
        return argc > 2 ? std::atoi(argv[2]) : 0;
    }
    if (mode == "getkey") {
        int c = dos::getch();
        dos::printf("key %c\n", c);
        return 0;
    }
    if (mode == "hidden") {  // the cursor hidden, then as "words"
        dos::regs r;
        r.ax = 0x0100;
        r.cx = 0x2000;
        dos::int86(0x10, r);
        mode = "words";
    }
    if (mode == "words") {  // a box corner, then the BIOS words of N keys as INT 16h gives them
        dos::printf("%c words:", 0xC9);
        for (int n = std::atoi(argc > 2 ? argv[2] : "1"); n > 0; --n) {
            dos::regs r;
            r.ax = 0x1000;
            dos::int86(0x16, r);
            dos::printf(" %04X", r.ax);
        }
        dos::printf(" end\n");
        return 0;
    }
    if (mode == "reboot") {
        dos::printf("rebooting\n");
        dos::reboot();
    }
    if (mode == "shell") return shell_commands(argc > 2 ? argv[2] : "");
    if (mode == "label") {  // A:\LABEL.TXT's first line, before and after a key
        for (int pass = 0; pass < 2; ++pass) {
            char line[40] = "none";
            if (dos::FILE* f = dos::fopen("A:\\LABEL.TXT", "r")) {
                if (!dos::fgets(line, sizeof line, f)) line[0] = 0;
                dos::fclose(f);
            }
            dos::printf("label %s", line);
            if (pass == 0) dos::getch();
        }
        return 0;
    }
    if (mode == "cdread") return read_discs(unsigned(std::atoi(argc > 2 ? argv[2] : "0")));
    if (mode == "make") return change_entries();
    if (mode == "poll") return poll_for_input(argc > 2 ? argv[2] : "");
    if (mode == "held") {  // how many keys a program reads while keys wait (through DOS, or "bios01")
        bool bios = argc > 2 && std::strcmp(argv[2], "bios01") == 0;
        auto key_waits = [bios] {
            if (!bios) return dos::kbhit() != 0;
            dos::regs r;
            r.ax = 0x0100;
            dos::int86(0x16, r);
            return (r.flags & pc::FLAG_ZERO) == 0;
        };
        while (!key_waits()) dos::idle();
        int waiting = 0;
        while (key_waits()) {
            if (dos::getch() == 0) dos::getch();
            ++waiting;
        }
        dos::printf("%d keys waiting\n", waiting);
        return 0;
    }
    if (mode == "clicks") {  // N left presses as a window loop reads them: the keyboard looked at first
        int seen = 0;
        while (seen < std::atoi(argc > 2 ? argv[2] : "1")) {
            dos::regs r;
            r.ax = 0x0100;
            dos::int86(0x16, r);
            r.ax = 0x0005;
            r.bx = 0;
            dos::int86(0x33, r);
            if (r.bx) {
                dos::printf("press %u at %u,%u\n", r.bx, r.cx, r.dx);
                ++seen;
            } else {
                dos::idle();
            }
        }
        return 0;
    }
    if (mode == "print") {  // prints for S seconds after one look for a key, then takes the key
        dos::kbhit();
        for (int tenths = std::atoi(argc > 2 ? argv[2] : "0") * 10; tenths > 0; --tenths) {
            dos::printf(".");
            dos::delay(100);
        }
        if (dos::kbhit()) dos::printf("\nkey %c\n", dos::getch());
        else dos::printf("\nno key\n");
        return 0;
    }
    if (mode == "wait") {
        dos::delay(unsigned(std::atoi(argc > 2 ? argv[2] : "0")) * 1000u);
        return 0;
    }
    dos::printf("usage: TESTPROG main|child N|getkey|words N|reboot|shell FILE|wait S|label|clicks N|print S\n");
    return 2;
}
