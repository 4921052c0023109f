/*
 * Checks the string helpers that the parsers and editors of the data layer can build on. Most of
 * them change a buffer in place, so the tests copy each input into a local array, call the helper
 * and compare both the text and the returned code. The cases concentrate on the edges: empty text,
 * missing fields, positions outside the text, and results too long for the buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "setup/strutil.h"

namespace {

using namespace setup;

// A result of 1 reports two separators in a row, and the text from there on is left as it was; 0
// means that the whole text was gone through.
struct squeeze_case {
    const char* in;
    const char* set;
    const char* out;
    int result;
};

TEST(strutil, squeeze_blanks_cases) {
    const squeeze_case cases[] = {
        {"+  SET X=1", "+ ", "+SET X=1", 0},
        {"PATH  C:\\DOS", "+ ", "PATH C:\\DOS", 0},
        {"snd.zip , \"Sound  drivers\" , - , 40", ", ", "snd.zip,\"Sound drivers\",-,40", 0},
        {"DEVICE = C:\\X.SYS  /D:A", "= \t", "DEVICE=C:\\X.SYS /D:A", 0},
        {"a,,  b", ", ", "a,,  b", 1},  // two separators: stops before the blanks behind them
        {"no separators", ",", "no separators", 0},
        {"", ", ", "", 0},
        {"   ", ", ", " ", 0},
    };
    for (const auto& c : cases) {
        // The helper writes into its argument, so the literal is copied first. A new case must fit
        // these 64 bytes with its terminator.
        char buf[64];
        std::strcpy(buf, c.in);
        int r = squeeze_blanks(buf, c.set);
        EXPECT_STREQ(buf, c.out) << "input '" << c.in << "'";
        EXPECT_EQ(r, c.result) << "input '" << c.in << "'";
    }
}

TEST(strutil, replace_substring_resumes_after_each_replacement_and_never_overruns) {
    char buf[40] = "A $IRQ B $IRQ";
    // The replacement contains the search text, so a search that looked at inserted text again
    // would never end. The result 21 is the old length 13 plus 4 for each of the two replacements.
    EXPECT_EQ(replace_substring(buf, sizeof buf, "$IRQ", "$IRQ$IRQ"), 21);
    EXPECT_STREQ(buf, "A $IRQ$IRQ B $IRQ$IRQ");

    char none[16] = "abc";
    // No replacement gives 0: the text is not found, the search text is empty, or it is longer
    // than the buffer's text.
    EXPECT_EQ(replace_substring(none, sizeof none, "x", "y"), 0);
    EXPECT_EQ(replace_substring(none, sizeof none, "", "y"), 0);
    EXPECT_EQ(replace_substring(none, sizeof none, "abcd", "y"), 0);

    // A replacement that would not fit is cut at the buffer's end.
    char small[8] = "$A$A";
    // The first step gives 12345$A, which just fits with its terminator. The second would need ten
    // characters, so only 12 of its 12345 remains.
    replace_substring(small, sizeof small, "$A", "12345");
    EXPECT_STREQ(small, "1234512");
}

TEST(strutil, remove_word_at_cases) {
    // pos may point anywhere in the word: 15 is the colon of /I:$IRQ. The blank or tab before the
    // word goes with it, so no double blank remains. The first word, -1 and the position of the
    // terminator are refused with 1.
    struct remove_case {
        const char* in;
        int pos;
        const char* out;
        int result;
    } cases[] = {
        {"drv.sys /D:X /I:$IRQ /P:1", 15, "drv.sys /D:X /P:1", 0},
        {"drv.sys /D:X /I:$IRQ", 16, "drv.sys /D:X", 0},
        {"drv.sys\t/I:$IRQ", 10, "drv.sys", 0},
        {"drv.sys /I", 2, "drv.sys /I", 1},  // inside the first word
        {"drv.sys /I", -1, "drv.sys /I", 1},
        {"drv.sys /I", 10, "drv.sys /I", 1},
    };
    for (const auto& c : cases) {
        char buf[64];
        std::strcpy(buf, c.in);
        EXPECT_EQ(remove_word_at(buf, c.pos), c.result) << c.in << " @" << c.pos;
        EXPECT_STREQ(buf, c.out) << c.in << " @" << c.pos;
    }
}

TEST(strutil, get_field_leaves_output_alone_when_the_field_is_missing) {
    char out[8] = "keep";
    // Fields are counted from 1. An empty field after the last separator still counts as found and
    // gives an empty text; a missing one returns 1.
    EXPECT_EQ(get_field("a,bb,ccc", ',', 2, out, sizeof out), 0);
    EXPECT_STREQ(out, "bb");
    EXPECT_EQ(get_field("a,bb,", ',', 3, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    std::strcpy(out, "keep");
    EXPECT_EQ(get_field("a,bb", ',', 4, out, sizeof out), 1);
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(get_field("a,0123456789", ',', 2, out, sizeof out), 0);
    EXPECT_STREQ(out, "0123456");  // cut to the output's size
}

TEST(strutil, numbers) {
    EXPECT_EQ(parse_hex("220"), 0x220u);
    EXPECT_EQ(parse_hex("e80"), 0xE80u);
    // One character that is not a hex digit, even a trailing blank, makes the whole number 0, so 0
    // does not tell a bad text from a real zero.
    EXPECT_EQ(parse_hex("F4G"), 0u);
    EXPECT_EQ(parse_hex(""), 0u);
    EXPECT_EQ(parse_hex("3E8 "), 0u);
    EXPECT_EQ(parse_decimal("  -12abc"), -12);
    EXPECT_EQ(parse_decimal("+7"), 7);
    EXPECT_EQ(parse_decimal("x1"), 0);
    // The text is 2^32 + 1, which leaves 1 in 32 bits.
    EXPECT_EQ(parse_decimal("4294967297"), 1);  // wraps, never overflows
}

TEST(strutil, trim_case_and_search) {
    char buf[32] = " \t[SETTINGS]\r\n";
    trim_blanks(buf);
    EXPECT_STREQ(buf, "[SETTINGS]");
    char blank[8] = " \t\r\n";
    trim_blanks(blank);
    EXPECT_STREQ(blank, "");
    char mixed[16] = "Ab c\tD\n";
    // The next three calls work on the same buffer, each starting from the result of the one
    // before.
    strip_blanks(mixed);
    EXPECT_STREQ(mixed, "AbcD");
    lower_case(mixed);
    EXPECT_STREQ(mixed, "abcd");
    upper_case(mixed);
    EXPECT_STREQ(mixed, "ABCD");
    EXPECT_EQ(count_char("a=b=c", '='), 2);
    // The result is the index of the first character that is in the set, here the = at 3, or -1
    // when there is none.
    EXPECT_EQ(find_first_of("abc=d", "=,"), 3);
    EXPECT_EQ(find_first_of("abc", "=,"), -1);
}

}  // namespace
