/*
 * Keeps one table for each drive letter in DOS memory, with the disc information and a pointer to
 * an array of track entries, and plays, seeks and measures tracks from it. createaudiotoc must
 * succeed for a drive before its tracks can be used; it fills in only the lead-out entry. The
 * other entries are read from the drive when first needed, and a nonzero track byte marks an entry
 * as read. Track calls go through view_of and in_range first, then turn differences between entry
 * addresses into lengths or play requests.
 */
#include "cdlib/cdmaster.h"

#include "platform/dosrt/cd_address.h"

namespace cdlib {

namespace {

// OURCDTABLES: 26 cdtables in DOS memory (the disc information is a transfer
// area), zero until first used.
far_addr OURCDTABLES = 0;

bool valid_drive(int drive) { return drive >= 0 && drive < DRIVE_LETTERS; }

far_addr table_of(int drive) {
    if (!valid_drive(drive)) return 0;
    // The block for all drives is allocated on first use and cleared, so a null ti means that a
    // drive has no track array yet. A failed allocation is tried again on the next call.
    if (!OURCDTABLES) {
        OURCDTABLES = dos::far_malloc(uint32_t(DRIVE_LETTERS) * cdtable::BYTES);
        if (!OURCDTABLES) return 0;
        dos::far_fill(OURCDTABLES, 0, uint32_t(DRIVE_LETTERS) * cdtable::BYTES);
    }
    return pc::far_add(OURCDTABLES, uint32_t(drive) * cdtable::BYTES);
}

// A copy of the table's addresses and track range, good only until the table is created again or
// destroyed.
struct toc_view {
    far_addr table = 0;
    far_addr ti = 0;
    int strk = 0, ltrk = 0;
};

// The drive's table with its array; false when either is missing.
bool view_of(int drive, toc_view& v) {
    v.table = table_of(drive);
    if (!v.table) return false;
    v.ti = dos::peek_field(v.table, cdtable::ti);
    v.strk = int(dos::peek_field(v.table, cdreq::discinfo::low_track));
    v.ltrk = int(dos::peek_field(v.table, cdreq::discinfo::high_track));
    // A table without an array counts as missing, so callers may use ti once this has returned
    // true.
    return v.ti != 0;
}

bool in_range(const toc_view& v, int track) { return track >= v.strk && track <= v.ltrk; }

far_addr entry_at(const toc_view& v, int index) { return pc::far_add(v.ti, uint32_t(index) * cdreq::trackinfo::BYTES); }

// Reads entry `index` from the drive unless it has been read (track byte set).
far_addr read_entry(int drive, const toc_view& v, int index) {
    far_addr e = entry_at(v, index);
    // The index counts from the disc's first track: on a disc starting at track 3, index 1 asks
    // the drive for track 4.
    if (dos::peek_field(e, cdreq::trackinfo::track) == 0) cdtrackinfo(drive, v.strk + index, e);
    return e;
}

struct msf {
    int min = 0, sec = 0, frame = 0;
};

msf msf_of(far_addr entry) {
    return {int(dos::peek_field(entry, cdreq::trackinfo::minute)),
            int(dos::peek_field(entry, cdreq::trackinfo::second)),
            int(dos::peek_field(entry, cdreq::trackinfo::frame))};
}

// Sets an entry's address from the disc's lead-out, normalised.
void set_leadout(far_addr table, far_addr entry) {
    // The lead-out is packed with the frame in the low byte, then the second, then the minute:
    // 2D0A14h is 45:10:20.
    long leadout = long(dos::peek_field(table, cdreq::discinfo::leadout));
    int frame = int(leadout & 0xFF), sec = int((leadout >> 8) & 0xFF), min = int((leadout >> 16) & 0xFF);
    fixmsf(&frame, &sec, &min);
    dos::poke_field(entry, cdreq::trackinfo::frame, uint8_t(frame));
    dos::poke_field(entry, cdreq::trackinfo::second, uint8_t(sec));
    dos::poke_field(entry, cdreq::trackinfo::minute, uint8_t(min));
}

}  // namespace

far_addr createaudiotoc(int drive) {
    // The old array is freed first, so a failure further down leaves the drive with no array and
    // not with one from an earlier disc.
    destroyaudiotoc(drive);
    far_addr table = table_of(drive);
    if (!table) return 0;
    int status = cddiscinfo(drive, table);
    if (status & cdreq::STATUS_ERROR) return 0;
    int strk = int(dos::peek_field(table, cdreq::discinfo::low_track));
    int ltrk = int(dos::peek_field(table, cdreq::discinfo::high_track));
    // A track range that runs backwards would size the array from nonsense.
    if (ltrk < strk) return 0;
    // One entry for each track and one for the lead-out: tracks 1 to 12 need 12 - 1 + 2 = 13, with
    // the lead-out at index 12.
    uint32_t bytes = uint32_t(ltrk - strk + 2) * cdreq::trackinfo::BYTES;
    far_addr ti = dos::far_malloc(bytes);
    if (!ti) return 0;
    dos::far_fill(ti, 0, bytes);
    far_addr leadout = pc::far_add(ti, uint32_t(ltrk - strk + 1) * cdreq::trackinfo::BYTES);
    // The nonzero track byte keeps read_entry from asking the drive for a track past the last one.
    dos::poke_field(leadout, cdreq::trackinfo::track, uint8_t(ltrk + 1));
    set_leadout(table, leadout);
    dos::poke_field(table, cdtable::ti, ti);
    return table;
}

far_addr buildaudiotoc(int drive) {
    far_addr table = createaudiotoc(drive);
    if (!table) return 0;
    int strk = int(dos::peek_field(table, cdreq::discinfo::low_track));
    int ltrk = int(dos::peek_field(table, cdreq::discinfo::high_track));
    // Called for what it leaves behind: measuring a track reads its entry and the next, so the
    // whole array is filled.
    for (int track = strk; track <= ltrk; ++track) gettrackframes(drive, track);
    return table;
}

int destroyaudiotoc(int drive) {
    far_addr table = table_of(drive);
    if (!table) return -1;
    far_addr ti = dos::peek_field(table, cdtable::ti);
    // Cleared before the array is freed, so the table does not keep a pointer to freed memory. A
    // drive without an array gives -1.
    dos::poke_field(table, cdtable::ti, 0);
    if (!ti) return -1;
    dos::far_free(ti);
    return 0;
}

far_addr getcdtable(int drive) { return table_of(drive); }
far_addr getdiscinfotable(int drive) { return table_of(drive); }

far_addr gettrackinfotable(int drive) {
    far_addr table = table_of(drive);
    return table ? far_addr(dos::peek_field(table, cdtable::ti)) : 0;
}

long gettrackframes(int drive, int track) {
    toc_view v;
    if (!view_of(drive, v) || !in_range(v, track)) return 0;
    int k = track - v.strk;
    msf here = msf_of(read_entry(drive, v, k));
    // The last track is measured against the lead-out entry, which is why the array has one more
    // entry than there are tracks.
    msf next = msf_of(read_entry(drive, v, k + 1));
    int min = next.min - here.min, sec = next.sec - here.sec, frame = next.frame - here.frame;
    // Borrows as in a subtraction by hand. From 3:10:20 to 5:05:10 the parts are 2, -5 and -10;
    // they become 1:54:65, or 114 x 75 + 65 = 8615 frames. Minutes still negative mean that the
    // next address lies before this one, which gives -1.
    while (frame < 0) {
        frame += dos::CD_FRAMES_PER_SECOND;
        --sec;
    }
    while (sec < 0) {
        sec += 60;
        --min;
    }
    if (min < 0) return -1;
    return dos::msf_frames(min, sec, frame);
}

int playcdtrack(int drive, int track, int offset, int length) {
    constexpr int MAX_SECONDS = 100 * 60;  // beyond any disc: keeps the sums below in range
    if (offset > MAX_SECONDS || offset < -MAX_SECONDS || length > MAX_SECONDS) return -1;
    toc_view v;
    if (!(cdstatus(drive) & CDVALID) || !view_of(drive, v) || !in_range(v, track)) return -1;
    // A play or pause under way is ended first, since PLAY AUDIO is refused while audio is busy.
    if (OURDISCSTATUS[drive] & (CDPLAYING | CDPAUSED)) cdstop(drive);

    int k = track - v.strk;
    msf start = msf_of(read_entry(drive, v, k));
    // For a length in seconds end_index stays 0, so the end read below is at first just the first
    // track's address.
    int end_index = 0, end_seconds = 0;
    if (length == PLAY_TO_TRACK_END) {
        end_index = k + 1;
    } else if (length == PLAY_TO_LEADOUT) {
        end_index = v.ltrk - v.strk + 1;
#if !CDLIB_TOOLS
        far_addr leadout = entry_at(v, end_index);
        dos::poke_field(leadout, cdreq::trackinfo::track, LEADOUT_PLAYED);
        set_leadout(v.table, leadout);
#endif
    } else if (length >= 0) {
        end_seconds = length;
    }
    msf end = msf_of(read_entry(drive, v, end_index));
    read_entry(drive, v, 0);

#if CDLIB_TOOLS
    msf first = msf_of(entry_at(v, 0));
    // The tools play Red Book frame counts as they are, the count less the first track's start.
    int s_min = start.min, s_sec = start.sec + offset, s_frame = start.frame;
    int c_min = end.min - start.min - first.min;
    int c_sec = end.sec - start.sec + (end_seconds - offset) - first.sec;
    int c_frame = end.frame - start.frame - first.frame;
#else
    // High Sierra sector 0 is Red Book 0:02:00. The count runs from the start to
    // the chosen end exactly, wherever the first track starts; a length ends the
    // play at High Sierra sector length x 75.
    constexpr int HSG_SECONDS = 2;
    // Track start 0:02:00, offset 5 and length 30 give a start second of 2 + 5 - 2 = 5 and a count
    // of 32 - 2 - 5 = 25 seconds: sectors 375 up to 2250, which is 30 x 75.
    if (length != PLAY_TO_LEADOUT && length != PLAY_TO_TRACK_END) end = {0, HSG_SECONDS + end_seconds, 0};
    int s_min = start.min, s_sec = start.sec + offset - HSG_SECONDS, s_frame = start.frame;
    int c_min = end.min - start.min;
    int c_sec = end.sec - start.sec - offset;
    int c_frame = end.frame - start.frame;
#endif
    // The parts may be out of range here: a start at second 50 with offset 20 gives 68. fixmsf
    // carries them over, and a negative result for either the start or the count means that
    // nothing is played.
    if (fixmsf(&s_frame, &s_sec, &s_min) < 0 || fixmsf(&c_frame, &c_sec, &c_min) < 0) return -1;
    return cdplaymsf(drive, s_min, s_sec, s_frame, c_min, c_sec, c_frame);
}

int seektotrack(int drive, int track) {
    toc_view v;
    // Gives 0 without seeking when the drive has no array or the track is not on the disc.
    if (!view_of(drive, v) || !in_range(v, track)) return 0;
    msf at = msf_of(read_entry(drive, v, track - v.strk));
    return cdseekmsf(drive, at.min, at.sec, at.frame);
}

// Only forgets the address and frees nothing; the next use allocates a new, cleared block, so
// table addresses handed out earlier no longer belong to this library's tables.
void reset_tables() { OURCDTABLES = 0; }

}  // namespace cdlib
