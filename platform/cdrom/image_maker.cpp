/*
 * Writes disc images whose contents can be worked out again from the disc address: an ISO file, or
 * a BIN file with its CUE sheet. Data tracks carry a small ISO 9660 volume built in memory by
 * descriptor_area, and fill_user_data chooses for each sector between that area and a byte
 * pattern. For a BIN, cue_track_starts fixes the disc addresses first, since the volume's extents
 * and the sector headers depend on them.
 */
#include "platform/cdrom/image_maker.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/cdrom/disc.h"
#include "platform/cdrom/msf.h"

namespace pc {

namespace {

using sector = std::array<uint8_t, CD_COOKED_SECTOR_BYTES>;

// Counted from the start of the track. ISO 9660 leaves the 16 sectors before it to the system.
constexpr uint32_t FIRST_DESCRIPTOR = 16;
constexpr uint8_t VD_PRIMARY = 1;
constexpr uint8_t VD_SUPPLEMENTARY = 2;
constexpr uint8_t VD_TERMINATOR = 0xFF;

// Stores the value low byte first, then again high byte first: 0x0800 becomes 00 08 08 00.
void both_endian16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}

void both_endian32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        // Fills from both ends towards the middle: 0x12345678 becomes 78 56 34 12 12 34 56 78.
        p[i] = uint8_t(v >> (8 * i));
        p[7 - i] = uint8_t(v >> (8 * i));
    }
}

void put_text(uint8_t* p, size_t width, const std::string& s) {
    // The field is padded with spaces and has no terminator; longer text is cut at width.
    std::memset(p, ' ', width);
    std::memcpy(p, s.data(), std::min(width, s.size()));
}

constexpr uint8_t DIR_FLAG_DIRECTORY = 0x02;
constexpr size_t DIR_RECORD_FIXED_BYTES = 33;

// One directory record; returns its length (even).
size_t directory_record(uint8_t* p, uint32_t extent, uint32_t bytes, uint8_t flags, const std::string& name) {
    size_t length = DIR_RECORD_FIXED_BYTES + name.size();
    // A 1-byte name gives 33 + 1 = 34, a 12-byte name 45 rounded up to 46. The padding byte is not
    // written, so it relies on the buffer having been zeroed.
    length += length & 1;
    p[0] = uint8_t(length);
    both_endian32(p + 2, extent);
    both_endian32(p + 10, bytes);
    p[18] = 95;  // recorded 1995-01-01 00:00:00
    p[19] = 1;
    p[20] = 1;
    p[25] = flags;
    both_endian16(p + 28, 1);
    p[32] = uint8_t(name.size());
    std::memcpy(p + 33, name.data(), name.size());
    return length;
}

// Rounds up: 0 bytes take no sector, 2048 take one and 2049 take two.
uint32_t sectors_for(size_t bytes) { return uint32_t((bytes + CD_COOKED_SECTOR_BYTES - 1) / CD_COOKED_SECTOR_BYTES); }

