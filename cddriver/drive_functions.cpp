// The drive functions: for each number, the packet (or ATA command) and the
// data-phase rule that moves its data.
#include "cddriver/drive_side.h"

namespace cddriver {

uint16_t read_speed_for_code(uint8_t speed_code) {
    switch (speed_code) {
    case 1: return 150;
    case 2: return 300;
    case 4: return 1624;  // the drive's table, not 600
    case 6: return 900;
    // FFFFh asks SET CD SPEED for the drive's maximum. Code 8, the default of REVISION_100, ends
    // here.
    default: return 0xFFFF;
    }
}

// Bytes 0 to 2 are the start and 3 to 5 the end, each as minute, second, frame in binary. 99:59:74
// passes and 00:60:00 fails; the two positions are not compared with each other.
bool play_range_valid(const uint8_t msf[6]) {
    for (int i = 0; i < 6; i += 3)
        if (msf[i] >= 100 || msf[i + 1] >= 60 || msf[i + 2] >= CD_FRAMES_PER_SECOND) return false;
    return true;
}

// Both outputs on the same input: only the output whose number is that input
// keeps it, the other is silenced.
std::array<uint8_t, 8> audio_port_settings(const std::array<uint8_t, 8>& channels) {
    // The input holds pairs of input number and volume, one pair per output. {1, FF, 1, 80}
    // silences output 0 and gives output 1 the pair 02, 80; {0, FF, 0, FF} keeps output 0 as 01,
    // FF and silences output 1. If both name input 2, both fall silent.
    uint8_t in0 = channels[0], vol0 = channels[1], in1 = channels[2], vol1 = channels[3];
    std::array<uint8_t, 8> ports{};
    if (!(in0 == in1 && in0 != 0)) {
        // The port takes a bit mask, not a number: input 1 becomes 02h. Volume 0 clears the mask
        // as well.
        ports[0] = vol0 ? uint8_t(1u << (in0 & 7)) : 0;
        ports[1] = vol0;
    }
    if (!(in1 == in0 && in1 != 1)) {
        ports[2] = vol1 ? uint8_t(1u << (in1 & 7)) : 0;
        ports[3] = vol1;
    }
    // Outputs 2 and 3 pass on only their volumes; their selection bytes 4 and 6 stay 0, so no
    // input is routed to them.
    ports[5] = channels[5];
    ports[7] = channels[7];
    return ports;
}

namespace {

constexpr uint8_t MSF = 0x02;

// Packet fields are big-endian, so the bytes are stored one by one: address 1000 goes out as 00 00
// 03 E8.
void put_be32(std::array<uint8_t, 12>& p, size_t at, uint32_t v) {
    p[at] = uint8_t(v >> 24);
    p[at + 1] = uint8_t(v >> 16);
    p[at + 2] = uint8_t(v >> 8);
    p[at + 3] = uint8_t(v);
}

void put_be16(std::array<uint8_t, 12>& p, size_t at, uint16_t v) {
    p[at] = uint8_t(v >> 8);
    p[at + 1] = uint8_t(v);
}

// For commands with one parameter byte, whose place depends on the command: byte 4 for START STOP
// UNIT and PREVENT ALLOW, byte 8 for the resume bit. The other packet bytes are not touched, so
// they must be zero on entry.
drive_result no_data(driver& d, uint8_t opcode, uint8_t byte4_or_8_at, uint8_t value) {
    d.packet[0] = opcode;
    d.packet[byte4_or_8_at] = value;
    d.expected_bytes = 0;
    build_packet_task_file(d);
    return run_no_data(d);
}

drive_result fn_reset(driver& d) { return run_reset_sequence(d); }

drive_result fn_seek(driver& d) {
    d.packet[0] = SEEK_10;
    put_be32(d.packet, 2, d.params.address);
    d.expected_bytes = 0;
    build_packet_task_file(d);
    drive_result r = run_no_data(d);
    if (r.failed) return r;
    // The drive may accept the packet before the head has arrived, so the end of the seek is
    // polled for. DSC alone is success, DSC with ERR fetches the sense, and other mixes keep
    // polling. The time limit is checked after the status, so a seek that ends just in time still
    // counts.
    start_timeout(d, WAIT_SEEK_COMPLETE);
    for (;;) {
        uint8_t st = read_status(d) & (ST_BSY | ST_DSC | ST_ERR);
        if (st == ST_DSC) return success();
        if (st == (ST_DSC | ST_ERR)) return decode_sense_status(d);
        if (timeout_expired(d)) return failure(DS_TIMEOUT);
        dos::idle();
    }
}

drive_result sector_read(driver& d, uint8_t raw) {
    // run_sector_read gets no arguments beyond the driver, so the mode and both counters have to
    // be set before it is called.
    d.raw_mode = raw;
    d.sector_count = d.params.count;
    d.sectors_done = 0;
    if (raw) {
        d.packet[0] = READ_CD;
        put_be32(d.packet, 2, d.params.address);
        // READ CD counts sectors in 24 bits, bytes 6 to 8; the 16-bit count leaves the top byte
        // zero.
        d.packet[6] = 0;
        put_be16(d.packet, 7, d.params.count);
        d.packet[9] = 0xF8;  // sync, all headers, user data, EDC/ECC
    } else {
        d.packet[0] = READ_10;
        put_be32(d.packet, 2, d.params.address);
        put_be16(d.packet, 7, d.params.count);
    }
    return run_sector_read(d);
}

drive_result fn_read(driver& d) { return sector_read(d, 0); }
drive_result fn_read_raw(driver& d) { return sector_read(d, 1); }

drive_result read_toc(driver& d, uint16_t allocation, uint8_t format, uint32_t capacity) {
    d.packet[0] = READ_TOC;
    d.packet[1] = MSF;
    put_be16(d.packet, 7, allocation);
    // The format sits in the top two bits of byte 9: 00h asks for the plain contents, 40h for
    // session information.
    d.packet[9] = format;
    d.expected_bytes = allocation;
    // A smaller caller's buffer lowers the limit; an empty one leaves the given capacity as it is.
    if (!d.params.own.empty() && d.params.own.size() < capacity) capacity = uint32_t(d.params.own.size());
    return run_answer_length_data_in(d, capacity);
}

drive_result fn_read_toc(driver& d) { return read_toc(d, 0x0800, 0x00, TOC_BYTES); }
drive_result fn_read_session_info(driver& d) { return read_toc(d, SESSION_INFO_BYTES, 0x40, SESSION_INFO_BYTES); }

// READ SUB-CHANNEL into the driver's buffer; the caller's buffer and the audio
// status change only after the status phase.
drive_result read_subchannel(driver& d, uint8_t sub_q, uint8_t format, uint16_t length, uint16_t copy_from,
                             uint16_t copy_bytes) {
    d.packet[0] = READ_SUB_CHANNEL;
    d.packet[1] = MSF;
    d.packet[2] = sub_q;
    d.packet[3] = format;
    put_be16(d.packet, 7, length);
    d.expected_bytes = length;
    // Cleared first, so that bytes a short answer does not fill read as zero, not as remains of
    // the previous call.
    d.subchannel_buffer.fill(0);
    drive_result r = run_small_data_in(d, d.subchannel_buffer, false);
    if (r.failed) return r;
    uint8_t audio = d.subchannel_buffer[1];
    // Each successful sub-channel read refreshes this, whatever was asked for: 1 playing, 2
    // paused, 0 for the rest.
    d.current_drive->audio_status = audio == AUDIO_PLAYING ? 1 : audio == AUDIO_PAUSED ? 2 : 0;
    store_bytes(d, 0, d.subchannel_buffer.data() + copy_from, copy_bytes);
    return r;
}

// Answers open with a 4-byte header. Position and UPC reads skip it, so 16 bytes yield 12 and 24
// yield 20; the audio status read wants the header itself and copies from 0.
drive_result fn_read_qchannel(driver& d) { return read_subchannel(d, 0x40, 0x01, 16, 4, 12); }
drive_result fn_read_upc(driver& d) { return read_subchannel(d, 0x40, 0x02, 24, 4, 20); }
drive_result fn_read_audio_status(driver& d) { return read_subchannel(d, 0x00, 0x01, 4, 0, 4); }

drive_result fn_pause(driver& d) { return no_data(d, PAUSE_RESUME, 8, 0x00); }
drive_result fn_resume(driver& d) { return no_data(d, PAUSE_RESUME, 8, 0x01); }
// In byte 4, bit 0 starts the disc and bit 1 moves the tray: 0 stops, 2 ejects, 3 loads and
// starts, 1 starts without moving the tray.
drive_result fn_stop_unit(driver& d) { return no_data(d, START_STOP_UNIT, 4, 0x00); }
drive_result fn_eject(driver& d) { return no_data(d, START_STOP_UNIT, 4, 0x02); }
drive_result fn_load(driver& d) { return no_data(d, START_STOP_UNIT, 4, d.start_only ? 0x01 : 0x03); }
drive_result fn_test_unit_ready(driver& d) { return no_data(d, TEST_UNIT_READY, 4, 0); }

drive_result fn_play_msf(driver& d) {
    uint8_t msf[6];
    load_bytes(d, 0, msf, 6);
    if (!play_range_valid(msf)) return failure(DS_ILLEGAL_REQUEST);
    d.packet[0] = PLAY_AUDIO_MSF;
    // Start goes to packet bytes 3 to 5 and end to 6 to 8, the same order as in the caller's
    // buffer.
    for (int i = 0; i < 6; ++i) d.packet[3 + size_t(i)] = msf[i];
    d.expected_bytes = 0;
    build_packet_task_file(d);
    return run_no_data(d);
}

drive_result fn_prevent_allow(driver& d) {
    // Argument 1 locks the door and 2 unlocks it; other values are refused before a packet is
    // sent.
    if (d.params.argument_byte != 1 && d.params.argument_byte != 2) return failure(DS_ILLEGAL_REQUEST);
    return no_data(d, PREVENT_ALLOW_MEDIUM_REMOVAL, 4, d.params.argument_byte == 1 ? 0x01 : 0x00);
}

drive_result mode_select(driver& d, uint8_t page, uint16_t list_bytes) {
    d.packet[0] = MODE_SELECT_10;
    d.packet[1] = 0x10;  // page format
    d.packet[2] = page;  // where this driver has always put the page
    put_be16(d.packet, 7, list_bytes);
    d.expected_bytes = list_bytes;
    return run_data_out(d, list_bytes);
}

drive_result fn_set_cd_parameters(driver& d) {
    d.mode_select_buffer.fill(0);
    // The list is an 8-byte mode header, left zero, then page 0Dh with its length of 6: 8 + 2 + 6
    // = 16 bytes.
    d.mode_select_buffer[8] = 0x0D;
    d.mode_select_buffer[9] = 0x06;
    d.mode_select_buffer[11] = d.inactivity_timer;
    // This and the frame count are big-endian words at 12 and 14; 60 and 75 fit the low byte, so
    // the high bytes stay zero.
    d.mode_select_buffer[13] = 60;  // seconds per minute
    d.mode_select_buffer[15] = CD_FRAMES_PER_SECOND;
    return mode_select(d, 0x0D, 16);
}

drive_result fn_set_audio_channels(driver& d) {
    // A drive without channel control gets no command, and the caller sees success.
    if (!d.channel_control_supported) return success();
    d.mode_select_buffer.fill(0);
    d.mode_select_buffer[8] = 0x0E;
    d.mode_select_buffer[9] = 0x0E;
    d.mode_select_buffer[10] = 0x04;  // immediate
    std::array<uint8_t, 8> ports = audio_port_settings(d.current_drive->audio_channels);
    // The port pairs begin 8 bytes into the page, which itself starts at 8, hence 16. The page's
    // length of 14 makes the list 8 + 2 + 14 = 24 bytes.
    for (size_t i = 0; i < ports.size(); ++i) d.mode_select_buffer[16 + i] = ports[i];
    return mode_select(d, 0x0E, 24);
}

drive_result fn_inquiry(driver& d) {
    d.packet[0] = INQUIRY;
    d.packet[4] = 36;
    d.expected_bytes = 36;
    return run_small_data_in(d, {}, true);
}

drive_result fn_mode_sense(driver& d) {
    // The allocation length travels in the high word of the address parameter: 00180000h asks for
    // 24 bytes.
    uint16_t allocation = uint16_t(d.params.address >> 16);
    d.packet[0] = MODE_SENSE_10;
    d.packet[2] = d.params.argument_byte;
    put_be16(d.packet, 7, allocation);
    d.expected_bytes = allocation;
    return run_small_data_in(d, {}, false);
}

drive_result fn_request_sense(driver& d) {
    d.packet[0] = REQUEST_SENSE;
    d.packet[4] = SENSE_BYTES;
    d.expected_bytes = SENSE_BYTES;
    std::array<uint8_t, SENSE_BYTES> answer{};
    drive_result r = run_small_data_in(d, answer, false);
    // Whatever arrived is handed over even when the command failed, capped at the local buffer's
    // size. Unit attention is noted only after success.
    store_bytes(d, 0, answer.data(), d.transferred_bytes < SENSE_BYTES ? d.transferred_bytes : SENSE_BYTES);
    if (!r.failed) note_unit_attention(d, answer.data());
    return r;
}

drive_result fn_set_speed(driver& d) {
    uint16_t speed = read_speed_for_code(d.current_speed);
    d.packet[0] = SET_CD_SPEED;
    put_be16(d.packet, 2, speed);
    d.expected_bytes = 0;
    build_packet_task_file(d);
    return run_no_data(d);
}

// A packet drive leaves its signature in these two registers after a reset or an aborted IDENTIFY,
// so the answer means something only at those moments.
bool signature_present(driver& d) {
    return dos::inp(d.current_drive->port_byte_count_high) == ATAPI_SIGNATURE_HIGH &&
           dos::inp(d.current_drive->port_byte_count_low) == ATAPI_SIGNATURE_LOW;
}

// Every failure is the flag alone with status 00h.
drive_result fn_probe_signature(driver& d) {
    drive_unit& u = *d.current_drive;
    const drive_result fail{true, DS_SUCCESS};
    dos::outp(u.port_drive_select, u.drive_select);
    uint8_t st = read_status(d);
    // With nothing set, or DSC alone, the drive may still show its signature from reset, so the
    // registers are read without sending a command.
    if (st == 0x00 || st == ST_DSC) return signature_present(d) ? success() : fail;
    // FFh is what an undriven bus reads as: no device answers here.
    if (st == 0xFF) return fail;
    if (!poll_status(d, ST_BSY, 0, WAIT_BSY_BEFORE_IDENTIFY)) return fail;
    // A packet drive must abort this command and put its signature in the registers, so an error
    // with the abort bit is the answer hoped for below.
    dos::outp(u.port_status_command, ATA_CMD_IDENTIFY);
    if (!wait_drive_interrupt(d)) return fail;
    if (!(read_status(d) & ST_ERR)) {
        // A device that runs the ATA command is no packet drive: drain its data.
        for (int i = 0; i < 512; ++i) dos::inpw(u.base_port);
        d.non_atapi_device = 1;
        return fail;
    }
    if (!(dos::inp(u.port_features) & ER_ABORTED)) return fail;
    return signature_present(d) ? success() : fail;
}

drive_result fn_identify_packet(driver& d) {
    drive_unit& u = *d.current_drive;
    const drive_result fail{true, DS_SUCCESS};
    // The seven entries stand for registers 1 to 7: the drive select value is for register 6 and
    // the command for register 7.
    d.task_file_image = {0, 0, 0, 0, 0, u.drive_select, ATA_CMD_IDENTIFY_PACKET};
    // A busy drive does not take register writes, so BSY must clear before the task file goes out.
    if (!poll_status(d, ST_BSY, 0, WAIT_BSY_BEFORE_IDENTIFY_PACKET)) return failure(DS_TIMEOUT);
    write_task_file(d);
    if (!wait_drive_interrupt(d)) return failure(DS_TIMEOUT);
    if (read_status(d) & ST_ERR) return fail;
    std::array<uint16_t, 256> words{};
    read_block_plain(d, words.data(), 256);
    std::array<uint8_t, 512> bytes{};
    unpack_words(words.data(), bytes.data(), 512);
    // Stored before the last status check, so the caller's buffer changes even if that check then
    // reports failure.
    store_bytes(d, 0, bytes.data(), 512);
    fixed_wait(d, WAIT_IDENTIFY_PACKET_SETTLE);
    if (read_status(d) & ST_ERR) return fail;
    return success();
}

// The function number is the index, so the order of these lines does not matter. Numbers not
// listed stay null.
constexpr std::array<drive_handler, DRIVE_FUNCTION_COUNT> make_table() {
    std::array<drive_handler, DRIVE_FUNCTION_COUNT> t{};
    t[DRIVEFN_RESET] = fn_reset;
    t[DRIVEFN_SEEK] = fn_seek;
    t[DRIVEFN_READ] = fn_read;
    t[DRIVEFN_READ_TOC] = fn_read_toc;
    t[DRIVEFN_READ_QCHANNEL] = fn_read_qchannel;
    t[DRIVEFN_PAUSE] = fn_pause;
    t[DRIVEFN_PLAY_MSF] = fn_play_msf;
    t[DRIVEFN_STOP_UNIT] = fn_stop_unit;
    t[DRIVEFN_EJECT] = fn_eject;
    t[DRIVEFN_LOAD] = fn_load;
    t[DRIVEFN_PREVENT_ALLOW] = fn_prevent_allow;
    t[DRIVEFN_SET_CD_PARAMETERS] = fn_set_cd_parameters;
    t[DRIVEFN_SET_AUDIO_CHANNELS] = fn_set_audio_channels;
    t[DRIVEFN_INQUIRY] = fn_inquiry;
    t[DRIVEFN_READ_UPC] = fn_read_upc;
    t[DRIVEFN_READ_RAW] = fn_read_raw;
    t[DRIVEFN_TEST_UNIT_READY] = fn_test_unit_ready;
    t[DRIVEFN_READ_SESSION_INFO] = fn_read_session_info;
    t[DRIVEFN_READ_AUDIO_STATUS] = fn_read_audio_status;
    t[DRIVEFN_MODE_SENSE] = fn_mode_sense;
    t[DRIVEFN_REQUEST_SENSE] = fn_request_sense;
    t[DRIVEFN_RESUME] = fn_resume;
    t[DRIVEFN_PROBE_SIGNATURE] = fn_probe_signature;
    t[DRIVEFN_IDENTIFY_PACKET] = fn_identify_packet;
    t[DRIVEFN_SET_SPEED] = fn_set_speed;
    return t;
}

constexpr std::array<drive_handler, DRIVE_FUNCTION_COUNT> DRIVE_FUNCTION_TABLE = make_table();

}  // namespace

// Numbers past the table answer "invalid function" like the empty entries.
drive_handler drive_handler_for(uint8_t function) {
    return function < DRIVE_FUNCTION_COUNT ? DRIVE_FUNCTION_TABLE[function] : nullptr;
}

}  // namespace cddriver
