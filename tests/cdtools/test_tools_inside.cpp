// The tools' MSCDEX wrappers and the seek test, called directly on a machine
// with the kit's driver and the CD-ROM extensions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "cdlib/cdrom.h"
#include "cdtools/discgate.h"
#include "cdtools/mscdex_calls.h"
#include "cdtools/t.h"
#include "platform/bios/keyboard.h"
#include "tests/cdlib/cd_rig.h"
#include "tests/support/dos_fault.h"

namespace {

using namespace cdtools;
namespace cd = cdreq;

// What the console showed, line ends as the programs write them.
std::string shown(const std::string& console) {
    std::string s = console;
    // remove moves the kept characters to the front and returns the new end, and erase then cuts
    // off the rest. The tests can so compare with plain "\n".
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}
using dos::far_addr;

class tools_inside : public testing::Test {
protected:
    std::string iso = testing::TempDir() + cdtest::scratch_base("tools.iso");
    // Some tests make no ISO. remove then fails, and its result is ignored.
    void TearDown() override { std::remove(iso.c_str()); }
    // A failed ASSERT here returns from this helper only. The test is marked as failed but goes
    // on.
    void make_iso(uint32_t sectors, bool sparse) { ASSERT_TRUE(pc::make_iso_image(iso, sectors, {}, sparse)); }
};

TEST_F(tools_inside, WrappersAndTheErrorCell) {
    make_iso(400, false);
    cdtest::cd_rig rig(iso);
    // Drives are numbered from A as 0, so E is 4, and the 2 passed to chkdrive below is C, which
    // is no CD-ROM.
    const int E = 4;
    clearlasterror();
    EXPECT_EQ(ismscdex(), 1);
    EXPECT_EQ(getnumcdroms(), 1);
    EXPECT_EQ(getfirstcdrom(), E);
    EXPECT_EQ(chkdrive(E), 0);
    EXPECT_EQ(chkdrive(2), 1);
    EXPECT_EQ(getmscdexversion(), pc::MSCDEX_VERSION);

    far_addr buf = dos::far_malloc(4096);
    EXPECT_EQ(readvtoc(E, 0, buf), 1);
    EXPECT_EQ(readvtoc(E, 1, buf), -1) << "the terminator";
    EXPECT_EQ(readvtoc(E, 9, buf), -1) << "past the last descriptor";
    // Reaching the terminator or reading past it gives -1 without touching the error cell. A wrong
    // drive gives -2 and does set it.
    EXPECT_EQ(getlasterror(), 0);
    EXPECT_EQ(readvtoc(3, 0, buf), -2);
    EXPECT_EQ(getlasterror(), MSCDEX_INVALID_DRIVE);

    // The result is the number of sectors read. Two sectors from 100 on put sector 101 at offset
    // 2048 of the buffer, which the next line checks.
    EXPECT_EQ(absdiscread(E, 2, 100, buf), 2);
    EXPECT_EQ(dos::peekb(pc::far_add(buf, 2048 + 1)), pc::pattern_data_byte(101, 1));
    EXPECT_EQ(absdiscwrite(E, 1, 100, buf), -1);
    // clearlasterror returns the old value and resets the cell, so the calls after it start from 0
    // and a later error cannot be confused with this one.
    EXPECT_EQ(clearlasterror(), 1) << "no writes to a CD-ROM";

    EXPECT_EQ(getvdescpref(E), 0x0100);
    EXPECT_EQ(setvdescpref(E, 0x0201), 0);
    EXPECT_EQ(getvdescpref(E), 0x0201);
    // 0x0101 is turned down by the wrapper itself, so MSCDEX is not asked and the cell keeps the 0
    // it had.
    EXPECT_EQ(setvdescpref(E, 0x0100 + 1), -1);
    EXPECT_EQ(getlasterror(), 0) << "refused without a call";
    EXPECT_EQ(getcopyrightfname(5, buf), -1);
    EXPECT_EQ(clearlasterror(), MSCDEX_INVALID_DRIVE);
    EXPECT_EQ(clearlasterror(), 0);

    getcdromunits(buf);
    EXPECT_EQ(dos::peekb(buf), E);
    dos::far_free(buf);
}

TEST_F(tools_inside, SeekWhileAudioPlaysIsBusy) {
    // Declared before the rig and so destroyed after it: the image's holder outlives the machine
    // that uses the image.
    cdtest::scratch_image keep;
    cdtest::cd_rig rig(cdtest::make_audio_image(keep, cdtest::audio_disc(2, 750)));
    // A first seek on the idle drive succeeds, which ties the busy answer below to the playing
    // audio.
    EXPECT_EQ(el_cdseek(4, 300), 0);
    // Bit 15 of the driver's status is the error bit. 1500 sectors last 20 seconds at 75 a second,
    // which leaves the audio playing during the seeks that follow.
    ASSERT_EQ(cdlib::cdplay(4, 0, 1500) & 0x8000, 0);
    EXPECT_EQ(el_cdseek(4, 300), 1);
    EXPECT_NE(shown(rig.tm.console).find("Drive busy\n"), std::string::npos) << rig.tm.console;

    // Cleared so that the busy message found next comes from the program and not from the direct
    // call above.
    rig.tm.console.clear();
    char name[] = "C:\\SEEKTEST.EXE";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(rig.tm.run_until_exit([&] { seektest_main(1, argv); }), 1);
    EXPECT_NE(shown(rig.tm.console).find("Drive busy\nError in seeking ! (1)\n"), std::string::npos)
        << rig.tm.console;
}

TEST_F(tools_inside, SeekRunDrawsItsBarAndReportsTheAverage) {
    make_iso(240000, true);
    cdtest::cd_rig rig(iso);
    char name[] = "C:\\SEEKTEST.EXE";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(rig.tm.run_until_exit([&] { dos::exit(seektest_main(1, argv)); }), 0);
    const std::string out = shown(rig.tm.console);
    EXPECT_NE(out.find("\nCMD Line Syntax: C:\\SEEKTEST.EXE [Number of Program Loops]\nDefaulting to 1 Loop.\n\n"),
              std::string::npos)
        << out;
    size_t line = out.find("  The Average Seek Time (1 of 1) without read = ");
    ASSERT_NE(line, std::string::npos) << out;
    // The searched text is 48 characters long, so the number begins right after it.
    int msec = std::atoi(out.c_str() + line + 48);
    // The limits are wide, as the average depends on where the seeks land. They catch a time of
    // zero or one in the wrong unit.
    EXPECT_GT(msec, 20);
    EXPECT_LT(msec, 350);
    EXPECT_NE(out.find(" msec\n\nSeek Test completed!\n"), std::string::npos) << out;

    // The bar's row on the screen: 59 marks from column 3 on, the last on the "1" of "100%".
    std::string row;
    for (int r = 0; r < 25 && row.empty(); ++r) {
        std::string text;
        // Text memory holds two bytes for each cell, the character first and then its colour, so
        // row 1, column 2 is at (80 + 2) * 2 = 164.
        for (int c = 0; c < 80; ++c) text.push_back(char(dos::peekb(dos::MK_FP(0xB800, uint16_t((r * 80 + c) * 2)))));
        if (text.rfind("0%", 0) == 0) row = text;
    }
    ASSERT_FALSE(row.empty());
    // Positions in the string count from 0: "0%" takes 0 and 1, the first 58 marks take 2 to 59,
    // and mark 59 falls on position 60, over the "1".
    EXPECT_EQ(row.substr(2, 58), std::string(58, char(0xB1)));
    EXPECT_EQ(row.substr(60, 4), std::string(1, char(0xB1)) + "00%");
}

TEST_F(tools_inside, CtrlBreakEndsTheSeekTestAfterItsMessage) {
    make_iso(240000, true);
    cdtest::cd_rig rig(iso);
    uint16_t ctrl_break = 0;
    ASSERT_TRUE(pc::key_word_from_name("Ctrl+Break", ctrl_break));
    // The key is queued before the program starts, and the machine then runs for a tenth of a
    // second so that the break is already waiting.
    pc::keyboard_push_key(rig.tm.m, ctrl_break);
    pc::run_for(rig.tm.m, pc::NS_PER_S / 10);
    dos::regs on;  // BREAK=ON: DOS looks for the break at every call
    on.ax = 0x3301;
    on.dx = 1;
    dos::int86(0x21, on);
    char name[] = "C:\\SEEKTEST.EXE";
    char* argv[] = {name, nullptr};
    rig.tm.console.clear();
    rig.tm.run_until_exit([&] { dos::exit(seektest_main(1, argv)); });
    const std::string out = shown(rig.tm.console);
    EXPECT_NE(out.find("\n\nKeyboard break by user.  Program Terminated!\n\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Seek Test completed!"), std::string::npos) << out;
}

TEST_F(tools_inside, SeekAnswersAndTheirResults) {
    make_iso(400, false);
    cdtest::cd_rig rig(iso);
    cdtest::request_spy spy(rig.tm.m);
    // Busy must be recognised with or without the done bit, and a status of 0 has its own result,
    // so a request nobody answered does not pass for a finished seek.
    struct answer_case {
        const char* what;
        uint16_t status;
        int result;
    } cases[] = {
        {"done", cd::ST_DONE, SEEK_DONE},
        {"busy", cd::ST_DONE_BUSY, SEEK_BUSY},
        {"error", cd::ST_GENERAL_FAILURE, SEEK_DRIVER_ERROR},
        {"no answer: the status stays 0", 0, SEEK_UNANSWERED},
        {"busy without the done bit", cd::STATUS_BUSY, SEEK_BUSY},
    };
    for (const answer_case& c : cases) {
        // The spy returns the status of the current row whatever the request holds, so one seek
        // call covers all the outcomes.
        spy.answer = [&](pc::far_addr) { return c.status; };
        EXPECT_EQ(el_cdseek(4, 1000), c.result) << c.what;
    }
}

TEST_F(tools_inside, SeekTestWithoutMscdexFailsItsFirstSeek) {
    // A bare machine without the CD rig, so there is no drive for the program to find. The number
    // in its message is 3 here, against 1 for a busy drive.
    kit_test::test_machine tm;
    char name[] = "C:\\SEEKTEST.EXE";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(tm.run_until_exit([&] { dos::exit(seektest_main(1, argv)); }), 1);
    const std::string out = shown(tm.console);
    EXPECT_NE(out.find("\nNo CDROM drives found.\nError in seeking ! (3)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Seek Test completed!"), std::string::npos) << out;
}

// Answers MSCDEX's absolute read with carry set and an error code other than
// "invalid drive" and "not ready"; passes every other call on.
struct failing_reads {
    static constexpr uint16_t GENERAL_FAILURE = 0x1F;
    pc::machine& m;
    pc::far_addr previous = 0;
    int reads = 0;
    explicit failing_reads(pc::machine& machine) : m(machine) {
        // The old vector is saved before the new one is set, since the hook passes calls on to it
        // and the destructor puts it back.
        previous = pc::get_vector(m, 0x2F);
        pc::set_vector(m, 0x2F, pc::publish_native(m, &hook, this));
    }
    ~failing_reads() { pc::set_vector(m, 0x2F, previous); }
    static void hook(void* ctx, pc::cpu_regs& r) {
        failing_reads& f = *static_cast<failing_reads*>(ctx);
        // 0x1508 is MSCDEX's absolute read. INT 2Fh is shared by many services, so everything else
        // must reach the previous handler.
        if (r.ax != 0x1508) return pc::far_call(f.m, f.previous, r);
        ++f.reads;
        r.ax = GENERAL_FAILURE;
        r.set_carry(true);
    }
};

TEST_F(tools_inside, ReadsReportedFailedByCarryGiveNoMeasurement) {
    make_iso(270000, true);
    cdtest::cd_rig rig(iso);
    // Declared after the rig, so the vector is restored while the machine still exists.
    failing_reads reads(rig.tm.m);
    char name[] = "C:\\DTR.EXE", block[] = "64", start[] = "1000";
    char* argv[] = {name, block, start, nullptr};
    EXPECT_EQ(rig.tm.run_until_exit([&] { dos::exit(dtr_main(3, argv)); }), 0);
    EXPECT_EQ(reads.reads, 1) << "the warm-up read failed; the run is skipped";
    EXPECT_EQ(shown(rig.tm.console).find("Testing DTR"), std::string::npos) << rig.tm.console;
    EXPECT_EQ(rig.tm.read("C:\\DTR3.TXT"), "");

    rig.tm.console.clear();
    EXPECT_EQ(rig.tm.run_until_exit([&] { dos::exit(dtrbeta_main()); }), 0);
    // The counter runs on from the first program, so 2 means that this one also stopped after a
    // single read.
    EXPECT_EQ(reads.reads, 2);
    EXPECT_EQ(shown(rig.tm.console).find("Testing DTR"), std::string::npos) << rig.tm.console;
}

TEST_F(tools_inside, AFailedRenameOfTheResultsKeepsTheOldOnesAndSaysSo) {
    make_iso(270000, true);
    constexpr int ACCESS_DENIED = 5;
    // DOS's renames (INT 21h 56h) fail: one of them, counted from 1, or every one (0).
    struct row {
        const char* name;
        int failing;
    };
    const row rows[] = {{"the first rename", 1}, {"the second rename", 2}, {"every rename", 0}};
    for (const row& r : rows) {
        // A new machine for each row, so results and leftover files from one failure cannot affect
        // the next.
        cdtest::cd_rig rig(iso);
        rig.tm.write("C:\\DTR3.TXT", "old results\r\n");
        std::vector<std::string> before;
        for (const auto& e : std::filesystem::directory_iterator(rig.tm.drive_folder('C')))
            before.push_back(e.path().filename().string());
        char name[] = "C:\\DTR.EXE", block[] = "64", start[] = "1000", loops[] = "1";
        char* argv[] = {name, block, start, loops, nullptr};
        int renames = 0;
        // Returning 0 lets the call go through and any other value is the DOS error to report.
        // With failing at 2, the first rename works and the second is denied, which stops the
        // exchange of files halfway.
        kit_test::dos_fault fault(rig.tm.m, [&](const pc::cpu_regs& call) {
            if (call.ah() != 0x56) return 0;
            ++renames;
            return r.failing == 0 || renames == r.failing ? ACCESS_DENIED : 0;
        });
        EXPECT_EQ(rig.tm.run_until_exit([&] { dos::exit(dtr_main(4, argv)); }), 1) << r.name;
        // Guards against a pass without a test: if the program made no rename at all, the fault
        // would never have been tried.
        EXPECT_GT(renames, 0) << r.name;
        EXPECT_NE(rig.tm.console.find("Cannot write output file DTR3.TXT."), std::string::npos) << r.name;
        EXPECT_EQ(rig.tm.read("C:\\DTR3.TXT"), "old results\r\n") << r.name;
        std::vector<std::string> after;
        for (const auto& e : std::filesystem::directory_iterator(rig.tm.drive_folder('C')))
            after.push_back(e.path().filename().string());
        // A directory is listed in no fixed order, so both lists are sorted before comparing. A
        // leftover temporary file or a missing old one would then show as a difference.
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << r.name << ": nothing left behind";
    }
}

}  // namespace