// The descriptor area of a data track whose sector 0 is at disc address `base`:
// sector index (track-relative) → contents, for indices 16 .. 16+count-1.
std::vector<sector> descriptor_area(uint32_t base, uint32_t track_sectors, const volume_layout& v) {
    // The layout is primary descriptor, extra descriptors, terminator, two path tables, root
    // directory, file data. With one extra descriptor the terminator is at 18, the path tables at
    // 19 and 20, the root at 21 and the first file at 22.
    uint32_t terminator = FIRST_DESCRIPTOR + 1 + uint32_t(v.extra_descriptors);
    uint32_t path_l = terminator + 1, path_m = terminator + 2, root = terminator + 3;
    uint32_t file_sectors = 0;
    for (const iso_file& f : v.files) file_sectors += sectors_for(f.data.size());
    // The terminator's place is counted even when v.terminator is false; that sector then stays
    // zero and the later ones do not move.
    std::vector<sector> area(root - FIRST_DESCRIPTOR + 1 + file_sectors);
    for (auto& s : area) s.fill(0);
    auto descriptor = [&](sector& s, uint8_t type) {
        s[0] = type;
        std::memcpy(&s[1], "CD001", 5);
        s[6] = 1;
        if (type == VD_TERMINATOR) return;
        put_text(&s[8], 32, "");
        put_text(&s[40], 32, v.volume_id);
        both_endian32(&s[80], track_sectors);
        both_endian16(&s[120], 1);
        both_endian16(&s[124], 1);
        both_endian16(&s[128], uint16_t(CD_COOKED_SECTOR_BYTES));
        // Path table size in bytes: 8 fixed, 1 for the root's name and 1 of padding.
        both_endian32(&s[132], 10);
        // Extents are disc addresses, not track-relative ones, so base is added to whatever is
        // stored but never to an index into area.
        uint32_t l = base + path_l, m = base + path_m;
        for (int i = 0; i < 4; ++i) {
            s[140 + i] = uint8_t(l >> (8 * i));
            s[148 + 3 - i] = uint8_t(m >> (8 * i));
        }
        directory_record(&s[156], base + root, CD_COOKED_SECTOR_BYTES, DIR_FLAG_DIRECTORY, std::string(1, '\0'));
        s[881] = 1;
    };
    descriptor(area[0], VD_PRIMARY);
    for (int i = 0; i < v.extra_descriptors; ++i) descriptor(area[size_t(1 + i)], VD_SUPPLEMENTARY);
    if (v.terminator) descriptor(area[terminator - FIRST_DESCRIPTOR], VD_TERMINATOR);
    // One path-table entry for the root, in both byte orders.
    sector& pl = area[path_l - FIRST_DESCRIPTOR];
    sector& pm = area[path_m - FIRST_DESCRIPTOR];
    uint32_t r = base + root;
    pl[0] = pm[0] = 1;
    for (int i = 0; i < 4; ++i) {
        pl[2 + i] = uint8_t(r >> (8 * i));
        pm[2 + 3 - i] = uint8_t(r >> (8 * i));
    }
    // The root is its own parent, directory number 1, as a 16-bit value at bytes 6 and 7: low byte
    // first in one table, high byte first in the other.
    pl[6] = pm[7] = 1;
    sector& rd = area[root - FIRST_DESCRIPTOR];
    // The entries named 0 and 1 are the directory itself and its parent; for the root both point
    // to the same sector.
    size_t at = directory_record(&rd[0], base + root, CD_COOKED_SECTOR_BYTES, DIR_FLAG_DIRECTORY, std::string(1, '\0'));
    at += directory_record(&rd[at], base + root, CD_COOKED_SECTOR_BYTES, DIR_FLAG_DIRECTORY, std::string(1, '\1'));
    uint32_t next = root + 1;
    for (const iso_file& f : v.files) {
        std::string name = f.name + ";1";
        // The extra 1 allows for the padding byte. The first file that does not fit ends the
        // listing, and the files after it are left out as well.
        if (at + DIR_RECORD_FIXED_BYTES + name.size() + 1 > CD_COOKED_SECTOR_BYTES) break;  // one directory sector
        at += directory_record(&rd[at], base + next, uint32_t(f.data.size()), 0, name);
        for (size_t i = 0; i < f.data.size(); ++i)
            area[next - FIRST_DESCRIPTOR + i / CD_COOKED_SECTOR_BYTES][i % CD_COOKED_SECTOR_BYTES] = f.data[i];
        // An empty file takes no sector, so the next file gets the same extent number.
        next += sectors_for(f.data.size());
    }
    return area;
}

