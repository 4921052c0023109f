// The installer's CONFIG.SYS reader and its line editors.
#include <gtest/gtest.h>

#include "install/insttool.h"
#include "platform/dos/kernel.h"
#include "platform/dosrt/dos.h"
#include "tests/fuzz/mutator.h"
#include "tests/support/machine_fixture.h"

namespace {

using install::RP_APPEND;
using install::RP_INSERT_FIRST;
using lines = std::vector<std::string>;

// Glues the pieces together with nothing between them, since each piece carries its own line
// break. Comparing the result checks the file's text and ignores where long lines were cut.
std::string joined(const lines& l) {
    std::string s;
    for (const std::string& x : l) s += x;
    return s;
}

// The search text is in capitals and the text in small letters, and the result must point into the
// caller's own text: "device=c:\old" is 13 characters, so the match starts at text + 13. An empty
// search text matches at the start.
TEST(Strstri, FindsAnywhereInAnyCaseAndReturnsThePositionInTheText) {
    const char* text = "device=c:\\old\\qlfn.sys /v";
    EXPECT_EQ(install::strstri(text, "\\QLFN.SYS"), text + 13);
    EXPECT_EQ(install::strstri(text, "MSCDEX"), nullptr);
    EXPECT_EQ(install::strstri(text, ""), text);
    EXPECT_EQ(install::strstri("", "A"), nullptr);
}

// The result is the letter's place in the alphabet counted from 1, so H gives 8, and 0 means the
// line sets nothing. Z would be 26 but is held at 25, the same value as Y.
TEST(LastdriveValue, ByLine) {
    struct row {
        const char* line;
        int value;
    };
    // Spaces and tabs around the "=" are skipped, as in the "k" row. A missing "=", a missing
    // letter or a digit gives 0, and so does a REM line in either case.
    const row rows[] = {
        {"LASTDRIVE=H\r\n", 8},
        {"lastdrive = \t k", 11},
        {"LASTDRIVE=A", 1},
        {"LASTDRIVE=Y", 25},
        {"LASTDRIVE=Z", 25},
        {"SETLASTDRIVEX=G", 7},       // the word may sit inside a longer one
        {"REM LASTDRIVE=H", 0},
        {"rem lastdrive=h", 0},
        {"LASTDRIVE H", 0},           // no "="
        {"LASTDRIVE=", 0},
        {"LASTDRIVE=5", 0},
        {"DEVICE=C:\\X.SYS", 0},
    };
    for (const row& r : rows) EXPECT_EQ(install::lastdrive_value(r.line), r.value) << r.line;
}

// Drive numbers here count from 0 (A is 0, E is 4), while lastdrive_value counts from 1. The value
// of the letter in use is therefore already the number of the next one: H gives 8, which is I.
TEST(GetLastdrive, ProposesTheLetterAfterTheOneInUseAndEWhenNoneIsSet) {
    struct row {
        const char* name;
        const char* config;  // nullptr: no CONFIG.SYS
        int firstdisk, lastdrive;
    };
    // With Y or Z in use the two results differ: lastdrive stays at 25, which is Z, and firstdisk
    // falls back to 4, the same E as without a setting. In the other rows both are equal.
    const row rows[] = {
        {"no CONFIG.SYS", nullptr, 4, 4},
        {"no LASTDRIVE line", "FILES=30\r\n", 4, 4},
        {"H", "LASTDRIVE=H\r\nFILES=30\r\n", 8, 8},
        {"the last line wins, even without a line break", "LASTDRIVE=H\r\nLASTDRIVE=M", 13, 13},
        {"a REM line is ignored", "LASTDRIVE=H\r\nREM LASTDRIVE=M\r\n", 8, 8},
        {"Y keeps Z", "LASTDRIVE=Y\r\n", 4, 25},
        {"Z", "LASTDRIVE=Z\r\n", 4, 25},
        {"B", "LASTDRIVE=B\r\n", 2, 2},
        {"lines ended by a CR alone", "FILES=30\rLASTDRIVE=H\rBUFFERS=20\r", 8, 8},
        {"a CR alone ends a REM line", "REM old\rLASTDRIVE=K", 11, 11},
    };
    for (const row& r : rows) {
        // Each row gets a machine of its own, so no CONFIG.SYS is carried over from the row
        // before.
        kit_test::test_machine tm;
        if (r.config) tm.write("C:\\CONFIG.SYS", r.config);
        int firstdisk = 0, lastdrive = 0;
        EXPECT_EQ(install::get_lastdrive(firstdisk, lastdrive), 0) << r.name;
        EXPECT_EQ(firstdisk, r.firstdisk) << r.name;
        EXPECT_EQ(lastdrive, r.lastdrive) << r.name;
    }
}

// The setting comes after 1500 other lines, more than the 1024 the ReadLines test passes to
// read_lines. A scan that gave up before the end would report the default 4 instead of 11 for K.
TEST(GetLastdrive, LooksPastTheLineLimitAndAtLongLines) {
    kit_test::test_machine tm;
    std::string config;
    for (int i = 0; i < 1500; ++i) config += "REM filler\r\n";
    config += "LASTDRIVE=K\r\n";
    tm.write("C:\\CONFIG.SYS", config);
    int firstdisk = 0, lastdrive = 0;
    install::get_lastdrive(firstdisk, lastdrive);
    EXPECT_EQ(firstdisk, 11);
}

// The mode matters only when no line holds the key; otherwise the new line takes the old one's
// place. The editor adds the CR LF itself, and first closes a last line that has no break when it
// appends.
TEST(FilelineEdit, ReplacesTheFirstNonRemKeyLineOrAddsTheLine) {
    const char* NEW = "DEVICE=C:\\HVRCDROM\\QLFN.SYS /D:MSCD001 /P:170,15,M /V";
    struct row {
        const char* name;
        lines in;
        int mode;
        std::string out;
    };
    // A line runs until a piece that ends in a line break, so "/A", "BCD /E" and "FG\r\n" go
    // together with the key they follow. In the Ctrl-Z row the text is dropped from that mark on,
    // so the old driver line behind it is neither replaced nor kept.
    const row rows[] = {
        {"last line without a break is replaced",
         {"FILES=30\r\n", "DEVICE=C:\\OLD\\QLFN.SYS"}, RP_APPEND,
         "FILES=30\r\n" + std::string(NEW) + "\r\n"},
        {"REM line is kept, the line is appended",
         {"REM DEVICE=C:\\HVRCDROM\\QLFN.SYS\r\n", "FILES=30\r\n"}, RP_APPEND,
         "REM DEVICE=C:\\HVRCDROM\\QLFN.SYS\r\nFILES=30\r\n" + std::string(NEW) + "\r\n"},
        {"only the first key line is replaced",
         {"device=c:\\a\\qlfn.sys\r\n", "DEVICE=C:\\B\\QLFN.SYS\r\n"}, RP_APPEND,
         std::string(NEW) + "\r\nDEVICE=C:\\B\\QLFN.SYS\r\n"},
        {"append after a last line without a break",
         {"FILES=30"}, RP_APPEND, "FILES=30\r\n" + std::string(NEW) + "\r\n"},
        {"insert first", {"@ECHO OFF\r\n"}, RP_INSERT_FIRST, std::string(NEW) + "\r\n@ECHO OFF\r\n"},
        {"empty file, append", {}, RP_APPEND, std::string(NEW) + "\r\n"},
        {"a line read in pieces is replaced whole",
         {"FILES=30\r\n", "DEVICE=C:\\OLD\\QLFN.SYS /A", "BCD /E", "FG\r\n", "BUFFERS=20\r\n"}, RP_APPEND,
         "FILES=30\r\n" + std::string(NEW) + "\r\nBUFFERS=20\r\n"},
        {"Ctrl-Z line cuts the file",
         {"FILES=30\r\n", "\x1A", "DEVICE=C:\\OLD\\QLFN.SYS\r\n"}, RP_APPEND,
         "FILES=30\r\n" + std::string(NEW) + "\r\n"},
    };
    for (const row& r : rows)
        EXPECT_EQ(joined(install::fileline_edit(r.in, "\\QLFN.SYS", NEW, r.mode)), r.out) << r.name;
}

TEST(FilelineEdit, TheKeyMatchesInsideLongerWordsInAnyCase) {
    EXPECT_EQ(joined(install::fileline_edit({"SETLASTDRIVEX=1\r\n"}, "LASTDRIVE", "LASTDRIVE=E", RP_APPEND)),
              "LASTDRIVE=E\r\n");
    // The whole line goes, including the "lh" in front and the options behind the key.
    // RP_INSERT_FIRST has no effect here because a line was found to replace.
    EXPECT_EQ(joined(install::fileline_edit({"lh c:\\dos\\mscdex.exe /d:x\r\n"}, "MSCDEX", "M", RP_INSERT_FIRST)),
              "M\r\n");
}

// The return value says whether the list was changed. The search for an existing line ends at the
// next heading, so the same text under [other] does not stop the addition under [mci].
TEST(IniLineEdit, AddsUnderTheSectionUnlessItHoldsTheLine) {
    const char* LINE = "CDAudio=mcicda.drv";
    struct row {
        const char* name;
        lines in;
        bool changed;
        std::string out;
    };
    const row rows[] = {
        {"added right after the heading",
         {"[boot]\r\n", "[MCI]\r\n", "WaveAudio=mciwave.drv\r\n"}, true,
         "[boot]\r\n[MCI]\r\n; Added by HVR Installer\r\nCDAudio=mcicda.drv\r\nWaveAudio=mciwave.drv\r\n"},
        {"already there in another case", {"[mci]\r\n", "cdaudio=MCICDA.DRV\r\n", "[x]\r\n"}, false, ""},
        {"the same line in the next section does not count",
         {"[mci]\r\n", "[other]\r\n", "CDAudio=mcicda.drv\r\n"}, true,
         "[mci]\r\n; Added by HVR Installer\r\nCDAudio=mcicda.drv\r\n[other]\r\nCDAudio=mcicda.drv\r\n"},
        {"no section", {"[boot]\r\n", "shell=progman.exe\r\n"}, false, ""},
        {"heading as the last line without a break", {"[boot]\r\n", "[mci]"}, true,
         "[boot]\r\n[mci]\r\n; Added by HVR Installer\r\nCDAudio=mcicda.drv\r\n"},
    };
    for (const row& r : rows) {
        // The editor works on the list it is given, so each row is copied first and r.in stays
        // available for the comparison.
        lines l = r.in;
        EXPECT_EQ(install::iniline_edit(l, "[mci]", LINE), r.changed) << r.name;
        // An unchanged row leaves its out text empty; what is expected then is the input itself.
        EXPECT_EQ(joined(l), r.changed ? r.out : joined(r.in)) << r.name;
    }
}

// The long line has 6 + 200 + 2 = 208 characters and is read as pieces of 126 and 82; the PATH
// line makes the third.
TEST(ReadLines, LongLinesComeInPiecesAndAreWrittenBackWhole) {
    kit_test::test_machine tm;
    const std::string long_line = "SET X=" + std::string(200, 'y') + "\r\n";
    tm.write("C:\\AUTOEXEC.BAT", long_line + "PATH C:\\DOS");
    lines l;
    ASSERT_EQ(install::read_lines("C:\\AUTOEXEC.BAT", install::EDITOR_PIECE_CHARS, 1024, l), 0);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].size(), 126u);
    EXPECT_EQ(l[2], "PATH C:\\DOS");
    // No line holds MSCDEX, so the new one goes to the top. The cut after 126 characters must not
    // turn into a line break in the file, and the PATH line must not gain one.
    ASSERT_EQ(install::rp_fileline("c:\\autoexec.bat", "MSCDEX", "C:\\HVRCDROM\\MSCDEX.EXE", RP_INSERT_FIRST), 0);
    EXPECT_EQ(tm.read("C:\\AUTOEXEC.BAT"), "C:\\HVRCDROM\\MSCDEX.EXE\r\n" + long_line + "PATH C:\\DOS");
}

