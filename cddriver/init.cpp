// Load time: the options on the DEVICE= line, the load report, the drive probe
// and the INIT answer. None of this stays resident.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "cddriver/drive_side.h"
#include "cddriver/entries.h"
#include "cddriver/init.h"
#include "cddriver/requests.h"

namespace cddriver {

namespace {

// Serves INIT: reads the options, looks for drives and either completes the header and break
// address or tells DOS to keep nothing. init_entry drives it all, and every step passes its
// results on in the driver record. The order matters: the default probe list comes before the
// options that may replace it, the options before probe_drives, which uses their IRQ and settle
// count, and the probe before the report, the speed setup and the INT 13h hook. Accepted drives
// fill the unit records from the front without gaps.
constexpr uint8_t SELECT_MASTER = pc::DEV_FIXED | pc::DEV_LBA;
constexpr uint8_t SELECT_SLAVE = SELECT_MASTER | pc::DEV_SLAVE;
constexpr uint8_t PROBE_ALL_SETTLE = 9;  // /R:9 also probes positions that read FFh
constexpr uint8_t ATAPI_CDROM_ID = 0x85;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
uint8_t hex_value(char c) {
    if (c >= '0' && c <= '9') return uint8_t(c - '0');
    if (c >= 'a' && c <= 'f') return uint8_t(c - 'a' + 10);
    return uint8_t(c - 'A' + 10);
}
bool ends_line(char c) { return c == '\r' || c == '\n' || c == '\0'; }
bool ends_name(char c) { return ends_line(c) || c == ' ' || c == '\t'; }

// Each value parser returns where the scan goes on.
size_t parse_name(driver& d, const std::string_view line, size_t at) {
    size_t n = 0;
    // Over a loaded name ABCDEFGH, /D:XY gives XYCDEFGH when the revision overlays, and XY padded
    // with six blanks when it does not.
    std::array<char, 8> name = d.rev->name_overlays_loaded ? d.device_name : std::array<char, 8>{};
    while (n < name.size() && at < line.size() && !ends_name(line[at])) name[n++] = line[at++];
    if (!d.rev->name_overlays_loaded)
        for (size_t i = n; i < name.size(); ++i) name[i] = ' ';
    d.device_name = name;
    d.name_length = uint8_t(n ? n : name.size());
    return at;
}

// Reads port, IRQ and position, as in 170,15,S. Nothing is stored in the driver until every field
// has passed, so a malformed option leaves the default probe list and IRQs as they were. The
// return value is where reading stopped, and parse_options goes on from there.
size_t parse_port(driver& d, const std::string_view line, size_t at) {
    auto ch = [&](size_t i) { return i < line.size() ? line[i] : '\0'; };
    // Any number of digits; leading zeros count for nothing, and a value past
    // 16 bits stays there (it names no channel) instead of wrapping.
    constexpr uint32_t PORT_TOO_LARGE = 0x10000;
    uint32_t port = 0;
    size_t digits = 0;
    while (is_hex(ch(at))) {
        port = std::min(port * 16 + hex_value(ch(at++)), PORT_TOO_LARGE);
        ++digits;
    }
    if (!digits || ch(at) != ',') return at;
    ++at;
    while (ch(at) == ' ') ++at;
    if (!is_hex(ch(at))) return at;
    // The IRQ is one hex digit or two digits starting with 0 or 1: F and 15 both give 15, while 1F
    // gives 1 * 10 + 15 = 25 and fails the range check below.
    uint32_t irq = hex_value(ch(at++));
    if (is_hex(ch(at))) {
        if (irq > 1) return at;
        irq = irq * 10 + hex_value(ch(at++));
    }
    if (ch(at) != ',') return at;
    ++at;
    char position = char(ch(at) | 0x20);
    if (position != 'm' && position != 's') return at;
    ++at;
    int channel = -1;
    for (size_t i = 0; i < STANDARD_CHANNELS.size(); ++i)
        if (STANDARD_CHANNELS[i].base_port == port) channel = int(i);
    // IRQs 0-2 are the timer, keyboard and cascade: no channel can use them.
    if (channel < 0 || irq > 15 || irq < 3) return at;
    ide_channel& c = d.channels[size_t(channel)];
    c.irq = uint8_t(irq);
    // The mask word must follow the IRQ: IRQ 14 gives 4004h, its own slave bit plus the cascade
    // line on the master.
    c.mask_word = irq_mask_word(uint8_t(irq));
    bool master = position == 'm';
    // The named position goes first because probe_drives treats index 1 of a /P: list as the
    // companion device, which is counted but never made a unit.
    d.probe_positions[0] = {uint16_t(port), master ? SELECT_MASTER : SELECT_SLAVE};
    d.probe_positions[1] = {uint16_t(port), master ? SELECT_SLAVE : SELECT_MASTER};
    d.probe_count = 2;
    d.port_option_given = 1;
    return at;
}

// Takes at most one digit; without one, out keeps its earlier value, so a bare option leaves the
// default in force.
size_t parse_hex_digit(const std::string_view line, size_t at, uint8_t& out) {
    if (at < line.size() && is_hex(line[at])) {
        out = hex_value(line[at]);
        return at + 1;
    }
    return at;
}

}  // namespace

// Master comes before slave, channel by channel, and this order decides the unit numbers. It has
// to run before parse_options, since /P: overwrites the first two entries and the count.
void set_default_probe_list(driver& d) {
    for (size_t i = 0; i < STANDARD_CHANNELS.size(); ++i) {
        d.probe_positions[2 * i] = {STANDARD_CHANNELS[i].base_port, SELECT_MASTER};
        d.probe_positions[2 * i + 1] = {STANDARD_CHANNELS[i].base_port, SELECT_SLAVE};
    }
    d.probe_count = MAX_UNITS;
}

void parse_options(driver& d, std::string_view line) {
    size_t i = 0;
    while (i < line.size() && !ends_line(line[i])) {
        if (line[i] != '/') {
            ++i;
            continue;
        }
        char letter = i + 1 < line.size() ? char(line[i + 1] | 0x20) : '\0';
        // Skips the slash, the letter and one separator character. This may point past the end of
        // the line, so each use checks the size first and the clamp after the switch brings i
        // back.
        size_t value = i + 3;
        switch (letter) {
        case 'd': i = parse_name(d, line, value); break;
        case 'p': i = parse_port(d, line, value); break;
        case 'v': d.verbose = 1; i += 2; break;
        case 'm': d.show_model = 1; i += 2; break;
        case 'n': d.auto_speed = 0; i += 2; break;
        case 'a': i = parse_hex_digit(line, value, d.pio_method); break;
        case 't': i = parse_hex_digit(line, value, d.inactivity_timer); break;
        case 'r': i = parse_hex_digit(line, value, d.settle_count); break;
        case 's': {
            char c = value < line.size() ? line[value] : '\0';
            if (c == '1' || c == '2' || c == '4' || c == '6') {
                d.default_speed = uint8_t(c - '0');
                i = value + 1;
            } else {
                i = value;
            }
            break;
        }
        case 'h':
            if (d.rev->has_hook_switch && value < line.size() && !ends_line(line[value])) {
                // The low bit of the character decides: '0' is 30h and turns the hook off, '1' is
                // 31h and turns it on.
                d.hook_int13 = uint8_t(line[value] & 1);
                i = value + 1;
            } else {
                i += 1;
            }
            break;
        // Steps over the slash alone, so in //V the second slash still starts an option.
        default: i += 1; break;
        }
        if (i > line.size()) i = line.size();
    }
}

namespace {

// Sends one character per DOS call, so a '$' prints like any other character instead of ending the
// text.
void print(const char* s) {
    for (; *s; ++s) {
        dos::regs r;
        r.set_ah(0x02);
        r.set_dl(uint8_t(*s));
        dos::int86(0x21, r);
    }
}

void print_char(char c) {
    char s[2] = {c, 0};
    print(s);
}

void print_hex4(uint16_t v) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) print_char(DIGITS[(v >> shift) & 0xF]);
}