void fill_user_data(sector& s, uint32_t lba, uint32_t rel, const std::vector<sector>& area) {
    // The first test keeps the subtraction from wrapping. Sectors outside the area get the
    // pattern, keyed by disc address rather than by position in the track.
    if (rel >= FIRST_DESCRIPTOR && rel - FIRST_DESCRIPTOR < area.size()) {
        s = area[rel - FIRST_DESCRIPTOR];
        return;
    }
    for (uint32_t i = 0; i < s.size(); ++i) s[i] = pattern_data_byte(lba, i);
}

using file_ptr = std::unique_ptr<std::FILE, file_closer>;

bool write_all(std::FILE* f, const uint8_t* p, size_t n) { return std::fwrite(p, 1, n, f) == n; }

}  // namespace

uint8_t pattern_data_byte(uint32_t lba, uint32_t offset) {
    // Only the low 8 bits are kept: lba 1, offset 1 gives 31 ^ 7 = 24. The shifted terms vary the
    // pattern where the products alone would repeat every 256 steps.
    return uint8_t((lba * 31u) ^ (lba >> 8) ^ (offset * 7u) ^ (offset >> 8));
}

int16_t pattern_audio_sample(uint32_t lba, uint32_t frame, int channel) {
    // n counts sample frames from disc address 0, so the wave runs on unbroken across sectors.
    uint32_t n = lba * CD_AUDIO_FRAMES_PER_SECTOR + frame;
    int v = int(n % 400) * 100 - 20000;  // a sawtooth near 110 Hz
    // The two channels differ, so a swap shows: n = 188 gives -1200 on channel 0 and 600 on the
    // other.
    return int16_t(channel == 0 ? v : -v / 2);
}

bool make_iso_image(const std::string& path, uint32_t sectors, const volume_layout& volume, bool sparse) {
    file_ptr f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    std::vector<sector> area = descriptor_area(0, sectors, volume);
    uint32_t area_end = FIRST_DESCRIPTOR + uint32_t(area.size());
    sector s;
    for (uint32_t lba = 0; lba < sectors; ++lba) {
        // A sparse image stores nothing past the volume area, so those sectors read as zeros
        // instead of the pattern.
        if (sparse && lba >= area_end) break;
        fill_user_data(s, lba, lba, area);
        if (sparse && lba < FIRST_DESCRIPTOR) s.fill(0);
        if (!write_all(f.get(), s.data(), s.size())) return false;
    }
    // When sectors does not exceed area_end, the loop has already written the full size.
    if (sparse && sectors > area_end) {
        // The last byte makes the file its full size; everything between is a hole.
        uint8_t zero = 0;
        if (fseeko(f.get(), off_t(uint64_t(sectors) * CD_COOKED_SECTOR_BYTES - 1), SEEK_SET) != 0) return false;
        if (!write_all(f.get(), &zero, 1)) return false;
    }
    // Flushed here so that a write error still held in the buffer is reported.
    return std::fflush(f.get()) == 0;
}

// Gives the INDEX 01 address of each track. Tracks of 300 and 200 sectors, the second with 150
// silent ones before it, start at 0 and 450. A new session adds the session gap in place of the
// silent pregap.
std::vector<uint32_t> cue_track_starts(const cue_image_layout& layout) {
    std::vector<uint32_t> starts;
    uint32_t cursor = 0;
    for (size_t i = 0; i < layout.tracks.size(); ++i) {
        const cue_track_layout& t = layout.tracks[i];
        bool new_session = i > 0 && t.session != layout.tracks[i - 1].session;
        if (new_session) cursor += CD_SESSION_GAP_SECTORS;
        else if (i > 0) cursor += t.pregap_silent;
        cursor += t.pregap_in_file;
        starts.push_back(cursor);
        cursor += t.sectors;
    }
    return starts;
}

