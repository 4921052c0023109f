// The runtime's machine access: calls go through the vector table where hooks
// see them, program handlers receive IRQs, far memory wraps like a real CPU.
#include <gtest/gtest.h>

#include "platform/dosrt/dos.h"
#include "tests/support/machine_fixture.h"

namespace {

// Installs handlers and entry points on an emulated machine and checks that the runtime's own
// calls, IRQs and far memory accesses reach them as on a real PC. Handlers receive nothing but the
// registers, so they report through variables at namespace scope, which each test resets before
// use. A hook's previous vector must be saved before the hook goes in, since the hook chains to
// it, and is put back before the machine goes away.
struct int21_spy {
    std::vector<uint8_t> functions;
    dos::far_addr previous = 0;
};
int21_spy spy;

void int21_hook(dos::regs& r) {
    spy.functions.push_back(r.ah());
    dos::chain_intr(spy.previous, r);
}

TEST(DosRuntime, RuntimeCallsPassThroughAHookedInt21) {
    kit_test::test_machine tm;
    spy = int21_spy{};
    spy.previous = dos::getvect(0x21);
    dos::setvect(0x21, int21_hook);
    int h = -1;
    ASSERT_EQ(dos::create_file("C:\\HOOKED.TXT", 0, h), 0);
    dos::close_file(h);
    dos::setvect_addr(0x21, spy.previous);
    // AH 3Ch creates and 3Eh closes. The exact list also shows that putting the vector back makes
    // no INT 21h call.
    EXPECT_EQ(spy.functions, (std::vector<uint8_t>{0x3C, 0x3E}));
    EXPECT_TRUE(tm.exists("C:\\HOOKED.TXT"));
}

volatile uint8_t irq3_seen = 0;

void irq3_handler(dos::regs&) {
    irq3_seen = irq3_seen + 1;
    dos::outp(0x20, 0x20);  // EOI
}

TEST(DosRuntime, ProgramHandlerGetsItsIrqOnlyWhileInterruptsAreEnabled) {
    kit_test::test_machine tm;
    irq3_seen = 0;
    // IRQ 0-7 arrive at vectors 08h-0Fh, so IRQ 3 is 0Bh; its mask bit is 1 << 3 = 08h.
    dos::far_addr saved = dos::getvect(0x0B);
    dos::setvect(0x0B, irq3_handler);
    dos::outp(0x21, uint8_t(dos::inp(0x21) & ~0x08));
    dos::disable();
    pc::raise_irq(tm.m, 3);
    dos::idle();
    EXPECT_EQ(irq3_seen, 0);
    EXPECT_FALSE(dos::interrupts_enabled());
    dos::enable();
    // The request stayed pending while interrupts were off, and enable() itself delivers it, with
    // no idle() needed.
    EXPECT_EQ(irq3_seen, 1);
    pc::lower_irq(tm.m, 3);
    dos::setvect_addr(0x0B, saved);
}

void answer_entry(dos::regs& r) { r.ax = uint16_t(r.bx + 1); }

TEST(DosRuntime, EntriesAtChosenAddressesAndFarMemoryWrap) {
    kit_test::test_machine tm;
    const dos::far_addr at = dos::MK_FP(0x9000, 0x0012);
    dos::place_entry(at, answer_entry);
    dos::regs r;
    r.bx = 41;
    dos::far_call(at, r);
    EXPECT_EQ(r.ax, 42);
    EXPECT_EQ(dos::entry_address(answer_entry), dos::entry_address(answer_entry));

    // Low word 3344h fills FFFEh-FFFFh; high word 1122h continues at 0000h of the same segment,
    // not in the next one.
    dos::pokel(dos::MK_FP(0x2000, 0xFFFE), 0x11223344);
    EXPECT_EQ(dos::peek(dos::MK_FP(0x2000, 0xFFFE)), 0x3344);
    EXPECT_EQ(dos::peek(dos::MK_FP(0x2000, 0x0000)), 0x1122);  // the offset wraps in the segment
    EXPECT_THROW(dos::reboot(), pc::machine_reboot);
}

TEST(DosRuntime, TwoMachinesKeepTheirOwnDrivesAndPrograms) {
    kit_test::test_machine first;
    dos::FILE* f = dos::fopen("C:\\ONE.TXT", "w");
    {
        kit_test::test_machine second;  // binds itself while it lives
        dos::FILE* g = dos::fopen("C:\\TWO.TXT", "w");
        dos::fputs("2", g);
        dos::fclose(g);
        EXPECT_TRUE(second.exists("C:\\TWO.TXT"));
    }
    // The first machine is bound again once the inner scope ends, so this older stream still
    // writes to its own drive.
    dos::fputs("1", f);
    dos::fclose(f);
    EXPECT_EQ(first.read("C:\\ONE.TXT"), "1");
    EXPECT_FALSE(first.exists("C:\\TWO.TXT"));
}

std::string int29_seen;
dos::far_addr int29_previous = 0;

void int29_hook(dos::regs& r) {
    int29_seen += char(r.al());
    dos::chain_intr(int29_previous, r);
}

// Direct console output goes through INT 29h, as DOS's console does, so a
// hook there sees it; the console still shows it.
TEST(DosRuntime, DirectConsoleOutputPassesThroughAHookedInt29) {
    kit_test::test_machine tm;
    int29_seen.clear();
    int29_previous = dos::getvect(0x29);
    dos::setvect(0x29, int29_hook);
    tm.console.clear();
    dos::cputs("AB");
    dos::cprintf("%d\r\n", 7);
    dos::setvect_addr(0x29, int29_previous);
    EXPECT_EQ(int29_seen, "AB7\r\n");
    EXPECT_EQ(tm.console, "AB7\r\n");
}

// The environment is the block the program's PSP names, wherever it was moved.
TEST(DosRuntime, EnvironmentIsTheBlockThePspNames) {
    kit_test::machine_options o;
    o.environment = {{"PLACE", "first"}};
    kit_test::test_machine tm(o);
    EXPECT_STREQ(dos::getenv("PLACE"), "first");
    // The variables end with an empty string, then come a count word of 1 and the program's path,
    // closed by the literal's own NUL.
    const char block[] = "PLACE=second\0\0\1\0C:\\MOVED.EXE";
    uint16_t seg = 0;
    // Two 16-byte paragraphs hold the 29 bytes of the block.
    ASSERT_EQ(dos::alloc_mem(2, seg), 0);
    dos::far_write(dos::MK_FP(seg, 0), block, sizeof block);
    dos::regs r;
    r.ax = 0x6200;
    dos::int86(0x21, r);
    // Function 62h returned the PSP segment in BX; the word at 2Ch there is the environment's
    // segment.
    dos::poke(dos::MK_FP(r.bx, 0x2C), seg);
    EXPECT_STREQ(dos::getenv("PLACE"), "second");
    EXPECT_STREQ(dos::program_path(), "C:\\MOVED.EXE");
    // Only 3 bytes are spare and this needs 9 with its NUL, so putenv must cope with a full block.
    ASSERT_EQ(dos::putenv("MORE=yes"), 0);
    EXPECT_STREQ(dos::getenv("MORE"), "yes");
}

}  // namespace
