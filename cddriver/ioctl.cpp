// IOCTL input and output: the drive queries and controls of the CD-ROM request
// set, by control block code.
#include "cddriver/drive_side.h"
#include "cddriver/requests.h"

namespace cddriver {

namespace {

constexpr uint8_t MEDIUM_NO_DISC = 0x70;
constexpr uint8_t MEDIUM_DOOR_OPEN = 0x71;
constexpr uint8_t PAGE_CAPABILITIES = 0x2A;
constexpr uint16_t PAGE = 8;  // the page follows the 8-byte mode parameter header
// Bounds the loops that repeat a command while the drive keeps reporting a medium change; any
// other failure ends them at once.
constexpr int UNIT_ATTENTION_RETRIES = 16;
// Counts the Q-channel reads that succeeded, while the next limit counts reads that failed with a
// medium change; the third such failure gives up.
constexpr int QCHANNEL_ANSWERS = 8000;
constexpr int QCHANNEL_MEDIUM_CHANGES = 3;

enum media_answer : uint8_t { MEDIA_UNKNOWN = 0x00, MEDIA_NOT_CHANGED = 0x01, MEDIA_CHANGED = 0xFF };

bool unit_attention_medium_changed(const driver& d) {
    return d.sense_valid && (d.sense_data[2] & 0x0F) == SK_UNIT_ATTENTION && d.sense_data[12] == ASC_MEDIUM_CHANGED;
}

// Forces the next load_toc to read from the drive, since the cached table is used just while
// toc_owner equals the current unit.
void invalidate_disc(drive_unit& u) {
    u.toc_owner = INVALID;
    u.session_info_state = INVALID;
}

void clear_play(drive_unit& u) {
    u.play_start = u.play_end = 0;
    u.play_state = PLAY_IDLE;
}

// The drive's answers hold ADR in the high nibble and control in the low one; the request blocks
// want them the other way round, so 14h becomes 41h.
uint8_t swap_nibbles(uint8_t v) { return uint8_t((v << 4) | (v >> 4)); }
uint8_t bcd_below_a0(uint8_t v) { return v < 0xA0 ? uint8_t(to_bcd(v)) : v; }

void put(far_addr block, const field& f, uint32_t v) {
    // The handlers get the block just past its code byte.
    dos::poke_field(pc::far_add(block, uint32_t(-1)), f, v);
}

// Field offsets count from the block's code byte, so this steps back one byte as put does: a field
// at offset 1 is the first byte at the handler's pointer.
uint32_t get(far_addr block, const field& f) { return dos::peek_field(pc::far_add(block, uint32_t(-1)), f); }

// The media check of inputs 9 (query form), 10 and 11 (pre-check form).
struct media_check_result {
    uint8_t answer = MEDIA_NOT_CHANGED;
    bool failed = false;
};

// The query form answers a change and clears the latch. The pre-check form has no media byte to
// answer with, so it sets the latch instead and the next query still reports the change.
media_check_result media_check(driver& d, bool query) {
    drive_unit& u = *d.current_drive;
    bool latch = u.media_change_latch;
    // Clearing before the drive is asked loses nothing: the copy in latch leads to the changed
    // answer whether the test below succeeds or fails.
    if (query) u.media_change_latch = 0;
    drive_result r = drive_function_entry(d, DRIVEFN_TEST_UNIT_READY);
    bool changed;
    if (!r.failed) {
        // With a ready drive the pre-check leaves before looking at the latch or disc_changed, so
        // both stay set for a later query.
        if (!query) return {};
        changed = latch || u.disc_changed;
        if (!changed) return {};
    } else {
        // A failed test still counts as a change when the sense data says so or one was already
        // latched. Any other failure gives the unknown answer and drops the cached table.
        changed = unit_attention_medium_changed(d) || latch;
        if (!changed) {
            invalidate_disc(u);
            return {MEDIA_UNKNOWN, true};
        }
    }
    // speed_media_changed is consumed here, so one change requests one speed reset, and none if
    // the speed already is the default.
    if (d.auto_speed && d.current_speed != d.default_speed && d.speed_media_changed) {
        d.speed_media_changed = 0;
        d.speed_reset_pending = 1;
    }
    invalidate_disc(u);
    u.disc_changed = 0;
    u.media_change_latch = query ? 0 : 1;
    return {MEDIA_CHANGED, false};
}

uint16_t load_toc(driver& d) {
    drive_unit& u = *d.current_drive;
    if (u.toc_owner == d.current_unit) return ST_DONE;
    // The buffer is about to be overwritten, so its owner goes first; a failed or malformed read
    // then can't pass for a cached table on the next call.
    u.toc_owner = INVALID;
    for (int tries = 0; tries < UNIT_ATTENTION_RETRIES; ++tries) {
        drive_result r = drive_function_own(d, DRIVEFN_READ_TOC, u.toc);
        if (!r.failed) {
            if (!toc_answer_fits(u.toc)) return ST_NOT_READY;
            u.toc_owner = uint8_t(d.current_unit);
            return ST_DONE;
        }
        if (!unit_attention_medium_changed(d)) return ST_NOT_READY;
    }
    return ST_NOT_READY;
}

// The length field doesn't count its own two bytes. Two tracks and the lead-out take 4 + 3 * 8 =
// 28 bytes, the field holds 26, and the end is 28.
uint16_t toc_end(const drive_unit& u) { return uint16_t(((u.toc[0] << 8) | u.toc[1]) + 2); }

// Takes the lead-out from the last three bytes of the last descriptor, at 25 to 27 in a 28-byte
// table. Call it after load_toc has returned ST_DONE, which means the length was checked.
uint32_t toc_leadout(const drive_unit& u) {
    uint16_t end = toc_end(u);
    return pack_redbook(u.toc[end - 3u], u.toc[end - 2u], u.toc[end - 1u]);
}

bool read_capabilities(driver& d, bool retry_on_change) {
    for (int tries = 0; tries < UNIT_ATTENTION_RETRIES; ++tries) {
        // The high word of the last argument carries the buffer size: 24 bytes give 00180000h.
        drive_result r = drive_function_own(d, DRIVEFN_MODE_SENSE, d.mode_sense_buffer, PAGE_CAPABILITIES,
                                            uint32_t(d.mode_sense_buffer.size()) << 16);
        if (!r.failed) return true;
        if (!retry_on_change || !unit_attention_medium_changed(d)) return false;
    }
    return false;
}

// This and locked read the buffer as the last mode sense left it, so a successful
// read_capabilities has to come first.
bool lock_supported(const driver& d) { return d.mode_sense_buffer[PAGE + 6] & 0x01; }
bool locked(const driver& d) { return d.mode_sense_buffer[PAGE + 6] & 0x02; }

// ---- input ----------------------------------------------------------------------------------------

uint16_t in_header_address(driver& d, far_addr block) {
    put(block, ioctlhdraddr::address, dos::MK_FP(d.segment, 0));
    return ioctl_success(d);
}

uint16_t in_head_location(driver& d, far_addr block) {
    uint8_t mode = uint8_t(get(block, ioctlheadloc::addr_mode));
    uint32_t position = 0;
    // The position is read before the mode is checked, so a drive failure is answered ahead of an
    // unknown addressing mode.
    if (!current_position(d, position)) return ST_NOT_READY;
    if (mode > ADDR_REDBOOK) return ST_UNKNOWN_COMMAND;
    put(block, ioctlheadloc::location, mode == ADDR_REDBOOK ? hsg_to_redbook(position) : position);
    return ioctl_success(d);
}

uint16_t in_unknown(driver&, far_addr) { return ST_UNKNOWN_COMMAND; }

uint16_t in_channel_info(driver& d, far_addr block) {
    dos::far_write(block, d.current_drive->audio_channels.data(), ioctlchaninfo::PAIRS_BYTES);
    return ioctl_success(d);
}

uint16_t in_drive_bytes(driver& d, far_addr block) {
    std::array<uint8_t, 36> inquiry{};
    if (drive_function_own(d, DRIVEFN_INQUIRY, inquiry).failed) {
        // A failed inquiry isn't an error to the caller: it gets a count of zero and the success
        // status.
        put(block, ioctldrvbytes::count, 0);
    } else {
        put(block, ioctldrvbytes::count, 4);
        dos::far_write(pc::far_add(block, ioctldrvbytes::bytes.offset - 1u), inquiry.data() + 32, 4);
    }
    return ioctl_success(d);
}

uint16_t in_device_status(driver& d, far_addr block) {
    if (!read_capabilities(d, true)) return ST_NOT_READY;
    drive_unit& u = *d.current_drive;
    // An open door means the disc may be swapped, so the cached table is dropped and the next
    // media query will report a change.
    if (d.mode_sense_buffer[2] == MEDIUM_DOOR_OPEN) {
        invalidate_disc(u);
        u.media_change_latch = 1;
    }
    d.channel_control_supported = (d.mode_sense_buffer[PAGE + 7] & 0x03) ? 1 : 0;
    put(block, ioctldevstat::params, device_status_word(d.mode_sense_buffer));
    return ioctl_success(d);
}

uint16_t in_sector_size(driver& d, far_addr block) {
    uint8_t mode = uint8_t(get(block, ioctlsectsize::read_mode));
    // An unknown read mode is answered with size 0 rather than an error.
    put(block, ioctlsectsize::size, mode == 0 ? CD_COOKED_SECTOR_BYTES : mode == 1 ? CD_RAW_SECTOR_BYTES : 0);
    return ioctl_success(d);
}

uint16_t in_volume_size(driver& d, far_addr block) {
    uint16_t s = load_toc(d);
    if (s != ST_DONE) {
        put(block, ioctlvolsize::size, 0);
        return s;
    }
    // The answer is one below the lead-out's address, which is the last sector before the
    // lead-out.
    put(block, ioctlvolsize::size, redbook_to_hsg(toc_leadout(*d.current_drive)) - 1);
    return ioctl_success(d);
}

uint16_t in_media_changed(driver& d, far_addr block) {
    media_check_result m = media_check(d, true);
    // The answer byte is written even when the check failed, so the caller finds 00h, unknown,
    // beside the error status.
    put(block, ioctlmediachg::media, m.answer);
    if (m.failed) return ST_NOT_READY;
    if (m.answer == MEDIA_CHANGED) clear_play(*d.current_drive);
    return ioctl_success(d);
}

uint16_t in_disc_info(driver& d, far_addr block) {
    // Must run before load_toc, because it drops the cached table after a disc change. Its result
    // can be ignored: a failure also drops the table, so load_toc has to ask the drive itself.
    media_check(d, false);
    uint16_t s = load_toc(d);
    if (s != ST_DONE) return s;
    const drive_unit& u = *d.current_drive;
    put(block, discinfo::low_track, u.toc[2]);
    put(block, discinfo::high_track, u.toc[3]);
    put(block, discinfo::leadout, toc_leadout(u));
    return ioctl_success(d);
}

uint16_t in_track_info(driver& d, far_addr block) {
    media_check(d, false);
    uint16_t s = load_toc(d);
    if (s != ST_DONE) return s;
    const drive_unit& u = *d.current_drive;
    uint8_t first = u.toc[2], last = u.toc[3];
    uint8_t t = uint8_t(get(block, trackinfo::track));
    if (t < first) t = first;
    if (t > last) return ST_GENERAL_FAILURE;
    // Descriptors are 8 bytes each after the 4-byte header, starting with the first track. With
    // first = 3 and t = 5, at is 20 and the address lies in bytes 25 to 27. toc_answer_fits has
    // made sure the table reaches that far.
    size_t at = 4 + size_t(t - first) * 8;
    put(block, trackinfo::start, pack_redbook(u.toc[at + 5], u.toc[at + 6], u.toc[at + 7]));
    put(block, trackinfo::control, swap_nibbles(u.toc[at + 1]));
    return ioctl_success(d);
}

uint16_t in_qchannel(driver& d, far_addr block) {
    std::array<uint8_t, 12> q{};
    int changes = 0;
    // Repeats until the control byte is something other than FFh. Failures don't raise answers, so
    // each kind of repeat has its own limit.
    for (int answers = 0;;) {
        if (drive_function_own(d, DRIVEFN_READ_QCHANNEL, q).failed) {
            if (unit_attention_medium_changed(d) && ++changes < QCHANNEL_MEDIUM_CHANGES) continue;
            return ST_NOT_READY;
        }
        if (++answers == QCHANNEL_ANSWERS) return ST_NOT_READY;
        if (q[1] != 0xFF) break;
    }
    // Track and index are converted to BCD, while the times are passed on as read. The answer has
    // the absolute time at 5 to 7 and the relative time at 9 to 11, and the block takes the
    // relative one first.
    put(block, qchaninfo::control_adr, swap_nibbles(q[1]));
    // The lead-out track AAh stays AAh, so a player sees the disc's end.
    put(block, qchaninfo::track, bcd_below_a0(q[2]));
    put(block, qchaninfo::index, bcd_below_a0(q[3]));
    put(block, qchaninfo::minute, q[9]);
    put(block, qchaninfo::second, q[10]);
    put(block, qchaninfo::frame, q[11]);
    put(block, qchaninfo::zero, 0);
    put(block, qchaninfo::abs_minute, q[5]);
    put(block, qchaninfo::abs_second, q[6]);
    put(block, qchaninfo::abs_frame, q[7]);
    return ioctl_success(d);
}

uint16_t in_upc(driver& d, far_addr block) {
    std::array<uint8_t, 20> a{};
    if (drive_function_own(d, DRIVEFN_READ_UPC, a).failed) return ST_NOT_READY;
    // The top bit of byte 4 tells whether the drive found a catalogue number; without it the
    // digits mean nothing.
    if (!(a[4] & 0x80)) return ST_SECTOR_NOT_FOUND;
    std::array<uint8_t, 7> upc{};
    // Packs 13 digits two to a byte, the first in the high nibble: 4 then 0 give 40h. The mask
    // strips the ASCII part, and the 13th digit leaves the low nibble of the last byte zero.
    for (size_t i = 0; i < 13; ++i) {
        uint8_t digit = a[5 + i] & 0x0F;
        upc[i / 2] = uint8_t(upc[i / 2] | (i % 2 == 0 ? digit << 4 : digit));
    }
    put(block, upccode::control_adr, a[1]);
    dos::far_write(pc::far_add(block, upccode::upc.offset - 1u), upc.data(), upc.size());
    put(block, upccode::zero, 0);
    put(block, upccode::frame, a[18]);
    return ioctl_success(d);
}

uint16_t in_audio_status(driver& d, far_addr block) {
    drive_unit& u = *d.current_drive;
    bool door_open = read_capabilities(d, false) && d.mode_sense_buffer[2] == MEDIUM_DOOR_OPEN;
    std::array<uint8_t, 4> header{};
    // With the door open the audio status command isn't sent at all. Both that case and a failed
    // command are answered as done with zeros, not as an error.
    bool have_status = !door_open && !drive_function_own(d, DRIVEFN_READ_AUDIO_STATUS, header).failed;
    auto answer = [&](uint16_t paused, uint32_t start, uint32_t end) {
        put(block, ioctlstat::status, paused);
        put(block, ioctlstat::resume_start, start);
        put(block, ioctlstat::resume_end, end);
    };
    if (!have_status) {
        u.play_state = PLAY_IDLE;
        u.audio_status = 0;
        answer(0, 0, 0);
        return ST_DONE;
    }
    u.audio_status = header[1] == 0x11 ? 1 : header[1] == 0x12 ? 2 : 0;
    // The driver holds no play range here, so the resume addresses are zero, but a drive that
    // plays anyway is still shown by the busy status.
    if (u.play_state == PLAY_IDLE) {
        answer(0, 0, 0);
        return u.audio_status == 1 ? ST_DONE_BUSY : ST_DONE;
    }
    answer(u.audio_status == 2 ? 1 : 0, hsg_to_redbook(u.play_start), hsg_to_redbook(u.play_end));
    // The IOCTL success exit: 0300h while the drive still plays, which is how
    // a player learns that it does.
    return ioctl_success(d);
}

// ---- output ------------------------------------------------------------------------------------------

uint16_t out_eject(driver& d, far_addr) {
    drive_unit& u = *d.current_drive;
    std::array<uint8_t, 4> header{};
    // The play state is dropped before the lock checks, so it stays idle even if the eject is then
    // refused.
    if (!drive_function_own(d, DRIVEFN_READ_AUDIO_STATUS, header).failed && header[1] == 0x11) u.play_state = PLAY_IDLE;
    if (!read_capabilities(d, false)) return ST_NOT_READY;
    if (lock_supported(d)) {
        // Argument 2 unlocks the door, as in out_lock. A refusal because no medium is present is
        // tolerated, since an empty drive must still open.
        if (drive_function_entry(d, DRIVEFN_PREVENT_ALLOW, 2).failed) {
            bool no_medium = (d.sense_data[2] & 0x0F) == SK_NOT_READY && d.sense_data[12] == ASC_MEDIUM_NOT_PRESENT;
            if (!no_medium) return ST_NOT_READY;
        }
        // The buffer still shows the lock state from before the unlock, so the page is read again
        // to learn whether the door is really free.
        if (!read_capabilities(d, false)) return ST_NOT_READY;
        if (locked(d)) return ST_INVALID_DISK_CHANGE;
    }
    drive_result r = drive_function_entry(d, DRIVEFN_EJECT);
    // Set even when the eject failed, because the tray's state is then uncertain; the saved play
    // range is cleared only on success.
    u.media_change_latch = 1;
    invalidate_disc(u);
    if (r.failed) return ST_NOT_READY;
    clear_play(u);
    return ST_DONE;
}

uint16_t out_lock(driver& d, far_addr block) {
    uint8_t function = uint8_t(get(block, ioctldoor::function));
    if (function > 1) return ST_UNKNOWN_COMMAND;
    if (drive_function_entry(d, DRIVEFN_PREVENT_ALLOW, function == 1 ? 1 : 2).failed) return ST_NOT_READY;
    return ioctl_success(d);
}

uint16_t out_reset(driver& d, far_addr) {
    if (audio_busy(d)) return ST_BUSY_FAILURE;
    if (drive_function_entry(d, DRIVEFN_RESET).failed) return ST_NOT_READY;
    // This sense data goes to the scratch buffer. The play state is reset only after both commands
    // have succeeded.
    if (drive_function_own(d, DRIVEFN_REQUEST_SENSE, d.scratch_sense).failed) return ST_NOT_READY;
    d.current_drive->play_state = PLAY_IDLE;
    return ioctl_success(d);
}

uint16_t out_channel_control(driver& d, far_addr block) {
    std::array<uint8_t, 4> pairs{};
    dos::far_read(block, pairs.data(), pairs.size());
    auto& ch = d.current_drive->audio_channels;
    // Four bytes are replaced and later ones keep their values. They are stored before the drive
    // is told, so they remain, and in_channel_info returns them, even if the drive refuses.
    for (size_t i = 0; i < pairs.size(); ++i) ch[i] = pairs[i];
    if (drive_function_entry(d, DRIVEFN_SET_AUDIO_CHANNELS).failed) return ST_NOT_READY;
    return ioctl_success(d);
}

uint16_t out_control_string(driver& d, far_addr) { return ioctl_success(d); }

uint16_t out_close_tray(driver& d, far_addr) {
    d.start_only = 0;
    if (drive_function_entry(d, DRIVEFN_LOAD).failed) return ST_NOT_READY;
    return ST_DONE;
}

// The control block code is the index, so the order of the entries is fixed. Codes 2, 3 and 13
// hold in_unknown to keep the later ones in place.
constexpr std::array<ioctl_handler, IOCTL_IN_LAST + 1> INPUT_TABLE = {
    in_header_address, in_head_location, in_unknown,      in_unknown,       in_channel_info, in_drive_bytes,
    in_device_status,  in_sector_size,   in_volume_size,  in_media_changed, in_disc_info,    in_track_info,
    in_qchannel,       in_unknown,       in_upc,          in_audio_status};

constexpr std::array<ioctl_handler, IOCTL_OUT_LAST + 1> OUTPUT_TABLE = {
    out_eject, out_lock, out_reset, out_channel_control, out_control_string, out_close_tray};

}  // namespace

// Callers must test for nullptr, which stands for a code past the end of the table.
ioctl_handler ioctl_input_handler(uint8_t code) { return code <= IOCTL_IN_LAST ? INPUT_TABLE[code] : nullptr; }
ioctl_handler ioctl_output_handler(uint8_t code) { return code <= IOCTL_OUT_LAST ? OUTPUT_TABLE[code] : nullptr; }

// Builds the word from the medium type and four bytes of the capabilities page. Medium 71h with
// those page bytes zero gives 284h + 001h + 002h + 800h = A87h.
uint32_t device_status_word(const std::array<uint8_t, 24>& ms) {
    uint8_t medium = ms[2];
    uint8_t p4 = ms[PAGE + 4], p5 = ms[PAGE + 5], p6 = ms[PAGE + 6], p7 = ms[PAGE + 7];
    uint32_t w = 0x004 | 0x080 | 0x200;  // cooked and raw, prefetching, both address modes
    if (medium == MEDIUM_DOOR_OPEN) w |= 0x001;
    // Bit 1 means unlocked, so it is left clear only if the drive both supports locking and
    // reports itself locked.
    if (!((p6 & 0x01) && (p6 & 0x02))) w |= 0x002;
    if (p4 & 0x01) w |= 0x010;
    if (p7 & 0x03) w |= 0x100;
    if (p4 & 0x10) w |= 0x400;
    if (medium == MEDIUM_NO_DISC || medium == MEDIUM_DOOR_OPEN) w |= 0x800;
    if (p5 & 0x04) w |= 0x1000;
    return w;
}

bool toc_answer_fits(const std::array<uint8_t, TOC_BYTES>& toc) {
    // Computed in 32 bits so that a length of FFFFh gives 65537 and fails the limit below instead
    // of wrapping to 1.
    uint32_t end = ((uint32_t(toc[0]) << 8) | toc[1]) + 2;
    if (end < 4 + 8 || end > TOC_BYTES || (end - 4) % 8 != 0) return false;
    uint32_t descriptors = (end - 4) / 8;
    uint8_t first = toc[2], last = toc[3];
    // Each track needs a descriptor and the lead-out one more. Tracks 1 to 2 need 2 - 1 + 2 = 3,
    // so a 28-byte table just fits.
    return first <= last && uint32_t(last - first) + 2 <= descriptors;
}

}  // namespace cddriver
