// The drive's packet command set: one handler per operation code, run after
// the common pre-check, each returning what the protocol does next.
#include <algorithm>
#include <array>

#include "platform/core/machine.h"
#include "platform/ide/atapi.h"
#include "platform/ide/mechanics.h"

namespace pc {

namespace {

// Each handler reads its arguments from d.packet, changes the drive's state directly and returns a
// command_outcome, which tells the caller whether to finish with a status, send an answer, take a
// parameter list or stream sectors. The caller finds the handler with find_command and must apply
// the row's flags first, because handlers marked CMD_NEEDS_MEDIUM dereference d.disc without
// testing it. MODE SELECT works in two steps: its handler only asks for the list, and
// apply_mode_parameters acts on it once it has arrived. Reads are likewise only set up here, in
// d.read, and the payload functions at the end cut each raw sector down to the requested fields.
constexpr uint32_t INQUIRY_BYTES = 36;
constexpr uint32_t SENSE_BYTES = 18;
constexpr uint8_t SENSE_CURRENT_ERRORS = 0x70;
constexpr uint8_t SENSE_ADDITIONAL_LENGTH = 10;
constexpr uint8_t PERIPHERAL_CD_ROM = 0x05;
constexpr uint8_t INQUIRY_REMOVABLE = 0x80;
constexpr uint8_t INQUIRY_ATAPI_FORMAT = 0x21;

// MODE SENSE(10) header medium types.
constexpr uint8_t MEDIUM_DATA = 0x01;
constexpr uint8_t MEDIUM_AUDIO = 0x02;
constexpr uint8_t MEDIUM_MIXED = 0x03;
constexpr uint8_t MEDIUM_NONE_CLOSED = 0x70;
constexpr uint8_t MEDIUM_TRAY_OPEN = 0x71;
constexpr size_t MODE_HEADER_BYTES = 8;

enum mode_page : uint8_t {
    PAGE_CD_PARAMETERS = 0x0D,
    PAGE_AUDIO_CONTROL = 0x0E,
    PAGE_CAPABILITIES = 0x2A,
    PAGE_ALL = 0x3F,
};

// Capabilities page bits.
constexpr uint8_t CAP4_AUDIO_PLAY = 0x01;
constexpr uint8_t CAP4_MODE2_FORM1 = 0x10;
constexpr uint8_t CAP4_MODE2_FORM2 = 0x20;
constexpr uint8_t CAP4_MULTISESSION = 0x40;
constexpr uint8_t CAP5_CDDA_COMMANDS = 0x01;
constexpr uint8_t CAP5_ACCURATE_STREAM = 0x02;
constexpr uint8_t CAP6_LOCK = 0x01;
constexpr uint8_t CAP6_LOCKED = 0x02;
constexpr uint8_t CAP6_EJECT = 0x08;
constexpr uint8_t CAP6_TRAY_LOADER = 0x20;
constexpr uint8_t CAP7_SEPARATE_VOLUME = 0x01;
constexpr uint8_t CAP7_SEPARATE_MUTE = 0x02;
constexpr uint16_t VOLUME_LEVELS = 256;
constexpr uint16_t BUFFER_KB = 128;

// READ SUB-CHANNEL formats and READ TOC formats.
constexpr uint8_t SUBQ_CURRENT_POSITION = 0x01;
constexpr uint8_t SUBQ_CATALOG = 0x02;
constexpr uint8_t SUBQ_ISRC = 0x03;
constexpr uint8_t TOC_TRACKS = 0;
constexpr uint8_t TOC_SESSIONS = 1;
constexpr uint8_t ADR_POSITION = 0x10;  // ADR 1 in the high nibble
constexpr uint8_t CONTROL_DATA = 0x04;

// READ CD byte 9 fields.
constexpr uint8_t FIELD_SYNC = 0x80;
constexpr uint8_t FIELD_HEADERS = 0x60;
constexpr uint8_t FIELD_HEADER = 0x20;
constexpr uint8_t FIELD_SUBHEADER = 0x40;
constexpr uint8_t FIELD_USER_DATA = 0x10;
constexpr uint8_t FIELD_EDC_ECC = 0x08;
constexpr uint8_t SECTOR_TYPE_ANY = 0;
constexpr uint8_t SECTOR_TYPE_CDDA = 1;

// Packets and answers are big-endian, so values are put together byte by byte, which also works at
// odd offsets.
uint16_t be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
void put_be16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
void put_be32(uint8_t* p, uint32_t v) { put_be16(p, uint16_t(v >> 16)); put_be16(p + 2, uint16_t(v)); }

// Fills the whole field: short text is padded with spaces, long text is cut, and no terminator is
// written.
void put_text(uint8_t* p, size_t width, const std::string& s) {
    for (size_t i = 0; i < width; ++i) p[i] = i < s.size() ? uint8_t(s[i]) : ' ';
}

// Four address bytes: a 32-bit block number, or 0, minute, second, frame of `frames`.
void put_frames(uint8_t* p, int32_t block, uint32_t frames, bool as_msf) {
    if (!as_msf) {
        // A negative block number goes out in two's complement, so -150 becomes FF FF FF 6A.
        put_be32(p, uint32_t(block));
        return;
    }
    msf a = frames_msf(frames);
    p[0] = 0;
    p[1] = a.minute;
    p[2] = a.second;
    p[3] = a.frame;
}

// An absolute address as READ TOC and READ SUB-CHANNEL give it.
void put_address(uint8_t* p, int32_t lba, bool as_msf) {
    // The MSF form has no sign, so addresses before 00:00:00 are held at zero. With the usual
    // offset of 150 frames, LBA 0 reads as 00:02:00.
    put_frames(p, lba, uint32_t(std::max<int32_t>(0, lba + int32_t(CD_LBA_MSF_OFFSET))), as_msf);
}

// A track-relative address: frames from index 1, counting down through the pregap.
void put_relative(uint8_t* p, int32_t frames, bool as_msf) {
    // MSF can show only the magnitude: 10 frames before index 1 reads as 00:00:10, and the index
    // byte set by read_sub_channel tells it from 10 frames after. The block form keeps the sign.
    put_frames(p, frames, uint32_t(frames < 0 ? -frames : frames), as_msf);
}

uint8_t adr_control(const cd_track& t) {
    // The low nibble is the control field, so a data track gives 0x14 and an audio track 0x10.
    return uint8_t(ADR_POSITION | (t.format == track_format::audio ? 0 : CONTROL_DATA));
}

std::vector<uint8_t> capabilities_page(const atapi_drive& d) {
    std::vector<uint8_t> p(20, 0);
    p[0] = PAGE_CAPABILITIES;
    // A page's length byte does not count the page code or itself: 20 - 2 = 18.
    p[1] = uint8_t(p.size() - 2);
    p[4] = CAP4_AUDIO_PLAY | CAP4_MODE2_FORM1 | CAP4_MODE2_FORM2 | CAP4_MULTISESSION;
    p[5] = CAP5_CDDA_COMMANDS | CAP5_ACCURATE_STREAM;
    p[6] = uint8_t(CAP6_LOCK | (d.locked ? CAP6_LOCKED : 0) | CAP6_EJECT | CAP6_TRAY_LOADER);
    p[7] = CAP7_SEPARATE_VOLUME | CAP7_SEPARATE_MUTE;
    put_be16(&p[8], effective_speed_kbs(d.mech, SPEED_MAXIMUM));
    put_be16(&p[10], VOLUME_LEVELS);
    put_be16(&p[12], BUFFER_KB);
    // This is the speed now in force, which SET CD SPEED changes; bytes 8-9 above hold what a
    // request for SPEED_MAXIMUM yields.
    put_be16(&p[14], d.speed_kbs);
    return p;
}

std::vector<uint8_t> cd_parameters_page(const atapi_drive& d) {
    std::vector<uint8_t> p(8, 0);
    p[0] = PAGE_CD_PARAMETERS;
    p[1] = 6;
    p[3] = d.inactivity_timer;
    put_be16(&p[4], 60);                    // seconds per minute
    put_be16(&p[6], CD_FRAMES_PER_SECOND);  // frames per second
    return p;
}

std::vector<uint8_t> audio_control_page(const atapi_drive& d) {
    std::vector<uint8_t> p(16, 0);
    p[0] = PAGE_AUDIO_CONTROL;
    p[1] = 14;
    p[2] = 0x04;  // immediate
    for (size_t k = 0; k < 4; ++k) {
        // Port k sits at bytes 8 + 2k and 9 + 2k, so port 1 is at 10 and 11. apply_mode_parameters
        // reads the same offsets, which lets a host send back the page it was given.
        p[8 + 2 * k] = d.audio.selection[k];
        p[9 + 2 * k] = d.audio.volume[k];
    }
    return p;
}

uint8_t medium_type(const atapi_drive& d) {
    // The tray is tested before the disc pointer, so an open tray is reported whether or not a
    // disc is set.
    if (d.tray_open) return MEDIUM_TRAY_OPEN;
    if (!d.disc) return MEDIUM_NONE_CLOSED;
    bool data = has_data_track(*d.disc), audio = has_audio_track(*d.disc);
    return data && audio ? MEDIUM_MIXED : audio ? MEDIUM_AUDIO : MEDIUM_DATA;
}

// ---- handlers -----------------------------------------------------------------

command_outcome test_unit_ready(atapi_drive& d) {
    // Only a spin-up still in progress makes the unit not ready. A disc at rest passes, and is
    // spun up later by a command that calls spin_wait_ns.
    if (d.spinning && d.m->clock.now < d.ready_at) return not_ready(ASC_BECOMING_READY, ASCQ_BECOMING_READY);
    return success();
}

command_outcome request_sense(atapi_drive& d) {
    sense_data s;
    // A pending unit attention comes first, then the error of the last command, then the present
    // state of the medium. Reporting the attention clears it, so a second REQUEST SENSE falls
    // through to the other sources.
    if (d.unit_attention) {
        s = d.attention;
        d.unit_attention = false;
    } else if (d.last.key != SK_NO_SENSE) {
        s = d.last;
    } else {
        s = medium_sense(d);
    }
    // Sense is handed out once: the stored error is cleared whichever source was reported.
    d.last = {};
    std::vector<uint8_t> a(SENSE_BYTES, 0);
    a[0] = SENSE_CURRENT_ERRORS;
    a[2] = s.key;
    // Counts the bytes after byte 7: 18 - 8 = 10.
    a[7] = SENSE_ADDITIONAL_LENGTH;
    a[12] = s.asc;
    a[13] = s.ascq;
    return answer(std::move(a), d.packet[4]);
}

command_outcome inquiry(atapi_drive& d) {
    std::vector<uint8_t> a(INQUIRY_BYTES, 0);
    a[0] = PERIPHERAL_CD_ROM;
    a[1] = INQUIRY_REMOVABLE;
    a[3] = INQUIRY_ATAPI_FORMAT;
    // Counts the bytes after byte 4: 36 - 5 = 31.
    a[4] = uint8_t(INQUIRY_BYTES - 5);
    // The model is split at its first space, so "ACME CD-500" gives vendor "ACME" and product
    // "CD-500". Without a space find returns npos, and the minimum limits the vendor to the 8
    // characters of its field.
    std::string vendor = d.model.substr(0, std::min<size_t>(d.model.find(' '), 8));
    // The size test keeps substr from throwing when nothing follows the vendor; the product field
    // is then all spaces.
    std::string product = d.model.size() > vendor.size() + 1 ? d.model.substr(vendor.size() + 1) : std::string();
    put_text(&a[8], 8, vendor);
    put_text(&a[16], 16, product);
    put_text(&a[32], 4, d.revision);
    return answer(std::move(a), d.packet[4]);
}

command_outcome start_stop_unit(atapi_drive& d) {
    bool load_eject = d.packet[4] & 0x02;
    bool start = d.packet[4] & 0x01;
    // The two bits of byte 4 give four cases: eject, load, start and stop. The lock refuses only
    // the eject.
    if (load_eject && !start) {
        if (d.locked) return check_condition(SK_ILLEGAL_REQUEST, ASC_REMOVAL_PREVENTED, ASCQ_REMOVAL_PREVENTED);
        cdrom_open_tray(d);
    } else if (load_eject) {
        cdrom_close_tray(d);
    } else if (start) {
        // The returned wait is dropped, so the command's status does not wait for the spin-up;
        // TEST UNIT READY reports it as becoming ready until d.ready_at.
        if (medium_present(d)) spin_wait_ns(d);
    } else {
        stop_audio(d);
        d.spinning = false;
    }
    return success();
}

command_outcome prevent_allow(atapi_drive& d) {
    d.locked = d.packet[4] & 0x01;
    return success();
}

// Checks a data transfer's range: every sector inside a track of the right kind.
bool range_check(const atapi_drive& d, uint32_t lba, uint32_t count, bool need_data, command_outcome& refused) {
    // The sum is made in 64 bits so that a block near FFFFFFFF plus the count cannot wrap to a
    // small number and pass the test.
    uint64_t end = uint64_t(lba) + count;
    if (end > sector_count(d)) {
        refused = illegal_request(ASC_LBA_OUT_OF_RANGE);
        return false;
    }
    const cd_track* first = track_at(*d.disc, lba);
    // Needs a count of at least 1, or end - 1 would lie before lba and wrap when lba is 0. Both
    // callers return before this for an empty transfer.
    const cd_track* last = track_at(*d.disc, uint32_t(end - 1));
    if (!first || !last) {
        refused = illegal_request(ASC_LBA_OUT_OF_RANGE);
        return false;
    }
    if (need_data && (first->format == track_format::audio || last->format == track_format::audio)) {
        refused = illegal_request(ASC_ILLEGAL_MODE_FOR_TRACK);
        return false;
    }
    return true;
}

// Prepares a read whose range the caller has already checked. No data moves here: the outcome only
// tells the protocol to start sending sectors from d.read.
command_outcome start_read(atapi_drive& d, uint32_t lba, uint32_t count, bool cooked, uint8_t fields) {
    stop_audio(d);
    sim_ns wait = spin_wait_ns(d) + seek_time_ns(d.mech, d.head_lba, lba);
    sector_read_state& r = d.read;
    // Clears everything an earlier read left, including its buffered range, so that none of its
    // sectors can be taken for sectors of this one.
    r = sector_read_state{};
    r.lba = lba;
    r.remaining = count;
    r.cooked = cooked;
    r.read_cd_fields = fields;
    r.sector_ns = sector_time_ns(d.speed_kbs);
    // The first sector is ready only after it has passed under the head, hence the extra sector
    // time. With 1 ms of command time, a wait of 100 ms and 13 ms a sector, that is 114 ms from
    // now. The outcome's delay_ns stays 0, since the wait is already counted here.
    r.next_ready = d.m->clock.now + d.mech.command_ns + wait + r.sector_ns;
    command_outcome o;
    o.what = command_outcome::sector_read;
    return o;
}

command_outcome read_10(atapi_drive& d) {
    uint32_t lba = be32(&d.packet[2]);
    uint32_t count = be16(&d.packet[7]);
    // An empty transfer succeeds before the range is looked at, so its block address does not
    // matter.
    if (count == 0) return success();
    command_outcome refused;
    if (!range_check(d, lba, count, true, refused)) return refused;
    return start_read(d, lba, count, true, 0);
}

command_outcome read_cd(atapi_drive& d) {
    uint32_t lba = be32(&d.packet[2]);
    // The count has 24 bits with byte 6 the highest: 01 00 10 means 65552 sectors.
    uint32_t count = (uint32_t(d.packet[6]) << 16) | be16(&d.packet[7]);
    uint8_t type = (d.packet[1] >> 2) & 0x07;
    uint8_t fields = d.packet[9];
    if (d.packet[10] & 0x07) return illegal_request(ASC_INVALID_FIELD_IN_PACKET);  // no sub-channel data
    if (count == 0) return success();
    command_outcome refused;
    if (!range_check(d, lba, count, false, refused)) return refused;
    const cd_track* t = track_at(*d.disc, lba);
    bool audio = t->format == track_format::audio;
    // Only audio against data is told apart: type 1 needs an audio track, and types 2 to 7 accept
    // a data track of either mode.
    if (type != SECTOR_TYPE_ANY && (type == SECTOR_TYPE_CDDA) != audio) return illegal_request(ASC_ILLEGAL_MODE_FOR_TRACK);
    // The fields may select nothing on this kind of track, such as the subheader alone on a mode 1
    // track. That ends as a success with no data phase.
    if (read_cd_sector_bytes(*t, fields) == 0) return success();
    return start_read(d, lba, count, false, fields);
}

command_outcome seek_10(atapi_drive& d) {
    uint32_t lba = be32(&d.packet[2]);
    // Checked before stop_audio, so a refused seek leaves a play running.
    if (lba >= sector_count(d)) return illegal_request(ASC_LBA_OUT_OF_RANGE);
    stop_audio(d);
    sim_ns busy = spin_wait_ns(d) + seek_time_ns(d.mech, d.head_lba, lba);
    // The head counts as being at its target from now on, so the next command's seek time is
    // reckoned from there even while DSC is still pending.
    d.head_lba = lba;
    // The status phase comes at once; DSC follows when the head arrives.
    d.seek_complete = false;
    // The callback holds a reference to the drive, so the drive must stay at its address until the
    // event has fired or been cancelled.
    d.dsc_event = d.m->clock.schedule_in(d.mech.command_ns + busy + 1, [&d] {
        d.seek_complete = true;
        // While BSY is set the status register is left alone; seek_complete still records that the
        // head has arrived.
        if (!(d.dev->status & ST_BSY)) d.dev->status |= ST_DSC;
    });
    return success();
}

command_outcome read_sub_channel(atapi_drive& d) {
    bool as_msf = d.packet[1] & 0x02;
    bool want_data = d.packet[2] & 0x40;
    uint8_t format = d.packet[3];
    uint32_t allocation = be16(&d.packet[7]);
    if (want_data && format != SUBQ_CURRENT_POSITION && format != SUBQ_CATALOG && format != SUBQ_ISRC)
        return illegal_request(ASC_INVALID_FIELD_IN_PACKET);
    // Four header bytes, then 12 bytes of position data or 20 of catalogue or ISRC data. Without
    // the data bit only the header is sent, and its length field is 0.
    std::vector<uint8_t> a(want_data ? (format == SUBQ_CURRENT_POSITION ? 16 : 24) : 4, 0);
    // Taking the status can change it, since a completed play is told once, so this must be called
    // only once per command.
    a[1] = take_audio_status(d);
    put_be16(&a[2], uint16_t(a.size() - 4));
    if (!want_data) return answer(std::move(a), allocation);
    a[4] = format;
    const cd_disc& disc = *d.disc;
    if (format == SUBQ_CURRENT_POSITION) {
        uint32_t pos = current_position(d);
        const cd_track* t = track_at(disc, pos);
        if (!t || pos >= disc.leadout_lba) {
            // The lead-out (or the gap after a session's lead-out).
            const cd_track& last = disc.tracks.back();
            a[5] = adr_control(last);
            a[6] = CD_LEADOUT_TRACK;
            a[7] = 1;
            put_address(&a[8], int32_t(pos), as_msf);
            // Counted from the lead-out's start, so it is negative in a gap that comes before it.
            put_relative(&a[12], int32_t(pos) - int32_t(disc.leadout_lba), as_msf);
        } else {
            a[5] = adr_control(*t);
            a[6] = t->number;
            // Index 0 marks the pregap. For a track starting at 1000, position 990 gives index 0
            // and a relative address of -10.
            a[7] = pos < t->start_lba ? 0 : 1;
            put_address(&a[8], int32_t(pos), as_msf);
            put_relative(&a[12], int32_t(pos) - int32_t(t->start_lba), as_msf);
        }
    } else if (format == SUBQ_CATALOG) {
        // The valid bit in byte 8 is set only for a full 13-digit number. Otherwise the command
        // still succeeds, with that bit clear and the digits zero.
        if (disc.catalog.size() == 13) {
            a[8] = 0x80;
            std::copy(disc.catalog.begin(), disc.catalog.end(), a.begin() + 9);
        }
    } else {
        const cd_track* t = track_number(disc, d.packet[6]);
        if (!t) return illegal_request(ASC_INVALID_FIELD_IN_PACKET);
        // Only the track is identified here; byte 8 stays 0, which says that no ISRC was found.
        a[5] = adr_control(*t);
        a[6] = t->number;
    }
    return answer(std::move(a), allocation);
}

command_outcome read_toc(atapi_drive& d) {
    bool as_msf = d.packet[1] & 0x02;
    // The format in byte 9 bits 7-6, where the driver puts it; else byte 2.
    uint8_t format = d.packet[9] >> 6;
    // Byte 9 wins when its top bits are not 0: 0x40 there gives format 1 whatever byte 2 holds.
    if (format == 0) format = d.packet[2] & 0x0F;
    uint8_t start = d.packet[6];
    uint32_t allocation = be16(&d.packet[7]);
    const cd_disc& disc = *d.disc;
    const cd_track& first = disc.tracks.front();
    const cd_track& last = disc.tracks.back();
    std::vector<uint8_t> a(4, 0);
    if (format == TOC_TRACKS) {
        // A start of 0 lists the whole disc, and the lead-out number lists the lead-out alone.
        // Other numbers past the last track are refused.
        if (start > last.number && start != CD_LEADOUT_TRACK) return illegal_request(ASC_INVALID_FIELD_IN_PACKET);
        a[2] = first.number;
        a[3] = last.number;
        auto descriptor = [&](uint8_t control, uint8_t number, uint32_t lba) {
            uint8_t e[8] = {0, control, number, 0, 0, 0, 0, 0};
            put_address(&e[4], int32_t(lba), as_msf);
            a.insert(a.end(), e, e + 8);
        };
        for (const cd_track& t : disc.tracks)
            if (t.number >= start && start != CD_LEADOUT_TRACK) descriptor(adr_control(t), t.number, t.start_lba);
        // The lead-out ends the list whatever the start. On a disc with tracks 1 to 3, a start of
        // 2 gives three descriptors: 4 + 3 * 8 = 28 bytes, with a length field of 26.
        descriptor(adr_control(last), CD_LEADOUT_TRACK, disc.leadout_lba);
        // Configured faults distort the answer here, before the length is written below, so the
        // length field includes the extra bytes.
        a[3] = uint8_t(a[3] + d.dev->faults.toc_last_track_delta);
        if (d.dev->faults.toc_length_extra_bytes > 0) a.resize(a.size() + size_t(d.dev->faults.toc_length_extra_bytes), 0);
    } else if (format == TOC_SESSIONS) {
        uint8_t session = last_session(disc);
        // This format gives one descriptor, for the first track of the last session, with that
        // track's own start address.
        const cd_track* t = first_track_of_session(disc, session);
        a[2] = 1;
        a[3] = session;
        uint8_t e[8] = {0, adr_control(*t), t->number, 0, 0, 0, 0, 0};
        put_address(&e[4], int32_t(t->start_lba), as_msf);
        a.insert(a.end(), e, e + 8);
    } else {
        return illegal_request(ASC_INVALID_FIELD_IN_PACKET);
    }
    put_be16(&a[0], uint16_t(a.size() - 2));
    return answer(std::move(a), allocation);
}

command_outcome play_audio_msf(atapi_drive& d) {
    // Brings the play state up to date first, because a start of FF:FF:FF takes the current
    // position from it.
    update_play(d);
    msf start{d.packet[3], d.packet[4], d.packet[5]};
    msf end{d.packet[6], d.packet[7], d.packet[8]};
    bool from_here = d.packet[3] == 0xFF && d.packet[4] == 0xFF && d.packet[5] == 0xFF;
    if ((!from_here && !msf_valid(start)) || !msf_valid(end)) return illegal_request(ASC_INVALID_FIELD_IN_PACKET);
    // Times before 00:02:00 convert to negative blocks and are moved up to block 0.
    int32_t start_lba = from_here ? int32_t(current_position(d)) : std::max(0, msf_to_lba(start));
    int32_t end_lba = msf_to_lba(end);
    if (end_lba < start_lba) return illegal_request(ASC_INVALID_FIELD_IN_PACKET);
    // An empty range succeeds without touching a play in progress. From here on end_lba is above
    // start_lba and so not negative, which makes the unsigned casts sound.
    if (end_lba == start_lba) return success();
    if (uint32_t(end_lba) > sector_count(d)) return illegal_request(ASC_LBA_OUT_OF_RANGE);
    const cd_track* t = track_at(*d.disc, uint32_t(start_lba));
    if (!t || t->format != track_format::audio) return illegal_request(ASC_ILLEGAL_MODE_FOR_TRACK);
    sim_ns wait = spin_wait_ns(d) + seek_time_ns(d.mech, d.head_lba, uint32_t(start_lba));
    // The play is given a start time in the future, after command time, spin-up and seek, while
    // the command itself succeeds without that delay.
    play_audio(d, uint32_t(start_lba), uint32_t(end_lba), d.m->clock.now + d.mech.command_ns + wait);
    return success();
}

command_outcome pause_resume(atapi_drive& d) {
    bool ok = (d.packet[8] & 0x01) ? resume_audio(d) : pause_audio(d);
    // Pausing with nothing to pause, or resuming with nothing paused, is a sequence error.
    return ok ? success() : illegal_request(ASC_SEQUENCE_ERROR);
}

command_outcome mode_sense_10(atapi_drive& d) {
    // The two top bits, which ask for current, changeable, default or saved values, are dropped;
    // the answer holds the current values.
    uint8_t page = d.packet[2] & 0x3F;
    uint32_t allocation = be16(&d.packet[7]);
    // Bytes 6-7 stay 0, meaning no block descriptors, so the first page starts right at byte 8.
    std::vector<uint8_t> a(MODE_HEADER_BYTES, 0);
    a[2] = medium_type(d);
    auto add = [&a](const std::vector<uint8_t>& p) { a.insert(a.end(), p.begin(), p.end()); };
    switch (page) {
    case PAGE_CD_PARAMETERS: add(cd_parameters_page(d)); break;
    case PAGE_AUDIO_CONTROL: add(audio_control_page(d)); break;
    case PAGE_CAPABILITIES: add(capabilities_page(d)); break;
    case PAGE_ALL:
        add(cd_parameters_page(d));
        add(audio_control_page(d));
        add(capabilities_page(d));
        break;
    default: return illegal_request(ASC_INVALID_FIELD_IN_PACKET);
    }
    // The length leaves out its own two bytes. All three pages give 8 + 8 + 16 + 20 = 52 bytes and
    // a length of 50.
    put_be16(&a[0], uint16_t(a.size() - 2));
    return answer(std::move(a), allocation);
}

command_outcome mode_select_10(atapi_drive& d) {
    // Byte 2 is not looked at: the driver puts a page code there.
    uint32_t length = be16(&d.packet[7]);
    if (length == 0) return success();
    command_outcome o;
    o.what = command_outcome::data_out;
    // The whole list is expected in one block of this size; apply_mode_parameters checks its
    // contents when it comes.
    o.out_bytes = length;
    return o;
}

command_outcome set_cd_speed(atapi_drive& d) {
    // What is stored is the speed the mechanics grant, not the one asked for. start_read takes its
    // sector time from it, so a read already under way keeps its old pace.
    d.speed_kbs = effective_speed_kbs(d.mech, be16(&d.packet[2]));
    return success();
}

// Handlers without CMD_NEEDS_MEDIUM must cope with an empty drive, as mode_sense_10 does through
// medium_type. Give the flag to a new command that uses d.disc.
const command_info COMMANDS[] = {
    {TEST_UNIT_READY, "TEST_UNIT_READY", CMD_NEEDS_MEDIUM, test_unit_ready},
    {REQUEST_SENSE, "REQUEST_SENSE", CMD_KEEPS_ATTENTION, request_sense},
    {INQUIRY, "INQUIRY", CMD_KEEPS_ATTENTION, inquiry},
    {START_STOP_UNIT, "START_STOP_UNIT", 0, start_stop_unit},
    {PREVENT_ALLOW_MEDIUM_REMOVAL, "PREVENT_ALLOW_MEDIUM_REMOVAL", 0, prevent_allow},
    {READ_10, "READ_10", CMD_NEEDS_MEDIUM, read_10},
    {SEEK_10, "SEEK_10", CMD_NEEDS_MEDIUM, seek_10},
    {READ_SUB_CHANNEL, "READ_SUB_CHANNEL", CMD_NEEDS_MEDIUM, read_sub_channel},
    {READ_TOC, "READ_TOC", CMD_NEEDS_MEDIUM, read_toc},
    {PLAY_AUDIO_MSF, "PLAY_AUDIO_MSF", CMD_NEEDS_MEDIUM, play_audio_msf},
    {PAUSE_RESUME, "PAUSE_RESUME", CMD_NEEDS_MEDIUM, pause_resume},
    {MODE_SELECT_10, "MODE_SELECT_10", 0, mode_select_10},
    {MODE_SENSE_10, "MODE_SENSE_10", 0, mode_sense_10},
    {SET_CD_SPEED, "SET_CD_SPEED", 0, set_cd_speed},
    {READ_CD, "READ_CD", CMD_NEEDS_MEDIUM, read_cd},
};

}  // namespace

// Returns null for an operation code the drive does not have, which the caller must test before
// using the row.
const command_info* find_command(uint8_t opcode) {
    for (const command_info& c : COMMANDS)
        if (c.opcode == opcode) return &c;
    return nullptr;
}

command_outcome apply_mode_parameters(atapi_drive& d, const std::vector<uint8_t>& list) {
    if (list.size() < MODE_HEADER_BYTES) return illegal_request(ASC_INVALID_FIELD_IN_LIST);
    size_t pos = MODE_HEADER_BYTES + be16(&list[6]);  // past any block descriptors
    // Walks the pages by their own length bytes. Each is applied as it is met, so pages before a
    // bad one stay in force when the list is refused.
    while (pos + 2 <= list.size()) {
        // Masks off the two high bits, which are not part of the page code.
        uint8_t page = list[pos] & 0x3F;
        size_t length = list[pos + 1];
        if (pos + 2 + length > list.size()) return illegal_request(ASC_INVALID_FIELD_IN_LIST);
        const uint8_t* p = &list[pos];
        if (page == PAGE_CD_PARAMETERS && length >= 6) {
            d.inactivity_timer = p[3] & 0x0F;
        } else if (page == PAGE_AUDIO_CONTROL && length >= 14) {
            // Sound up to this moment is mixed with the old routing and volume; without this the
            // change would reach back over samples not yet mixed.
            mix_audio_until_now(*d.m);
            for (size_t k = 0; k < 4; ++k) {
                d.audio.selection[k] = p[8 + 2 * k] & 0x0F;
                d.audio.volume[k] = p[9 + 2 * k];
            }
        } else {
            return illegal_request(ASC_INVALID_FIELD_IN_LIST);
        }
        pos += 2 + length;
    }
    return success();
}

// Must add up exactly what read_cd_fields copies for the same track and fields. User data alone on
// a mode 1 track gives 2048 bytes; an audio sector has no parts, so any of the field bits selects
// all of it.
uint32_t read_cd_sector_bytes(const cd_track& t, uint8_t fields) {
    if (t.format == track_format::audio) return (fields & (FIELD_SYNC | FIELD_HEADERS | FIELD_USER_DATA | FIELD_EDC_ECC)) ? CD_RAW_SECTOR_BYTES : 0;
    bool mode2 = t.format == track_format::mode2_raw;
    uint32_t n = 0;
    if (fields & FIELD_SYNC) n += CD_RAW_SYNC_BYTES;
    if (fields & FIELD_HEADER) n += CD_RAW_HEADER_BYTES;
    if ((fields & FIELD_SUBHEADER) && mode2) n += CD_RAW_SUBHEADER_BYTES;
    if (fields & FIELD_USER_DATA) n += CD_COOKED_SECTOR_BYTES;
    if (fields & FIELD_EDC_ECC) n += cd_edc_ecc_bytes(mode2);
    return n;
}

// Needs a full raw sector in raw. The parts go out in their order on the disc, and a block outside
// the tracks leaves out empty.
void read_cd_fields(const cd_disc& disc, uint32_t lba, uint8_t fields, std::span<const uint8_t> raw, std::vector<uint8_t>& out) {
    out.clear();
    const cd_track* t = track_at(disc, lba);
    if (!t) return;
    if (t->format == track_format::audio) {
        if (read_cd_sector_bytes(*t, fields)) out.assign(raw.begin(), raw.begin() + CD_RAW_SECTOR_BYTES);
        return;
    }
    bool mode2 = t->format == track_format::mode2_raw;
    auto take = [&](size_t from, size_t n) { out.insert(out.end(), raw.begin() + long(from), raw.begin() + long(from + n)); };
    if (fields & FIELD_SYNC) take(0, CD_RAW_SYNC_BYTES);
    if (fields & FIELD_HEADER) take(CD_RAW_SYNC_BYTES, CD_RAW_HEADER_BYTES);
    // The mode 2 subheader lies right after the header, where a mode 1 sector already has its
    // data.
    if ((fields & FIELD_SUBHEADER) && mode2) take(CD_MODE1_DATA_OFFSET, CD_RAW_SUBHEADER_BYTES);
    if (fields & FIELD_USER_DATA) take(cd_user_data_offset(mode2), CD_COOKED_SECTOR_BYTES);
    if (fields & FIELD_EDC_ECC) take(cd_edc_ecc_offset(mode2), cd_edc_ecc_bytes(mode2));
}

bool read_cd_payload(const cd_disc& disc, uint32_t lba, uint8_t fields, std::vector<uint8_t>& out) {
    std::array<uint8_t, CD_RAW_SECTOR_BYTES> raw;
    out.clear();
    // Only a host read error fails, leaving out empty; with other results the raw bytes are used
    // as they were filled in.
    if (read_raw_sector(disc, lba, raw) == sector_status::read_error) return false;
    read_cd_fields(disc, lba, fields, raw, out);
    return true;
}

}  // namespace pc
