// The driver's pure decisions: status words, addresses, deadlines, the speed
// table, the play range check, the audio channel page, the device status word,
// the TOC bounds, the option parser, and the IDE channels' facts, written only in
// their real-mode home.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cddriver/drive_side.h"
#include "cddriver/driver.h"
#include "cddriver/init.h"
#include "cddriver/requests.h"
#include "platform/realmode/ide_channels.h"
#include "tests/fuzz/mutator.h"

namespace {

using namespace cddriver;

// A status word is a set of flags over a low byte: bit 15 marks an error, bit 9 busy, bit 8 done,
// and the low byte holds the error code. So 0x830C is 0x8000 + 0x0200 + 0x0100 with code 0x0C. The
// redirector reads these numbers, so they are spelled out here and not built from the driver's own
// constants.
TEST(StatusWords, AreBuiltFromTheirBits) {
    EXPECT_EQ(ST_DONE, 0x0100);
    EXPECT_EQ(ST_DONE_BUSY, 0x0300);
    EXPECT_EQ(ST_NOT_READY, 0x8102);
    EXPECT_EQ(ST_UNKNOWN_COMMAND, 0x8103);
    EXPECT_EQ(ST_CRC_ERROR, 0x8104);
    EXPECT_EQ(ST_SEEK_ERROR, 0x8106);
    EXPECT_EQ(ST_SECTOR_NOT_FOUND, 0x8108);
    EXPECT_EQ(ST_READ_FAULT, 0x810B);
    EXPECT_EQ(ST_GENERAL_FAILURE, 0x810C);
    EXPECT_EQ(ST_INVALID_DISK_CHANGE, 0x810F);
    EXPECT_EQ(ST_BUSY_FAILURE, 0x830C);
}

TEST(Addresses, RedBookAndHsgRoundTrip) {
    struct row {
        uint32_t hsg;
        uint8_t m, s, f;
    };
    // The two forms are related by HSG = (m * 60 + s) * 75 + f - 150, as sector 0 lies two seconds
    // into the disc. For 99:59:74 that is 5999 * 75 + 74 - 150 = 449849, the highest address a
    // two-digit minute allows.
    const row rows[] = {{0, 0, 2, 0}, {16, 0, 2, 16}, {4350, 1, 0, 0}, {449849, 99, 59, 74}, {74, 0, 2, 74}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.hsg);
        EXPECT_EQ(hsg_to_redbook(r.hsg), pack_redbook(r.m, r.s, r.f));
        EXPECT_EQ(redbook_to_hsg(pack_redbook(r.m, r.s, r.f)), r.hsg);
    }
    // One decimal digit goes into each half of the byte, so 99 becomes 0x99 and not 0x63.
    EXPECT_EQ(to_bcd(0), 0x00);
    EXPECT_EQ(to_bcd(9), 0x09);
    EXPECT_EQ(to_bcd(10), 0x10);
    EXPECT_EQ(to_bcd(99), 0x99);
}

TEST(Deadlines, ElapsedTicksSurviveMidnight) {
    EXPECT_EQ(ticks_elapsed(100, 150), 50u);
    // The tick count restarts from 0 at midnight, so a present count below the start means a day's
    // wrap: 10 ticks up to midnight and 5 after it make 15.
    EXPECT_EQ(ticks_elapsed(TICKS_PER_DAY - 10, 5), 15u);
    // A wait of 540 ticks started 10 ticks before midnight ends 530 ticks after it.
    tick_deadline t{TICKS_PER_DAY - 10, 540};
    // The deadline counts as passed once the elapsed ticks reach the wait itself: at 529 they are
    // 10 + 529 = 539, still short of 540, and at 530 they are exactly 540.
    EXPECT_FALSE(deadline_passed(t, TICKS_PER_DAY - 1));
    EXPECT_FALSE(deadline_passed(t, 529));
    EXPECT_TRUE(deadline_passed(t, 530));
    // A carry out of the low 16 bits is no wrap.
    tick_deadline carry{0x1FFF0 - 16, 16};
    // This wait starts at 0x1FFE0 and ends at 0x1FFF0. At 0x20003 the low word has become smaller
    // than at the start, so code that compared low words alone would take it for midnight; the
    // full count gives 35 ticks.
    EXPECT_FALSE(deadline_passed(carry, 0x1FFEF));
    EXPECT_TRUE(deadline_passed(carry, 0x20003));
}