// Returns the path of the sheet, or an empty string on failure. The BIN is completed and flushed
// before the sheet is created, so a failure in writing it leaves no new sheet behind.
std::string make_bin_cue_image(const std::string& dir, const std::string& base, const cue_image_layout& layout) {
    std::string bin_name = base + ".BIN";
    std::string cue_path = dir + "/" + base + ".CUE";
    file_ptr bin(std::fopen((dir + "/" + bin_name).c_str(), "wb"));
    if (!bin) return {};
    std::string cue;
    if (!layout.catalog.empty()) cue += "CATALOG " + layout.catalog + "\n";
    cue += "FILE \"" + bin_name + "\" BINARY\n";

    std::vector<uint32_t> starts = cue_track_starts(layout);
    // Position within the BIN, which the INDEX lines use. It falls behind the disc addresses in
    // starts, as silent pregaps and session gaps take no file space.
    uint32_t file_sectors = 0;
    // Starts at 0 so that a first track in session 1 also gets its REM SESSION line.
    uint8_t session = 0;
    std::array<uint8_t, CD_RAW_SECTOR_BYTES> raw;
    sector user;
    for (size_t i = 0; i < layout.tracks.size(); ++i) {
        const cue_track_layout& t = layout.tracks[i];
        if (t.session != session) {
            session = t.session;
            char rem[32];
            std::snprintf(rem, sizeof rem, "REM SESSION %02u\n", unsigned(session));
            cue += rem;
        }
        char line[64];
        std::snprintf(line, sizeof line, "  TRACK %02zu %s\n", i + 1, t.audio ? "AUDIO" : "MODE1/2352");
        cue += line;
        auto index_line = [&](int index, uint32_t frames) {
            msf a = frames_msf(frames);
            std::snprintf(line, sizeof line, "    INDEX %02d %02u:%02u:%02u\n", index, unsigned(a.minute),
                          unsigned(a.second), unsigned(a.frame));
            cue += line;
        };
        if (t.pregap_silent) {
            msf a = frames_msf(t.pregap_silent);
            std::snprintf(line, sizeof line, "    PREGAP %02u:%02u:%02u\n", unsigned(a.minute), unsigned(a.second),
                          unsigned(a.frame));
            cue += line;
        }
        // With 300 sectors already in the file and a stored pregap of 150, INDEX 00 stands at 300
        // and INDEX 01 at 450.
        if (t.pregap_in_file) index_line(0, file_sectors);
        index_line(1, file_sectors + t.pregap_in_file);

        uint32_t first = starts[i] - t.pregap_in_file;
        // The volume starts at INDEX 01, so its base is starts[i], not the first stored pregap
        // sector.
        std::vector<sector> area = t.audio ? std::vector<sector>{} : descriptor_area(starts[i], t.sectors, t.volume);
        for (uint32_t n = 0; n < t.pregap_in_file + t.sectors; ++n) {
            uint32_t lba = first + n;
            if (t.audio) {
                for (uint32_t k = 0; k < CD_AUDIO_FRAMES_PER_SECTOR; ++k)
                    for (int c = 0; c < 2; ++c) {
                        uint16_t v = uint16_t(pattern_audio_sample(lba, k, c));
                        // Each frame is 4 bytes: channel 0 then channel 1, both 16-bit with the
                        // low byte first.
                        raw[k * 4 + uint32_t(c) * 2] = uint8_t(v);
                        raw[k * 4 + uint32_t(c) * 2 + 1] = uint8_t(v >> 8);
                    }
            } else {
                // UINT32_MAX lies beyond any descriptor area, so stored pregap sectors receive the
                // pattern.
                uint32_t rel = n >= t.pregap_in_file ? n - t.pregap_in_file : UINT32_MAX;
                fill_user_data(user, lba, rel, area);
                build_mode1_sector(lba, user, raw);
            }
            if (!write_all(bin.get(), raw.data(), raw.size())) return {};
        }
        file_sectors += t.pregap_in_file + t.sectors;
    }
    if (std::fflush(bin.get()) != 0) return {};
    file_ptr c(std::fopen(cue_path.c_str(), "wb"));
    if (!c || !write_all(c.get(), reinterpret_cast<const uint8_t*>(cue.data()), cue.size())) return {};
    return cue_path;
}

}  // namespace pc
