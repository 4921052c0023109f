/*
 * Builds device request records in DOS memory, hands them to MSCDEX through interrupt 2Fh and
 * reads the answer back from the record's status field. Plain commands run through fill_header and
 * send, while queries and drive control put a control block behind an IOCTL request with
 * send_ioctl. The answers update the valid, playing and paused bits kept per drive in
 * OURDISCSTATUS. Stop and pause first refresh those bits with cdstatus, since what a STOP AUDIO
 * does depends on whether the drive is playing. A request that could not be allocated yields
 * status 0, which has neither the error nor the done bit.
 */
#include "cdlib/cdrom.h"

#include "cdlib/cdmaster.h"
#include "platform/dosrt/cd_address.h"

namespace cdlib {

// Indexed by drive number, 0 for A:. The request functions reach it through status_word, which
// checks the range.
int OURDISCSTATUS[DRIVE_LETTERS] = {};

namespace {

// A drive number outside A:-Z: gets a cell of its own, never an index past the table.
int& status_word(int drive) {
    // The shared cell is cleared at each out-of-range lookup, so bits stored for drive 30, for
    // example, are gone at the next one and cdstatus(30) returns 0.
    static int outside = 0;
    if (drive >= 0 && drive < DRIVE_LETTERS) return OURDISCSTATUS[drive];
    outside = 0;
    return outside;
}

// The two bits are tested apart because status 0 has neither: it passes a "no error" test but
// fails a "done" test. Which test a caller picks decides how it treats a request that was never
// sent.
bool has_error(int status) { return (status & cdreq::STATUS_ERROR) != 0; }
bool has_done(int status) { return (status & cdreq::STATUS_DONE) != 0; }
// Play, stop, close: a refused request (status 0) counts as accepted.
bool accepted(int status) { return !has_error(status) || has_done(status); }
// Disc, Q-channel, UPC: only a finished answer without error makes the disc valid.
void mark_valid(int drive, int status) {
    if (has_done(status) && !has_error(status)) status_word(drive) |= CDVALID;
    else status_word(drive) &= ~CDVALID;
}

void fill_header(far_addr req, int drive, uint8_t command) {
    // Every request goes out with the header's length.
    dos::poke_field(req, pc::request_header::len, pc::request_header::BYTES);
    dos::poke_field(req, pc::request_header::unit, uint8_t(drive));
    dos::poke_field(req, pc::request_header::cmd, command);
    // Starts at zero, so a record that no driver touches reads back as neither failed nor done.
    dos::poke_field(req, pc::request_header::stat, 0);
}

// The driver writes its answer into the request itself, so the status is read from the record
// after the call. The caller still owns the record.
int send(int drive, far_addr req) {
    if (!req) return 0;
    senddevreq(drive, req);
    return int(dos::peek_field(req, pc::request_header::stat));
}

// IOCTL input (3) or output (12) with `block` as the transfer area.
int send_ioctl(int drive, uint8_t command, far_addr block, uint16_t block_bytes) {
    if (!block) return 0;
    // Only the request record belongs to this scope. The block stays with the caller, who reads
    // the reply from it after this record is freed.
    far_local req(cdreq::ioctlrequest::BYTES);
    if (!req.at) return 0;
    fill_header(req.at, drive, command);
    dos::poke_field(req.at, cdreq::ioctlrequest::mdb, 0);
    dos::poke_field(req.at, cdreq::ioctlrequest::buffer, block);
    dos::poke_field(req.at, cdreq::ioctlrequest::size, block_bytes);
    dos::poke_field(req.at, cdreq::ioctlrequest::ssn, 0);
    dos::poke_field(req.at, cdreq::ioctlrequest::errbuf, 0);
    return send(drive, req.at);
}

// A command whose record is the header alone (stop, resume).
int send_plain(int drive, uint8_t command) {
    far_local req(pc::request_header::BYTES);
    if (!req.at) return 0;
    fill_header(req.at, drive, command);
    return send(drive, req.at);
}

// IOCTL output of a one-byte control block.
int send_control(int drive, uint8_t code) {
    // A failed allocation needs no branch of its own: send_ioctl gets a zero block and answers 0
    // without sending.
    far_local block(1);
    if (block.at) dos::poke_field(block.at, cdreq::ioctlblock::code, code);
    return send_ioctl(drive, cdreq::CMD_IOCTL_OUTPUT, block.at, 1);
}

// The block is the code byte followed by the lock word at offset 1, three bytes in all. The
// caller's door_word receives that word as it stands after the call, and stays untouched when -1
// is returned.
int door(int drive, int* door_word, uint16_t lock) {
    constexpr pc::field DOOR_WORD{"door", 1, 2};
    far_local block(3);
    if (!block.at) return -1;
    dos::poke_field(block.at, cdreq::ioctlblock::code, cdreq::IOCTL_OUT_LOCK);
    dos::poke_field(block.at, DOOR_WORD, lock);
    int status = send_ioctl(drive, cdreq::CMD_IOCTL_OUTPUT, block.at, 3);
    if (has_error(status)) return -1;
    *door_word = int(dos::peek_field(block.at, DOOR_WORD));
    return 0;
}

// The running time within the track of a Q-channel record, as a frame count.
long running_frames(far_addr q) {
    return dos::msf_frames(dos::peek_field(q, cdreq::qchaninfo::minute), dos::peek_field(q, cdreq::qchaninfo::second),
                           dos::peek_field(q, cdreq::qchaninfo::frame));
}

}  // namespace

// The zero fill is skipped when the allocation failed, so users must test `at` before they write
// fields.
far_local::far_local(uint32_t bytes) : at(dos::far_malloc(bytes)) {
    if (at) dos::far_fill(at, 0, bytes);
}

far_local::~far_local() {
    if (at) dos::far_free(at);
}

// ---- MSCDEX ----------------------------------------------------------------------------

namespace {
// BX goes in as 0 and comes back as the number of CD-ROM drives, with the first drive letter in
// CX. Without MSCDEX nothing changes BX, so the 0 means "absent".
dos::regs install_check() {
    dos::regs r;
    r.ax = 0x1500;
    r.bx = 0;
    dos::int86(0x2F, r);
    return r;
}
}  // namespace

int ismscdex() { return install_check().bx; }
int getnumcdroms() { return install_check().bx; }
int getfirstcdrom() { return install_check().cx; }

// MSCDEX takes the request in ES:BX and the drive letter number in CX, so the far address is split
// into segment and offset.
void senddevreq(int drive, far_addr request) {
    dos::regs r;
    r.ax = 0x1510;
    r.cx = uint16_t(drive);
    r.es = dos::FP_SEG(request);
    r.bx = dos::FP_OFF(request);
    dos::int86(0x2F, r);
}

// ---- requests ------------------------------------------------------------------------------

int cdplay(int drive, long start, long count) {
    // Start and count are in sectors, 75 to a second: a count of 750 plays ten seconds. Without
    // memory the fields are skipped and send answers 0.
    far_local req(cdreq::ioctlplay::BYTES);
    if (req.at) {
        fill_header(req.at, drive, cdreq::CMD_PLAY_AUDIO);
        dos::poke_field(req.at, cdreq::ioctlplay::addr_mode, cdreq::ADDR_HSG);
        dos::poke_field(req.at, cdreq::ioctlplay::start, uint32_t(start));
        dos::poke_field(req.at, cdreq::ioctlplay::count, uint32_t(count));
    }
    int status = send(drive, req.at);
    // Playing and paused exclude each other, so setting one bit clears the other.
    if (accepted(status)) status_word(drive) = (status_word(drive) | CDPLAYING) & ~CDPAUSED;
    return status;
}

int cdstop(int drive) {
    // A playing drive is paused first: a second STOP AUDIO then stops it.
    if (cdstatus(drive) & CDPLAYING) cdpause(drive);
    // The returned status is that of this request; the result of the pause before it is dropped.
    int status = send_plain(drive, cdreq::CMD_STOP_AUDIO);
    if (accepted(status)) status_word(drive) &= ~(CDPLAYING | CDPAUSED);
    return status;
}

// Sends the same STOP AUDIO command as cdstop, but only to a drive that the refresh shows as
// playing, and keeps the paused bit afterwards. Otherwise it returns 0 and sends nothing.
int cdpause(int drive) {
    if (!(cdstatus(drive) & CDPLAYING)) return 0;
    int status = send_plain(drive, cdreq::CMD_STOP_AUDIO);
    if (!has_error(status)) status_word(drive) = (status_word(drive) | CDPAUSED) & ~CDPLAYING;
    return status;
}

int cdresume(int drive) {
    int status = send_plain(drive, cdreq::CMD_RESUME_AUDIO);
    if (!has_error(status)) {
        // The refresh takes the playing bit from the drive. CDPAUSED must be cleared after it,
        // because cdaudiostatus rewrites that bit from the audio status word.
        cdstatus(drive);
        status_word(drive) &= ~CDPAUSED;
    }
    return status;
}

int cdseek(int drive, long sector) {
    far_local req(cdreq::ioctlseek::BYTES);
    if (req.at) {
        fill_header(req.at, drive, cdreq::CMD_SEEK);
        dos::poke_field(req.at, cdreq::ioctlseek::addr_mode, cdreq::ADDR_HSG);
        // A seek moves no data, so the transfer address and the sector count go out as zero.
        dos::poke_field(req.at, cdreq::ioctlseek::transfer, 0);
        dos::poke_field(req.at, cdreq::ioctlseek::count, 0);
        dos::poke_field(req.at, cdreq::ioctlseek::start, uint32_t(sector));
    }
    int status = send(drive, req.at);
    if (!has_error(status)) status_word(drive) &= ~(CDPLAYING | CDPAUSED);
    return status;
}

// A reset also drops CDVALID, so the disc counts as unknown until a disc, Q-channel or UPC query
// finishes without error.
int cdreset(int drive) {
    int status = send_control(drive, cdreq::IOCTL_OUT_RESET);
    if (!has_error(status)) status_word(drive) &= ~(CDVALID | CDPLAYING | CDPAUSED);
    return status;
}

int cdeject(int drive) {
    int status = send_control(drive, cdreq::IOCTL_OUT_EJECT);
    if (!has_error(status)) status_word(drive) &= ~(CDVALID | CDPLAYING | CDPAUSED);
    return status;
}

// The tools build forgets the disc as well and wants an answer without the error bit. The player
// build keeps CDVALID and also accepts an error that comes with the done bit.
int cdclose(int drive) {
    int status = send_control(drive, cdreq::IOCTL_OUT_CLOSE_TRAY);
#if CDLIB_TOOLS
    if (!has_error(status)) status_word(drive) &= ~(CDVALID | CDPLAYING | CDPAUSED);
#else
    if (accepted(status)) status_word(drive) &= ~(CDPLAYING | CDPAUSED);
#endif
    return status;
}

int cdlockdoor(int drive, int* door_word) { return door(drive, door_word, 1); }
int cdunlockdoor(int drive, int* door_word) { return door(drive, door_word, 0); }

// Five bytes hold the code and the four-byte parameter word. On -1 the caller's variable keeps its
// value.
int cddevicestatus(int drive, unsigned long* devstat) {
    far_local block(5);
    if (block.at) dos::poke_field(block.at, cdreq::ioctlblock::code, cdreq::IOCTL_IN_DEVICE_STATUS);
    int status = send_ioctl(drive, cdreq::CMD_IOCTL_INPUT, block.at, 5);
    if (!block.at || has_error(status)) return -1;
    *devstat = dos::peek_field(block.at, cdreq::ioctldevstat::params);
    return 0;
}

// The reply byte is read as signed, so FFh becomes -1 (changed) while 1 and 0 stay as they are.
int cdmediachanged(int drive, int* yesorno) {
    far_local block(2);
    if (block.at) dos::poke_field(block.at, cdreq::ioctlblock::code, cdreq::IOCTL_IN_MEDIA_CHANGED);
    int status = send_ioctl(drive, cdreq::CMD_IOCTL_INPUT, block.at, 2);
    if (!block.at || has_error(status)) return -1;
    *yesorno = int8_t(dos::peek_field(block.at, cdreq::ioctlmediachg::media));
    return 0;
}

// The caller owns di and finds the reply in it. With di 0 nothing is sent, CDVALID is cleared and
// 0 is returned.
int cddiscinfo(int drive, far_addr di) {
    if (di) {
        dos::far_fill(di, 0, cdreq::discinfo::BYTES);
        dos::poke_field(di, cdreq::ioctlblock::code, cdreq::IOCTL_IN_DISC_INFO);
    }
    int status = send_ioctl(drive, cdreq::CMD_IOCTL_INPUT, di, cdreq::discinfo::BYTES);
    mark_valid(drive, status);
    return status;
}

int cdtrackinfo(int drive, int track, far_addr ti) {
    if (ti) {
        dos::far_fill(ti, 0, cdreq::trackinfo::BYTES);
        dos::poke_field(ti, cdreq::ioctlblock::code, cdreq::IOCTL_IN_TRACK_INFO);
        // The track number is input to the query, so it has to be written after the fill. Unlike
        // the disc query, this one leaves CDVALID alone.
        dos::poke_field(ti, cdreq::trackinfo::track, uint8_t(track));
    }
    return send_ioctl(drive, cdreq::CMD_IOCTL_INPUT, ti, cdreq::trackinfo::BYTES);
}

int cdqchaninfo(int drive, far_addr qi) {
    if (qi) {
        dos::far_fill(qi, 0, cdreq::qchaninfo::BYTES);
        dos::poke_field(qi, cdreq::ioctlblock::code, cdreq::IOCTL_IN_QCHANNEL);
    }
    int status = send_ioctl(drive, cdreq::CMD_IOCTL_INPUT, qi, cdreq::qchaninfo::BYTES);
    mark_valid(drive, status);
    return status;
}

int readupccode(int drive, far_addr upc) {
    if (upc) {
        // The fill comes first; done later, it would wipe the code and the two 80h bytes the
        // request goes out with.
        dos::far_fill(upc, 0, cdreq::upccode::BYTES);
        dos::poke_field(upc, cdreq::ioctlblock::code, cdreq::IOCTL_IN_UPC);
        dos::poke_field(upc, cdreq::upccode::zero, 0x80);
        dos::poke_field(upc, cdreq::upccode::frame, 0x80);
    }
    int status = send_ioctl(drive, cdreq::CMD_IOCTL_INPUT, upc, cdreq::upccode::BYTES);
    mark_valid(drive, status);
    return status;
}

int cdaudiostatus(int drive, long* nextstart, long* nextend) {
    constexpr int MOTION_READINGS = 5;
    far_local first(cdreq::qchaninfo::BYTES), again(cdreq::qchaninfo::BYTES), stat(cdreq::ioctlstat::BYTES);
    // This first reading does two jobs: it settles CDVALID through mark_valid and gives the
    // running time that later readings are compared with.
    cdqchaninfo(drive, first.at);

    if (stat.at) dos::poke_field(stat.at, cdreq::ioctlblock::code, cdreq::IOCTL_IN_AUDIO_STATUS);
    int status = send_ioctl(drive, cdreq::CMD_IOCTL_INPUT, stat.at, cdreq::ioctlstat::BYTES);
    int audio = stat.at ? int(dos::peek_field(stat.at, cdreq::ioctlstat::status)) : 0;

    int flags = 0;
    // Busy comes from the status word of the request, paused from bit 0 of the audio status in the
    // reply block.
    if (status & cdreq::STATUS_BUSY) flags |= CDPLAYING;
    if (audio & 1) flags |= CDPAUSED;
    // Drops the old playing and paused bits but keeps the CDVALID just set by the Q-channel query.
    status_word(drive) &= CDVALID;

    // Neither busy nor paused: the drive plays if the running time moves.
    if ((status_word(drive) & CDVALID) && flags == 0 && first.at && again.at) {
        long s = running_frames(first.at);
        // Up to five more readings follow, and the first four are compared with the start. With a
        // start of 300 frames, 374 is not enough and 375, a full second on, sets CDPLAYING. Each
        // reading also refreshes CDVALID.
        for (int reading = 1; reading <= MOTION_READINGS; ++reading) {
            cdqchaninfo(drive, again.at);
            if (reading == MOTION_READINGS) break;
            if (running_frames(again.at) - s >= dos::CD_FRAMES_PER_SECOND) {
                flags |= CDPLAYING;
                break;
            }
        }
    }

    status_word(drive) |= flags;
    *nextstart = stat.at ? long(dos::peek_field(stat.at, cdreq::ioctlstat::resume_start)) : 0;
    *nextend = stat.at ? long(dos::peek_field(stat.at, cdreq::ioctlstat::resume_end)) : 0;
    // The result is the audio status word, not the request status, and 0 when its block could not
    // be allocated.
    return audio;
}

// Each call goes to the drive: at least two requests when memory allows, and up to seven when
// motion has to be measured.
int cdstatus(int drive) {
    long start = 0, end = 0;
    cdaudiostatus(drive, &start, &end);
    return status_word(drive);
}

// A drive may answer with an error just after a disc change, hence the repeated tries. The answer
// rests on the error bit alone; no track type is looked at.
int isanaudiocd(int drive) {
    constexpr int TRIES = 5;
    far_local di(cdreq::discinfo::BYTES);
    for (int i = 0; i < TRIES; ++i)
        if (!has_error(cddiscinfo(drive, di.at))) return 1;
    return 0;
}

int cdseekmsf(int drive, int min, int sec, int frame) { return cdseek(drive, dos::msf_frames(min, sec, frame)); }

int cdplaymsf(int drive, int min, int sec, int frame, int lmin, int lsec, int lframe) {
    return cdplay(drive, dos::msf_frames(min, sec, frame), dos::msf_frames(lmin, lsec, lframe));
}

// ---- conversions ----------------------------------------------------------------------------

long redtolong(long a) { return dos::msf_frames((a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF); }

// Packs binary values, not BCD: 10000 frames are 2 minutes, 13 seconds and 25 frames, giving
// 020D19h. Minutes are cut to eight bits.
long longtored(long l) {
    long min = l / dos::CD_FRAMES_PER_MINUTE, in_minute = l % dos::CD_FRAMES_PER_MINUTE;
    return ((min & 0xFF) << 16) | ((in_minute / dos::CD_FRAMES_PER_SECOND) << 8) |
           (in_minute % dos::CD_FRAMES_PER_SECOND);
}

// The byte order is the reverse of redtolong's: 2 minutes, 13 seconds, 25 frames arrive here as
// 190D02h.
long msftolong(long a) { return dos::msf_frames(a & 0xFF, (a >> 8) & 0xFF, (a >> 16) & 0xFF); }

int inttobcd(int n) { return dos::to_bcd(n); }
int bcdtoint(int b) { return dos::from_bcd(b); }

int fixmsf(int* frame, int* sec, int* min) {
    // Carries and borrows by division, so the time taken never depends on the values.
    long long f = *frame, s = *sec, m = *min;
    constexpr long long FPS = dos::CD_FRAMES_PER_SECOND;
    // Carries run from frames to seconds to minutes: 1:59 with 160 frames leaves 10 frames and 61
    // seconds, which becomes 2:01 and 10 frames.
    if (f >= FPS) { s += f / FPS; f %= FPS; }
    if (s >= 60) { m += s / 60; s %= 60; }
    // The borrow is rounded up: -1 frame borrows one second and becomes 74, -75 borrows one and
    // becomes 0, -76 borrows two. Seconds follow, since this step can make them negative.
    if (f < 0) { long long borrow = (FPS - 1 - f) / FPS; f += borrow * FPS; s -= borrow; }
    if (s < 0) { long long borrow = (59 - s) / 60; s += borrow * 60; m -= borrow; }
    // Checked before the results are stored, so a failure leaves the caller's values alone and the
    // minutes fit an int.
    if (m < 0 || m > INT32_MAX) return -1;
    *frame = int(f);
    *sec = int(s);
    *min = int(m);
    return 0;
}

void reset_library_state() {
    for (int& w : OURDISCSTATUS) w = 0;
    reset_tables();
}

}  // namespace cdlib