TEST(DriveFunctions, SpeedCodesKeepTheDrivesTable) {
    // The table can't be replaced by code * 150: codes 1, 2 and 6 follow that rule, but 4 gives
    // 1624, and 0, 3 and 8 give 0xFFFF.
    const std::pair<uint8_t, uint16_t> rows[] = {{1, 150}, {2, 300}, {3, 0xFFFF}, {4, 1624},
                                                 {6, 900}, {8, 0xFFFF}, {0, 0xFFFF}};
    for (auto [code, speed] : rows) EXPECT_EQ(read_speed_for_code(code), speed) << int(code);
}

TEST(DriveFunctions, PlayRangeChecksEveryField) {
    struct row {
        std::array<uint8_t, 6> msf;
        bool valid;
    };
    // Each row holds start minute, second, frame, then the same for the end. The first row ends on
    // the highest values allowed, 99:59:74; every other row puts a single field one past its limit
    // (minute 100, second 60 or frame 75), so a check that skipped that field would accept it.
    const row rows[] = {
        {{0, 2, 0, 99, 59, 74}, true},  {{0, 2, 0, 0, 3, 75}, false}, {{0, 60, 0, 0, 3, 0}, false},
        {{100, 0, 0, 0, 3, 0}, false},  {{0, 2, 0, 100, 0, 0}, false}, {{0, 2, 75, 1, 0, 0}, false},
    };
    for (const row& r : rows) EXPECT_EQ(play_range_valid(r.msf.data()), r.valid) << int(r.msf[0]) << "," << int(r.msf[5]);
}

TEST(DriveFunctions, AudioChannelPageSilencesTheOutputThatDoesNotOwnASharedInput) {
    struct row {
        const char* name;
        std::array<uint8_t, 4> in;    // input 0, volume 0, input 1, volume 1
        std::array<uint8_t, 4> out;   // selection 0, volume 0, selection 1, volume 1
    };
    // An input number n becomes the selection bit 1 << n, so input 1 is written 0x02. When both
    // outputs ask for the same input, the output with that input's number keeps it and the other
    // gets selection 0 and volume 0. A volume of 0 clears the selection as well, as in "left
    // muted". Swapped inputs are not shared, so both outputs stay on.
    const row rows[] = {
        {"both left", {0, 255, 0, 255}, {0x01, 0xFF, 0, 0}},
        {"both right", {1, 255, 1, 255}, {0, 0, 0x02, 0xFF}},
        {"left muted", {0, 0, 1, 255}, {0, 0, 0x02, 0xFF}},
        {"swapped", {1, 255, 0, 255}, {0x02, 0xFF, 0x01, 0xFF}},
        {"stereo", {0, 200, 1, 100}, {0x01, 200, 0x02, 100}},
    };
    for (const row& r : rows) {
        // Outputs 2 and 3 come back with selection 0 whatever input they name, while their volumes
        // 7 and 9 pass through unchanged.
        std::array<uint8_t, 8> ch{r.in[0], r.in[1], r.in[2], r.in[3], 2, 7, 3, 9};
        std::array<uint8_t, 8> ports = audio_port_settings(ch);
        EXPECT_EQ(ports, (std::array<uint8_t, 8>{r.out[0], r.out[1], r.out[2], r.out[3], 0, 7, 0, 9})) << r.name;
    }
}

TEST(Ioctl, DeviceStatusWordFromTheCapabilitiesPage) {
    auto page = [](uint8_t medium, uint8_t b4, uint8_t b5, uint8_t b6, uint8_t b7) {
        // The answer starts with an 8-byte header whose byte 2 is the medium type, so byte 4 of
        // the page itself lies at index 12. The bytes left at zero claim no ability.
        std::array<uint8_t, 24> ms{};
        ms[2] = medium;
        ms[12] = b4;
        ms[13] = b5;
        ms[14] = b6;
        ms[15] = b7;
        return ms;
    };
    struct row {
        const char* name;
        std::array<uint8_t, 24> ms;
        uint32_t word;
    };
    // A plain disc gives 0x0286, and the other rows differ from it by the bits their page adds or
    // takes away. No disc adds 0x0800 and an open door 0x0001 on top of that, giving 0x0A87. A
    // lock clears 0x0002, but support for locking alone does not. Either of the two bits tried in
    // the last page byte, volume or mute, sets 0x0100.
    const row rows[] = {
        {"plain disc", page(0x01, 0, 0, 0, 0), 0x0286},
        {"door open", page(0x71, 0, 0, 0, 0), 0x0A87},
        {"no disc", page(0x70, 0, 0, 0, 0), 0x0A86},
        {"locked", page(0x01, 0, 0, 0x03, 0), 0x0284},
        {"lock supported, unlocked", page(0x01, 0, 0, 0x01, 0), 0x0286},
        {"audio, mode 2, r-w, volume", page(0x01, 0x11, 0x04, 0, 0x01), 0x1796},
        {"mute only", page(0x01, 0, 0, 0, 0x02), 0x0386},
    };
    for (const row& r : rows) EXPECT_EQ(device_status_word(r.ms), r.word) << r.name;
}

