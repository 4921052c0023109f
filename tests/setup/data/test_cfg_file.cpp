/*
 * Tests the sound card's configuration file in both directions: parsing it into setup_settings and
 * rewriting it with a new [SETTINGS] block. parse_text and write_over first put the given text on
 * C:, set the default settings and then make the call inside run(), because the parser ends the
 * program on a syntax error. Such an exit shows up as a flag, a code and a console report. Some
 * tests feed the rewritten bytes back to the parser to show that both sides agree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "setup/cfg_file.h"
#include "tests/setup/data/data_machine.h"
#include "tests/support/dos_fault.h"

namespace {

using namespace setup;
using setup_test::data_machine;
using setup_test::run_result;

// The text gathers forms the parser must accept: blanks around names and quotes, a section name in
// lower case, comments behind values, numbers too large for a byte, and a [SETTINGS] line without
// an equals sign, which is passed over.
constexpr const char* COMPLETE_CFG =
    "; sound card configuration\r\n"
    "[HEADLINES]\r\n"
    "  \"Sound Setup\"  \r\n"
    "\"Second line\"\r\n"
    "\r\n"
    "[VERSION]\r\n"
    "00 00 01 A2 A5 07 1\r\n"
    "[OPTION]\r\n"
    "FM = OPL2\r\n"
    "CDROM=Yes\r\n"
    "MODEM=yes\r\n"
    "[ENVIRONMENT]\r\n"
    "WINDOWS = No Windows Installed\r\n"
    "BACKUP=tkbx\r\n"
    "MPUDRV=whatever\r\n"
    "[colors]\r\n"
    "PALETTE=260\r\n"
    "COLOR3=10,20,300\r\n"
    "COLOR15=1,2\r\n"
    "[SETTINGS] ; the program rewrites this\r\n"
    "PORT1=240,240\r\n"
    "IRQ2=9,10\r\n"
    "DRQ2=3,3\r\n"
    "DRQ3=1,1\r\n"
    "    \t \r\n"
    "no equals sign here\r\n"
    "COMM=ON,OFF\r\n"
    "COMM_PORT=2f8\r\n"
    "PNP=0\r\n"
    "MASTERLEFT=300,40 ; wraps\r\n";

// result means something only if run.exited is false: an exit leaves it at 0, which is also the
// value for success. Tests therefore check the exit first.
struct parsed {
    setup_settings s;
    int result = 0;
    run_result run;
    std::string path;
};

// The text goes to C:\TONEKIT.CFG whatever path says; a different path makes the parser look for a
// file that is not there.
parsed parse_text(data_machine& m, const std::string& text, const char* path = "C:\\TONEKIT.CFG") {
    m.write("TONEKIT.CFG", text);
    parsed p;
    init_settings_defaults(p.s);
    // The parser may replace the path with the name it really opened, so it gets a writable buffer
    // with its size, and the outcome is kept in p.path.
    char buf[128];
    std::strcpy(buf, path);
    p.run = m.run([&] { p.result = parse_audio_cfg(p.s, buf, sizeof buf); });
    p.path = buf;
    return p;
}

// The console shows the program's line ends as CR LF.
std::string abort_report(int line, const std::string& message) {
    // Console text is compared as a whole, so the blank lines before and after the report count as
    // well.
    return "\r\nConfiguration file (.CFG) error! Program aborted.\r\n    Line number: " + std::to_string(line) +
           "\r\nError Condition: " + message + "\r\n\r\n";
}

TEST(cfg_file, complete_file_fills_every_section) {
    data_machine m;
    parsed p = parse_text(m, COMPLETE_CFG);
    ASSERT_FALSE(p.run.exited) << p.run.console;
    EXPECT_EQ(p.result, 0);
    const setup_settings& s = p.s;
    EXPECT_STREQ(s.headline, "Sound Setup");
    // The registers are hexadecimal bytes separated by blanks; the last one, written as a single
    // digit, is read as 01.
    const uint8_t regs[POWER_ON_REGS] = {0x00, 0x00, 0x01, 0xA2, 0xA5, 0x07, 0x01};
    for (int i = 0; i < POWER_ON_REGS; ++i) EXPECT_EQ(s.power_on_regs[i], regs[i]) << i;
    EXPECT_EQ(s.fm_choice, 0);
    EXPECT_EQ(s.cdrom_option, 1);
    EXPECT_EQ(s.modem_option, 1);
    EXPECT_STREQ(s.windows_dir, "No Windows Installed");
    // The phrase in the WINDOWS line is stored like a directory and also raises this flag.
    EXPECT_EQ(s.no_windows, 1);
    EXPECT_STREQ(s.backup_ext, "tkb");  // three characters fit the field
    // The scheme is kept in a byte: 260 - 256 = 4.
    EXPECT_EQ(s.colour_scheme, 4);
    ASSERT_EQ(s.colours.size(), 2u);
    EXPECT_EQ(s.colours[0].index, 3);
    // Colour parts wrap in the same way, 300 - 256 = 44. COLOR15 below gives only two parts, and
    // its missing blue becomes 0.
    EXPECT_EQ(s.colours[0].blue, 44);
    EXPECT_EQ(s.colours[1].index, 15);
    EXPECT_EQ(s.colours[1].green, 2);
    EXPECT_EQ(s.colours[1].blue, 0);
    // Ports are read as hexadecimal and interrupt numbers as decimal: 240 becomes 0x240, while the
    // 10 of IRQ2 stays ten. The number before the comma goes to first, the one after it to
    // current.
    EXPECT_EQ(s.table[ROW_PORT1].first, 0x240);
    EXPECT_EQ(s.table[ROW_IRQ2].first, 9);
    EXPECT_EQ(s.table[ROW_IRQ2].current, 10);
    EXPECT_EQ(s.table[ROW_DRQ3].current, 0);  // DRQ2 3 and DRQ3 1: capture moves to 0
    EXPECT_EQ(s.table[ROW_COMM].first, 1);    // MODEM=yes came first
    EXPECT_EQ(s.table[ROW_COMM_PORT].current, 0x2F8);
    EXPECT_EQ(s.table[ROW_PNP].current, 0);
    // Only the first number wraps, 300 - 256 = 44; the 40 after the comma fits.
    EXPECT_EQ(s.mixer[MIX_MASTERLEFT].first, 44);
    EXPECT_EQ(s.mixer[MIX_MASTERLEFT].current, 40);
}

TEST(cfg_file, lf_only_file_reads_like_cr_lf) {
    data_machine m;
    std::string lf = COMPLETE_CFG;
    // Each round finds the next CR LF and erases one character there, the CR, until no pair is
    // left.
    for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
    parsed a = parse_text(m, COMPLETE_CFG);
    parsed b = parse_text(m, lf);
    ASSERT_FALSE(b.run.exited) << b.run.console;
    EXPECT_STREQ(a.s.headline, b.s.headline);
    EXPECT_STREQ(a.s.windows_dir, b.s.windows_dir);
    // Going through every row also covers those the text never names, which must keep equal
    // defaults in both parses.
    for (int r = 0; r < SETTING_ROWS; ++r) {
        EXPECT_EQ(a.s.table[r].first, b.s.table[r].first) << r;
        EXPECT_EQ(a.s.table[r].current, b.s.table[r].current) << r;
    }
}

// Section names ignore case and blanks, and a shorter or longer form counts as the same section:
// [HEAD] repeats [HEADLINES] and [VERSIONS] repeats [VERSION], while [SETUP] and [SET] are
// unknown. Keys are stricter, as "cdrom" is refused, and so is a blank before "yes". A semicolon
// starts a comment even inside quotes, which is why "Sound; Setup" lacks its ending quote. Before
// the first section an empty line passes, but one holding only blanks is an error.
TEST(cfg_file, each_syntax_error_ends_the_program_with_its_report) {
    struct error_case {
        const char* text;
        int line;
        const char* message;
    } cases[] = {
        {"[HEADLINES\n", 1, "Expected ']' not found for heading"},
        {"[HEADLINES]\n\"a\"\n[HEAD]\n", 3, "Duplicate [HEADLINES] section not allowed"},
        {"[VERSION]\n[VERSIONS]\n", 2, "Duplicate [VERSION] section not allowed"},
        {"[OPTION]\nFM=OPL3\n[OPTION]\n", 3, "Duplicate [OPTION] section not allowed"},
        {"[ENVIRONMENT]\n\n[environment]\n", 3, "Duplicate [ENVIRONMENT] section not allowed"},
        {"[colors]\n[COLOR]\n", 2, "Duplicate [COLORS] section not allowed"},
        {"[SETTINGS]\n[ settings ]\n", 2, "Duplicate [SETTINGS] section not allowed"},
        {"[setup]\n", 1, "Unknown Section Name 'SETUP' found"},
        {"; c\n[SET]\n", 2, "Unknown Section Name 'SET' found"},
        {"\nPORT1=220\n", 2, "Unknown Character 'P' found"},
        {"\t \n[OPTION]\n", 1, "Unknown Character '    ' found"},
        {"[HEADLINES]\n \t \n", 2, "Beginning double quotes not found for message"},
        {"[HEADLINES]\n\"a\"\n\"b\"\n\"c\"\n", 4, "Maximum 2 lines of Header Message allowed"},
        {"[HEADLINES]\n\"Sound; Setup\"\n", 2, "Ending double quote missing from line"},
        {"[OPTION]\nFM=OPL4\n", 2, "Unknown Synthsizer Clock Source 'OPL4' Specified"},
        {"[OPTION]\ncdrom=YES\n", 2, "UNKNOWN String"},
        {"[OPTION]\nCDROM= yes\n", 2, "UNKNOWN String"},
        {"[ENVIRONMENT]\nWINDIR=C:\\WIN\n", 2, "UNKNOWN String"},
        {"[COLORS]\nSCHEME=1\n", 2, "UNKNOWN String"},
        {"[SETTINGS]\nPORT9=220\n", 2, "UNKNOWN String"},
    };
    // One machine can serve all cases, since each parse overwrites the file and run() returns only
    // the console text of its own call.
    data_machine m;
    for (const auto& c : cases) {
        parsed p = parse_text(m, c.text);
        EXPECT_TRUE(p.run.exited) << c.text;
        // The abort ends with code 0, so only the console report tells it from a normal exit.
        EXPECT_EQ(p.run.exit_code, 0) << c.text;
        EXPECT_EQ(p.run.console, abort_report(c.line, c.message)) << c.text;
    }
}

TEST(cfg_file, accepted_forms_that_look_like_errors) {
    data_machine m;
    // Blank lines, which are an error under [HEADLINES], are passed over in [SETTINGS]. COMM=ON,ON
    // is overruled because MODEM=NO was read before it.
    parsed p = parse_text(m,
                          "[OPTION]\nCDROM=Yes\nMODEM=NO\n"
                          "[SETTINGS]\n\n   \nDRQ2=1,1\nDRQ3=1,1\nCOMM=ON,ON\n");
    ASSERT_FALSE(p.run.exited) << p.run.console;
    EXPECT_EQ(p.s.cdrom_option, 1);
    EXPECT_EQ(p.s.table[ROW_DRQ3].current, 1);  // equal channels stay
    EXPECT_EQ(p.s.table[ROW_COMM].current, 0);  // no modem in the kit
}

TEST(cfg_file, long_values_are_cut_to_their_field) {
    data_machine m;
    // The three values are longer than their fields by far; the parse must cut them and go on to
    // the next section instead of ending the program.
    parsed p = parse_text(m, "[HEADLINES]\n\"" + std::string(120, 'h') + "\"\n[ENVIRONMENT]\nWINDOWS=C:\\" +
                                 std::string(150, 'w') + "\n[VERSION]\n" + std::string(150, 'F') + "\n");
    ASSERT_FALSE(p.run.exited) << p.run.console;
    EXPECT_EQ(std::string(p.s.headline), std::string(64, 'h'));
    EXPECT_EQ(std::strlen(p.s.windows_dir), size_t(WINDOWS_DIR_SIZE - 1));
    // The digits come without blanks between them, yet the last register still gets a full byte.
    EXPECT_EQ(p.s.power_on_regs[6], 0xFF);
}

TEST(cfg_file, missing_file_falls_back_to_the_bare_name) {
    data_machine m;
    // The file lies in the root and the path names a folder that was never made, so the first open
    // fails and the parser tries the bare name in the current directory.
    parsed p = parse_text(m, "[OPTION]\nFM=OPL2\n", "C:\\KEX16\\TONEKIT.CFG");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.path, "TONEKIT.CFG");
    EXPECT_EQ(p.s.fm_choice, 0);
    // The writer then rewrites the bare-named file in the current directory.
    card_settings card;
    // Without this flag the writer returns 1 and leaves the file alone.
    card.settings_stored = 1;
    // The writer gives 0, 1 or -1 in these tests, so -2 would show that the call never returned.
    int written = -2;
    m.run([&] { written = write_cfg_file(p.s, card, p.path.c_str(), "", "", 1, 0); });
    EXPECT_EQ(written, 0);
    // The three lines with their CR LF are 10 + 9 + 12 = 31 characters long.
    EXPECT_EQ(m.read("TONEKIT.CFG").substr(0, 31), "[OPTION]\r\nFM=OPL2\r\n[SETTINGS]\r\n");

    setup_settings s;
    char path[64] = "C:\\KEX16\\OTHER.CFG";
    int result = 0;
    m.run([&] { result = parse_audio_cfg(s, path, sizeof path); });
    // Neither the full path nor the bare OTHER.CFG exists. The parser reports -1 and leaves the
    // caller's path as it was, since the bare name is handed back only when it opened.
    EXPECT_EQ(result, -1);
    EXPECT_STREQ(path, "C:\\KEX16\\OTHER.CFG");
}

// ---- the writer ------------------------------------------------------------

constexpr const char* SETTINGS_BLOCK =
    "[SETTINGS]\r\n"
    "PORT1=220,220\r\nIRQ1=5,5\r\nDRQ1=1,1\r\nPORT2=530\r\nIRQ2=11,11\r\nDRQ2=0,0\r\nDRQ3=0,0\r\n"
    "PORT3=330,330\r\nIRQ3=9,9\r\nMPU401=ON,ON\r\nMODE=0,0\r\nGAMEPORT=ON,ON\r\nINPUTSOURCE=MIC,MIC\r\n"
    "MIC20DBGAIN=ON,ON\r\nMONO_INPUT=OFF,OFF\r\nCOMM_PORT=3e8,3e8\r\nCOMM_IRQ=3,3\r\nCOMM=OFF,OFF\r\nPNP=1\r\n"
    "MASTERLEFT=75,75\r\nMASTERRIGHT=75,75\r\nVOICELEFT=85,85\r\nVOICERIGHT=85,85\r\nMUSICLEFT=75,75\r\n"
    "MUSICRIGHT=75,75\r\nCDAUDIOLEFT=75,75\r\nCDAUDIORIGHT=75,75\r\nRECORDGAIN=75,75\r\nMAXIMUMLEVEL=99,99\r\n";

// bytes is what the file holds after the call, whether or not the write succeeded.
struct written {
    int result = 0;
    std::string bytes;
};

// The settings are the defaults, so a successful write ends with exactly SETTINGS_BLOCK. With the
// default empty windows_dir and backup_ext the [OPTION] and [ENVIRONMENT] lines are copied
// unchanged; passing a backup extension has the options rewritten, and passing a directory the
// environment.
written write_over(data_machine& m, const std::string& old_text, const char* windows_dir = "",
                   const char* backup_ext = "", int cdrom = 1, int modem = 0, uint8_t stored = 1) {
    m.write("TONEKIT.CFG", old_text);
    setup_settings s;
    init_settings_defaults(s);
    card_settings card;
    card.settings_stored = stored;
    written w;
    m.run([&] { w.result = write_cfg_file(s, card, "C:\\TONEKIT.CFG", windows_dir, backup_ext, cdrom, modem); });
    w.bytes = m.read("TONEKIT.CFG");
    return w;
}

TEST(cfg_file, rewrite_keeps_the_lines_before_settings_and_replaces_settings) {
    data_machine m;
    written w = write_over(m,
                           "; comment\r\n[HEADLINES]\r\n\"T\"\r\n[OPTION]\r\nFM=OPL3\r\nCDROM=YES\r\n"
                           "[ENVIRONMENT]\r\nWINDOWS=C:\\W\r\n[SETTINGS]\r\nPORT1=240,240\r\n[EXTRA]\r\n");
    EXPECT_EQ(w.result, 0);
    // Everything from the old [SETTINGS] to the end of the file is replaced, so [EXTRA] behind it
    // goes too.
    EXPECT_EQ(w.bytes, std::string("; comment\r\n[HEADLINES]\r\n\"T\"\r\n[OPTION]\r\nFM=OPL3\r\nCDROM=YES\r\n"
                                   "[ENVIRONMENT]\r\nWINDOWS=C:\\W\r\n") +
                           SETTINGS_BLOCK);
}

TEST(cfg_file, option_rewrite_replaces_every_old_option_line) {
    data_machine m;
    // Both old lines must go although another line stands between them. The two new lines follow
    // FM, and the comment keeps its place after them.
    written w = write_over(m, "[OPTION]\r\nFM=OPL3\r\nCDROM=YES\r\n; keep me\r\nMODEM=YES\r\n[COLORS]\r\n",
                           "C:\\WINDOWS", "tkb", 0, 0);
    EXPECT_EQ(w.bytes, std::string("[OPTION]\r\nFM=OPL3\r\nCDROM=NO\r\nMODEM=NO\r\n; keep me\r\n[COLORS]\r\n") +
                           SETTINGS_BLOCK);
    // The next read sees the installer's choices, not the old lines.
    parsed p = parse_text(m, w.bytes);
    EXPECT_EQ(p.s.cdrom_option, 0);
    EXPECT_EQ(p.s.modem_option, 0);

    // A single old option line is rewritten exactly as before.
    w = write_over(m, "[option]\r\nFM=OPL3\r\n[ENVIRONMENT]\r\n", "C:\\WINDOWS", "tkb", 1, 1);
    // The section name comes back in capitals, and CDROM and MODEM lines are added where the old
    // section had none.
    EXPECT_EQ(w.bytes.substr(0, w.bytes.find("[ENV")), "[OPTION]\r\nFM=OPL3\r\nCDROM=YES\r\nMODEM=YES\r\n");

    // Without a backup extension the options stay as they were.
    w = write_over(m, "[OPTION]\r\nCDROM=NO\r\n", "C:\\WINDOWS", "");
    EXPECT_EQ(w.bytes, std::string("[OPTION]\r\nCDROM=NO\r\n") + SETTINGS_BLOCK);
}

TEST(cfg_file, environment_rewrite_keeps_one_windows_and_backup_line) {
    data_machine m;
    // The directory alone is enough to rewrite this section: WINDOWS and an empty BACKUP come
    // first, the old "BACKUP = old" is recognised despite its blanks and dropped, and MPUDRV is
    // kept behind them.
    written w = write_over(m, "[ENVIRONMENT]\r\nWINDOWS=C:\\OLD\r\nMPUDRV=x\r\nBACKUP = old\r\n", "D:\\WIN", "");
    EXPECT_EQ(w.bytes,
              std::string("[ENVIRONMENT]\r\nWINDOWS=D:\\WIN\r\nBACKUP=\r\nMPUDRV=x\r\n") + SETTINGS_BLOCK);
    parsed p = parse_text(m, w.bytes);
    EXPECT_STREQ(p.s.windows_dir, "D:\\WIN");
}

TEST(cfg_file, only_the_first_option_section_is_rewritten) {
    data_machine m;
    written w = write_over(m, "[OPTION]\r\nFM=OPL3\r\n[OPTION]\r\nFM=OPL2\r\n", "C:\\WINDOWS", "tkb", 1, 0);
    // The second section passes through byte for byte. The parser would refuse this file for its
    // duplicate section, but the writer does not check for that.
    EXPECT_EQ(w.bytes, std::string("[OPTION]\r\nFM=OPL3\r\nCDROM=YES\r\nMODEM=NO\r\n[OPTION]\r\nFM=OPL2\r\n") +
                           SETTINGS_BLOCK);
}

// A directory and an extension are given, yet the writer only changes sections it finds and adds
// none but [SETTINGS].
TEST(cfg_file, file_without_option_or_environment_gets_only_settings) {
    data_machine m;
    written w = write_over(m, "[HEADLINES]\r\n\"T\"", "C:\\WINDOWS", "tkb");
    // The old last line had no line end; it gets one before [SETTINGS].
    EXPECT_EQ(w.bytes, std::string("[HEADLINES]\r\n\"T\"\r\n") + SETTINGS_BLOCK);
}

TEST(cfg_file, nothing_is_written_in_a_run_that_stored_no_settings) {
    data_machine m;
    written w = write_over(m, "[OPTION]\r\n", "C:\\WINDOWS", "tkb", 1, 0, 0);
    // 1 sets this case apart from a finished write, 0, and a failed one, -1.
    EXPECT_EQ(w.result, 1);
    EXPECT_EQ(w.bytes, "[OPTION]\r\n");
}

TEST(cfg_file, failed_rewrite_leaves_the_old_file_and_says_so) {
    data_machine m;
    // w is declared outside the block because the result is checked after the fault object is
    // gone.
    written w;
    {
        // DOS refuses the new file's name of its own making.
        kit_test::dos_fault refused(m.machine().m, [](const pc::cpu_regs& call) { return call.ah() == 0x5A ? 5 : 0; });
        w = write_over(m, "[OPTION]\r\nFM=OPL3\r\n");
    }
    EXPECT_EQ(w.result, -1);
    EXPECT_EQ(w.bytes, "[OPTION]\r\nFM=OPL3\r\n");

    // The new file is made, and the old one steps aside, under names DOS makes
    // unique: the user's entries under the names once used stay as they are.
    data_machine n;
    n.make_dir("ZELT203.OLD");
    n.write("ZELT203.TMP", "the user's own");
    w = write_over(n, "[OPTION]\r\nFM=OPL3\r\n");
    EXPECT_EQ(w.result, 0);
    // Success shows in the changed bytes, as a [SETTINGS] block now follows the old lines.
    EXPECT_NE(w.bytes, "[OPTION]\r\nFM=OPL3\r\n");
    EXPECT_EQ(n.read("ZELT203.TMP"), "the user's own");

    data_machine o;
    setup_settings s;
    card_settings card;
    card.settings_stored = 1;
    int result = 0;
    // The writer builds the new file from the old one, so without an old file it fails and must
    // not create any.
    o.run([&] { result = write_cfg_file(s, card, "C:\\NONE.CFG", "", "", 1, 0); });
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(o.exists("NONE.CFG"));
}

}  // namespace