void print_decimal(uint8_t v) {
    if (v >= 10) print_char(char('0' + v / 10));
    print_char(char('0' + v % 10));
}

// A zero byte prints nothing, because print_char hands it on as an empty string.
void print_bytes(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) print_char(char(p[i]));
}

// The delay is made of port reads, not ticks, and needs current_drive set. A count of 1 gives 256
// rounds, or 511 in the single-loop revision.
void settle(driver& d) {
    uint32_t rounds = d.rev->single_settle_loop ? uint32_t(d.settle_count) * 256 + 255 : uint32_t(d.settle_count) * 256;
    for (uint32_t i = 0; i < rounds; ++i) dos::inp(d.current_drive->port_device_control);
}

// Identify word 0 of an ATAPI CD-ROM drive: 85h in the high byte, or in the
// low byte when the word arrives byte-swapped, which also tells an
// interrupt-DRQ drive by bits 6-5 of the other byte.
bool accept_identify(drive_unit& u, uint8_t low, uint8_t high) {
    if (high == ATAPI_CDROM_ID) return true;
    if (low != ATAPI_CDROM_ID) return false;
    if (((high >> 5) & 0x03) == 0x01) u.interrupt_drq = 1;
    return true;
}

// Master and slave share one handler, so a rejected position must not unhook a channel on which a
// unit was already accepted.
void release_hook(driver& d, int channel, const std::array<uint8_t, CHANNELS>& keeps) {
    if (d.channel_hooked[size_t(channel)] && !keeps[size_t(channel)]) unhook_channel_irq(d, channel);
}

}  // namespace