std::array<uint8_t, TOC_BYTES> toc_of(uint16_t length, uint8_t first, uint8_t last) {
    std::array<uint8_t, TOC_BYTES> t{};
    // The length is big-endian and doesn't count its own two bytes, so a true answer holds 2 + 8 *
    // descriptors. The descriptors stay zero here, since the rows vary only the length and the two
    // track numbers.
    t[0] = uint8_t(length >> 8);
    t[1] = uint8_t(length);
    t[2] = first;
    t[3] = last;
    return t;
}

TEST(Ioctl, TocAnswerMustFitTheTable) {
    struct row {
        const char* name;
        uint16_t length;
        uint8_t first, last;
        bool fits;
    };
    // The lead-out needs a descriptor of its own beside the tracks: one track takes 2 + 2 * 8 = 18
    // bytes, and 99 tracks take 100 descriptors, the most the table holds. With length 18 and last
    // track 2, three descriptors would be needed and two are there. Length 19 is no whole number
    // of descriptors.
    const row rows[] = {
        {"one track", 18, 1, 1, true},
        {"99 tracks", 2 + 100 * 8, 1, 99, true},
        {"length past the table", 2 + 101 * 8, 1, 99, false},
        {"more tracks than descriptors", 18, 1, 2, false},
        {"last below first", 26, 3, 2, false},
        {"no descriptors", 2, 1, 1, false},
        {"ragged length", 19, 1, 1, false},
    };
    for (const row& r : rows) EXPECT_EQ(toc_answer_fits(toc_of(r.length, r.first, r.last)), r.fits) << r.name;
}

// ---- options ------------------------------------------------------------------------------------

driver parsed(const revision& rev, const std::string& line) {
    driver d;
    // The order matters: the defaults go in before the line is parsed, because a valid /P replaces
    // the default probe list and a later set_default_probe_list would undo it.
    reset_driver(d, rev, 0x1000);
    set_default_probe_list(d);
    parse_options(d, line);
    return d;
}

// The name is padded with blanks and taken at its full width, so the tests must write the padding
// too, as in "MSCD001 ".
std::string name_of(const driver& d) { return std::string(d.device_name.data(), d.device_name.size()); }

TEST(Options, InstallersLinesProbeOneChannelNamedPositionFirst) {
    struct row {
        const char* p;
        uint16_t port;
        uint8_t irq;
        uint8_t first_select;
    };
    const row rows[] = {{"170,15,S", 0x170, 15, 0xF0}, {"1F0,14,S", 0x1F0, 14, 0xF0},
                        {"170,15,M", 0x170, 15, 0xE0}, {"1F0,14,M", 0x1F0, 14, 0xE0}};
    for (const row& r : rows) {
        driver d = parsed(REVISION_100, std::string("C:\\HVRCDROM\\QLFN.SYS /D:MSCD001 /P:") + r.p + " /V\r\n");
        SCOPED_TRACE(r.p);
        EXPECT_EQ(name_of(d), "MSCD001 ");
        EXPECT_EQ(d.name_length, 7);
        EXPECT_EQ(d.verbose, 1);
        EXPECT_EQ(d.probe_count, 2);
        EXPECT_EQ(d.port_option_given, 1);
        EXPECT_EQ(d.probe_positions[0].port, r.port);
        EXPECT_EQ(d.probe_positions[0].select, r.first_select);
        // Both positions of the channel are probed, and bit 4 of the select byte tells them apart:
        // 0xF0 for the slave, 0xE0 for the master. The named one comes first, so flipping 0x10
        // gives the second.
        EXPECT_EQ(d.probe_positions[1].select, r.first_select ^ 0x10);
        EXPECT_EQ(d.channels[size_t(channel_index(d, r.port))].irq, r.irq);
    }
}

