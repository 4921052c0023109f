// Critical errors, Ctrl-Break, drive IOCTL, the Windows checks, version,
// date and time, free space, and the unsupported-function answer.
#include <gtest/gtest.h>

#include "platform/bios/bios.h"
#include "platform/bios/keyboard.h"
#include "platform/dosrt/dos.h"
#include "tests/support/machine_fixture.h"

namespace {

// What the program's critical-error handler saw, and what it answers.
struct critical_probe {
    int calls = 0;
    // Copies of the registers on entry: AH carries the flags, AL the drive, and the low byte of DI
    // the error.
    uint8_t ah = 0, al = 0;
    uint16_t di = 0;
    // The DOS answers in AL are 0 ignore, 1 retry, 2 abort and 3 fail, so an untouched probe fails
    // the call.
    uint8_t answer = 3;
    int own_error = -1;                  // >= 0: the handler fails the call with its own code
    pc::machine* insert_into = nullptr;  // "retry" after putting a diskette in
    std::string diskette;
};
// Global because an interrupt handler gets nothing but the registers. Tests assign a new probe
// before each scenario so that counts and answers do not carry over.
critical_probe probe;

// Records what DOS passed in, then plays the answer the test prepared. The diskette goes in before
// the answer is given, because a retry looks at the drive again straight afterwards.
void critical_handler(dos::regs& r) {
    ++probe.calls;
    probe.ah = r.ah();
    probe.al = r.al();
    probe.di = r.di;
    if (probe.insert_into) pc::dos_insert_diskette(*probe.insert_into, 'A', probe.diskette);
    // Ends the failing call with the given code, so the answer in AL does not decide that case.
    if (probe.own_error >= 0) dos::hardretn(probe.own_error);
    r.set_al(probe.answer);
}

// A machine with a drive A: in the wanted state; C: is there as well, as the tests write to it.
kit_test::machine_options floppy_machine(bool inserted, bool write_protected) {
    kit_test::machine_options o;
    o.a = {.present = true, .inserted = inserted, .write_protected = write_protected};
    return o;
}

TEST(DosCriticalError, DefaultHandlerFailsTheCallWithTheDosError) {
    kit_test::test_machine empty(floppy_machine(false, false));
    int h = -1;
    // With no handler installed by the program, the critical error turns into an ordinary return
    // code, 21 for a drive that is not ready.
    EXPECT_EQ(dos::open_file("A:\\DISK1", dos::O_READ, h), 21);
    dos::ffblk f;
    EXPECT_EQ(dos::find_first("A:\\*.*", 0, f), 21);
    EXPECT_EQ(dos::create_file("C:\\FINE.TXT", 0, h), 0);  // other drives carry on
    dos::close_file(h);
}

TEST(DosCriticalError, WriteProtectedDisketteReadsButRefusesWrites) {
    kit_test::test_machine tm(floppy_machine(true, true));
    // Written through the host folder, so the write protection DOS applies does not stop it.
    tm.write("A:\\DISK1", "list");
    int h = -1;
    // Opening for writing is still allowed on a protected diskette; the refusal with 19 comes at
    // the first write.
    ASSERT_EQ(dos::open_file("A:\\DISK1", dos::O_READWRITE, h), 0);
    char buf[4];
    uint16_t n = 0;
    EXPECT_EQ(dos::read_file(h, buf, 4, n), 0);
    EXPECT_EQ(dos::write_file(h, "x", 1, n), 19);
    dos::close_file(h);
    EXPECT_EQ(dos::create_file("A:\\NEW", 0, h), 19);
    EXPECT_EQ(dos::delete_file("A:\\DISK1"), 19);
    EXPECT_EQ(dos::make_dir("A:\\DIR"), 19);
    EXPECT_EQ(tm.read("A:\\DISK1"), "list");
}

TEST(DosCriticalError, ProgramHandlerSeesTheErrorAndItsAnswerCounts) {
    kit_test::test_machine tm(floppy_machine(false, false));
    probe = critical_probe{};
    // Replaces the default handler for the rest of this test, so the scenarios below differ only
    // in the probe.
    dos::setvect(0x24, critical_handler);
    int h = -1;
    EXPECT_EQ(dos::open_file("A:\\DISK1", dos::O_READ, h), 21);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.al, 0);         // drive A:
    EXPECT_EQ(probe.di & 0xFF, 2);  // drive not ready
    EXPECT_EQ(probe.ah & 0x80, 0);  // a disk error
    EXPECT_EQ(probe.ah & 0x38, 0x38);  // fail, retry and ignore allowed