// Tries each position in the record at units[found]. Only ++found commits it; a rejected position
// leaves found alone and the next one starts over in the same record. As found never exceeds k,
// the index stays inside the array.
uint8_t probe_drives(driver& d) {
    uint8_t found = 0;
    std::array<uint8_t, CHANNELS> keeps{};
    select_unit(d, 0);
    for (uint8_t k = 0; k < d.probe_count; ++k) {
        const probe_position pos = d.probe_positions[k];
        d.non_atapi_device = 0;
        drive_unit& u = d.units[found];
        u = drive_unit{};
        set_drive_ports(u, pos.port, pos.select);
        d.current_drive = &u;
        int ch = channel_index(d, pos.port);
        if (ch < 0) continue;

        dos::outp(u.port_drive_select, u.drive_select);
        settle(d);
        if (dos::inp(u.port_status_command) == 0xFF && d.settle_count != PROBE_ALL_SETTLE) continue;
        // Goes in before the first command, since drive functions may wait for the channel's
        // interrupt; the test avoids hooking again for the second position on a channel.
        if (!d.channel_hooked[size_t(ch)]) hook_channel_irq(d, ch, channel_handler_entry(d, ch));

        std::array<uint8_t, 512> identify{};
        // The chain stops at the first failure, so identify data is requested only after the reset
        // and the signature probe succeed.
        bool ok = !drive_function_entry(d, DRIVEFN_RESET).failed &&
                  !drive_function_entry(d, DRIVEFN_PROBE_SIGNATURE).failed &&
                  !drive_function_own(d, DRIVEFN_IDENTIFY_PACKET, identify).failed;
        ok = ok && accept_identify(u, identify[0], identify[1]);
        if (!ok) {
            release_hook(d, ch, keeps);
            if (d.non_atapi_device) ++d.channel_device_count[size_t(ch)];
            continue;
        }
        // The result is ignored, so a drive that reports not ready, for instance with no disc, is
        // still accepted.
        drive_function_entry(d, DRIVEFN_TEST_UNIT_READY);
        char letter = pos.select == SELECT_MASTER ? 'M' : 'S';
        if (d.port_option_given && k == 1) {
            release_hook(d, ch, keeps);
        } else {
            d.unit_position_letter[found] = letter;
            ++found;
            keeps[size_t(ch)] = 1;
        }
        ++d.channel_device_count[size_t(ch)];
    }
    // Selects the master on the first channel again, as the probe may have left its slave
    // selected.
    dos::outp(0x1F6, SELECT_MASTER);
    d.unit_count = found;
    // current_drive still points at the last record probed, which may be a rejected one.
    select_unit(d, 0);
    return found;
}

