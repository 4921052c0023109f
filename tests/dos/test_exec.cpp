// Loading and running program modules: exit codes, spawn, in-place exec,
// environment inheritance, and what the loader cleans up after a program.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dosrt/dos.h"
#include "tests/support/machine_fixture.h"

namespace {

// Runs small programs on an emulated DOS machine and checks what comes back: exit code, console
// text, free memory and file handles. The fixture installs one test program under two paths, so a
// program can start a copy of itself, and the first argument picks what that copy does. Some tests
// start the program from outside with pc::dos_run_program; others act as the running program and
// call dos::spawn. The console text builds up across runs on one machine.
constexpr const char* PROGRAM = "DOSTEST.EXE";

struct exec_machine : kit_test::test_machine {
    // options() has to be static, because it runs before the base class it configures has been
    // constructed.
    exec_machine() : kit_test::test_machine(options()) {
        install_program("C:\\BIN\\DOSTEST.EXE", PROGRAM);
        install_program("C:\\BIN\\CHILD.EXE", PROGRAM);
    }
    static kit_test::machine_options options() {
        kit_test::machine_options o;
        o.environment = {{"TONEKIT", "C:\\KEX16"}};
        return o;
    }
};

TEST(DosExec, ExitCodesFromReturnAndFromExitAtAnyDepth) {
    exec_machine tm;
    struct run_case {
        std::vector<std::string> args;
        int code;
    };
    // The spawning program answers its child's code plus one: a child returning 5 gives 6, and a
    // failed spawn's -1 gives 0. Codes keep only their low byte, so 300 comes back as 44.
    const run_case cases[] = {
        {{"return", "7"}, 7},
        {{"return", "300"}, 300 & 0xFF},
        {{"exit", "42"}, 42},
        {{"spawn", "C:\\BIN\\CHILD.EXE", "return", "5"}, 6},
        {{"spawn", "C:\\BIN\\CHILD.EXE", "exit", "9"}, 10},
        {{"spawn", "C:\\BIN\\NONE.EXE"}, 0},  // spawn answers -1
    };
    for (const run_case& c : cases) EXPECT_EQ(pc::dos_run_program(tm.m, "C:\\BIN\\DOSTEST.EXE", c.args), c.code) << c.args[0];
    EXPECT_EQ(pc::dos_run_program(tm.m, "C:\\BIN\\MISSING.EXE", {}), -1);
}

TEST(DosExec, ExitInTheTestBodyLeavesTheMachineUsable) {
    exec_machine tm;
    EXPECT_EQ(tm.run_until_exit([] { dos::exit(12); }), 12);
    EXPECT_TRUE(tm.m.interrupts_enabled);
    // A body that returns without calling dos::exit gives -1, which no one-byte exit code can
    // equal.
    EXPECT_EQ(tm.run_until_exit([] {}), -1);
    EXPECT_EQ(dos::spawn("C:\\BIN\\CHILD.EXE", {"return", "4"}), 4);
}

TEST(DosExec, ArgvZeroIsTheFullPathAndQuotedArgumentsSurvive) {
    exec_machine tm;
    // The lower-case relative name below is found through this directory, yet the program sees its
    // full upper-case path.
    ASSERT_EQ(dos::change_dir("C:\\BIN"), 0);
    EXPECT_EQ(pc::dos_run_program(tm.m, "dostest.exe", {"args", "a", "b c"}), 4);
    EXPECT_EQ(tm.console, "[C:\\BIN\\DOSTEST.EXE][args][a][b c]");
}

TEST(DosExec, InPlaceExecEndsTheCallerAndTheCalleesCodeIsTheRuns) {
    exec_machine tm;
    EXPECT_EQ(pc::dos_run_program(tm.m, "C:\\BIN\\DOSTEST.EXE", {"inplace", "C:\\BIN\\CHILD.EXE", "return", "3"}), 3);
    EXPECT_EQ(tm.console, "before\r\n");

    // Without clearing, the text of the first run would still stand before that of the second.
    tm.console.clear();
    EXPECT_EQ(pc::dos_run_program(tm.m, "C:\\BIN\\DOSTEST.EXE", {"inplace", "C:\\BIN\\NONE.EXE"}), 99);
    EXPECT_EQ(tm.console, "before\r\ninplace failed -1\r\n");
}

TEST(DosExec, EveryRunAndEveryCopyIsAFreshProgram) {
    exec_machine tm;
    EXPECT_EQ(pc::dos_run_program(tm.m, "C:\\BIN\\DOSTEST.EXE", {"loads"}), 1);
    EXPECT_EQ(pc::dos_run_program(tm.m, "C:\\BIN\\DOSTEST.EXE", {"loads"}), 1);
    EXPECT_EQ(pc::dos_run_program(tm.m, "C:\\BIN\\CHILD.EXE", {"loads"}), 1);
}

TEST(DosExec, ChildInheritsTheCurrentEnvironment) {
    exec_machine tm;
    ASSERT_EQ(dos::putenv("BLASTER=A220"), 0);
    EXPECT_EQ(dos::spawn("C:\\BIN\\CHILD.EXE", {"env", "BLASTER"}), 0);
    EXPECT_EQ(dos::spawn("C:\\BIN\\CHILD.EXE", {"env", "TONEKIT"}), 0);
    EXPECT_EQ(tm.console, "BLASTER=A220\r\nTONEKIT=C:\\KEX16\r\n");
}

TEST(DosExec, LoaderFlushesClosesAndFreesWhatTheProgramLeft) {
    exec_machine tm;
    // Taken before the child runs, so memory it left allocated would show as a smaller block
    // afterwards.
    uint16_t free_before = dos::largest_free_block();
    EXPECT_EQ(dos::spawn("C:\\BIN\\CHILD.EXE", {"leave-open", "C:\\OUT.TXT"}), 0);
    EXPECT_EQ(tm.read("C:\\OUT.TXT"), "data");
    EXPECT_EQ(dos::largest_free_block(), free_before);
    // Forty slots are more than the 35 handles expected, so the loop ends on a refused open and
    // not on the array's size.
    int handles[40];
    int opened = 0;
    while (opened < 40 && dos::open_file("C:\\OUT.TXT", dos::O_READ, handles[opened]) == 0) ++opened;
    EXPECT_EQ(opened, 35);  // every handle above the five standard ones is free again
    for (int i = 0; i < opened; ++i) dos::close_file(handles[i]);
}

TEST(DosExec, ResidentProgramKeepsItsHandlerAndMemory) {
    exec_machine tm;
    uint16_t free_before = dos::largest_free_block();
    EXPECT_EQ(dos::spawn("C:\\BIN\\CHILD.EXE", {"resident"}), 5);
    dos::regs r;
    // The handler the child installed still answers after the child has ended.
    dos::int86(0x60, r);
    EXPECT_EQ(r.ax, 0x6060);
    EXPECT_LT(dos::largest_free_block(), free_before);
    r = dos::regs{};
    r.ax = 0x4D00;
    dos::int86(0x21, r);
    EXPECT_EQ(r.ax, 0x0305);  // type 3: resident
}

TEST(DosExec, ExecErrorsNameTheFault) {
    exec_machine tm;
    tm.write("C:\\BIN\\TEXT.EXE", "MZ not a module");
    struct error_case {
        const char* path;
        uint16_t error;
    };
    const error_case cases[] = {{"C:\\BIN\\TEXT.EXE", 11}, {"C:\\BIN\\NONE.EXE", 2}, {"C:\\NODIR\\X.EXE", 3}};
    dos::far_addr block = dos::far_malloc(256);
    ASSERT_NE(block, 0u);
    dos::far_fill(block, 0, 256);
    // Stored low byte first, this gives a length byte of 0 followed by the carriage return 0Dh.
    dos::poke(block + 0x40, 0x0D00);  // an empty command tail
    dos::pokel(block + 2, block + 0x40);
    for (const error_case& c : cases) {
        dos::far_write(block + 0x80, c.path, std::strlen(c.path) + 1);
        dos::regs r;
        r.ax = 0x4B00;
        // DX and BX are plain offsets into this segment, which relies on the block starting at
        // offset zero.
        r.ds = r.es = dos::FP_SEG(block);
        r.dx = 0x80;
        r.bx = 0;
        dos::int86(0x21, r);
        EXPECT_TRUE(r.carry()) << c.path;
        EXPECT_EQ(r.ax, c.error) << c.path;
    }
    dos::far_free(block);
}

}  // namespace