    // The handler names the error the call returns.
    probe = critical_probe{};
    probe.own_error = 2;
    EXPECT_EQ(dos::open_file("A:\\DISK1", dos::O_READ, h), 2);
    EXPECT_EQ(dos::create_file("A:\\DISK1", 0, h), 2);
    // Two calls failed and each asked the handler once.
    EXPECT_EQ(probe.calls, 2);

    // Retry after the diskette went in: the call succeeds.
    probe = critical_probe{};
    probe.answer = 1;
    probe.insert_into = &tm.m;
    probe.diskette = tm.new_diskette("one");
    // The new diskette's folder lies beside the drive folder, and the file has to be in it before
    // the retry looks.
    tm.write("C:\\..\\disk-one\\DISK1", "1");
    EXPECT_EQ(dos::open_file("A:\\DISK1", dos::O_READ, h), 0);
    // One call to the handler is enough: the retry found the file and raised no further error.
    EXPECT_EQ(probe.calls, 1);
    dos::close_file(h);

    // Abort ends the program.
    pc::dos_insert_diskette(tm.m, 'A', "");
    probe = critical_probe{};
    probe.answer = 2;
    try {
        // Abort leaves through an exception, so getting past this line is itself a failure.
        dos::open_file("A:\\DISK1", dos::O_READ, h);
        ADD_FAILURE() << "abort returned";
    } catch (const pc::program_exit& e) {
        // Termination type 2 marks an end by critical error, as against 1 for Ctrl-C and 3 for
        // staying resident.
        EXPECT_EQ(e.type, 2);
    }
}

TEST(DosCriticalError, HandlerEndsWithTheProgramThatInstalledIt) {
    kit_test::test_machine tm(floppy_machine(false, false));
    tm.install_program("C:\\CHILD.EXE", "DOSTEST.EXE");
    dos::far_addr before = dos::getvect(0x24);
    EXPECT_EQ(dos::spawn("C:\\CHILD.EXE", {"hook24"}), 0);
    // The child replaced the vector and ended without staying resident, so its parent's handler
    // has to be back.
    EXPECT_EQ(dos::getvect(0x24), before);
}

TEST(DosDrives, SwappingDiskettesChangesWhatTheDriveShows) {
    kit_test::test_machine tm(floppy_machine(true, false));
    tm.write("A:\\DISK1", "first");
    std::string second = tm.new_diskette("two");
    int h = -1;
    ASSERT_EQ(dos::open_file("A:\\DISK1", dos::O_READ, h), 0);
    dos::close_file(h);
    pc::dos_insert_diskette(tm.m, 'A', "");
    EXPECT_EQ(dos::open_file("A:\\DISK1", dos::O_READ, h), 21);
    pc::dos_insert_diskette(tm.m, 'A', second);
    // Error 2 and no longer 21: the drive is ready again, but the second diskette has no such
    // file.
    EXPECT_EQ(dos::open_file("A:\\DISK1", dos::O_READ, h), 2);
    // The swap also has to reach the BIOS, whose changed mark tells that a different diskette may
    // be in the drive.
    EXPECT_TRUE(tm.m.bios->floppy[0].changed);
}

TEST(DosDrives, IoctlRemovableAndRemote) {
    kit_test::machine_options o = floppy_machine(true, false);
    // N is the fourteenth letter, which is why the table asks for drive 14.
    o.remote_drive = 'N';
    kit_test::test_machine tm(o);
    struct ioctl_case {
        int drive;  // 0 = current, 1 = A:
        int error;
        bool removable, remote;
    };
    const ioctl_case cases[] = {
        {1, 0, true, false},    // A:
        {3, 0, false, false},   // C:
        {0, 0, false, false},   // the current drive, C:
        {14, 0, false, true},   // N: remote answers fixed and remote
        {4, 15, false, false},  // D: none
    };
    for (const ioctl_case& c : cases) {
        bool removable = false, remote = false;
        // Both queries have to agree on whether the drive exists; their answers are compared only
        // when it does.
        EXPECT_EQ(dos::ioctl_removable(c.drive, removable), c.error) << c.drive;
        EXPECT_EQ(dos::ioctl_remote(c.drive, remote), c.error) << c.drive;
        if (c.error == 0) {
            EXPECT_EQ(removable, c.removable) << c.drive;
            EXPECT_EQ(remote, c.remote) << c.drive;
        }
    }
}

TEST(DosDrives, FreeSpaceOfAMappedDriveAndNoneOfAMissingOne) {
    kit_test::test_machine tm;
    dos::disk_free d;
    // Drives count from 1 for A: here, so 3 is C: and 5 is the unmapped E:.
    ASSERT_EQ(dos::get_disk_free(3, d), 0);
    EXPECT_EQ(d.bytes_per_sector, 512);
    EXPECT_GT(d.free_clusters, 0);
    EXPECT_GE(d.total_clusters, d.free_clusters);
    EXPECT_EQ(dos::get_disk_free(5, d), 15);
}