TEST(Options, PortSwitchValues) {
    struct row {
        const char* p;
        bool valid;
        uint8_t irq;
        uint16_t mask;
    };
    // The mask word has bit IRQ set, and for an IRQ of 8 or more bit 2 as well, because the second
    // interrupt controller reaches the first through IRQ 2: 11 gives 0x0800 + 0x0004 = 0x0804.
    // Blanks and lower case are accepted; IRQs 0, 1 and 2, an unknown port, a missing field or a
    // wrong separator refuse the switch. Cut to 16 bits, 10170 would pass for 170, so it must be
    // refused.
    const row rows[] = {
        {"170,5,S", true, 5, 0x0020},    {"170, 11,m", true, 11, 0x0804}, {"170,25,S", false, 0, 0},
        {"1F8,14,M", false, 0, 0},       {"170,15,X", false, 0, 0},       {"170,0,S", false, 0, 0},
        {"170,1,S", false, 0, 0},        {"170,2,S", false, 0, 0},        {"170,1A,S", false, 0, 0},
        {",15,S", false, 0, 0},          {"170;15,S", false, 0, 0},
        // Any number of digits: leading zeros count for nothing, a value past 16 bits does not wrap.
        {"000000170,15,S", true, 15, 0x8004}, {"0000000000000000170,5,s", true, 5, 0x0020},
        {"10170,15,S", false, 0, 0},     {"FFFFFFFFFFFF0170,15,S", false, 0, 0},
    };
    for (const row& r : rows) {
        driver d = parsed(REVISION_100, std::string("QLFN.SYS /P:") + r.p);
        SCOPED_TRACE(r.p);
        EXPECT_EQ(d.port_option_given, r.valid);
        // A valid switch narrows the probing to the two positions of one channel; a refused one
        // keeps the default list of eight.
        EXPECT_EQ(d.probe_count, r.valid ? 2 : 8);
        if (r.valid) {
            EXPECT_EQ(d.channels[1].irq, r.irq);
            EXPECT_EQ(d.channels[1].mask_word, r.mask);
        } else {
            // A refused switch must leave the whole channel table as it was, even when its port
            // and IRQ were good and the last field failed, as in "170,15,X".
            EXPECT_EQ(d.channels, STANDARD_CHANNELS);
        }
    }
}

TEST(Options, ValueSwitchesAndTheirInvalidForms) {
    driver d = parsed(REVISION_100, "QLFN.SYS /a:2 /T:3 /R:9 /S:2 /M /N");
    EXPECT_EQ(d.pio_method, 2);
    EXPECT_EQ(d.inactivity_timer, 3);
    EXPECT_EQ(d.settle_count, 9);
    EXPECT_EQ(d.default_speed, 2);
    EXPECT_EQ(d.show_model, 1);
    EXPECT_EQ(d.auto_speed, 0);

    // A refused value leaves that setting at its default and doesn't end the scan: /S:3 keeps
    // speed 8, /A:G keeps method 0, an empty /T: keeps 0x0F, and the unknown /x is passed over.
    driver bad = parsed(REVISION_100, "QLFN.SYS /S:3 /A:G /T: /x /V");
    EXPECT_EQ(bad.default_speed, 8);
    EXPECT_EQ(bad.pio_method, 0);
    EXPECT_EQ(bad.inactivity_timer, 0x0F);
    EXPECT_EQ(bad.verbose, 1);  // the rest of the line still counts
}

TEST(Options, ScanStopsAtLineEndNulOrMaximum) {
    EXPECT_EQ(parsed(REVISION_100, "QLFN.SYS\r /V").verbose, 0);
    EXPECT_EQ(parsed(REVISION_100, "QLFN.SYS\n /V").verbose, 0);
    // The explicit length 12 is needed: a string built from the literal alone would end at the
    // NUL, and the /V after it would never reach the parser.
    EXPECT_EQ(parsed(REVISION_100, std::string("QLFN.SYS\0 /V", 12)).verbose, 0);
}

TEST(Options, RevisionsDifferInNameSpeedAndHookSwitch) {
    // An empty /D: leaves eight blanks in revision 1.00 but the name "O" in 1.10. Given names are
    // padded to eight characters or cut there.
    driver old_blank = parsed(REVISION_100, "QLFN.SYS /D: /V");
    driver new_blank = parsed(REVISION_110, "QLFNX.SYS /D: /V");
    EXPECT_EQ(name_of(old_blank), "        ");
    EXPECT_EQ(name_of(new_blank), "O       ");
    EXPECT_EQ(name_of(parsed(REVISION_110, "X /D:AB")), "AB      ");
    EXPECT_EQ(name_of(parsed(REVISION_100, "X /D:ABCDEFGHIJ")), "ABCDEFGH");
    EXPECT_EQ(parsed(REVISION_100, "X").default_speed, 8);
    EXPECT_EQ(parsed(REVISION_110, "X").default_speed, 6);
    EXPECT_EQ(parsed(REVISION_110, "X /H:0").hook_int13, 0);
    EXPECT_EQ(parsed(REVISION_110, "X /H:1").hook_int13, 1);
    EXPECT_EQ(parsed(REVISION_100, "X /H:0").hook_int13, 1);  // no such switch in 1.00
}

