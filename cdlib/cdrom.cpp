#include "cdlib/cdrom.h"

#include "cdlib/cdmaster.h"

namespace cdlib {

namespace cd = cddriver;

int OURDISCSTATUS[DRIVE_LETTERS] = {};

namespace {

// A drive number outside A:-Z: gets a cell of its own, never an index past the table.
int& status_word(int drive) {
    static int outside = 0;
    if (drive >= 0 && drive < DRIVE_LETTERS) return OURDISCSTATUS[drive];
    outside = 0;
    return outside;
}

bool has_error(int status) { return (status & cd::STATUS_ERROR) != 0; }
bool has_done(int status) { return (status & cd::STATUS_DONE) != 0; }
// Play, stop, close: a refused request (status 0) counts as accepted.
bool accepted(int status) { return !has_error(status) || has_done(status); }
// Disc, Q-channel, UPC: only a finished answer without error makes the disc valid.
void mark_valid(int drive, int status) {
    if (has_done(status) && !has_error(status)) status_word(drive) |= CDVALID;
    else status_word(drive) &= ~CDVALID;
}

void fill_header(far_addr req, int drive, uint8_t command) {
    pokefield(req, cd::cdreqheader::len, cd::cdreqheader::BYTES);  // every request goes out with the header's length
    pokefield(req, cd::cdreqheader::unit, uint8_t(drive));
    pokefield(req, cd::cdreqheader::cmd, command);
    pokefield(req, cd::cdreqheader::stat, 0);
}

int send(int drive, far_addr req) {
    if (!req) return 0;
    senddevreq(drive, req);
    return int(peekfield(req, cd::cdreqheader::stat));
}

// IOCTL input (3) or output (12) with `block` as the transfer area.
int send_ioctl(int drive, uint8_t command, far_addr block, uint16_t block_bytes) {
    if (!block) return 0;
    far_local req(cd::ioctlrequest::BYTES);
    if (!req.at) return 0;
    fill_header(req.at, drive, command);
    pokefield(req.at, cd::ioctlrequest::mdb, 0);
    pokefield(req.at, cd::ioctlrequest::buffer, block);
    pokefield(req.at, cd::ioctlrequest::size, block_bytes);
    pokefield(req.at, cd::ioctlrequest::ssn, 0);
    pokefield(req.at, cd::ioctlrequest::errbuf, 0);
    return send(drive, req.at);
}

// A command whose record is the header alone (stop, resume).
int send_plain(int drive, uint8_t command) {
    far_local req(cd::cdreqheader::BYTES);
    if (!req.at) return 0;
    fill_header(req.at, drive, command);
    return send(drive, req.at);
}

// IOCTL output of a one-byte control block.
int send_control(int drive, uint8_t code) {
    far_local block(1);
    if (block.at) pokefield(block.at, cd::ioctlblock::code, code);
    return send_ioctl(drive, cd::CMD_IOCTL_OUTPUT, block.at, 1);
}

int door(int drive, int* door_word, uint16_t lock) {
    constexpr pc::field DOOR_WORD{"door", 1, 2};
    far_local block(3);
    if (!block.at) return -1;
    pokefield(block.at, cd::ioctlblock::code, cd::IOCTL_OUT_LOCK);
    pokefield(block.at, DOOR_WORD, lock);
    int status = send_ioctl(drive, cd::CMD_IOCTL_OUTPUT, block.at, 3);
    if (has_error(status)) return -1;
    *door_word = int(peekfield(block.at, DOOR_WORD));
    return 0;
}

// The running time within the track of a Q-channel record, as a frame count.
long running_frames(far_addr q) {
    return long(peekfield(q, cd::qchaninfo::minute)) * 4500 + long(peekfield(q, cd::qchaninfo::second)) * 75 +
           long(peekfield(q, cd::qchaninfo::frame));
}

}  // namespace

uint32_t peekfield(far_addr record, const pc::field& f) {
    far_addr at = pc::far_add(record, f.offset);
    switch (f.width) {
    case 1: return dos::peekb(at);
    case 2: return dos::peek(at);
    default: return dos::peekl(at);
    }
}

void pokefield(far_addr record, const pc::field& f, uint32_t value) {
    far_addr at = pc::far_add(record, f.offset);
    switch (f.width) {
    case 1: dos::pokeb(at, uint8_t(value)); break;
    case 2: dos::poke(at, uint16_t(value)); break;
    default: dos::pokel(at, value); break;
    }
}

far_local::far_local(uint32_t bytes) : at(dos::far_malloc(bytes)) {
    if (at) dos::far_fill(at, 0, bytes);
}

far_local::~far_local() {
    if (at) dos::far_free(at);
}

// ---- MSCDEX ----------------------------------------------------------------------------

namespace {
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
    far_local req(cd::ioctlplay::BYTES);
    if (req.at) {
        fill_header(req.at, drive, cd::CMD_PLAY_AUDIO);
        pokefield(req.at, cd::ioctlplay::addr_mode, cd::ADDR_HSG);
        pokefield(req.at, cd::ioctlplay::start, uint32_t(start));
        pokefield(req.at, cd::ioctlplay::count, uint32_t(count));
    }
    int status = send(drive, req.at);
    if (accepted(status)) status_word(drive) = (status_word(drive) | CDPLAYING) & ~CDPAUSED;
    return status;
}

int cdstop(int drive) {
    // A playing drive is paused first: a second STOP AUDIO then stops it.
    if (cdstatus(drive) & CDPLAYING) cdpause(drive);
    int status = send_plain(drive, cd::CMD_STOP_AUDIO);
    if (accepted(status)) status_word(drive) &= ~(CDPLAYING | CDPAUSED);
    return status;
}

int cdpause(int drive) {
    if (!(cdstatus(drive) & CDPLAYING)) return 0;
    int status = send_plain(drive, cd::CMD_STOP_AUDIO);
    if (!has_error(status)) status_word(drive) = (status_word(drive) | CDPAUSED) & ~CDPLAYING;
    return status;
}

int cdresume(int drive) {
    int status = send_plain(drive, cd::CMD_RESUME_AUDIO);
    if (!has_error(status)) {
        cdstatus(drive);
        status_word(drive) &= ~CDPAUSED;
    }
    return status;
}

int cdseek(int drive, long sector) {
    far_local req(cd::ioctlseek::BYTES);
    if (req.at) {
        fill_header(req.at, drive, cd::CMD_SEEK);
        pokefield(req.at, cd::ioctlseek::addr_mode, cd::ADDR_HSG);
        pokefield(req.at, cd::ioctlseek::transfer, 0);
        pokefield(req.at, cd::ioctlseek::count, 0);
        pokefield(req.at, cd::ioctlseek::start, uint32_t(sector));
    }
    int status = send(drive, req.at);
    if (!has_error(status)) status_word(drive) &= ~(CDPLAYING | CDPAUSED);
    return status;
}

int cdreset(int drive) {
    int status = send_control(drive, cd::IOCTL_OUT_RESET);
    if (!has_error(status)) status_word(drive) &= ~(CDVALID | CDPLAYING | CDPAUSED);
    return status;
}

int cdeject(int drive) {
    int status = send_control(drive, cd::IOCTL_OUT_EJECT);
    if (!has_error(status)) status_word(drive) &= ~(CDVALID | CDPLAYING | CDPAUSED);
    return status;
}

int cdclose(int drive) {
    int status = send_control(drive, cd::IOCTL_OUT_CLOSE_TRAY);
#if CDLIB_TOOLS
    if (!has_error(status)) status_word(drive) &= ~(CDVALID | CDPLAYING | CDPAUSED);
#else
    if (accepted(status)) status_word(drive) &= ~(CDPLAYING | CDPAUSED);
#endif
    return status;
}

int cdlockdoor(int drive, int* door_word) { return door(drive, door_word, 1); }
int cdunlockdoor(int drive, int* door_word) { return door(drive, door_word, 0); }

int cddevicestatus(int drive, unsigned long* devstat) {
    far_local block(5);
    if (block.at) pokefield(block.at, cd::ioctlblock::code, cd::IOCTL_IN_DEVICE_STATUS);
    int status = send_ioctl(drive, cd::CMD_IOCTL_INPUT, block.at, 5);
    if (!block.at || has_error(status)) return -1;
    *devstat = peekfield(block.at, cd::ioctldevstat::params);
    return 0;
}

int cdmediachanged(int drive, int* yesorno) {
    far_local block(2);
    if (block.at) pokefield(block.at, cd::ioctlblock::code, cd::IOCTL_IN_MEDIA_CHANGED);
    int status = send_ioctl(drive, cd::CMD_IOCTL_INPUT, block.at, 2);
    if (!block.at || has_error(status)) return -1;
    *yesorno = int8_t(peekfield(block.at, cd::ioctlmediachg::media));
    return 0;
}

int cddiscinfo(int drive, far_addr di) {
    if (di) {
        dos::far_fill(di, 0, DISCINFO_BYTES);
        pokefield(di, cd::ioctlblock::code, cd::IOCTL_IN_DISC_INFO);
    }
    int status = send_ioctl(drive, cd::CMD_IOCTL_INPUT, di, DISCINFO_BYTES);
    mark_valid(drive, status);
    return status;
}

int cdtrackinfo(int drive, int track, far_addr ti) {
    if (ti) {
        dos::far_fill(ti, 0, TRACKINFO_BYTES);
        pokefield(ti, cd::ioctlblock::code, cd::IOCTL_IN_TRACK_INFO);
        pokefield(ti, cd::trackinfo::track, uint8_t(track));
    }
    return send_ioctl(drive, cd::CMD_IOCTL_INPUT, ti, TRACKINFO_BYTES);
}

int cdqchaninfo(int drive, far_addr qi) {
    if (qi) {
        dos::far_fill(qi, 0, QCHANINFO_BYTES);
        pokefield(qi, cd::ioctlblock::code, cd::IOCTL_IN_QCHANNEL);
    }
    int status = send_ioctl(drive, cd::CMD_IOCTL_INPUT, qi, QCHANINFO_BYTES);
    mark_valid(drive, status);
    return status;
}

int readupccode(int drive, far_addr upc) {
    if (upc) {
        dos::far_fill(upc, 0, UPCCODE_BYTES);
        pokefield(upc, cd::ioctlblock::code, cd::IOCTL_IN_UPC);
        pokefield(upc, cd::upccode::zero, 0x80);
        pokefield(upc, cd::upccode::frame, 0x80);
    }
    int status = send_ioctl(drive, cd::CMD_IOCTL_INPUT, upc, UPCCODE_BYTES);
    mark_valid(drive, status);
    return status;
}

int cdaudiostatus(int drive, long* nextstart, long* nextend) {
    constexpr int MOTION_READINGS = 5;
    constexpr long ONE_SECOND_FRAMES = 75;
    far_local first(QCHANINFO_BYTES), again(QCHANINFO_BYTES), stat(IOCTLSTAT_BYTES);
    cdqchaninfo(drive, first.at);

    if (stat.at) pokefield(stat.at, cd::ioctlblock::code, cd::IOCTL_IN_AUDIO_STATUS);
    int status = send_ioctl(drive, cd::CMD_IOCTL_INPUT, stat.at, IOCTLSTAT_BYTES);
    int audio = stat.at ? int(peekfield(stat.at, cd::ioctlstat::status)) : 0;

    int flags = 0;
    if (status & cd::STATUS_BUSY) flags |= CDPLAYING;
    if (audio & 1) flags |= CDPAUSED;
    status_word(drive) &= CDVALID;

    // Neither busy nor paused: the drive plays if the running time moves.
    if ((status_word(drive) & CDVALID) && flags == 0 && first.at && again.at) {
        long s = running_frames(first.at);
        for (int reading = 1; reading <= MOTION_READINGS; ++reading) {
            cdqchaninfo(drive, again.at);
            if (reading == MOTION_READINGS) break;
            if (running_frames(again.at) - s >= ONE_SECOND_FRAMES) {
                flags |= CDPLAYING;
                break;
            }
        }
    }

    status_word(drive) |= flags;
    *nextstart = stat.at ? long(peekfield(stat.at, cd::ioctlstat::resume_start)) : 0;
    *nextend = stat.at ? long(peekfield(stat.at, cd::ioctlstat::resume_end)) : 0;
    return audio;
}

int cdstatus(int drive) {
    long start = 0, end = 0;
    cdaudiostatus(drive, &start, &end);
    return status_word(drive);
}

int isanaudiocd(int drive) {
    constexpr int TRIES = 5;
    far_local di(DISCINFO_BYTES);
    for (int i = 0; i < TRIES; ++i)
        if (!has_error(cddiscinfo(drive, di.at))) return 1;
    return 0;
}

int cdseekmsf(int drive, int min, int sec, int frame) { return cdseek(drive, long(min) * 4500 + sec * 75 + frame); }

int cdplaymsf(int drive, int min, int sec, int frame, int lmin, int lsec, int lframe) {
    return cdplay(drive, long(min) * 4500 + sec * 75 + frame, long(lmin) * 4500 + lsec * 75 + lframe);
}

// ---- conversions ----------------------------------------------------------------------------

long redtolong(long a) { return ((a >> 16) & 0xFF) * 4500 + ((a >> 8) & 0xFF) * 75 + (a & 0xFF); }

long longtored(long l) {
    long min = l / 4500, in_minute = l % 4500;
    return ((min & 0xFF) << 16) | ((in_minute / 75) << 8) | (in_minute % 75);
}

long msftolong(long a) { return (a & 0xFF) * 4500 + ((a >> 8) & 0xFF) * 75 + ((a >> 16) & 0xFF); }

int inttobcd(int n) { return (n / 10) * 16 + n % 10; }
int bcdtoint(int b) { return (b & 0x0F) + ((b & 0xF0) >> 4) * 10; }

int fixmsf(int* frame, int* sec, int* min) {
    // Carries and borrows by division, so the time taken never depends on the values.
    long long f = *frame, s = *sec, m = *min;
    if (f >= 75) { s += f / 75; f %= 75; }
    if (s >= 60) { m += s / 60; s %= 60; }
    if (f < 0) { long long borrow = (74 - f) / 75; f += borrow * 75; s -= borrow; }
    if (s < 0) { long long borrow = (59 - s) / 60; s += borrow * 60; m -= borrow; }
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