TEST(DosMultiplex, WindowsChecksAnswerAsTheMachineSays) {
    struct windows_case {
        pc::windows_mode mode;
        uint8_t al_1600, al_4680;
    };
    // 1600h puts the major version in AL for enhanced mode only, and 4680h clears AL for standard
    // mode only. The 80h in the other rows is the low byte of the request, left as it was.
    const windows_case cases[] = {
        {pc::windows_mode::none, 0x00, 0x80},
        {pc::windows_mode::standard, 0x00, 0x00},
        {pc::windows_mode::enhanced, 0x03, 0x80},
    };
    for (const windows_case& c : cases) {
        kit_test::machine_options o;
        o.dos.windows = c.mode;
        kit_test::test_machine tm(o);
        dos::regs r;
        r.ax = 0x1600;
        dos::int86(0x2F, r);
        EXPECT_EQ(r.al(), c.al_1600) << int(c.mode);
        r.ax = 0x4680;
        dos::int86(0x2F, r);
        EXPECT_EQ(r.al(), c.al_4680) << int(c.mode);
        // A multiplex number nobody answers has to come back with AX unchanged.
        r.ax = 0x1234;
        dos::int86(0x2F, r);
        EXPECT_EQ(r.ax, 0x1234);
    }
}

// Returning with carry clear tells DOS to carry on with the interrupted call and not to end the
// program.
void break_ignored(dos::regs& r) { r.set_carry(false); }

TEST(DosBreak, CtrlBreakRunsInt23AtTheNextConsoleCall) {
    kit_test::test_machine tm;
    dos::regs r;
    dos::int86(0x1B, r);  // the keyboard BIOS saw Ctrl-Break
    try {
        // The interrupt above only leaves a mark; the program ends at this call, the first to look
        // at the console.
        dos::kbhit();
        ADD_FAILURE() << "the default handler did not end the program";
    } catch (const pc::program_exit& e) {
        EXPECT_EQ(e.type, 1);
    }
    EXPECT_EQ(tm.console, "^C\r\n");

    dos::setvect(0x23, break_ignored);
    // The first break was used up when it ended the program, so a new one is needed to try the
    // hook.
    dos::int86(0x1B, r);
    EXPECT_EQ(dos::kbhit(), 0);  // the hook let the program go on
}

TEST(DosBreak, AHandleWriteToTheConsoleIsAConsoleCallButAFileWriteIsNot) {
    kit_test::test_machine tm;
    int counted = 0;
    // A handler without captures cannot reach a local variable, so it counts through this static
    // pointer. The pointer is set in a separate statement because a static's initialiser runs just
    // once, even if the test is repeated.
    static int* hits = nullptr;
    hits = &counted;
    dos::setvect(0x23, [](dos::regs& r) { ++*hits; r.set_carry(false); });
    dos::regs brk;
    // The break stays pending through the file create and write below, until something touches the
    // console.
    dos::int86(0x1B, brk);
    int h = -1;
    ASSERT_EQ(dos::create_file("C:\\OUT.TXT", 0, h), 0);
    uint16_t n = 0;
    ASSERT_EQ(dos::write_file(h, "x", 1, n), 0);
    EXPECT_EQ(counted, 0) << "BREAK is off: a disk file write does not look";
    ASSERT_EQ(dos::write_file(1, "y", 1, n), 0);
    // Exactly one: the console write sees the pending break and uses it up.
    EXPECT_EQ(counted, 1);
    dos::close_file(h);
}