TEST(Options, ParserSurvivesMutatedLines) {
    fuzz::run({fuzz::from_string("C:\\HVRCDROM\\QLFN.SYS /D:MSCD001 /P:170,15,S /V\r\n"),
               fuzz::from_string("QLFNX.SYS /H:1 /A:2 /R:9 /S:4 /T:A /N /M")},
              2000, [](const fuzz::bytes& b) {
                  driver d = parsed(REVISION_110, std::string(b.begin(), b.end()));
                  // A mutated line may set anything, so just the bounds of the probe list are
                  // checked: a /P leaves two positions and no switch may leave more than
                  // MAX_UNITS.
                  EXPECT_LE(d.probe_count, MAX_UNITS);
                  EXPECT_GE(d.probe_count, 2);
              });
}

}  // namespace

namespace {

TEST(DriveFunctions, ErrorRegisterMapsToAStatus) {
    struct row {
        uint8_t error;
        bool failed;
        uint8_t status;
    };
    // The high half of the register is the sense key, and the low bits are flags that are looked
    // at first: 0x62 has key 6, yet its bit 1 makes it end of medium. Key 1, a recovered error, is
    // the one row that succeeds. Key 0 and keys without a meaning of their own end as not ready.
    const row rows[] = {
        {0x03, true, DS_ILLEGAL_REQUEST},  // illegal length wins over end of medium
        {0x62, true, DS_END_OF_MEDIUM},   {0x10, false, DS_SUCCESS},       {0x20, true, DS_NOT_READY},
        {0x30, true, DS_MEDIUM_ERROR},    {0x40, true, DS_MEDIUM_ERROR},   {0x50, true, DS_ILLEGAL_REQUEST},
        {0x60, true, DS_NOT_READY},       {0x90, true, DS_NOT_READY},      {0xB0, true, DS_NOT_READY},
        {0xE0, true, DS_MEDIUM_ERROR},    {0x00, true, DS_NOT_READY},      {0xF4, true, DS_NOT_READY},
    };
    for (const row& r : rows) {
        drive_result res = status_for_error_register(r.error);
        EXPECT_EQ(res.failed, r.failed) << std::hex << int(r.error);
        EXPECT_EQ(res.status, r.status) << std::hex << int(r.error);
    }
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// A fact of the real-mode interface is written once, in its home, and every side
// takes it from there: a copy under another name drifts apart unseen. The code
// is read for the IDE channels' ports, in any spelling of the number, and for
// the row of their IRQs. Tests state values on purpose and are not read.
const char* const CHANNELS_HOME = "platform/realmode/ide_channels.h";
// Code outside these folders is not scanned, so a new source folder has to be added here. A folder
// that is renamed or removed fails the test by name.
const char* const CODE_FOLDERS[] = {"platform", "cddriver", "setup",   "escdfix", "install",
                                    "discdeck", "cdlib",    "cdtools", "kitdata", "bench"};

// A number equal to a channel port that means something else: the file and the name on its line.
struct coincidence {
    const char* file;
    const char* name;
};
// A line is let off when both the path and the name match, and then it is skipped whole, IRQ row
// included.
const coincidence COINCIDENCES[] = {{"setup/playback.h", "WAV_SKIP_BYTES"}};

// The cast is needed because isalnum is undefined for a negative char, which a byte above 0x7F can
// be.
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::vector<uint64_t> hex_literals(std::string_view code) {
    std::vector<uint64_t> out;
    for (size_t i = 0; i + 2 < code.size(); ++i) {
        // A literal must not start inside a word, so the tail of a name such as a0x1F0 is not read
        // as a number.
        if (code[i] != '0' || (code[i + 1] != 'x' && code[i + 1] != 'X') || (i > 0 && word_char(code[i - 1])))
            continue;
        size_t end = i + 2;
        uint64_t value = 0;
        for (; end < code.size() && std::isxdigit(static_cast<unsigned char>(code[end])); ++end) {
            int c = std::tolower(static_cast<unsigned char>(code[end]));
            int digit = std::isdigit(c) ? c - '0' : c - 'a' + 10;
            // The value stops growing once it reaches 2^32. Without that, 0x100000000000001F0
            // would wrap in 64 bits to 0x1F0 and be reported as a port.
            if (value < (uint64_t(1) << 32)) value = value * 16 + uint64_t(digit);  // longer: no port
        }
        if (end > i + 2) out.push_back(value);
        // The loop's own step then passes over the character at END, which is no hex digit and so
        // can't be the 0 that opens another literal.
        i = end;
    }
    return out;
}

// Whether CODE holds ROW (numbers joined by commas) with any spacing, as a whole.
bool holds_row(std::string_view code, const std::string& row) {
    std::string packed;
    for (char c : code)
        if (!std::isspace(static_cast<unsigned char>(c))) packed += c;
    // A match must not be part of a longer number at either end: the row 14,15 is found in "{14,
    // 15}" but not in "114,15" or "14,150". After a rejected match the search goes on one
    // character later, so a true one further along is still seen.
    for (size_t at = packed.find(row); at != std::string::npos; at = packed.find(row, at + 1)) {
        bool starts = at == 0 || !std::isdigit(static_cast<unsigned char>(packed[at - 1]));
        size_t after = at + row.size();
        if (starts && (after == packed.size() || !std::isdigit(static_cast<unsigned char>(packed[after])))) return true;
    }
    return false;
}

// The channel facts FILE (REL from the tree's root) writes out, each as "REL:LINE: what".
std::vector<std::string> channel_facts_in(const fs::path& file, const std::string& rel) {
    // The ports and the IRQ row are built from the home's own constants, so this test holds no
    // copy that could drift from them.
    std::map<uint64_t, std::string> ports;
    std::string irq_row;
    for (size_t c = 0; c < pc::IDE_CHANNEL_BASES.size(); ++c) {
        uint16_t base = pc::IDE_CHANNEL_BASES[c];
        std::string channel = "channel ";
        channel += std::to_string(c);
        ports[base] = channel + "'s command block";
        ports[pc::ide_control_port(base)] = channel + "'s control block";
        if (c) irq_row += ',';
        irq_row += std::to_string(pc::IDE_DEFAULT_IRQS[c]);
    }
    std::vector<std::string> found;
    std::ifstream in(file);
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        // Text after // is cut off, so a port named in a comment doesn't count; with no // the
        // whole line is kept. Lines are read one by one, so the home has to keep its IRQ row on a
        // single line to be counted.
        std::string_view code = std::string_view(line).substr(0, line.find("//"));
        bool other_meaning = false;
        for (const coincidence& k : COINCIDENCES)
            other_meaning |= rel == k.file && code.find(k.name) != std::string_view::npos;
        if (other_meaning) continue;
        std::string at = rel + ":" + std::to_string(n) + ": ";
        for (uint64_t v : hex_literals(code))
            if (ports.count(v)) found.push_back(at + ports[v]);
        if (holds_row(code, irq_row)) found.push_back(at + "the channels' IRQs");
    }
    return found;
}

TEST(RoomFacts, TheIdeChannelsPortsAndIrqsAreWrittenOnlyInTheirHome) {
    const fs::path root = KIT_SOURCE_DIR;
    std::vector<std::string> home = channel_facts_in(root / CHANNELS_HOME, CHANNELS_HOME);
    // This shows that the scan can see what it looks for: one hit for each base and one for the
    // IRQ row. A scan that had gone blind would otherwise find no copies and pass. It also means
    // the home writes no control port as a literal.
    ASSERT_EQ(home.size(), pc::IDE_CHANNEL_BASES.size() + 1) << "the home's bases and IRQ row, as the scan reads them";
    std::vector<std::string> copies;
    for (const char* folder : CODE_FOLDERS) {
        ASSERT_TRUE(fs::is_directory(root / folder)) << folder;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / folder)) {
            std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".inc")) continue;
            // generic_string gives forward slashes on every platform, which the comparisons with
            // CHANNELS_HOME and the coincidence paths rely on.
            std::string rel = fs::relative(e.path(), root).generic_string();
            if (rel == CHANNELS_HOME) continue;
            std::vector<std::string> found = channel_facts_in(e.path(), rel);
            copies.insert(copies.end(), found.begin(), found.end());
        }
    }
    std::string listed;
    for (const std::string& c : copies) listed += "\n  " + c;
    EXPECT_TRUE(copies.empty()) << "written outside " << CHANNELS_HOME << ":" << listed;
}

}  // namespace