// A missing file gives -1 and is not created by the attempt.
TEST(Editors, FailuresLeaveTheFileAsItWas) {
    kit_test::test_machine tm;
    EXPECT_EQ(install::rp_fileline("C:\\CONFIG.SYS", "LASTDRIVE", "LASTDRIVE=E", RP_APPEND), -1);
    EXPECT_FALSE(tm.exists("C:\\CONFIG.SYS"));
    EXPECT_EQ(install::rp_iniline("C:\\WINDOWS\\SYSTEM.INI", "[mci]", "CDAudio=mcicda.drv"), -1);

    // More lines than the editor holds: refused whole rather than cut.
    std::string big;
    for (size_t i = 0; i < install::FILELINE_MAX_LINES + 1; ++i) big += "REM line\r\n";
    tm.write("C:\\CONFIG.SYS", big);
    EXPECT_EQ(install::rp_fileline("C:\\CONFIG.SYS", "LASTDRIVE", "LASTDRIVE=E", RP_APPEND), -1);
    EXPECT_EQ(tm.read("C:\\CONFIG.SYS"), big);

    // A section-less SYSTEM.INI is not rewritten.
    tm.write("C:\\WINDOWS\\SYSTEM.INI", "[boot]\r\nshell=progman.exe");
    // A missing section counts as success with nothing to do, so the result is 0 rather than -1.
    // The last line still having no break shows that the text was not normalised on the way.
    EXPECT_EQ(install::rp_iniline("C:\\WINDOWS\\SYSTEM.INI", "[mci]", "CDAudio=mcicda.drv"), 0);
    EXPECT_EQ(tm.read("C:\\WINDOWS\\SYSTEM.INI"), "[boot]\r\nshell=progman.exe");
}

