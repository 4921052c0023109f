// The device header, the strategy and interrupt entries, and request dispatch
// by command code and IOCTL sub-code.
#include <cstring>

#include "cddriver/requests.h"
#include "platform/realmode/ata_task_file.h"

namespace cddriver {

// Takes device requests and routes them to handlers. write_device_header lays out the header and
// places both entries; the strategy entry stores the request's address in request_ptr, and
// dispatch_request later reads the command there, so strategy must come first. The dispatcher
// selects the unit, calls the handler from the table and stores the status it returns. INIT
// bypasses the table. The revision records hold the texts, defaults and switches in which the
// driver's revisions differ, and reset_driver ties one to the driver state.
const revision REVISION_100 = {
    .banner = "\r\n\r\nQUILLFEN 7316 CD-ROM DEVICE DRIVER REV 1.00\r\n",
    .model_label = "\r\n  Model Name\t     : ",
    .loaded_name = "12345678",
    .default_speed = 8,
    .reset_settle_wait = true,
    .name_overlays_loaded = false,
    .has_hook_switch = false,
    .int13_hook_direct = false,
    .single_settle_loop = false,
};

const revision REVISION_110 = {
    .banner = "\r\n\r\nQUILLFEN 7x16 CD-ROM DEVICE DRIVER REV. 1.10\r\n",
    .model_label = "\r\n  Model Name         : ",
    .loaded_name = "O       ",
    .default_speed = 6,
    .reset_settle_wait = false,
    .name_overlays_loaded = true,
    .has_hook_switch = true,
    .int13_hook_direct = true,
    .single_settle_loop = true,
};

void set_drive_ports(drive_unit& u, uint16_t base_port, uint8_t select) {
    u.base_port = base_port;
    // Written, this port takes the features; read, it gives the error register, which is how the
    // signature probe uses it.
    u.port_features = uint16_t(base_port + pc::ATA_FEATURES);
    u.port_reason = uint16_t(base_port + pc::ATA_SECTOR_COUNT);
    u.port_byte_count_low = uint16_t(base_port + pc::ATA_CYLINDER_LOW);
    u.port_byte_count_high = uint16_t(base_port + pc::ATA_CYLINDER_HIGH);
    u.port_drive_select = uint16_t(base_port + pc::ATA_DEVICE_HEAD);
    u.port_status_command = uint16_t(base_port + pc::ATA_STATUS);
    u.port_device_control = uint16_t(base_port + pc::ATA_CONTROL_OFFSET);
    u.port_drive_address = uint16_t(base_port + pc::ATA_DRIVE_ADDRESS_OFFSET);
    u.drive_select = select;
}

void reset_driver(driver& d, const revision& rev, uint16_t segment) {
    // This overwrites the whole structure, so every other setting has to follow it. The revision
    // is kept by pointer and must outlive the driver.
    d = driver{};
    d.rev = &rev;
    d.segment = segment;
    d.default_speed = rev.default_speed;
    d.current_speed = rev.default_speed;
    // Copied by size, not up to a terminator, so loaded_name has to supply every byte; that is why
    // a short name is padded with blanks.
    std::memcpy(d.device_name.data(), rev.loaded_name, d.device_name.size());
    select_unit(d, 0);
}

void write_device_header(driver& d, dos::isr strategy, dos::isr interrupt) {
    far_addr h = dos::MK_FP(d.segment, 0);
    dos::far_fill(h, 0, pc::device_header::BYTES);
    // A link of FFFFFFFFh marks the end of the driver chain.
    dos::poke_field(h, pc::device_header::next, 0xFFFFFFFF);
    dos::poke_field(h, pc::device_header::attribute, DEVICE_ATTRIBUTE);
    // The header holds offsets only, and DOS calls them in the header's own segment, so both
    // entries are placed in d.segment below.
    dos::poke_field(h, pc::device_header::strategy, STRATEGY_OFFSET);
    dos::poke_field(h, pc::device_header::interrupt, INTERRUPT_OFFSET);
    dos::far_write(pc::far_add(h, pc::device_header::name.offset), d.device_name.data(), pc::device_header::NAME_BYTES);
    dos::poke_field(h, pc::device_header::units, 1);
    dos::place_entry(dos::MK_FP(d.segment, STRATEGY_OFFSET), strategy);
    dos::place_entry(dos::MK_FP(d.segment, INTERRUPT_OFFSET), interrupt);
}

void strategy_entry(driver& d, const dos::regs& r) { d.request_ptr = dos::MK_FP(r.es, r.bx); }

// ---- audio busy and the success exits ------------------------------------------------------

bool audio_busy(driver& d) {
    drive_unit& u = *d.current_drive;
    // Only a unit recorded as playing is asked. Once play has ended or the query fails, the unit
    // drops to idle, and later calls answer without a drive command until play is recorded again.
    if (u.play_state != PLAY_PLAYING) return false;
    std::array<uint8_t, 4> header{};
    drive_result r = drive_function_own(d, DRIVEFN_READ_AUDIO_STATUS, header);
    // 11h in byte 1 of the sub-channel header means play in progress; paused (12h) and completed
    // (13h) count as not busy.
    if (r.failed || header[1] != 0x11) {
        u.play_state = PLAY_IDLE;
        return false;
    }
    return true;
}

// May send a command to the drive and change play_state, so it is more than a choice between two
// constants.
uint16_t ioctl_success(driver& d) { return audio_busy(d) ? ST_DONE_BUSY : ST_DONE; }

// ---- the command table ------------------------------------------------------------------------

namespace {

// The first byte of the control block is the sub-code that picks the handler; the handler gets the
// address just after it. A sub-code without a handler answers as an unknown command.
uint16_t cmd_ioctl(driver& d, far_addr request, ioctl_handler (*lookup)(uint8_t)) {
    far_addr block = dos::peek_field(request, ioctlrequest::buffer);
    ioctl_handler h = lookup(dos::peekb(block));
    if (!h) return ST_UNKNOWN_COMMAND;
    return h(d, pc::far_add(block, 1));
}

uint16_t cmd_ioctl_input(driver& d, far_addr request) { return cmd_ioctl(d, request, ioctl_input_handler); }
uint16_t cmd_ioctl_output(driver& d, far_addr request) { return cmd_ioctl(d, request, ioctl_output_handler); }
uint16_t cmd_input_flush(driver&, far_addr) { return ST_UNKNOWN_COMMAND; }

uint16_t cmd_device_open(driver& d, far_addr) {
    ++d.open_count;
    return ioctl_success(d);
}

uint16_t cmd_device_close(driver& d, far_addr) {
    --d.open_count;
    return ioctl_success(d);
}

// Codes 0-16 direct, 128-136 after them.
constexpr int DIRECT_COMMANDS = 17;
constexpr int EXTENDED_FIRST = 128;
constexpr int EXTENDED_LAST = 136;
// 17 + 136 - 128 + 1 = 26 slots: 0 to 16 for the direct codes, 17 to 25 for 128 to 136.
constexpr int TABLE_SIZE = DIRECT_COMMANDS + EXTENDED_LAST - EXTENDED_FIRST + 1;

// Slots not set here stay null and are answered as unknown commands. The table is built at compile
// time, so an index out of range stops the build.
constexpr std::array<request_handler, TABLE_SIZE> make_command_table() {
    std::array<request_handler, TABLE_SIZE> t{};
    t[CMD_IOCTL_INPUT] = cmd_ioctl_input;
    t[CMD_INPUT_FLUSH] = cmd_input_flush;
    t[CMD_IOCTL_OUTPUT] = cmd_ioctl_output;
    t[CMD_DEVICE_OPEN] = cmd_device_open;
    t[CMD_DEVICE_CLOSE] = cmd_device_close;
    t[DIRECT_COMMANDS + CMD_READ_LONG - EXTENDED_FIRST] = cmd_read_long;
    t[DIRECT_COMMANDS + CMD_READ_LONG_PREFETCH - EXTENDED_FIRST] = cmd_read_long_prefetch;
    t[DIRECT_COMMANDS + CMD_SEEK - EXTENDED_FIRST] = cmd_seek;
    t[DIRECT_COMMANDS + CMD_PLAY_AUDIO - EXTENDED_FIRST] = cmd_play_audio;
    t[DIRECT_COMMANDS + CMD_STOP_AUDIO - EXTENDED_FIRST] = cmd_stop_audio;
    t[DIRECT_COMMANDS + CMD_RESUME_AUDIO - EXTENDED_FIRST] = cmd_resume_audio;
    return t;
}

constexpr std::array<request_handler, TABLE_SIZE> COMMAND_TABLE = make_command_table();

request_handler command_handler(uint8_t code) {
    if (code < DIRECT_COMMANDS) return COMMAND_TABLE[code];
    // Code 130, for example, lands in slot 17 + 130 - 128 = 19. Codes 17 to 127 and those above
    // 136 have no slot and give null.
    if (code >= EXTENDED_FIRST && code <= EXTENDED_LAST) return COMMAND_TABLE[DIRECT_COMMANDS + code - EXTENDED_FIRST];
    return nullptr;
}

}  // namespace

void dispatch_request(driver& d) {
    far_addr req = d.request_ptr;
    uint8_t cmd = uint8_t(dos::peek_field(req, pc::request_header::cmd));
    // The flag is set before the call, so INIT runs once, and no status is stored here after
    // init_entry returns. A repeated INIT falls through, gets no handler and is answered as
    // unknown.
    if (cmd == CMD_INIT && !d.init_done) {
        d.init_done = 1;
        init_entry(d, req);
        return;
    }
    uint16_t status = ST_UNKNOWN_COMMAND;
    uint8_t unit = uint8_t(dos::peek_field(req, pc::request_header::unit));
    request_handler h = cmd == CMD_INIT ? nullptr : command_handler(cmd);
    // A unit the header does not announce has no drive record behind it.
    if (h && unit < d.unit_count) {
        // Handlers reach the drive through current_drive, so the unit is selected before the call.
        select_unit(d, unit);
        status = h(d, req);
    }
    dos::poke_field(req, pc::request_header::stat, status);
}

}  // namespace cddriver
