// The drive function interface: one entry for every access to a drive, the
// sense decoding behind every drive error, and the waits on the tick counter.
#include <cstring>

#include "cddriver/drive_side.h"

namespace cddriver {

// ---- deadlines ----------------------------------------------------------------------------

// The tick counter returns to 0 after 1800AFh; a count below the start means
// midnight has passed.
uint32_t ticks_elapsed(uint32_t start, uint32_t now) {
    return now >= start ? now - start : now + TICKS_PER_DAY - start;
}

uint32_t read_ticks() {
    dos::disable();
    uint32_t t = dos::bios_ticks();
    dos::enable();
    return t;
}

bool deadline_passed(const tick_deadline& t, uint32_t now) {
    return ticks_elapsed(t.start_ticks, now) >= t.duration_ticks;
}

void start_timeout(driver& d, uint32_t ticks) { d.deadline = tick_deadline{read_ticks(), ticks}; }

bool timeout_expired(const driver& d) { return deadline_passed(d.deadline, read_ticks()); }

// Runs inside the INT 13h hook with interrupts disabled: the BIOS's time on the
// first channel does not count against the running wait.
void extend_timeout(driver& d) {
    d.deadline.duration_ticks += ticks_elapsed(d.int13_entry_time, dos::bios_ticks());
}

// ---- small helpers ---------------------------------------------------------------------------

drive_result success() { return {}; }
drive_result failure(uint8_t status) { return drive_result{true, status}; }

void select_unit(driver& d, uint16_t unit) {
    d.current_unit = unit;
    d.current_drive = &d.units[unit];
}

void store_bytes(driver& d, uint32_t offset, const uint8_t* src, uint32_t n) {
    if (!d.params.own.empty()) {
        if (offset >= d.params.own.size()) return;
        uint32_t room = uint32_t(d.params.own.size()) - offset;
        std::memcpy(d.params.own.data() + offset, src, n < room ? n : room);
        return;
    }
    dos::far_write(pc::far_add(d.params.buffer, offset), src, n);
}

void load_bytes(const driver& d, uint32_t offset, uint8_t* dst, uint32_t n) {
    if (!d.params.own.empty()) {
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = offset + i < d.params.own.size() ? d.params.own[offset + i] : 0;
        return;
    }
    dos::far_read(pc::far_add(d.params.buffer, offset), dst, n);
}

// ---- sense ---------------------------------------------------------------------------------------

void note_unit_attention(driver& d, const uint8_t* sense) {
    uint8_t key = sense[2] & 0x0F;
    uint8_t asc = sense[12];
    if (key == SK_UNIT_ATTENTION && (asc == ASC_MEDIUM_CHANGED || asc == ASC_RESET_OCCURRED)) {
        d.current_drive->disc_changed = 1;
        d.speed_media_changed = 1;
    }
}

// An internal REQUEST SENSE into sense_data; its own outcome is not reported.
void fetch_sense_data(driver& d) {
    d.packet.fill(0);
    d.transferred_bytes = 0;
    d.packet[0] = REQUEST_SENSE;
    d.packet[4] = SENSE_BYTES;
    d.expected_bytes = SENSE_BYTES;
    build_packet_task_file(d);
    if (send_packet(d) != send_outcome::sent) return;

    // Data phase: a status reason ends it at once; anything odd ends the fetch.
    uint8_t reason = IR_STATUS;
    for (;;) {
        if (!wait_drive_interrupt(d)) return;
        reason = read_reason(d);
        if (reason == IR_STATUS) break;
        if (reason != IR_DATA_IN) return;
        if (read_status(d) & ST_ERR) return;
        uint16_t n = read_byte_count(d);
        if (uint32_t(d.transferred_bytes) + n > d.expected_bytes) return;
        uint16_t words[SENSE_BYTES / 2];
        read_block_plain(d, words, n / 2);
        unpack_words(words, d.sense_data.data() + d.transferred_bytes, n & ~1u);
        d.transferred_bytes = uint16_t(d.transferred_bytes + n);
        if (d.transferred_bytes == d.expected_bytes) break;
    }
    if (reason != IR_STATUS) {
        if (!wait_drive_interrupt(d)) return;
        if (read_reason(d) != IR_STATUS) return;
    }
    if (read_status(d) & ST_ERR) return;
    std::memset(d.sense_data.data() + d.transferred_bytes, 0, d.expected_bytes - d.transferred_bytes);
    note_unit_attention(d, d.sense_data.data());
}

// The drive reported an error: fetch its sense, invalidate what the disc told
// us, and map the sense key to a status.
drive_result decode_sense_status(driver& d) {
    uint8_t e = dos::inp(d.current_drive->port_features);
    fetch_sense_data(d);
    d.sense_valid = 1;
    drive_unit& u = *d.current_drive;
    u.toc_owner = INVALID;
    u.session_info_state = INVALID;
    uint8_t key = uint8_t(e >> 4);
    if (key == SK_UNIT_ATTENTION && d.sense_data[12] == ASC_MEDIUM_CHANGED) u.media_change_latch = 1;
    return status_for_error_register(e);
}

drive_result status_for_error_register(uint8_t e) {
    if (e & ER_ILLEGAL_LENGTH) return failure(DS_ILLEGAL_REQUEST);
    if (e & ER_END_OF_MEDIUM) return failure(DS_END_OF_MEDIUM);
    switch (e >> 4) {
    case SK_RECOVERED_ERROR: return success();
    case SK_NOT_READY: return failure(DS_NOT_READY);
    case SK_MEDIUM_ERROR: return failure(DS_MEDIUM_ERROR);
    case SK_ILLEGAL_REQUEST: return failure(DS_ILLEGAL_REQUEST);
    case SK_MISCOMPARE: return failure(DS_MEDIUM_ERROR);
    case SK_HARDWARE_ERROR: return failure(DS_MEDIUM_ERROR);
    default: return failure(DS_NOT_READY);  // 9 and every key not named
    }
}

drive_result unexpected_phase(driver& d) {
    if (read_status(d) & ST_ERR) return decode_sense_status(d);
    return failure(DS_UNEXPECTED_PHASE);
}

// ---- the entry --------------------------------------------------------------------------------------

namespace {

drive_result run_call(driver& d, const function_params& p) {
    d.params = p;
    drive_unit& u = *d.current_drive;

    dos::disable();
    d.saved_pic_masks = {dos::inp(dos::PIC1_MASK), dos::inp(dos::PIC2_MASK)};
    mask_channel_irq(d);
    d.waiting_for_interrupt = 0;
    d.saved_select = dos::inp(u.port_drive_select);
    dos::enable();

    d.transferred_bytes = 0;
    d.sense_valid = 0;
    d.packet.fill(0);
    d.sense_data.fill(0);
    dos::outp(u.port_drive_select, u.drive_select);
    if (u.base_port == STANDARD_CHANNELS[0].base_port) take_bios_disk_flag();
    d.function_busy = 1;
    d.interrupt_done = 0;
    dos::outp(u.port_device_control, DEVICE_CONTROL_PLAIN);

    drive_handler handler = drive_handler_for(p.function);
    drive_result r = handler ? handler(d) : failure(DS_INVALID_FUNCTION);

    dos::disable();
    restore_channel_select(d);
    restore_channel_mask(d);
    d.function_busy = 0;
    dos::enable();
    return r;
}

}  // namespace

drive_result drive_function_entry(driver& d, uint8_t function, uint8_t argument_byte, uint32_t address,
                                  uint16_t count, far_addr buffer) {
    return run_call(d, function_params{function, argument_byte, address, count, buffer, {}});
}

drive_result drive_function_own(driver& d, uint8_t function, std::span<uint8_t> own, uint8_t argument_byte,
                                uint32_t address, uint16_t count) {
    return run_call(d, function_params{function, argument_byte, address, count, 0, own});
}

}  // namespace cddriver
