// The data and audio commands: READ LONG with its read engine, READ LONG
// PREFETCH, SEEK, PLAY AUDIO, STOP AUDIO and RESUME AUDIO.
#include "cddriver/drive_side.h"
#include "cddriver/requests.h"

namespace cddriver {

namespace {

constexpr uint32_t PERIODIC_RESET_TICKS = 777600;  // about 11.9 hours
// Both limits count commands sent to the drive, not ticks, so the time they span depends on how
// fast the drive answers.
constexpr int PLAY_CONFIRM_READS = 800;
constexpr int POSITION_READS = 799;
// A drive that reports a medium change on every command, or a disc whose
// descriptor set has no terminator, ends these loops instead of hanging.
constexpr int UNIT_ATTENTION_RETRIES = 16;
// The scan adds a counter that begins at 1 to the start sector, so it covers sectors 17 to 272 and
// leaves out sector 16, which cannot be the terminator.
constexpr uint32_t VOLUME_DESCRIPTOR_SCAN_SECTORS = 256;
constexpr uint32_t VOLUME_DESCRIPTORS_START = 16;

uint8_t sense_key(const driver& d) { return d.sense_data[2] & 0x0F; }
// The sense bytes count only while sense_valid is set. sense_key does not test that itself, so its
// callers pair it with this check or with sense_valid.
bool medium_changed_sense(const driver& d) { return d.sense_valid && d.sense_data[12] == ASC_MEDIUM_CHANGED; }
bool unit_attention_medium_changed(const driver& d) {
    return medium_changed_sense(d) && sense_key(d) == SK_UNIT_ATTENTION;
}

bool send_speed(driver& d) { return !drive_function_entry(d, DRIVEFN_SET_SPEED).failed; }

void restore_default_speed(driver& d) {
    if (d.current_speed == d.default_speed) return;
    // The new speed is recorded before it is sent and the answer is not used, so a later call
    // finds the two speeds equal and sends nothing.
    d.current_speed = d.default_speed;
    send_speed(d);
}

bool read_session_info(driver& d) {
    drive_unit& u = *d.current_drive;
    for (int tries = 0; tries < UNIT_ATTENTION_RETRIES; ++tries) {
        // Repeats only while the sense data reports a medium change, at most 16 times; another
        // error ends it at once. Success sets session_info_state to 0, which lets
        // redirect_to_last_session skip this step until the state is INVALID again.
        drive_result r = drive_function_own(d, DRIVEFN_READ_SESSION_INFO, u.session_info);
        if (!r.failed) {
            u.session_info_state = 0;
            return true;
        }
        if (!medium_changed_sense(d)) return false;
    }
    return false;
}

// A medium change is kept apart from a failure because the session information read just before
// then belongs to the old disc and has to be read again.
enum class scan_result { found, medium_changed, failed };

// Counts the first session's volume descriptors up to the set's terminator.
scan_result scan_volume_descriptors(driver& d) {
    static constexpr uint8_t TERMINATOR[6] = {0xFF, 'C', 'D', '0', '0', '1'};
    drive_unit& u = *d.current_drive;
    for (uint32_t n = 1; n <= VOLUME_DESCRIPTOR_SCAN_SECTORS; ++n) {
        drive_result r = drive_function_own(d, DRIVEFN_READ, d.vd_sector, 0, VOLUME_DESCRIPTORS_START + n, 1);
        if (r.failed) return medium_changed_sense(d) ? scan_result::medium_changed : scan_result::failed;
        bool terminator = true;
        for (size_t i = 0; i < sizeof TERMINATOR; ++i) terminator = terminator && d.vd_sector[i] == TERMINATOR[i];
        if (terminator) {
            // Stores the terminator's own address as minute, second and frame. With the terminator
            // at sector 17, n is 1 and the sum is 150 + 16 + 1 = 167 frames, or 0:02:17.
            uint32_t end = frames_to_redbook(2 * CD_FRAMES_PER_SECOND + VOLUME_DESCRIPTORS_START + n);
            u.vd_area_end = {uint8_t(end >> 16), uint8_t(end >> 8), uint8_t(end)};
            return scan_result::found;
        }
    }
    return scan_result::failed;
}

}  // namespace

// Reads of the first session's volume descriptors on a multisession disc go to
// the last session's, so the redirector sees the newest file system.
bool redirect_to_last_session(driver& d, uint32_t& rb) {
    drive_unit& u = *d.current_drive;
    // Each round reads the session information and then scans the descriptors. A disc swapped
    // between the two sets the state back to INVALID, so the next round starts over with both; a
    // round that finds the state valid leaves the loop.
    for (int round = 0; round < UNIT_ATTENTION_RETRIES; ++round) {
        if (u.session_info_state != INVALID) break;
        if (!read_session_info(d)) return false;
        // Bytes 2 and 3 hold the first and last session numbers; when they are equal there is one
        // session and no address needs to move.
        u.multisession = u.session_info[2] != u.session_info[3];
        if (!u.multisession) break;
        scan_result s = scan_volume_descriptors(d);
        if (s == scan_result::failed) return false;
        if (s == scan_result::medium_changed) u.session_info_state = INVALID;
    }
    // Still INVALID here means the rounds ran out with the medium changing each time.
    if (u.session_info_state == INVALID) return false;
    if (!u.multisession) return true;

    // Keeps a sector's distance from the start of the descriptors. If the last session starts at
    // 10:00:00, base is 45000 + 16 = 45016, and a read of 0:02:17 (frame 167, one past first)
    // becomes frame 45017, or 10:00:17. The terminator's sector still moves; the sector after it
    // does not.
    uint32_t base = redbook_frames(pack_redbook(u.session_info[9], u.session_info[10], u.session_info[11])) + 16;
    uint32_t first = 2 * CD_FRAMES_PER_SECOND + VOLUME_DESCRIPTORS_START;
    uint32_t end = redbook_frames(pack_redbook(u.vd_area_end[0], u.vd_area_end[1], u.vd_area_end[2]));
    uint32_t at = redbook_frames(rb);
    if (at < first || at > end) return true;
    rb = frames_to_redbook(base + (at - first));
    return true;
}

namespace {

struct read_long_params {
    uint32_t start = 0;
    uint16_t count = 0;
    far_addr buffer = 0;
    uint8_t mode = 0;
};

// Returns 0 when the request may go ahead, otherwise the status word that ends it. The start and
// buffer in p are filled in only after the checks have passed, so callers must not use p after a
// nonzero result.
uint16_t check_read_long_params(driver& d, far_addr req, read_long_params& p) {
    if (audio_busy(d)) return ST_BUSY_FAILURE;
    p.mode = uint8_t(dos::peek_field(req, ioctlreadlong::read_mode));
    if (p.mode > 1) return ST_UNKNOWN_COMMAND;
    uint32_t start = dos::peek_field(req, ioctlreadlong::start);
    // An address mode other than ADDR_REDBOOK is taken as High Sierra. Both kinds become Red Book
    // first because the redirection compares Red Book addresses, and the result goes back to High
    // Sierra for the drive.
    uint32_t rb = dos::peek_field(req, ioctlreadlong::addr_mode) == ADDR_REDBOOK ? start : hsg_to_redbook(start);
    if (!redirect_to_last_session(d, rb)) return ST_NOT_READY;
    p.start = redbook_to_hsg(rb);
    p.count = uint16_t(dos::peek_field(req, ioctlreadlong::count));
    p.buffer = dos::peek_field(req, ioctlreadlong::transfer);
    // A read gives up a paused play: RESUME AUDIO accepts only PLAY_PAUSED, so it fails after
    // this.
    d.current_drive->play_state = PLAY_IDLE;
    return 0;
}

uint16_t map_read_error(driver& d, uint8_t status, uint32_t start) {
    // End of medium alone does not tell a bad address from a missing sector, so a seek to the same
    // start decides. A seek that works means sector not found, one that also hits the end means
    // seek error, and another failure replaces the status mapped below.
    if (status == DS_END_OF_MEDIUM) {
        drive_result s = drive_function_entry(d, DRIVEFN_SEEK, 0, start);
        if (!s.failed) return ST_SECTOR_NOT_FOUND;
        if (s.status == DS_END_OF_MEDIUM) return ST_SEEK_ERROR;
        status = s.status;
    }
    if (status == DS_NOT_READY || status == DS_TIMEOUT) return ST_NOT_READY;
    if (status == DS_MEDIUM_ERROR) return ST_CRC_ERROR;
    return ST_READ_FAULT;
}

void periodic_reset(driver& d, uint32_t start) {
    // The reset waits for two things: the deadline must have passed on an earlier read, which arms
    // it, and this read must go backwards, as from sector 5000 to 100. Forward reading is
    // therefore not interrupted by it.
    if (d.reset_armed && start < d.last_read_lba) {
        d.reset_deadline = tick_deadline{read_ticks(), PERIODIC_RESET_TICKS};
        if ((d.last_read_lba >> 16) != 0xFFFF && !drive_function_entry(d, DRIVEFN_RESET).failed) {
            drive_function_own(d, DRIVEFN_REQUEST_SENSE, d.scratch_sense);
            d.current_drive->disc_changed = 0;
        }
        // Disarmed even when the reset was skipped or failed; the renewed deadline has to pass
        // before it is armed again.
        d.reset_armed = 0;
    }
    if (deadline_passed(d.reset_deadline, read_ticks())) d.reset_armed = 1;
    d.last_read_lba = start;
}

// The reset step of the read engine: false ends the read with 8102h.
bool reset_and_retry(driver& d) {
    // Shares read_tries with the plain retries of read_long_sectors. From 3, two resets can be
    // followed by another read, and a third call returns false without resetting.
    if (--d.read_tries == 0) return false;
    if (drive_function_entry(d, DRIVEFN_RESET).failed) return false;
    if (drive_function_own(d, DRIVEFN_REQUEST_SENSE, d.scratch_sense).failed) return false;
    d.current_drive->disc_changed = 0;
    return true;
}

}  // namespace

uint16_t read_long_sectors(driver& d, uint32_t start, uint16_t count, far_addr buffer, uint8_t mode) {
    drive_unit& u = *d.current_drive;
    if (d.auto_speed) {
        // A pending speed reset goes first and leaves speed_media_changed set, so a disc change
        // can still restore the speed on a later read.
        if (d.speed_reset_pending) {
            d.speed_reset_pending = 0;
            restore_default_speed(d);
        } else if (u.disc_changed && d.speed_media_changed) {
            d.speed_media_changed = 0;
            restore_default_speed(d);
        }
    }
    d.read_tries = 3;
    periodic_reset(d, start);
    d.read_mode = mode;
    int medium_changes = 0;
    for (;;) {
        drive_result r = drive_function_entry(d, mode ? DRIVEFN_READ_RAW : DRIVEFN_READ, 0, start, count, buffer);
        if (!r.failed) {
            // Byte 15 of a raw sector is the mode byte of its header, after 12 sync bytes and 3
            // address bytes. It is used only for raw reads; a first sector in mode 2 lowers the
            // speed for the reads that follow, this one being complete.
            bool mode2 = dos::peekb(pc::far_add(buffer, 15)) == 2;
            if (d.auto_speed && mode && mode2 && d.current_speed >= 4) {
                d.current_speed = 2;
                send_speed(d);
            }
            return ST_DONE;
        }
        bool cannot_read = d.sense_valid && sense_key(d) == SK_NOT_READY && d.sense_data[12] == ASC_INCOMPATIBLE_MEDIUM &&
                           d.sense_data[13] == ASCQ_CANNOT_READ_MEDIUM;
        // These two cases need a reset before the read is tried again; the errors below are
        // retried without one.
        if (cannot_read || r.status == DS_TIMEOUT) {
            if (!reset_and_retry(d)) return ST_NOT_READY;
            continue;
        }
        // The first 15 medium changes do not use up read_tries. From the 16th on they count like
        // other errors, which ends the loop on a drive that reports a change each time. Without
        // resets, other errors allow three reads in all.
        if (unit_attention_medium_changed(d) && ++medium_changes < UNIT_ATTENTION_RETRIES) continue;
        if (--d.read_tries > 0) continue;
        return map_read_error(d, r.status, start);
    }
}

uint16_t cmd_read_long(driver& d, far_addr req) {
    read_long_params p;
    if (uint16_t s = check_read_long_params(d, req, p)) return s;
    // An empty read succeeds without touching the data, but only after the checks, so it still
    // fails while audio is busy and still ends a paused play.
    if (p.count == 0) return ST_DONE;
    return read_long_sectors(d, p.start, p.count, p.buffer, p.mode);
}

uint16_t cmd_read_long_prefetch(driver& d, far_addr req) {
    // The first prefetch is spent on the drive itself: it loads the medium if the sense data says
    // none is present, and returns done without looking at the request's address.
    if (d.first_prefetch) {
        d.first_prefetch = 0;
        drive_result r = drive_function_own(d, DRIVEFN_REQUEST_SENSE, d.scratch_sense);
        if (!r.failed && (d.scratch_sense[2] & 0x0F) == SK_NOT_READY && d.scratch_sense[12] == ASC_MEDIUM_NOT_PRESENT) {
            d.start_only = 1;
            drive_function_entry(d, DRIVEFN_LOAD);
        }
        return ST_DONE;
    }
    read_long_params p;
    if (uint16_t s = check_read_long_params(d, req, p)) return s;
    // A sector count of 0 asks for no data, so the buffer stays as it is. The command is sent
    // once, without the retries and speed rules of read_long_sectors.
    drive_result r = drive_function_entry(d, p.mode ? DRIVEFN_READ_RAW : DRIVEFN_READ, 0, p.start, 0, p.buffer);
    return r.failed ? ST_NOT_READY : ST_DONE;
}

uint16_t cmd_seek(driver& d, far_addr req) {
    if (audio_busy(d)) return ST_BUSY_FAILURE;
    uint8_t mode = uint8_t(dos::peek_field(req, ioctlseek::addr_mode));
    if (mode > ADDR_REDBOOK) return ST_UNKNOWN_COMMAND;
    uint32_t start = dos::peek_field(req, ioctlseek::start);
    if (mode == ADDR_REDBOOK) start = redbook_to_hsg(start);
    d.current_drive->play_state = PLAY_IDLE;
    drive_result r = drive_function_entry(d, DRIVEFN_SEEK, 0, start);
    if (!r.failed) return ST_DONE;
    return r.status == DS_ILLEGAL_REQUEST || r.status == DS_END_OF_MEDIUM ? ST_SEEK_ERROR : ST_NOT_READY;
}

namespace {

uint16_t pause_play(driver& d) {
    return drive_function_entry(d, DRIVEFN_PAUSE).failed ? ST_GENERAL_FAILURE : ST_DONE;
}

// Starts [start, end) and waits until the drive says it plays.
uint16_t play(driver& d, uint32_t start, uint32_t end) {
    uint32_t s = hsg_to_redbook(start), e = hsg_to_redbook(end);
    std::array<uint8_t, 6> msf = {uint8_t(s >> 16), uint8_t(s >> 8), uint8_t(s),
                                  uint8_t(e >> 16), uint8_t(e >> 8), uint8_t(e)};
    drive_result r = drive_function_own(d, DRIVEFN_PLAY_MSF, msf);
    if (r.failed) {
        if (r.status == DS_NOT_READY || r.status == DS_TIMEOUT) return ST_NOT_READY;
        if (r.status == DS_END_OF_MEDIUM) return ST_SEEK_ERROR;
        return ST_GENERAL_FAILURE;
    }
    for (int i = 0; i < PLAY_CONFIRM_READS; ++i) {
        std::array<uint8_t, 4> header{};
        if (drive_function_own(d, DRIVEFN_READ_AUDIO_STATUS, header).failed) return ST_NOT_READY;
        // Completed counts as started, since a very short range can be over before the first
        // status read.
        if (header[1] == AUDIO_PLAYING || header[1] == AUDIO_COMPLETED) return ST_DONE;
    }
    // The drive accepted the play but did not confirm it, so it is told to pause before the
    // failure is reported.
    pause_play(d);
    return ST_GENERAL_FAILURE;
}

uint16_t play_range(driver& d) {
    drive_unit& u = *d.current_drive;
    // Both PLAY AUDIO and RESUME AUDIO come here with the range in the drive unit. A failure
    // clears that range and the play state, so a following RESUME AUDIO is refused.
    uint16_t s = play(d, u.play_start, u.play_end);
    if (s != ST_DONE) {
        u.play_state = PLAY_IDLE;
        u.play_start = u.play_end = 0;
        return s;
    }
    u.play_state = PLAY_PLAYING;
    return ST_DONE_BUSY;
}

}  // namespace

uint16_t cmd_play_audio(driver& d, far_addr req) {
    if (audio_busy(d)) return ST_BUSY_FAILURE;
    uint8_t mode = uint8_t(dos::peek_field(req, ioctlplay::addr_mode));
    if (mode > ADDR_REDBOOK) return ST_UNKNOWN_COMMAND;
    uint32_t start = dos::peek_field(req, ioctlplay::start);
    if (mode == ADDR_REDBOOK) start = redbook_to_hsg(start);
    drive_unit& u = *d.current_drive;
    u.play_start = start;
    // The end is the first sector not played: start 1000 with count 500 plays sectors 1000 to
    // 1499.
    u.play_end = start + dos::peek_field(req, ioctlplay::count);
    return play_range(d);
}

uint16_t cmd_stop_audio(driver& d, far_addr) {
    drive_unit& u = *d.current_drive;
    uint32_t position = 0;
    // Stopping while audio plays keeps the position as the new start and leaves the end alone, so
    // RESUME AUDIO plays the remainder. A second stop, with nothing playing, falls through and
    // clears the range, after which resuming fails.
    if (audio_busy(d) && current_position(d, position) && position <= u.play_end) {
        u.play_start = position;
        u.play_state = PLAY_PAUSED;
        if (pause_play(d) != ST_DONE) u.play_state = PLAY_IDLE;
        return ST_DONE;
    }
    u.play_start = u.play_end = 0;
    u.play_state = PLAY_IDLE;
    if (pause_play(d) != ST_DONE) u.play_state = PLAY_IDLE;
    return ST_DONE;
}

uint16_t cmd_resume_audio(driver& d, far_addr) {
    if (audio_busy(d)) return ST_BUSY_FAILURE;
    if (d.current_drive->play_state != PLAY_PAUSED) return ST_GENERAL_FAILURE;
    return play_range(d);
}

bool current_position(driver& d, uint32_t& sector) {
    for (int i = 0; i < POSITION_READS; ++i) {
        std::array<uint8_t, 12> q{};
        if (drive_function_own(d, DRIVEFN_READ_QCHANNEL, q).failed) return false;
        // Only an answer with 1 in the high half of q[1] is taken as a position; others are read
        // again until POSITION_READS runs out.
        if ((q[1] >> 4) != 1) continue;
        if (q[2] == 0) {
            sector = 0;
            return true;
        }
        uint32_t seconds = uint32_t(q[5]) * 60 + q[6];
        // Absolute time becomes a High Sierra sector: 10:00:00 is 600 x 75 = 45000 frames, less
        // the 150 of the two-second offset, so 44850. A time past 99 minutes gives 0.
        sector = seconds > 5940 ? 0 : seconds * CD_FRAMES_PER_SECOND + q[7] - CD_HSG_OFFSET;
        return true;
    }
    return false;
}

}  // namespace cddriver
