// The pure parts of the interactive displays: terminal and window keys as BIOS
// key words, text attributes as terminal colours, window points as mouse
// positions, and the text screen as UTF-8.
#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/host/console_out.h"
#include "platform/host/key_maps.h"
#include "platform/host/term_display.h"
#include "platform/host/term_keys.h"
#include "tests/fuzz/mutator.h"
#include "platform/bios/video.h"

// Last: curses defines macros that other headers must not see.
#include <curses.h>

namespace {

// One key as the terminal code gives it and the BIOS key word expected back: scan code in the high
// byte, ASCII in the low byte, so 0x1C0D is scan code 1C with a carriage return. Keys without a
// character have 0 in the low byte, as 0x4800 for Up.
struct term_case {
    const char* name;
    int code;
    // True when an ESC came ahead of the code, which is how a terminal sends Alt.
    bool alt;
    bool known;
    // Compared only when known is true; rows for refused codes put 0 here as filler.
    uint16_t word;
};

TEST(TermKeys, CodesFromTheTerminalBecomeKeyWords) {
    // Several codes may share one word, as CR, LF and KEY_ENTER do. Alt drops the case of a
    // letter, so 'r' and 'R' both give 0x1300, and Alt with a key that has no Alt word is refused
    // instead of falling back to the plain key.
    const term_case cases[] = {
        {"up", KEY_UP, false, true, 0x4800},
        {"page down", KEY_NPAGE, false, true, 0x5100},
        {"delete", KEY_DC, false, true, 0x5300},
        {"F1", KEY_F(1), false, true, 0x3B00},
        {"F10", KEY_F(10), false, true, 0x4400},
        {"F12", KEY_F(12), false, true, 0x8600},
        {"Enter as CR", '\r', false, true, 0x1C0D},
        {"Enter as LF", '\n', false, true, 0x1C0D},
        {"keypad Enter", KEY_ENTER, false, true, 0x1C0D},
        {"Backspace as DEL", 0x7F, false, true, 0x0E08},
        {"Backspace as BS", 0x08, false, true, 0x0E08},
        {"curses Backspace", KEY_BACKSPACE, false, true, 0x0E08},
        {"Tab", '\t', false, true, 0x0F09},
        {"Shift+Tab", KEY_BTAB, false, true, 0x0F00},
        {"Esc alone", 0x1B, false, true, 0x011B},
        {"Ctrl+C is DOS's ^C", 0x03, false, true, 0x2E03},
        {"Ctrl+A", 0x01, false, true, 0x1E01},
        {"lower case", 'y', false, true, 0x1579},
        {"upper case", 'Y', false, true, 0x1559},
        {"space", ' ', false, true, 0x3920},
        {"punctuation", '\\', false, true, 0x2B5C},
        {"Alt+R after ESC", 'r', true, true, 0x1300},
        {"Alt+R upper case", 'R', true, true, 0x1300},
        {"Alt+1", '1', true, true, 0x7800},
        {"Alt+0", '0', true, true, 0x8100},
        {"Alt with punctuation", '-', true, false, 0},
        {"NUL", 0x00, false, false, 0},
        {"mouse report", KEY_MOUSE, false, false, 0},
        {"beyond ASCII", 0xE9, false, false, 0},
    };
    for (const term_case& c : cases) {
        // No row expects 0xFFFF, so a call that returns true without setting the word fails the
        // comparison below.
        uint16_t word = 0xFFFF;
        EXPECT_EQ(host::term_key_word(c.code, c.alt, word), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(word, c.word) << c.name;
        }
    }
}

// What term_take_inputs made of some bytes: key words, "off" for the
// power-off, "move X,Y" and "left down" (and so on) for the mouse.
std::vector<std::string> inputs_of(std::string bytes, bool no_more) {
    // The parameter is a copy because term_take_inputs removes the bytes it has used from the
    // string it is given; what is left afterwards is what it still waits for.
    host::display_inputs got;
    host::term_take_inputs(bytes, no_more, got);
    std::vector<std::string> said;
    // The longest text is a move with two eleven-character numbers, 28 characters and the
    // terminating NUL, so 32 bytes are enough.
    char text[32];
    for (const host::display_input& in : got) {
        // A new kind of input needs a case of its own here: the buffer is not cleared between
        // passes, so without one the previous input's text would be pushed again.
        switch (in.kind) {
        case host::display_input_kind::key: std::snprintf(text, sizeof text, "%04X", in.key_word); break;
        case host::display_input_kind::power_off: std::snprintf(text, sizeof text, "off"); break;
        case host::display_input_kind::mouse_move: std::snprintf(text, sizeof text, "move %d,%d", in.x, in.y); break;
        case host::display_input_kind::mouse_button:
            std::snprintf(text, sizeof text, "%s %s", in.button ? "right" : "left", in.down ? "down" : "up");
            break;
        }
        said.push_back(text);
    }
    // Unused bytes become a last entry, so comparing the list also checks what was consumed. "a",
    // ESC, "[1;" with no_more false gives 1E61 and then "waits for 4".
    if (!bytes.empty()) said.push_back("waits for " + std::to_string(bytes.size()));
    return said;
}

// One burst of bytes and the list inputs_of must make of it. The bytes become a std::string from a
// plain C string, so a row cannot contain a NUL byte: the string would end there.
struct burst_case {
    const char* name;
    const char* bytes;
    // In order of arrival. An empty list means that the bytes were used up and gave no input,
    // since leftover bytes would add a "waits for" entry.
    std::vector<std::string> inputs;
};

TEST(TermInput, ByteBurstsBecomeTheKeysTyped) {
    // ESC joins the next byte only if that gives an Alt word: ESC x is 2D00, but ESC and a dash
    // are two keys. In xterm's sequences the number after the semicolon is 1 plus Shift 1, Alt 2
    // and Ctrl 4, so ESC [1;5A is Ctrl+Up. The literal for ESC and the digit 1 is split because a
    // hex escape would otherwise take the digit in.
    const burst_case cases[] = {
        {"Esc then Enter", "\x1b\r", {"011B", "1C0D"}},
        {"Esc then Tab", "\x1b\t", {"011B", "0F09"}},
        {"Esc then Backspace", "\x1b\x7f", {"011B", "0E08"}},
        {"Esc then a dash: no Alt word", "\x1b-", {"011B", "0C2D"}},
        {"Esc then a letter is Alt", "\x1bx", {"2D00"}},
        {"Esc then a digit is Alt", "\x1b" "1", {"7800"}},
        {"Esc, Esc", "\x1b\x1b", {"011B", "011B"}},
        {"Esc alone", "\x1b", {"011B"}},
        {"Esc then Ctrl+\\ still powers off", "\x1b\x1c", {"011B", "off"}},
        {"Home as ESC [ 1 ~", "\x1b[1~", {"4700"}},
        {"End as ESC [ 4 ~", "\x1b[4~", {"4F00"}},
        {"Home and End as rxvt", "\x1b[7~\x1b[8~", {"4700", "4F00"}},
        {"Insert, Delete, Page Up, Page Down", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {"5200", "5300", "4900", "5100"}},
        {"arrows, normal cursor mode", "\x1b[A\x1b[B\x1b[C\x1b[D", {"4800", "5000", "4D00", "4B00"}},
        {"arrows, application cursor mode", "\x1bOA\x1bOB\x1bOC\x1bOD", {"4800", "5000", "4D00", "4B00"}},
        {"Home and End, both cursor modes", "\x1b[H\x1b[F\x1bOH\x1bOF", {"4700", "4F00", "4700", "4F00"}},
        {"F1-F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {"3B00", "3C00", "3D00", "3E00"}},
        {"F1-F5 of the Linux console", "\x1b[[A\x1b[[E", {"3B00", "3F00"}},
        {"F5-F12", "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", {"3F00", "4000", "4400", "8500", "8600"}},
        {"F1 as ESC [ 11 ~", "\x1b[11~", {"3B00"}},
        {"Ctrl+Up", "\x1b[1;5A", {"8D00"}},
        {"Alt+Left", "\x1b[1;3D", {"9B00"}},
        {"Shift+F1", "\x1b[1;2P", {"5400"}},
        {"Ctrl+Delete", "\x1b[3;5~", {"9300"}},
        {"Alt+F12", "\x1b[24;3~", {"8C00"}},
        {"Ctrl+End in application mode", "\x1bO5F", {"7500"}},
        {"Ctrl+Page Up as rxvt", "\x1b[5^", {"8400"}},
        {"Alt as ESC before the sequence", "\x1b\x1b[A", {"9800"}},
        {"Shift+Tab", "\x1b[Z", {"0F00"}},
        {"a modifier without a word: Shift+Up is Up", "\x1b[1;2A", {"4800"}},
        {"an unknown CSI is dropped whole", "a\x1b[99X" "b", {"1E61", "3062"}},
        {"an unknown number is dropped whole", "\x1b[99~", {}},
        {"a private CSI is dropped whole", "\x1b[?1;2c", {}},
        {"a cut CSI is dropped up to the byte that cut it", "\x1b[1;\r", {"1C0D"}},
        {"keys around a sequence", "y\x1b[Bn", {"1579", "5000", "316E"}},
        {"rxvt's Shift+Home, Shift+Delete, Shift+F11", "\x1b[7$\x1b[3$\x1b[23$", {"4700", "5300", "8700"}},
        {"rxvt's Ctrl+Shift+F12", "\x1b[24@", {"8A00"}},
        {"rxvt's Ctrl+arrows", "\x1bOa\x1bOb\x1bOc\x1bOd", {"8D00", "9100", "7400", "7300"}},
        {"rxvt's Shift+arrows are the arrows", "\x1b[a\x1b[b\x1b[c\x1b[d", {"4800", "5000", "4D00", "4B00"}},
        {"rxvt's Alt+Ctrl+Up", "\x1b\x1bOa", {"9800"}},
        {"a reply ending in $ and a letter is no key", "\x1b[1;2$y", {}},
        {"the keypad's Enter in application mode", "\x1bOM", {"1C0D"}},
        {"the keypad's digits in application mode", "\x1bOp\x1bOq\x1bOu\x1bOy", {"5230", "4F31", "4C35", "4939"}},
        {"the keypad's operators in application mode", "\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo",
         {"372A", "4E2B", "4E2B", "4A2D", "532E", "352F"}},
        {"a 36-byte reply is dropped whole", "\x1b[?64;2;6;9;15;16;17;18;21;22;28;29cq", {"1071"}},
        {"a long sequence of numbers is no key", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;5Aq", {"1071"}},
        {"Ctrl+\\ powers off", "\x1c", {"off"}},
    };
    // With no_more true nothing may be held back, so each burst has to be settled within this one
    // call.
    for (const burst_case& c : cases) EXPECT_EQ(inputs_of(c.bytes, true), c.inputs) << c.name;
}

TEST(TermInput, ACutSequenceWaitsForItsRestUntilTheEscDelayHasPassed) {
    // Each of these could still grow into something else. ESC ESC keeps both bytes, because the
    // second may open a sequence that the first one turns into its Alt form.
    const burst_case cases[] = {
        {"ESC", "\x1b", {"waits for 1"}},
        {"ESC [ 1 ;", "a\x1b[1;", {"1E61", "waits for 4"}},
        {"ESC O", "\x1bO", {"waits for 2"}},
        {"ESC ESC", "\x1b\x1b", {"waits for 2"}},
        {"ESC [ M and two of its three", "\x1b[M !", {"waits for 5"}},
    };
    // The same bytes come again in the table below with no_more true, so for those rows the flag
    // alone makes the difference: ESC waits here and is 011B there.
    for (const burst_case& c : cases) EXPECT_EQ(inputs_of(c.bytes, false), c.inputs) << c.name;
    // Once the delay has passed, ESC is a key of its own, an introducer alone
    // Alt with it, and a sequence cut after its introducer no key at all.
    const burst_case cut[] = {
        {"ESC", "\x1b", {"011B"}},
        {"ESC [", "\x1b[", {"1A00"}},
        {"ESC O", "\x1bO", {"1800"}},
        {"ESC ESC [", "\x1b\x1b[", {"011B", "1A00"}},
        {"ESC [ 1 ;", "a\x1b[1;", {"1E61"}},
        {"ESC O 5", "\x1bO5", {}},
        {"ESC ESC [ 1", "\x1b\x1b[1", {}},
        {"ESC [ [", "\x1b[[", {}},
        {"ESC [ M and two of its three", "\x1b[M !", {}},
    };
    for (const burst_case& c : cut) EXPECT_EQ(inputs_of(c.bytes, true), c.inputs) << c.name;
}

TEST(TermInput, TheEscDelayIsCursesOwnUnlessEscdelaySaysOtherwise) {
    struct delay_case {
        const char* value;
        int ms;
    };
    // Text that is not a whole non-negative number gives the default, so "10ms" is not read as 10.
    // Zero is accepted as it stands, and a huge number is cut to 60000, even one too large for 32
    // bits.
    const delay_case cases[] = {
        {nullptr, host::TERM_ESC_DELAY_MS}, {"", host::TERM_ESC_DELAY_MS},  {"25", 25},
        {"0", 0},                           {"fast", host::TERM_ESC_DELAY_MS}, {"-5", host::TERM_ESC_DELAY_MS},
        {"10ms", host::TERM_ESC_DELAY_MS},  {"99999999999", 60000},
    };
    for (const delay_case& c : cases) EXPECT_EQ(host::term_esc_delay_ms(c.value), c.ms) << (c.value ? c.value : "unset");
    // Long enough for a slow link's bytes (60 ms apart, and then some).
    EXPECT_GE(host::TERM_ESC_DELAY_MS, 500);
}

TEST(TermInput, MouseReportsMoveToTheirCellAndPressButtons) {
    // Reports count cells from 1 and the driver counts eight units to a cell, so column 11, row 3
    // is (11-1)*8, (3-1)*8 = 80,16. X10 adds 32 to each value: 0x22 is column 2, so x is 8. Its
    // release code does not tell which button, so both go up. Wheel, middle button and motion give
    // only the move.
    const burst_case cases[] = {
        {"SGR left press at column 1, row 1", "\x1b[<0;1;1M", {"move 0,0", "left down"}},
        {"SGR left release at column 11, row 3", "\x1b[<0;11;3m", {"move 80,16", "left up"}},
        {"SGR right press", "\x1b[<2;80;25M", {"move 632,192", "right down"}},
        {"SGR motion", "\x1b[<35;2;2M", {"move 8,8"}},
        {"SGR wheel", "\x1b[<64;2;2M", {"move 8,8"}},
        {"SGR middle button", "\x1b[<1;2;2M", {"move 8,8"}},
        {"X10 left press at column 2, row 3", "\x1b[M\x20\x22\x23", {"move 8,16", "left down"}},
        {"X10 release: both buttons up", "\x1b[M\x23\x22\x23", {"move 8,16", "left up", "right up"}},
        {"a report with a key after it", "\x1b[<0;1;1Mq", {"move 0,0", "left down", "1071"}},
    };
    // The move comes before the button, so a press is handled at the place it was made.
    for (const burst_case& c : cases) EXPECT_EQ(inputs_of(c.bytes, true), c.inputs) << c.name;
}

TEST(TermInput, AnyBytesAreTakenWhole) {
    std::vector<fuzz::bytes> seeds;
    // Complete sequences of different shapes (CSI with a modifier, SGR and X10 mouse, SS3, ESC
    // before a sequence, Linux console), so that changed copies of them come close to what the
    // parser tells apart.
    for (const char* s : {"\x1b[1;5A", "\x1b[<0;11;3m", "\x1b[M !!", "\x1bOP", "\x1b\x1b[24;3~", "\x1b[[A\x1bx"})
        seeds.push_back(fuzz::from_string(s));
    fuzz::run(seeds, 3000, [](const fuzz::bytes& b) {
        // Taking the inputs empties the string, while the original length is still needed for the
        // bound below.
        std::string bytes(b.begin(), b.end());
        host::display_inputs got;
        host::term_take_inputs(bytes, true, got);
        // A byte left over with no_more true would be one that no later call is bound to settle.
        EXPECT_TRUE(bytes.empty());
        // A loose bound on what a burst can cause. An X10 release is the row above with the most
        // inputs for one report, three from six bytes. An empty burst must give none.
        EXPECT_LE(got.size(), 3 * b.size());
    });
}

// A key press as SDL reports it, with mods as a mask of KMOD_ bits. Here known is false both for
// keys that have no word and for keys whose character arrives as text.
struct window_case {
    const char* name;
    int32_t keycode;
    uint16_t mods;
    bool known;
    uint16_t word;
};

TEST(WindowKeys, KeysAndModifiersBecomeKeyWords) {
    // SDL reports a typed letter both as a key press and as text, so plain and shifted letters are
    // refused here; taking them twice would double the key. With Ctrl or Alt they are taken here.
    // Num Lock decides for keypad 8: off it is Up, on it is text. Alt outranks Shift.
    const window_case cases[] = {
        {"F1", SDLK_F1, KMOD_NONE, true, 0x3B00},
        {"Shift+F1", SDLK_F1, KMOD_LSHIFT, true, 0x5400},
        {"Ctrl+F1", SDLK_F1, KMOD_RCTRL, true, 0x5E00},
        {"Alt+F1", SDLK_F1, KMOD_LALT, true, 0x6800},
        {"Alt+F12", SDLK_F12, KMOD_LALT, true, 0x8C00},
        {"Enter", SDLK_RETURN, KMOD_NONE, true, 0x1C0D},
        {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, true, 0x1C0D},
        {"Esc", SDLK_ESCAPE, KMOD_NONE, true, 0x011B},
        {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, true, 0x0F00},
        {"Ctrl+Left", SDLK_LEFT, KMOD_LCTRL, true, 0x7300},
        {"Ctrl+Break", SDLK_PAUSE, KMOD_LCTRL, true, pc::KEY_WORD_CTRL_BREAK},
        {"Pause alone", SDLK_PAUSE, KMOD_NONE, false, 0},
        {"Ctrl+C", SDLK_c, KMOD_LCTRL, true, 0x2E03},
        {"Alt+R", SDLK_r, KMOD_LALT, true, 0x1300},
        {"Alt+R with Shift", SDLK_r, KMOD_LALT | KMOD_LSHIFT, true, 0x1300},
        {"Alt+1", SDLK_1, KMOD_LALT, true, 0x7800},
        {"keypad 8, Num Lock off", SDLK_KP_8, KMOD_NONE, true, 0x4800},
        {"a letter comes as text", SDLK_a, KMOD_NONE, false, 0},
        {"a shifted letter comes as text", SDLK_a, KMOD_LSHIFT, false, 0},
        {"keypad 8, Num Lock on, comes as text", SDLK_KP_8, KMOD_NUM, false, 0},
        {"a modifier alone", SDLK_LSHIFT, KMOD_LSHIFT, false, 0},
    };
    for (const window_case& c : cases) {
        // As in the terminal test, a starting value that shows up if the call claims a key but
        // leaves the word unset.
        uint16_t word = 0xFFFF;
        EXPECT_EQ(host::window_key_word(c.keycode, c.mods, word), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(word, c.word) << c.name;
        }
    }
}

TEST(WindowKeys, TypedTextIsPrintableAsciiOnTheUsLayout) {
    uint16_t word = 0;
    // ASSERT and not EXPECT: the variable is shared by all the calls, so after a refusal the next
    // line would compare a word left from before.
    ASSERT_TRUE(host::text_key_word('a', word));
    EXPECT_EQ(word, 0x1E61);
    ASSERT_TRUE(host::text_key_word('?', word));
    // The slash key's scan code 35 with the shifted character's ASCII 3F; Shift shows only in the
    // low byte.
    EXPECT_EQ(word, 0x353F);
    ASSERT_TRUE(host::text_key_word(' ', word));
    EXPECT_EQ(word, 0x3920);
    EXPECT_FALSE(host::text_key_word('\t', word));
    EXPECT_FALSE(host::text_key_word(char(0xC3), word));  // a byte of a UTF-8 sequence
}

// A text attribute has the foreground in its low four bits, the background in the next three and
// blink in the top bit. The expected fg and bg are curses colour numbers, which order red and blue
// the other way round from the attribute.
struct colour_case {
    const char* name;
    uint8_t attribute;
    int terminal_colours;
    int fg, bg;
    bool bold;
};

TEST(TermColours, TextAttributesBecomeCursesColours) {
    // 0x1F is foreground 15 on background 1. With 16 colours the bright half is the curses colour
    // plus 8; with 8 colours there is no such half, so bold stands in for it. In 0xF0 the top bit
    // is blink, which leaves background 7, plain white.
    const colour_case cases[] = {
        {"light grey on black", 0x07, 16, COLOR_WHITE, COLOR_BLACK, false},
        {"white on blue, 16 colours", 0x1F, 16, COLOR_WHITE + 8, COLOR_BLUE, false},
        {"white on blue, 8 colours", 0x1F, 8, COLOR_WHITE, COLOR_BLUE, true},
        {"yellow on red", 0x4E, 16, COLOR_YELLOW + 8, COLOR_RED, false},
        {"brown is dark yellow", 0x06, 16, COLOR_YELLOW, COLOR_BLACK, false},
        {"cyan on magenta", 0x53, 16, COLOR_CYAN, COLOR_MAGENTA, false},
        {"the blink bit shows the dark background", 0xF0, 16, COLOR_BLACK, COLOR_WHITE, false},
    };
    for (const colour_case& c : cases) {
        host::term_colour got = host::term_colour_of(c.attribute, c.terminal_colours);
        EXPECT_EQ(got.fg, c.fg) << c.name;
        EXPECT_EQ(got.bg, c.bg) << c.name;
        EXPECT_EQ(got.bold, c.bold) << c.name;
    }
}

TEST(WindowMouse, ScreenPointsBecomeDriverCoordinates) {
    // The text screen is 640x400 pixels and the driver's 640x200.
    host::mouse_point p = host::mouse_point_of(320, 200, 640, 400, false);
    EXPECT_EQ(p.x, 320);
    EXPECT_EQ(p.y, 100);
    // The last pixel row must stay on the driver's last row: 399 halves to 199, within 0 to 199.
    p = host::mouse_point_of(639, 399, 640, 400, false);
    EXPECT_EQ(p.y, 199);
    // With the last argument true the point is passed through pixel for pixel, so y may go past
    // 199.
    p = host::mouse_point_of(100, 479, 640, 480, true);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 479);
    p = host::mouse_point_of(10, 10, 0, 0, true);  // nothing drawn yet
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
}

TEST(TextScreen, CellsShowCodePageGlyphs) {
    // In screen memory each code is a glyph, control codes included: 0x01 is a face. 0x00 becomes
    // an ordinary space, while 0xFF stays a no-break space.
    EXPECT_EQ(host::cp437_glyph(0x00), u' ');
    EXPECT_EQ(host::cp437_glyph(0x01), u'\u263A');
    EXPECT_EQ(host::cp437_glyph('A'), u'A');
    EXPECT_EQ(host::cp437_glyph(0xC9), u'\u2554');
    EXPECT_EQ(host::cp437_glyph(0xFF), u'\u00A0');
}

TEST(TextScreen, PrintedWithoutTrailingBlanksOrBlankRowsAtTheEnd) {
    pc::machine m;
    // A real-mode segment starts at sixteen times its number, hence the shift by 4.
    uint32_t text = uint32_t(pc::TEXT_SEGMENT) << 4;
    // A cell is two bytes, character then attribute, so row 2, column 3 is at offset (2*80+3)*2 =
    // 326. Only the character is written.
    auto put = [&](int row, int col, uint8_t ch) { m.mem.wr8(text + uint32_t(row * 80 + col) * 2, ch); };
    // Every cell is blanked first, so the expected text depends on the five cells below and not on
    // what a new machine's memory contains.
    for (int i = 0; i < 80 * 25; ++i) m.mem.wr8(text + uint32_t(i) * 2, ' ');
    put(0, 0, 'A');
    put(0, 1, 'B');
    put(2, 3, 0xC9);
    put(2, 4, 0x00);  // a NUL cell shows blank
    put(2, 5, 'x');
    // Row 1 is blank but has text after it, so it stays as an empty line, while rows 3 to 24
    // vanish. In row 2 the blanks before and between the characters stay, and those after the x
    // go.
    EXPECT_EQ(host::text_screen_as_utf8(m), "AB\n\n   \u2554 x\n");
}

}  // namespace
