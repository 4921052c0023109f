/*
 * Unit tests for the simulator's host-side parts: command-line parsing, the choice of clock, key
 * scripts, archive names, DOS word splitting, and text output as UTF-8 or pixels. Most tests walk
 * a table of inputs and expected results, and print the failing input so that one bad row can be
 * told from the rest. The parsers are called with an output object and an error string, and the
 * tests check both the returned flag and what was filled in. The key script tests go one step
 * further: parsed events land in a feeder, which hands them one at a time to callbacks that record
 * them. Each test builds its own objects, so no order between tests is needed.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "platform/core/machine.h"
#include "platform/host/console_out.h"
#include "platform/host/screenshot.h"
#include "platform/dossys/command/command.h"
#include "platform/pcsim/key_script.h"
#include "platform/pcsim/options.h"
#include "tests/fuzz/mutator.h"

namespace {

// ---- pcsim's command line ------------------------------------------------------

TEST(pcsim_options, options_then_the_dos_command_line) {
    pc::pcsim_options o;
    std::string error;
    // Both spellings of a value are mixed here, "--clock=real" and "--machine m". The first word
    // that is not an option starts the DOS program, and from there on words pass through
    // untouched, so "--not-ours" is an argument and no error.
    ASSERT_TRUE(pc::parse_pcsim_options({"--machine", "m", "--clock=real", "--keys", "k.txt", "--screenshot",
                                         "s.png", "--audio-out", "a.wav", "PROG.EXE", "/x", "--not-ours"},
                                        o, error))
        << error;
    EXPECT_EQ(o.machine_dir, "m");
    EXPECT_EQ(o.clock, pc::clock_mode::real);
    EXPECT_EQ(o.keys_file, "k.txt");
    EXPECT_EQ(o.screenshot_file, "s.png");
    EXPECT_EQ(o.audio_out_file, "a.wav");
    EXPECT_EQ(o.program, (std::vector<std::string>{"PROG.EXE", "/x", "--not-ours"}));

    // The same object is parsed into again on purpose: the clock set to real by the first call
    // must be gone afterwards. "--" ends the options and is itself dropped, which lets a program
    // name start with dashes.
    ASSERT_TRUE(pc::parse_pcsim_options({"--machine=m", "--", "--odd-name"}, o, error)) << error;
    EXPECT_EQ(o.program, (std::vector<std::string>{"--odd-name"}));
    EXPECT_FALSE(o.clock.has_value());

    // Help wins over the other checks: it is accepted without --machine, and the "-x" behind it is
    // not refused.
    const std::vector<std::string> helps[] = {{"--help"}, {"--machine", "m", "--help", "-x"}};
    for (const auto& help : helps) {
        ASSERT_TRUE(pc::parse_pcsim_options(help, o, error)) << error;
        EXPECT_TRUE(o.help);
    }
}

TEST(pcsim_options, errors_name_the_option) {
    // Among these are a missing --machine, an option at the end with no value, a value outside the
    // known set, an unknown option and an empty value after "=".
    const std::vector<std::vector<std::string>> cases = {
        {"PROG"}, {"--machine"}, {"--machine", "m", "--clock", "slow"}, {"--machine", "m", "--speed", "2"},
        {"--machine", "m", "--display", "vga"}, {"--machine="},
        // No DOS program starts with '-': a mistyped or foreign option, refused before power-on.
        {"--machine", "m", "-h"}, {"--machine", "m", "--version"}, {"--machine", "m", "-"},
    };
    for (const auto& args : cases) {
        pc::pcsim_options o;
        std::string error;
        EXPECT_FALSE(pc::parse_pcsim_options(args, o, error)) << args.back();
        EXPECT_FALSE(error.empty());
    }
}

// --help gives each option a line of its own saying what it does, and each of
// them is one the command line takes.
TEST(pcsim_options, help_has_a_line_for_each_option) {
    struct option_case {
        const char* name;
        const char* value;  // one the option takes; nullptr: it takes none
    };
    const option_case options[] = {
        {"--machine", "m"},          {"--clock", "fast"},         {"--display", "term"},
        {"--keys", "k.txt"},         {"--screenshot", "s.png"},   {"--audio-out", "a.wav"},
        {"--", nullptr},             {"--help", nullptr},
    };
    const std::string help = pc::pcsim_help_text();
    // rfind with position 0 can match only at the very start, so this is a "begins with" test.
    EXPECT_EQ(help.rfind(std::string(pc::PCSIM_USAGE) + "\n", 0), 0u) << help;
    EXPECT_NE(help.find("README.md and docs/pcsim.md"), std::string::npos) << help;
    for (const auto& o : options) {
        // The newline and two spaces pin the match to the start of an option's line, and the
        // trailing space stops a prefix from matching: without it "--" would be found in the line
        // of "--machine".
        size_t at = help.find(std::string("\n  ") + o.name + " ");
        ASSERT_NE(at, std::string::npos) << o.name << " has no line in:\n" << help;
        // at is the newline before the line, so the text starts at at + 1. With at = 10 and the
        // next newline at 50, this takes 39 characters from 11.
        std::string line = help.substr(at + 1, help.find('\n', at + 1) - at - 1);
        EXPECT_GT(line.size(), 30u) << "what " << o.name << " does: " << line;
        if (!o.value) continue;
        pc::pcsim_options parsed;
        std::string error;
        // --machine=m comes first because parsing fails without it. In the row for --machine
        // itself the option is therefore given twice, which has to be accepted.
        EXPECT_TRUE(pc::parse_pcsim_options({"--machine=m", o.name, o.value}, parsed, error)) << o.name << ": " << error;
    }
    // Past the usage, every line fits a terminal of 80 columns.
    for (size_t from = help.find('\n') + 1, end; from < help.size(); from = end + 1) {
        // The help text has to end in a newline: otherwise end is npos for the last line and the
        // length check below fails.
        end = help.find('\n', from);
        EXPECT_LE(end - from, 79u) << help.substr(from, end - from);
    }
}

// The run's clock: --clock first, then machine.ini's clock, then the display.
TEST(pcsim_options, run_clock_is_the_option_then_machine_ini_then_the_display) {
    using pc::clock_mode;
    using pc::display_kind;
    constexpr auto unset = std::nullopt;
    struct clock_case {
        std::optional<clock_mode> option, machine_ini;
        display_kind display;
        clock_mode expected;
    };
    // A row's expected clock comes from the first setting present. Only when both are unset does
    // the display decide: none gives fast, term and sdl give real. Rows where option and
    // machine.ini disagree prove which of the two wins.
    const clock_case cases[] = {
        {unset, unset, display_kind::none, clock_mode::fast},
        {unset, unset, display_kind::term, clock_mode::real},
        {unset, unset, display_kind::sdl, clock_mode::real},
        {unset, clock_mode::fast, display_kind::none, clock_mode::fast},
        {unset, clock_mode::fast, display_kind::term, clock_mode::fast},
        {unset, clock_mode::fast, display_kind::sdl, clock_mode::fast},
        {unset, clock_mode::real, display_kind::none, clock_mode::real},
        {unset, clock_mode::real, display_kind::sdl, clock_mode::real},
        {clock_mode::fast, unset, display_kind::term, clock_mode::fast},
        {clock_mode::fast, clock_mode::real, display_kind::sdl, clock_mode::fast},
        {clock_mode::real, unset, display_kind::none, clock_mode::real},
        {clock_mode::real, clock_mode::fast, display_kind::none, clock_mode::real},
        {clock_mode::real, clock_mode::fast, display_kind::term, clock_mode::real},
    };
    auto shown = [](std::optional<clock_mode> m) { return !m ? "unset" : *m == clock_mode::fast ? "fast" : "real"; };
    // Indexed by the display_kind value, so the order has to follow that enum. Only the failure
    // message depends on it.
    const char* const DISPLAYS[] = {"none", "term", "sdl"};
    for (const auto& c : cases) {
        EXPECT_EQ(pc::run_clock_mode(c.option, c.machine_ini, c.display), c.expected)
            << "--clock " << shown(c.option) << ", machine.ini " << shown(c.machine_ini) << ", --display "
            << DISPLAYS[int(c.display)];
    }
}

// ---- the key script --------------------------------------------------------------

bool test_lookup(const std::string& name, uint16_t& word) {
    // A small key table in place of a full one, so the parser tests depend on these names alone.
    // Each word holds the scan code in the high byte and the character in the low byte: Enter is
    // 0x1C0D, while F3 has no character and ends in 00. Names are case-sensitive, and word is left
    // alone when the name is not found.
    static const std::map<std::string, uint16_t> keys = {
        {"Enter", 0x1C0D}, {"Esc", 0x011B}, {"F3", 0x3D00}, {"Space", 0x3920}, {"A", 0x1E41}, {"b", 0x3062}};
    auto it = keys.find(name);
    if (it == keys.end()) return false;
    word = it->second;
    return true;
}

TEST(key_script, parses_every_kind_of_event) {
    std::vector<pc::key_event> ev;
    std::string error;
    ASSERT_TRUE(pc::parse_key_script("; comment\nEnter\n\ntext:A b\nwait:2.5\nmouse:10,20\nclick:5,6,right\nF3\n",
                                     "k.txt", test_lookup, ev, error))
        << error;
    // The comment and the blank line yield no event, while "text:A b" yields three, one per
    // character, with the blank looked up as "Space". That makes 1 + 3 + 4 = 8.
    ASSERT_EQ(ev.size(), 8u);
    EXPECT_EQ(ev[0].key_word, 0x1C0D);
    EXPECT_EQ(ev[1].key_word, 0x1E41);
    EXPECT_EQ(ev[2].key_word, 0x3920);
    EXPECT_EQ(ev[3].key_word, 0x3062);
    EXPECT_EQ(ev[4].kind, pc::key_event_kind::wait);
    // Script waits are in seconds and may have a fraction: 2.5 becomes 2500 ms.
    EXPECT_EQ(ev[4].wait_ns, 2500 * pc::NS_PER_MS);
    EXPECT_EQ(ev[5].kind, pc::key_event_kind::mouse_move);
    EXPECT_EQ(ev[5].x, 10);
    EXPECT_EQ(ev[5].y, 20);
    EXPECT_EQ(ev[6].kind, pc::key_event_kind::click);
    EXPECT_TRUE(ev[6].right);
    EXPECT_EQ(ev[7].line, 8);
}

TEST(key_script, diskette_changes_name_the_drive_and_the_folder) {
    std::vector<pc::key_event> ev;
    std::string error;
    // The drive letter is raised to upper case and the blank after the comma is dropped. Leaving
    // out the comma and folder empties the drive, whereas "disk:A," with nothing after the comma
    // is an error in the test below.
    ASSERT_TRUE(pc::parse_key_script("disk:a, disk2\ndisk:B\n", "k.txt", test_lookup, ev, error)) << error;
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].kind, pc::key_event_kind::diskette);
    EXPECT_EQ(ev[0].drive, 'A');
    EXPECT_EQ(ev[0].folder, "disk2");
    EXPECT_EQ(ev[1].drive, 'B');
    EXPECT_EQ(ev[1].folder, "") << "no diskette in B:";
}

TEST(key_script, errors_name_file_and_line) {
    // Each text breaks one rule. In "text:A?" the A is known to test_lookup and the "?" is not, so
    // one unknown character is enough to fail the script.
    const char* cases[] = {"Enter\nNoSuchKey\n", "wait:soon\n", "wait:-1\n", "mouse:1\n", "click:1,2,middle\n",
                           "text:A?\n", "disk:C,disk2\n", "disk:A,\n"};
    for (const char* text : cases) {
        std::vector<pc::key_event> ev;
        std::string error;
        EXPECT_FALSE(pc::parse_key_script(text, "k.txt", test_lookup, ev, error)) << text;
        EXPECT_EQ(error.rfind("k.txt:", 0), 0u) << error;
    }
}

TEST(key_script, a_look_does_not_take_a_key_before_its_wait_ran_out) {
    pc::machine m;
    pc::key_feeder f;
    std::vector<uint16_t> pushed;
    f.push_key = [&](uint16_t w) { pushed.push_back(w); };
    std::string error;
    ASSERT_TRUE(pc::parse_key_script("wait:1\nEnter\nEsc\n", "k", test_lookup, f.events, error));

    // The last argument tells whether the program is waiting for a key (true) or just looking
    // (false). A look during the wait returns false and must push nothing, leaving Enter for
    // later.
    EXPECT_FALSE(pc::feed_next_key(m, f, false));
    EXPECT_TRUE(pushed.empty());
    EXPECT_TRUE(pc::feed_next_key(m, f, true));  // a waiting program lets the second pass
    EXPECT_GE(m.clock.now, pc::NS_PER_S);
    // Esc has no wait in front of it, so a mere look gets it.
    EXPECT_TRUE(pc::feed_next_key(m, f, false));
    EXPECT_FALSE(pc::feed_next_key(m, f, true));  // used up
    EXPECT_EQ(pushed, (std::vector<uint16_t>{0x1C0D, 0x011B}));
}

TEST(key_script, a_look_takes_one_mouse_event_so_two_clicks_stay_two_presses) {
    pc::machine m;
    pc::key_feeder f;
    std::vector<pc::key_event> seen;
    f.mouse_event = [&](const pc::key_event& e) { seen.push_back(e); };
    std::string error;
    ASSERT_TRUE(pc::parse_key_script("click:1,2\nclick:3,4\n", "k", test_lookup, f.events, error));
    // A look hands over exactly one event. If it drained the script, both clicks would arrive
    // together and a polling program could miss one.
    EXPECT_TRUE(pc::feed_next_key(m, f, false));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(pc::feed_next_key(m, f, false));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].x, 3);
    EXPECT_FALSE(pc::feed_next_key(m, f, false));
}

// ---- names inside ZIP archives ----------------------------------------------------

TEST(archive_names, only_plain_8_3_names_are_extracted) {
    struct name_case {
        const char* entry;
        const char* dos_name;  // null: refused
    };
    // Folders in front of a name are dropped, but a ".." part, a leading slash, a backslash or a
    // drive letter refuses the entire entry, even when the last part would be fine. The base name
    // may have 8 characters and the extension 3, so "toolongname" (11) and "text" (4) fail. Device
    // names are refused in either case and also with an extension, as in CON.TXT.
    const name_case cases[] = {
        {"readme.txt", "README.TXT"},
        {"SETUP.EXE", "SETUP.EXE"},
        {"drivers/win/midimap.cfg", "MIDIMAP.CFG"},
        {"NOEXT", "NOEXT"},
        {"../evil.bat", nullptr},
        {"a/../../evil.bat", nullptr},
        {"..\\evil.bat", nullptr},
        {"/etc/passwd", nullptr},
        {"C:AUTOEXEC.BAT", nullptr},
        {"toolongname.txt", nullptr},
        {"name.text", nullptr},
        {"two.dots.txt", nullptr},
        {"sp ace.txt", nullptr},
        {"star*.txt", nullptr},
        {"trailing.", nullptr},
        {"nul", nullptr},
        {"CON.TXT", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        std::string out;
        bool ok = pc::archive_entry_name(c.entry, out);
        if (c.dos_name) {
            EXPECT_TRUE(ok) << c.entry;
            EXPECT_EQ(out, c.dos_name) << c.entry;
        } else {
            EXPECT_FALSE(ok) << c.entry << " gave " << out;
        }
    }
}

TEST(archive_names, fuzzed_names_never_escape) {
    // The seeds are one plain path and one that climbs with "..", so mutations start on both sides
    // of the rule. Refused names need no further check; an accepted one must hold no separator or
    // drive colon.
    fuzz::run({fuzz::from_string("dir/sub/file.txt"), fuzz::from_string("../x.bat")}, 5000, [](const fuzz::bytes& b) {
        std::string out;
        if (pc::archive_entry_name(std::string(b.begin(), b.end()), out)) {
            EXPECT_EQ(out.find_first_of("/\\:"), std::string::npos) << out;
            EXPECT_NE(out, "..");
            // 8 characters, a dot and 3 more make 12.
            EXPECT_LE(out.size(), 12u);
        }
    });
}

TEST(command_words, dos_separators_split_arguments) {
    EXPECT_EQ(pc::split_words(" a  b,c;d=e\tf "), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    EXPECT_TRUE(pc::split_words("   ").empty());
    // split_arguments breaks only at blanks and tabs, so commas and "=" stay inside a word:
    // "/P:170,15,S" is one argument here, where split_words would cut it up.
    EXPECT_EQ(pc::split_arguments(" /D:MSCD001  /P:170,15,S\tX=1 "),
              (std::vector<std::string>{"/D:MSCD001", "/P:170,15,S", "X=1"}));
}

// ---- the console on the host ---------------------------------------------------------

TEST(console_text, code_page_437_becomes_utf8) {
    struct cp_case {
        uint8_t ch;
        const char* utf8;
    };
    const cp_case cases[] = {
        {'A', "A"}, {0x0D, "\r"}, {0x0A, "\n"}, {0x01, "\u263A"}, {0x7F, "\u2302"}, {0x81, "\u00FC"},
        {0xB0, "\u2591"}, {0xC9, "\u2554"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
    };
    for (const auto& c : cases) {
        std::string out;
        host::cp437_to_utf8(c.ch, out);
        // The cast prints the code as a number; a uint8_t would be streamed as a raw character.
        EXPECT_EQ(out, c.utf8) << int(c.ch);
    }
}

}  // namespace

namespace {

// ---- text-mode screenshots ----------------------------------------------------------

TEST(text_glyphs, box_lines_meet_their_neighbours_and_keep_inner_corners_clean) {
    struct pixel_case {
        uint8_t ch;
        int x, y;
        bool lit;
    };
    // A cell is 8 pixels wide and 16 high, so x = 0 and 7 and y = 0 and 15 are the edges where
    // neighbouring cells must join. Double lines stand in columns 2 and 5 with a dark gap between.
    // For ╔ the outer line turns at (2,5), so (2,4) above and (1,5) to the left stay dark, as does
    // (5,6) between the outer and inner lines.
    const pixel_case cases[] = {
        {0xC4, 0, 7, true},  {0xC4, 7, 7, true},  {0xC4, 3, 0, false},   // ─ runs edge to edge
        {0xB3, 3, 0, true},  {0xB3, 3, 15, true},                        // │
        {0xBA, 2, 0, true},  {0xBA, 5, 15, true}, {0xBA, 4, 8, false},   // ║
        {0xC9, 2, 5, true},  {0xC9, 7, 5, true},  {0xC9, 2, 15, true},   // ╔ outer corner
        {0xC9, 5, 9, true},  {0xC9, 5, 6, false}, {0xC9, 4, 9, false},   // ╔ inner corner
        {0xC9, 2, 4, false}, {0xC9, 1, 5, false},
        {0xCE, 0, 5, true},  {0xCE, 4, 5, false}, {0xCE, 4, 3, false},   // ╬
        {0xDB, 0, 0, true},  {0xDC, 0, 0, false}, {0xDC, 0, 15, true},
        {' ', 3, 7, false},  {'I', 3, 7, true},   {'-', 1, 7, true},     {'_', 1, 13, true},
        {0x82, 4, 1, true},  {0x82, 4, 0, false},                        // é: its accent
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::glyph_pixel(c.ch, c.x, c.y), c.lit) << std::hex << int(c.ch) << " at " << std::dec << c.x << ","
                                                            << c.y;
}

TEST(text_glyphs, cells_take_their_attribute_colours) {
    pc::memory mem;
    // A real-mode segment times 16 gives the linear address. Each cell takes two bytes there, the
    // character and then its attribute.
    uint32_t text = uint32_t(pc::TEXT_SEGMENT) << 4;
    // The full block lights its whole cell and the space lights nothing, so any pixel of the first
    // cell shows the foreground and any pixel of the second the background. In 0x1E the low digit
    // E is the foreground and the 1 the background.
    mem.wr8(text, 0xDB);
    mem.wr8(text + 1, 0x1E);  // yellow on blue
    mem.wr8(text + 2, ' ');
    mem.wr8(text + 3, 0x1E);
    host::rgb_image img = host::render_text_screen(mem);
    // 80 columns of 8 pixels by 25 rows of 16.
    ASSERT_EQ(img.width, 640);
    ASSERT_EQ(img.height, 400);
    // Pixels are stored row by row, three bytes each in the order red, green, blue: (8,0), the
    // first pixel of the second cell, starts at byte 24.
    auto at = [&](int x, int y) { return &img.pixels[(size_t(y) * size_t(img.width) + size_t(x)) * 3]; };
    EXPECT_EQ(at(0, 0)[0], 0xFF);
    EXPECT_EQ(at(0, 0)[2], 0x55);
    EXPECT_EQ(at(8, 0)[0], 0x00);
    EXPECT_EQ(at(8, 0)[2], 0xAA);
}

}  // namespace