// Checks rules that must hold for any input instead of fixed results: the value stays in range,
// the new line appears unbroken, and a second edit changes nothing. A failed ASSERT leaves only
// the lambda, not the whole test.
TEST(EditorsFuzz, EditsAreIdempotentAndKeepTheNewLineWhole) {
    const std::vector<fuzz::bytes> seeds = {
        fuzz::from_string("FILES=30\r\nDEVICE=C:\\OLD\\QLFN.SYS /D:X\r\nLASTDRIVE=H\r\n"),
        fuzz::from_string("REM DEVICE=C:\\QLFN.SYS\r\n\x1A\r\nrem lastdrive=z"),
        fuzz::from_string("[boot]\r\nshell=progman.exe\r\n[mci]\r\nWaveAudio=mciwave.drv\r\n[386Enh]\r\n"),
        fuzz::from_string("SET X=" + std::string(300, 'y') + "\r\nlastdrive = q"),
    };
    const char* NEW = "DEVICE=C:\\HVRCDROM\\QLFN.SYS /D:MSCD001 /P:170,15,M /V";
    const char* INI_LINE = "CDAudio=mcicda.drv";
    fuzz::run(seeds, 3000, [&](const fuzz::bytes& b) {
        // Built from both iterators, so a zero byte in the data does not end the text early.
        const std::string data(b.begin(), b.end());
        const int value = install::lastdrive_value(data);
        ASSERT_TRUE(value >= 0 && value <= 25);

        for (int mode : {RP_APPEND, RP_INSERT_FIRST}) {
            const std::string once = joined(install::fileline_edit(install::split_pieces(data, 126), "\\QLFN.SYS", NEW, mode));
            ASSERT_NE(once.find(std::string(NEW) + "\r\n"), std::string::npos);
            // The joined text is cut into pieces again because the first edit moved the
            // boundaries. The second pass must find the line just written as the first key line
            // and replace it with the same text.
            ASSERT_EQ(joined(install::fileline_edit(install::split_pieces(once, 126), "\\QLFN.SYS", NEW, mode)), once);
        }

        lines ini = install::split_pieces(data, 126);
        // Only a reported change is followed up. Input without the section, or with the line
        // already there, returns false and has nothing to repeat.
        if (install::iniline_edit(ini, "[mci]", INI_LINE)) {
            lines again = install::split_pieces(joined(ini), 126);
            ASSERT_FALSE(install::iniline_edit(again, "[mci]", INI_LINE)) << joined(ini);
        }
    });
}

}  // namespace

