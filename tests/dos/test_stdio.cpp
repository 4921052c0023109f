// Streams: text and binary modes, exact positions, the console streams.
#include <gtest/gtest.h>

#include "platform/dosrt/dos.h"
#include "tests/support/machine_fixture.h"

namespace {

// Drives the runtime's streams on an emulated machine and compares what the program sees with the
// raw bytes on the drive. Each test builds its machine first, since the dos:: calls act on it.
// Written files are compared only after the stream is closed or the program has ended, because
// output may sit in the stream's buffer until then.
TEST(DosStdio, TextModeTranslatesLineEndsBothWays) {
    kit_test::test_machine tm;
    dos::FILE* f = dos::fopen("C:\\T.TXT", "w");
    ASSERT_NE(f, nullptr);
    dos::fprintf(f, "one\ntwo %d\n", 2);
    dos::fputs("three", f);
    ASSERT_EQ(dos::fclose(f), 0);
    EXPECT_EQ(tm.read("C:\\T.TXT"), "one\r\ntwo 2\r\nthree");

    f = dos::fopen("C:\\T.TXT", "r");
    char line[32];
    ASSERT_NE(dos::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "one\n");
    EXPECT_EQ(dos::ftell(f), 5);  // the file's own position, CR included
    ASSERT_NE(dos::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "two 2\n");
    ASSERT_NE(dos::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "three");
    EXPECT_EQ(dos::fgets(line, sizeof line, f), nullptr);
    EXPECT_TRUE(dos::feof(f));
    dos::fclose(f);
}

TEST(DosStdio, CtrlZEndsATextFileButNotABinaryOne) {
    kit_test::test_machine tm;
    // The literal is split because \x1A would otherwise take the "a" of "after" as another hex
    // digit.
    tm.write("C:\\Z.TXT", "ab\r\nc\x1A" "after");
    dos::FILE* f = dos::fopen("C:\\Z.TXT", "rt");
    std::string text;
    for (int c; (c = dos::fgetc(f)) != -1;) text.push_back(char(c));
    EXPECT_EQ(text, "ab\nc");
    // Two letters, CR, LF and "c" make 5: the position stays on the Ctrl-Z instead of passing it.
    EXPECT_EQ(dos::ftell(f), 5);
    dos::fclose(f);

    f = dos::fopen("C:\\Z.TXT", "rb");
    char buf[32];
    EXPECT_EQ(dos::fread(buf, 1, sizeof buf, f), 11u);
    dos::fclose(f);
}

TEST(DosStdio, PositionsStayExactAcrossBufferEdgesAndSeeks) {
    kit_test::test_machine tm;
    // CR LF pairs straddling the 512-byte read-ahead boundary.
    std::string content;
    for (int i = 0; i < 300; ++i) content += "x\r\n";
    tm.write("C:\\LINES.TXT", content);
    dos::FILE* f = dos::fopen("C:\\LINES.TXT", "r");
    long expected = 0;
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(dos::fgetc(f), 'x');
        ASSERT_EQ(dos::fgetc(f), '\n') << i;
        expected += 3;
        ASSERT_EQ(dos::ftell(f), expected) << i;
    }
    ASSERT_EQ(dos::fseek(f, 6, dos::SEEK_FROM_START), 0);
    long mark = dos::ftell(f);
    EXPECT_EQ(mark, 6);
    ASSERT_EQ(dos::fseek(f, -3, dos::SEEK_FROM_END), 0);
    EXPECT_EQ(dos::fgetc(f), 'x');
    ASSERT_EQ(dos::fseek(f, 3, dos::SEEK_FROM_CURRENT), 0);
    // Of 900 bytes, the read at 897 leaves 898, and 3 more gives 901: a seek may go past the end.
    EXPECT_EQ(dos::ftell(f), long(content.size()) + 1);
    dos::fclose(f);
}

TEST(DosStdio, ReadWriteStreamSwitchesDirectionAtTheSamePlace) {
    kit_test::test_machine tm;
    tm.write("C:\\RW.BIN", "0123456789");
    dos::FILE* f = dos::fopen("C:\\RW.BIN", "r+b");
    char buf[4] = {};
    ASSERT_EQ(dos::fread(buf, 1, 3, f), 3u);
    // C requires a seek between reading and writing on one stream; the zero move keeps the place
    // at 3, whatever was read ahead.
    ASSERT_EQ(dos::fseek(f, 0, dos::SEEK_FROM_CURRENT), 0);
    dos::fputs("AB", f);
    ASSERT_EQ(dos::fseek(f, 0, dos::SEEK_FROM_CURRENT), 0);
    EXPECT_EQ(dos::fgetc(f), '5');
    dos::fclose(f);
    EXPECT_EQ(tm.read("C:\\RW.BIN"), "012AB56789");

    f = dos::fopen("C:\\RW.BIN", "ab");
    dos::fputs("!", f);
    dos::fclose(f);
    EXPECT_EQ(tm.read("C:\\RW.BIN"), "012AB56789!");
    EXPECT_EQ(dos::fopen("C:\\MISSING.TXT", "r"), nullptr);
    EXPECT_EQ(dos::fopen("C:\\RW.BIN", "q"), nullptr);
}

TEST(DosStdio, ConsoleStreamsWriteCrLfAndStreamsFlushWhenTheProgramEnds) {
    // The test enters and leaves the program itself, so that the exit happens before the checks.
    kit_test::test_machine tm({.run_as_program = false});
    pc::dos_enter_program(tm.m, "C:\\P.EXE", {});
    dos::printf("a\n");
    dos::puts("b");
    dos::cputs("c\n");
    dos::FILE* f = dos::fopen("C:\\LEFT.TXT", "w");
    dos::fputs("unflushed", f);
    pc::dos_leave_program(tm.m);
    // cputs leaves its LF bare, while printf and puts send CR LF.
    EXPECT_EQ(tm.console, "a\r\nb\r\nc\n");
    EXPECT_EQ(tm.read("C:\\LEFT.TXT"), "unflushed");
}

}  // namespace