// CON output turns TAB into blanks up to the next 8-column stop, on the
// screen and in what the console shows, whichever output call carries it.
TEST(DosConsole, TabGoesToTheNextEightColumnStopOnEveryOutputPath) {
    // After ab the column is 2, so the tab gives six blanks; after seven digits it gives one, and
    // after eight a full eight up to column 16. In the last line the backspace moves from column 3
    // to 2, so six blanks follow.
    const std::string text = "ab\tc\r\n\tX\r\n1234567\tY\r\n12345678\tZ\r\nabc\b\tW\r\n";
    const std::string shown = "ab      c\r\n        X\r\n1234567 Y\r\n12345678        Z\r\nabc\b      W\r\n";
    // The console text keeps the backspace as a character, but on the screen the first blank
    // overwrites the c, so the last row reads ab and then W.
    const char* const screen_rows[] = {"ab      c", "        X", "1234567 Y", "12345678        Z", "ab      W"};
    enum path { CHAR_OUT, STRING_OUT, HANDLE_WRITE };
    for (path p : {CHAR_OUT, STRING_OUT, HANDLE_WRITE}) {
        // A new machine for each path, so the column, screen and console text start afresh.
        kit_test::test_machine tm;
        dos::regs r;
        r.ax = 0x0003;  // text mode, cursor home
        dos::int86(0x10, r);
        if (p == CHAR_OUT) {
            for (char ch : text) {
                r = dos::regs{};
                // Function 02h prints the one character in DL, so the column has to be remembered
                // from call to call.
                r.set_ah(0x02);
                r.set_dl(uint8_t(ch));
                dos::int86(0x21, r);
            }
        } else if (p == STRING_OUT) {
            dos::far_addr buf = dos::far_malloc(uint32_t(text.size() + 1));
            ASSERT_NE(buf, 0u);
            // Function 09h prints up to a dollar sign, which is not shown itself; the extra byte
            // in the buffer is for it.
            dos::far_write(buf, (text + "$").data(), text.size() + 1);
            r = dos::regs{};
            r.set_ah(0x09);
            r.ds = dos::FP_SEG(buf);
            r.dx = dos::FP_OFF(buf);
            dos::int86(0x21, r);
        } else {
            uint16_t n = 0;
            ASSERT_EQ(dos::write_file(1, text.data(), uint16_t(text.size()), n), 0);
        }
        EXPECT_EQ(tm.console, shown) << "path " << p;
        for (int row = 0; row < 5; ++row) {
            std::string cells;
            // A text cell is two bytes with the character first, and a row has 80 cells: row 1,
            // column 8 is at 0xB8000 + 88 * 2 = 0xB80B0.
            for (int col = 0; col < 20; ++col) cells += char(tm.m.mem.rd8(0xB8000 + uint32_t(row * 80 + col) * 2));
            // Padded to 20 columns, so a stray character behind the expected text fails as well.
            EXPECT_EQ(cells, (std::string(screen_rows[row]) + std::string(20, ' ')).substr(0, 20))
                << "path " << p << " row " << row;
        }
    }
}

TEST(DosKeyboard, ExtendedKeysComeAsZeroThenScanCodeAndCtrlBreakIsNoKey) {
    kit_test::test_machine tm;
    pc::keyboard_push_key(tm.m, 0x3D00);  // F3
    pc::keyboard_push_key(tm.m, 0x1579);  // y
    // The word holds the scan code above the character. F3 has character 0, so it takes two reads:
    // 0, then 3Dh.
    EXPECT_EQ(dos::getch(), 0);
    EXPECT_EQ(dos::getch(), 0x3D);
    EXPECT_EQ(dos::getche(), 'y');
    // Only getche echoes, so the F3 read with getch left nothing on the console.
    EXPECT_EQ(tm.console, "y");
    EXPECT_EQ(dos::kbhit(), 0);

    pc::keyboard_push_key(tm.m, 0x1E61);  // a, then flushed
    // Unlike getch, the flush does not wait for a key, so the delay gives the pushed one time to
    // arrive.
    dos::delay(20);
    dos::flush_keyboard();
    EXPECT_EQ(dos::kbhit(), 0);

    pc::keyboard_push_key(tm.m, pc::KEY_WORD_CTRL_BREAK);
    dos::delay(20);
    // The break ends the program through the default handler and is not reported as a waiting key.
    EXPECT_THROW(dos::kbhit(), pc::program_exit);
}

TEST(DosServices, VersionDateTimeAndUnsupportedFunctions) {
    kit_test::machine_options o;
    // Two seconds before midnight on New Year's Eve, so one short delay carries into every field
    // from seconds to year.
    o.dos.power_on = {1999, 12, 31, 23, 59, 58};
    kit_test::test_machine tm(o);
    // The low byte is the major version and the high byte the minor: 6 and 16h, which is 22, make
    // 6.22.
    EXPECT_EQ(dos::dos_version(), 0x1606);
    dos::date_time t = dos::get_date_time();
    EXPECT_EQ(t.year, 1999);
    EXPECT_EQ(t.second, 58);
    long start = dos::clock();
    dos::delay(2500);
    // An exact match is possible because the clock is the machine's own and moves by just the
    // delay asked for.
    EXPECT_EQ(dos::clock() - start, 2500);
    t = dos::get_date_time();
    EXPECT_EQ(t.year, 2000);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.second, 0);
    // 58 seconds plus 2.5 is 60.5, so half a second of the new year has passed.
    EXPECT_EQ(t.hundredths, 50);
    dos::regs r;
    r.ax = 0x2A00;
    dos::int86(0x21, r);
    EXPECT_EQ(r.al(), 6);  // 1 January 2000 was a Saturday

    // An unknown function sets carry and answers 1, where a silent return would look like success.
    r.ax = 0xEE00;
    dos::int86(0x21, r);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 1);
}

}  // namespace