namespace {

// Whatever ends the lines, each stays a line of its own: the driver line and
// LASTDRIVE replace theirs, and the file is rewritten once with both.
TEST(Editors, EveryLineEndKeepsTheLinesAndBothConfigLinesGoInTogether) {
    const char* DEVICE = "DEVICE=C:\\HVRCDROM\\QLFN.SYS /D:MSCD001 /P:170,15,M /V";
    // The edits are applied in array order, which decides the order of the two lines when neither
    // is in the file yet.
    const install::line_edit edits[] = {{"\\QLFN.SYS", DEVICE, RP_APPEND}, {"LASTDRIVE", "LASTDRIVE=I", RP_APPEND}};
    for (const std::string end : {"\r", "\n", "\r\n"}) {
        kit_test::test_machine tm;
        tm.write("C:\\CONFIG.SYS", "FILES=30" + end + "DEVICE=C:\\OLD\\QLFN.SYS /D:X" + end + "LASTDRIVE=H" + end +
                                       "BUFFERS=20" + end);
        ASSERT_EQ(install::rp_filelines("C:\\CONFIG.SYS", edits, 2), 0);
        // Replaced lines end in CR LF whatever the old ones ended in, while untouched lines keep
        // their own ending. With CR alone the file is mixed afterwards.
        EXPECT_EQ(tm.read("C:\\CONFIG.SYS"),
                  "FILES=30" + end + DEVICE + "\r\nLASTDRIVE=I\r\nBUFFERS=20" + end);
        // Without either line both are added, in order.
        tm.write("C:\\CONFIG.SYS", "FILES=30" + end + "BUFFERS=20");
        ASSERT_EQ(install::rp_filelines("C:\\CONFIG.SYS", edits, 2), 0);
        EXPECT_EQ(tm.read("C:\\CONFIG.SYS"), "FILES=30" + end + "BUFFERS=20\r\n" + DEVICE + "\r\nLASTDRIVE=I\r\n");
    }
}

TEST(Editors, AKeyAcrossAReadsPieceBoundaryIsFound) {
    kit_test::test_machine tm;
    // "\QLFN.SYS" straddles the 126th character of the line.
    const std::string line = "DEVICE=C:\\" + std::string(110, 'D') + "\\QLFN.SYS /D:MSCD001 /P:170,15,M /V " +
                             std::string(20, 'x') + "\r\n";
    // These two checks keep the test meaningful if the piece size changes. The key starts at 10 +
    // 110 = 120 and ends before 129, so with pieces of 126 the first holds "\QLFN." and the next
    // "SYS"; neither contains the whole key.
    ASSERT_GT(line.find("\\QLFN.SYS") + 9, size_t(install::EDITOR_PIECE_CHARS));
    ASSERT_LT(line.find("\\QLFN.SYS"), size_t(install::EDITOR_PIECE_CHARS));
    tm.write("C:\\CONFIG.SYS", "FILES=30\r\n" + line + "BUFFERS=20\r\n");
    const char* NEW = "DEVICE=C:\\HVRCDROM\\QLFN.SYS /D:MSCD001 /P:170,15,M /V";
    ASSERT_EQ(install::rp_fileline("C:\\CONFIG.SYS", "\\QLFN.SYS", NEW, RP_APPEND), 0);
    // The tail of the old line, with its options and the x characters, lies in the second piece
    // and must disappear as well.
    EXPECT_EQ(tm.read("C:\\CONFIG.SYS"), "FILES=30\r\n" + std::string(NEW) + "\r\nBUFFERS=20\r\n");
}

TEST(Editors, ARewriteKeepsTheFileWhenItCannotBeWrittenWhole) {
    kit_test::test_machine tm;
    std::string config = "FILES=30\r\n";
    while (config.size() < 8 * 1024) config += "REM " + std::string(100, 'r') + "\r\n";
    // The loop stops at 10 + 78 * 106 = 8278 bytes, so the old file and a new copy together need
    // more than 16 KB.
    tm.write("C:\\CONFIG.SYS", config);
    // No room for the new file beside the old one.
    pc::dos_set_drive_size(tm.m, 'C', 16);
    EXPECT_EQ(install::rp_fileline("C:\\CONFIG.SYS", "LASTDRIVE", "LASTDRIVE=E", RP_APPEND), -1);
    EXPECT_EQ(tm.read("C:\\CONFIG.SYS"), config);
    EXPECT_FALSE(tm.exists("C:\\HVRNEW.TMP"));
    EXPECT_FALSE(tm.exists("C:\\HVROLD.TMP"));
    // A read-only file is left alone; its hidden and system marks survive a rewrite.
    pc::dos_set_drive_size(tm.m, 'C', 0);
    // The size limit is lifted first, so that the -1 below comes from the read-only mark and not
    // from a full disk. The last edit succeeds with the same drive size.
    ASSERT_EQ(dos::set_attributes("C:\\CONFIG.SYS", dos::FA_RDONLY), 0);
    EXPECT_EQ(install::rp_fileline("C:\\CONFIG.SYS", "LASTDRIVE", "LASTDRIVE=E", RP_APPEND), -1);
    EXPECT_EQ(tm.read("C:\\CONFIG.SYS"), config);
    // This sets the marks anew and so also drops read-only, without which the next edit would fail
    // again.
    ASSERT_EQ(dos::set_attributes("C:\\CONFIG.SYS", dos::FA_HIDDEN | dos::FA_SYSTEM), 0);
    EXPECT_EQ(install::rp_fileline("C:\\CONFIG.SYS", "LASTDRIVE", "LASTDRIVE=E", RP_APPEND), 0);
    EXPECT_EQ(tm.read("C:\\CONFIG.SYS"), config + "LASTDRIVE=E\r\n");
    uint8_t attributes = 0;
    ASSERT_EQ(dos::get_attributes("C:\\CONFIG.SYS", attributes), 0);
    // Only the two marks are compared, so any other attribute bit on the rewritten file does not
    // matter.
    EXPECT_EQ(attributes & (dos::FA_HIDDEN | dos::FA_SYSTEM), dos::FA_HIDDEN | dos::FA_SYSTEM);
}

}  // namespace