namespace {

constexpr uint16_t MAX_COMMAND_LINE = 256;

// The length limit ends the scan even if no line end or zero byte turns up.
std::string read_command_line(far_addr line) {
    std::string s;
    for (uint16_t i = 0; i < MAX_COMMAND_LINE; ++i) {
        char c = char(dos::peekb(pc::far_add(line, i)));
        if (ends_line(c)) break;
        s.push_back(c);
    }
    return s;
}

void show_drive_details(driver& d) {
    for (uint8_t n = 0; n < d.unit_count; ++n) {
        select_unit(d, n);
        const drive_unit& u = d.units[n];
        print("\r\n  Drive ");
        print_char(char('0' + n));
        print(":  Port= ");
        print_hex4(u.base_port);
        print("  IRQ= ");
        // The index cannot be -1 here, because probe_drives skips ports that belong to no channel.
        print_decimal(d.channels[size_t(channel_index(d, u.base_port))].irq);
        print(d.unit_position_letter[n] == 'M' ? " Master" : " Slave");
        if (d.show_model) print(d.rev->model_label);
        std::array<uint8_t, 36> inquiry{};
        if (drive_function_own(d, DRIVEFN_INQUIRY, inquiry).failed) {
            print("\r\n  Firmware version and model name not available\r\n");
            continue;
        }
        if (d.show_model) print_bytes(inquiry.data() + 16, 16);
        print("\r\n  Firmware version   : Rev. ");
        print_bytes(inquiry.data() + 32, 4);
    }
}

void set_initial_drive_modes(driver& d) {
    for (uint8_t n = 0; n < d.unit_count; ++n) {
        select_unit(d, n);
        drive_function_entry(d, DRIVEFN_SET_CD_PARAMETERS);
        // Set before the call, which passes no speed of its own.
        d.current_speed = d.default_speed;
        drive_function_entry(d, DRIVEFN_SET_SPEED);
    }
}

}  // namespace

void init_entry(driver& d, far_addr req) {
    // The low byte is the major DOS version. This comes before the options are parsed, so /H:1 can
    // turn the hook back on under version 7.
    if (d.rev->has_hook_switch && (dos::dos_version() & 0xFF) >= 7) d.hook_int13 = 0;
    set_default_probe_list(d);
    std::string line = read_command_line(dos::peek_field(req, pc::init_request::command_line));
    parse_options(d, line);

    far_addr header = dos::MK_FP(d.segment, 0);
    dos::far_write(pc::far_add(header, pc::device_header::name.offset), d.device_name.data(),
                   pc::device_header::NAME_BYTES);
    print(d.rev->banner);
    print("  Device Name        : ");
    size_t shown = d.rev->name_overlays_loaded || d.name_length == 0 ? d.device_name.size() : d.name_length;
    print_bytes(reinterpret_cast<const uint8_t*>(d.device_name.data()), shown);
    if (d.verbose) print("\r\n  Transfer Mode      : Programmed I/O ");

    uint8_t found = probe_drives(d);
    // The request's unit count stays 0 on both paths; the number found goes into the device header
    // instead.
    dos::poke_field(req, pc::init_request::units, 0);
    dos::poke_field(req, pc::init_request::first_drive, 0);
    if (!found) {
        print("\r\n  No drives found, aborting installation\r\n");
        // A break address at the header itself leaves DOS nothing to keep, and clearing the
        // character bit makes it see a block device with zero units, which it drops.
        dos::poke_field(req, pc::init_request::break_address, header);
        uint16_t attribute = uint16_t(dos::peek_field(header, pc::device_header::attribute));
        dos::poke_field(header, pc::device_header::attribute, attribute & ~pc::device_header::ATTR_CHARACTER);
        print("\r\n\r\n");
        return;
    }
    dos::poke_field(header, pc::device_header::units, found);
    // Keeps only the records in use: two drives give 5120 + 2 * 862 = 6844, or 1ABCh.
    dos::poke_field(req, pc::init_request::break_address,
                  dos::MK_FP(d.segment, uint16_t(RESIDENT_BASE_BYTES + found * DRIVE_UNIT_BYTES)));
    print("\r\n  Number of drives   : ");
    print_char(char('0' + found));
    if (d.verbose) show_drive_details(d);
    set_initial_drive_modes(d);
    if (!d.rev->has_hook_switch || d.hook_int13) install_int13_hook(d, int13_hook_entry(d));
    select_unit(d, 0);
    print("\r\n\r\n");
}

}  // namespace cddriver
