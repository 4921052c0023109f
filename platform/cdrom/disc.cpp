/*
 * Opens an ISO image, or a CUE sheet with its track files, as a cd_disc and serves that disc's
 * sectors by disc address, cooked or raw. Opening lays the tracks along one running address; each
 * track keeps the file, byte offset and first stored sector that read_stored later turns into a
 * file position. The sector readers find the track with track_at, then convert between the stored
 * size and the size asked for. A cooked sector wanted raw is rebuilt by build_mode1_sector, using
 * the parity tables at the top.
 */
#include "platform/cdrom/disc.h"

#include <fcntl.h>
#include <libcue.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/core/machine_folder.h"

namespace pc {

namespace {

// ---- Mode 1 EDC/ECC (CRC over sync..data, then the P and Q Reed-Solomon parities)

struct ecc_tables {
    // Multiplies by 2 in the 256-element field with polynomial 0x11D: f[0x80] is 0x100 ^ 0x11D =
    // 0x1D.
    std::array<uint8_t, 256> f{};
    // Undoes multiplication by 3. i ^ j is 3 times i, so b[0x80 ^ 0x1D], which is b[0x9D], gives
    // back 0x80.
    std::array<uint8_t, 256> b{};
    // The CRC remainder of each byte value, low bit first, so the EDC loop can advance a whole
    // byte per lookup.
    std::array<uint32_t, 256> edc{};
    ecc_tables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t j = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            f[i] = uint8_t(j);
            b[i ^ j] = uint8_t(i);
            uint32_t e = i;
            for (int k = 0; k < 8; ++k) e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
            edc[i] = e;
        }
    }
};

const ecc_tables& tables() {
    // Built on the first call; the language runs this initialisation once even if several threads
    // arrive together.
    static const ecc_tables t;  // constant data, shared by every machine
    return t;
}

// Writes two parity bytes for each of major_count codewords, each made of minor_count bytes picked
// from src at a stride of minor_inc. The first bytes of all pairs come first in dest, then all the
// second bytes, so dest needs 2 * major_count bytes.
void ecc_compute(const uint8_t* src, uint32_t major_count, uint32_t minor_count, uint32_t major_mult,
                 uint32_t minor_inc, uint8_t* dest) {
    const ecc_tables& t = tables();
    uint32_t size = major_count * minor_count;
    for (uint32_t major = 0; major < major_count; ++major) {
        // Codewords go in pairs, for the even and odd bytes of 16-bit words. With major_mult 86,
        // codeword 5 starts at 2 * 86 + 1 = 173.
        uint32_t index = (major >> 1) * major_mult + (major & 1);
        uint8_t a = 0, b = 0;
        for (uint32_t minor = 0; minor < minor_count; ++minor) {
            uint8_t v = src[index];
            index += minor_inc;
            // The Q diagonals run off the end of the block and continue at its start. One
            // subtraction is enough because the stride is smaller than size.
            if (index >= size) index -= size;
            a ^= v;
            b ^= v;
            // Doubling after each byte weights earlier bytes by higher powers of 2, while b stays
            // the plain XOR of them all.
            a = t.f[a];
        }
        // Solves for the parity pair that makes both the plain and the weighted sum of the
        // finished codeword zero; the division by 3 is the lookup in b.
        a = t.b[t.f[a] ^ b];
        dest[major] = a;
        dest[major + major_count] = uint8_t(a ^ b);
    }
}

// The EDC follows 16 bytes of sync and header and 2048 of data: 16 + 2048 = 0x810. Its 4 bytes and
// 8 zero bytes lead up to the P parity at 0x81C; 172 bytes of P lead to Q at 0x8C8, and 104 bytes
// of Q end the sector at 2352.
constexpr uint32_t MODE1_EDC_OFFSET = 0x810;
constexpr uint32_t MODE1_P_PARITY_OFFSET = 0x81C;
constexpr uint32_t MODE1_Q_PARITY_OFFSET = 0x8C8;

// Where the 2048 user bytes begin within a stored sector. Cooked sectors have nothing in front of
// them; audio also gets 0, though read_cooked_sector and read_sector_run turn audio away before
// asking.
uint32_t user_data_offset(track_format f) {
    switch (f) {
    case track_format::mode1_raw: return CD_MODE1_DATA_OFFSET;
    case track_format::mode2_raw: return CD_MODE2_FORM1_DATA_OFFSET;
    default: return 0;
    }
}

uint32_t sector_bytes_of(track_format f) {
    return f == track_format::mode1_cooked ? CD_COOKED_SECTOR_BYTES : CD_RAW_SECTOR_BYTES;
}

// Reads the stored bytes of one sector; sectors not in the file (silent pregaps,
// a short or sparse image) read as zeros. False when the host cannot read the
// file there: that is no data at all.
bool read_stored(const cd_disc& d, const cd_track& t, uint32_t lba, std::span<uint8_t> out) {
    if (t.file < 0 || lba < t.file_first_lba) {
        std::fill(out.begin(), out.end(), 0);
        return true;
    }
    // pread: no stream buffer to refill and discard on every sector.
    int fd = fileno(d.files[size_t(t.file)].get());
    // Widened to 64 bits before multiplying, as an image may pass 4 GB. With file_offset 0,
    // file_first_lba 150 and 2352-byte sectors, lba 152 is at 2 * 2352 = 4704.
    uint64_t pos = t.file_offset + uint64_t(lba - t.file_first_lba) * t.file_sector_bytes;
    size_t done = 0;
    while (done < out.size()) {  // a short read at the end leaves zeros
        ssize_t got = ::pread(fd, out.data() + done, out.size() - done, off_t(pos + done));
        if (got == 0) break;
        if (got < 0) {
            // A signal interrupted the call before any byte arrived, so the same range is asked
            // for again.
            if (errno == EINTR) continue;
            // Bytes from earlier passes are wiped too, so a failed read never leaves part of a
            // sector in the buffer.
            std::fill(out.begin(), out.end(), 0);
            return false;
        }
        done += size_t(got);
    }
    std::fill(out.begin() + long(done), out.end(), 0);
    return true;
}

// Why a path cannot be a disc image or track file; empty when it is a regular file.
std::string not_a_file(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};  // opening it says why
    if (S_ISDIR(st.st_mode)) return path + ": a directory, not a disc image";
    if (!S_ISREG(st.st_mode)) return path + ": not a regular file";
    return {};
}

// Leaves the stream positioned at its end. That does not disturb read_stored, which gives pread an
// explicit position. Returns -1 on failure, which the callers' size checks treat as too small.
int64_t file_size(std::FILE* f) {
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    return int64_t(ftello(f));
}

std::string upper(std::string s) {
    // toupper is undefined for negative values other than EOF, so bytes above 0x7F must pass
    // through unsigned char.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "games/a.cue" gives "games", "a.cue" gives "." and "/a.cue" gives "/", so the result can always
// be joined with a file name.
std::string dir_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A CUE sheet is a few lines a track; more than this is not one.
constexpr size_t MAX_CUE_BYTES = 1 << 20;
constexpr int MAX_TRACKS = 99;

// Stops once out has grown past MAX_CUE_BYTES and still returns true; the caller tells an overlong
// file by the size of out. False means the file could not be opened or read.
bool read_whole_text(const std::string& path, std::string& out) {
    std::unique_ptr<std::FILE, file_closer> f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0 && out.size() <= MAX_CUE_BYTES) out.append(buf, n);
    return !std::ferror(f.get());
}

// The CUE library reports what it cannot parse on standard error, line by
// line; the reader says it once, in its own words.
Cd* parse_cue_quietly(const std::string& text) {
    // Both flushes matter: this one sends text already buffered to the real standard error, and
    // the one after parsing sends the library's messages to /dev/null before the descriptor is
    // restored.
    std::fflush(stderr);
    int saved = ::dup(STDERR_FILENO);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // The swap acts on the process's descriptor 2, not just on this function. If either descriptor
    // could not be had, parsing goes ahead with its messages visible.
    if (saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    Cd* cd = cue_parse_string(text.c_str());
    std::fflush(stderr);
    if (saved >= 0 && null >= 0) ::dup2(saved, STDERR_FILENO);
    if (null >= 0) ::close(null);
    if (saved >= 0) ::close(saved);
    return cd;
}

disc_open_result fail(std::string why) { return disc_open_result{nullptr, std::move(why)}; }

// Makes a disc of one data track in one session, starting at address 0. The fields not set here
// keep the defaults of cd_track, among them number 1 and file offset 0.
disc_open_result open_iso(const std::string& path) {
    if (std::string why = not_a_file(path); !why.empty()) return fail(why);
    std::unique_ptr<std::FILE, file_closer> f(std::fopen(path.c_str(), "rb"));
    if (!f) return fail(path + ": cannot open the disc image");
    int64_t bytes = file_size(f.get());
    // A file_size failure, -1, ends here too.
    if (bytes < int64_t(CD_COOKED_SECTOR_BYTES)) return fail(path + ": not an ISO image (too small)");
    auto d = std::make_unique<cd_disc>();
    d->path = path;
    cd_track t;
    t.format = track_format::mode1_cooked;
    // A partial last sector is dropped by the division: 5000 bytes make 2 sectors. The cap is
    // applied in 64 bits, before the value is narrowed.
    t.end_lba = uint32_t(std::min<int64_t>(bytes / CD_COOKED_SECTOR_BYTES, CD_MAX_SECTORS * 2));
    t.file = 0;
    d->tracks.push_back(t);
    d->leadout_lba = t.end_lba;
    d->files.push_back(std::move(f));
    return disc_open_result{std::move(d), {}};
}

// What the CUE library leaves out: the catalog number, the session of each
// track, and where each FILE stands in the sheet.
struct cue_extras {
    std::string catalog;
    std::vector<uint8_t> session_of_track;  // in TRACK order
    std::vector<std::pair<int, std::string>> file_lines;  // a FILE line's number, and its text after FILE
};

// Walks the raw text by line, matching keywords without regard to case. It shares no state with
// the library's parse; open_cue_sheet pairs the two by track order.
cue_extras scan_cue_extras(const std::string& text) {
    cue_extras x;
    uint8_t session = 1;
    size_t pos = 0;
    int line_no = 0;
    while (pos < text.size()) {
        // A line ends at LF, CR LF or a CR alone, as an editor counts them.
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // At the end of the text the comparison fails, and pos moves one past the size, which ends
        // the loop.
        pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        ++line_no;
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        std::string u = upper(line.substr(first));
        if (u.rfind("CATALOG", 0) == 0) {
            std::string digits;
            for (char c : u.substr(7))
                if (c >= '0' && c <= '9') digits += c;
            // Digits are gathered whatever stands between them; a count other than 13 leaves the
            // catalog as it was.
            if (digits.size() == 13) x.catalog = digits;
        } else if (u.rfind("REM SESSION", 0) == 0) {
            int n = std::atoi(u.c_str() + 11);
            // The session stays in force for the TRACK lines that follow, until another REM
            // SESSION. Numbers outside 1 to 99 change nothing.
            if (n >= 1 && n <= 99) session = uint8_t(n);
        } else if (u.rfind("TRACK", 0) == 0) {
            x.session_of_track.push_back(session);
        } else if (u.rfind("FILE", 0) == 0 && u.size() > 4 && (u[4] == ' ' || u[4] == '\t')) {
            // Taken from line, not from the upper-case copy, because file_line compares it with
            // the name in its own case. The offset fits both, as upper keeps the length.
            size_t name = line.find_first_not_of(" \t", first + 4);
            x.file_lines.emplace_back(line_no, name == std::string::npos ? std::string() : line.substr(name));
        }
    }
    return x;
}

// The line of the first FILE that names `name` as the CUE library read it
// (quoted or bare); 0 when none does.
int file_line(const cue_extras& x, const std::string& name) {
    for (const auto& [line, text] : x.file_lines) {
        for (std::string quote : {"", "\"", "'"}) {
            std::string named = quote + name;
            if (text.compare(0, named.size(), named) != 0) continue;
            // The name must end here, so A.BIN does not match a line naming A.BIN2. For "A.BIN" in
            // double quotes, the closing quote is what follows; the end of the line counts as a
            // space.
            char after = text.size() > named.size() ? text[named.size()] : ' ';
            if (after == ' ' || after == '\t' || (!quote.empty() && after == quote[0])) return line;
        }
    }
    return 0;
}

bool track_format_of(enum TrackMode mode, track_format& out) {
    switch (mode) {
    case MODE_AUDIO: out = track_format::audio; return true;
    case MODE_MODE1: out = track_format::mode1_cooked; return true;
    case MODE_MODE1_RAW: out = track_format::mode1_raw; return true;
    case MODE_MODE2_RAW: out = track_format::mode2_raw; return true;
    default: return false;
    }
}

struct cd_deleter {
    void operator()(Cd* cd) const { if (cd) cd_delete(cd); }
};

}  // namespace

// Runs in two passes over the tracks: the first resolves and checks all file names, the second
// opens files and assigns addresses. Any failure returns early, and the partly built disc closes
// the files it had opened.
disc_open_result open_cue_sheet(const std::string& cue_text, const std::string& base_dir,
                                const std::string& machine_dir) {
    cue_extras extras = scan_cue_extras(cue_text);
    // The library keeps the first 99 tracks and drops the rest without a word.
    if (extras.session_of_track.size() > size_t(MAX_TRACKS)) return fail("the CUE sheet has more than 99 tracks");
    std::unique_ptr<Cd, cd_deleter> cd(parse_cue_quietly(cue_text));
    if (!cd) return fail("the CUE sheet cannot be read");
    int n = cd_get_ntrack(cd.get());
    if (n < 1 || n > MAX_TRACKS) return fail("the CUE sheet has no tracks or more than 99");

    // Every track file is the machine folder's own before anything about a
    // track is looked at: a file outside is never opened, whatever else is wrong.
    const std::string& root = machine_dir.empty() ? base_dir : machine_dir;
    // Indexed by track number, which starts at 1, so slot 0 stays unused.
    std::vector<std::string> track_paths(size_t(n) + 1);
    for (int i = 1; i <= n; ++i) {
        const char* name = track_get_filename(cd_get_track(cd.get(), i));
        if (!name) continue;  // said below, in track order
        track_paths[size_t(i)] = machine_folder_path(root, base_dir, name);
        if (track_paths[size_t(i)].empty()) {
            disc_open_result r = fail("track file \"" + std::string(name) + "\" is outside the machine directory");
            r.line = file_line(extras, name);
            return r;
        }
    }

    auto d = std::make_unique<cd_disc>();
    d->catalog = extras.catalog;
    std::vector<std::string> file_names;
    // The next free disc address. It moves forward through gaps, pregaps and tracks, and ends as
    // the lead-out.
    uint32_t cursor = 0;
    for (int i = 1; i <= n; ++i) {
        Track* tr = cd_get_track(cd.get(), i);
        cd_track t;
        t.number = uint8_t(i);
        // Falls back to session 1 if the scan found fewer TRACK lines than the library found
        // tracks.
        t.session = size_t(i - 1) < extras.session_of_track.size() ? extras.session_of_track[size_t(i - 1)] : 1;
        if (!track_format_of(track_get_mode(tr), t.format))
            return fail("track " + std::to_string(i) + ": sector mode not supported");
        t.file_sector_bytes = sector_bytes_of(t.format);
        const char* name = track_get_filename(tr);
        if (!name) return fail("track " + std::to_string(i) + ": no FILE");
        // Tracks that name the same file share one open stream. file_names and d->files grow
        // together, so a position in one is valid in the other.
        auto known = std::find(file_names.begin(), file_names.end(), name);
        if (known == file_names.end()) {
            const std::string& full = track_paths[size_t(i)];
            if (std::string why = not_a_file(full); !why.empty()) return fail(why);
            std::unique_ptr<std::FILE, file_closer> f(std::fopen(full.c_str(), "rb"));
            if (!f) return fail(full + ": cannot open the track file");
            d->files.push_back(std::move(f));
            file_names.emplace_back(name);
            known = file_names.end() - 1;
        }
        t.file = int(known - file_names.begin());

        // The i > 1 test also keeps back() from being called on an empty list.
        bool new_session = i > 1 && t.session != d->tracks.back().session;
        if (new_session) cursor = d->tracks.back().end_lba + CD_SESSION_GAP_SECTORS;
        long index1 = track_get_start(tr);
        long index0 = track_get_index(tr, 0);
        long silent = track_get_zero_pre(tr);
        t.index0_lba = cursor;
        // The pregap is stored in the file, so the stored run begins at INDEX 00. With cursor and
        // index0 at 4500 and index1 at 4650, index0_lba is 4500, start_lba is 4650 and the file
        // offset is 4500 sectors.
        if (index0 >= 0 && index0 <= index1) {
            cursor += uint32_t(index1 - index0);
            t.file_first_lba = t.index0_lba;
            t.file_offset = uint64_t(index0) * t.file_sector_bytes;
        } else {
            // Silence from PREGAP takes up addresses but no file bytes. With cursor 1000 and 150
            // silent sectors, index0_lba is 1000 while start_lba and file_first_lba are 1150, so
            // read_stored gives zeros between. The first track and a new session do not add it.
            if (silent > 0 && !new_session && i > 1) cursor += uint32_t(silent);
            t.file_first_lba = cursor;
            t.file_offset = uint64_t(index1) * t.file_sector_bytes;
        }
        t.start_lba = cursor;
        long length = track_get_length(tr);
        // With no length from the library, the track runs to the end of its file. A file of 1000
        // sectors with index1 at 150 gives 850; a failed size query gives 0 and is refused below.
        if (length < 0) {
            int64_t bytes = file_size(d->files[size_t(t.file)].get());
            int64_t after = bytes - int64_t(uint64_t(index1) * t.file_sector_bytes);
            length = after > 0 ? long(after / t.file_sector_bytes) : 0;
        }
        // A track with no sectors cannot be on a disc: its table of contents
        // would hold two tracks at one address.
        if (length <= 0) return fail("track " + std::to_string(i) + ": no sectors");
        // The library counts a track up to the next one's INDEX 00; that pregap
        // belongs to the next track here.
        t.end_lba = t.start_lba + uint32_t(length);
        if (t.end_lba > CD_MAX_SECTORS * 2) return fail("track " + std::to_string(i) + ": too long");
        cursor = t.end_lba;
        d->tracks.push_back(t);
    }
    d->leadout_lba = cursor;
    return disc_open_result{std::move(d), {}};
}

// The choice rests on the last four characters of the path, in either case, never on the contents.
disc_open_result open_disc_image(const std::string& path, const std::string& machine_dir) {
    std::string u = upper(path);
    if (u.size() >= 4 && u.compare(u.size() - 4, 4, ".CUE") == 0) {
        if (std::string why = not_a_file(path); !why.empty()) return fail(why);
        std::string text;
        if (!read_whole_text(path, text)) return fail(path + ": cannot open the CUE sheet");
        if (text.size() > MAX_CUE_BYTES) return fail(path + ": too long for a CUE sheet");
        disc_open_result r = open_cue_sheet(text, dir_of(path), machine_dir);
        if (!r.disc) {
            std::string where = path;
            // Yields a prefix such as "disc.cue:3", so the message points at the line when one is
            // known.
            if (r.line > 0) where += ':' + std::to_string(r.line);
            return fail(where + ": " + r.error);
        }
        // Set here because open_cue_sheet sees only text and has no path to record.
        r.disc->path = path;
        return r;
    }
    return open_iso(path);
}

// The range starts at index0_lba, so a pregap sector belongs to the track after it. The pointer is
// into d.tracks and lasts only as long as that vector is unchanged.
const cd_track* track_at(const cd_disc& d, uint32_t lba) {
    for (const cd_track& t : d.tracks)
        if (lba >= t.index0_lba && lba < t.end_lba) return &t;
    return nullptr;
}

const cd_track* track_number(const cd_disc& d, uint8_t number) {
    for (const cd_track& t : d.tracks)
        if (t.number == number) return &t;
    return nullptr;
}

uint8_t last_session(const cd_disc& d) { return d.tracks.empty() ? 1 : d.tracks.back().session; }

const cd_track* first_track_of_session(const cd_disc& d, uint8_t session) {
    for (const cd_track& t : d.tracks)
        if (t.session == session) return &t;
    return nullptr;
}

bool has_data_track(const cd_disc& d) {
    return std::any_of(d.tracks.begin(), d.tracks.end(), [](const cd_track& t) { return t.format != track_format::audio; });
}

bool has_audio_track(const cd_disc& d) {
    return std::any_of(d.tracks.begin(), d.tracks.end(), [](const cd_track& t) { return t.format == track_format::audio; });
}

// out2048 needs room for 2048 bytes. It is left untouched for out_of_range and not_data, and
// zeroed on read_error.
sector_status read_cooked_sector(const cd_disc& d, uint32_t lba, std::span<uint8_t> out2048) {
    const cd_track* t = track_at(d, lba);
    if (!t) return sector_status::out_of_range;
    if (t->format == track_format::audio) return sector_status::not_data;
    if (t->format == track_format::mode1_cooked)
        return read_stored(d, *t, lba, out2048.first(CD_COOKED_SECTOR_BYTES)) ? sector_status::ok : sector_status::read_error;
    // The whole stored sector is read, then only its user part is copied out; the EDC and parity
    // are not checked.
    std::array<uint8_t, CD_RAW_SECTOR_BYTES> raw;
    if (!read_stored(d, *t, lba, raw)) {
        std::fill(out2048.begin(), out2048.begin() + CD_COOKED_SECTOR_BYTES, 0);
        return sector_status::read_error;
    }
    std::memcpy(out2048.data(), raw.data() + user_data_offset(t->format), CD_COOKED_SECTOR_BYTES);
    return sector_status::ok;
}

uint32_t read_sector_run(const cd_disc& d, uint32_t lba, uint32_t count, bool raw, std::vector<uint8_t>& out) {
    const cd_track* t = track_at(d, lba);
    // A run must start on a stored sector, so a silent pregap returns 0 and is left to the
    // single-sector readers.
    if (!t || (!raw && t->format == track_format::audio) || t->file < 0 || lba < t->file_first_lba) return 0;
    // track_at guarantees lba < end_lba, so this cannot wrap. At lba 990 of a track ending at
    // 1000, a request for 16 becomes 10.
    count = std::min(count, t->end_lba - lba);
    uint32_t size = raw ? CD_RAW_SECTOR_BYTES : CD_COOKED_SECTOR_BYTES;
    out.resize(size_t(count) * size);
    // Stored and wanted sizes agree, so the host reads straight into out. On a return of 0 the
    // contents of out mean nothing, even though it may have been resized.
    if (t->file_sector_bytes == size) return read_stored(d, *t, lba, out) ? count : 0;
    std::vector<uint8_t> stored(size_t(count) * t->file_sector_bytes);
    if (!read_stored(d, *t, lba, stored)) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        std::span<const uint8_t> from(stored.data() + size_t(i) * t->file_sector_bytes, t->file_sector_bytes);
        std::span<uint8_t> to(out.data() + size_t(i) * size, size);
        if (raw) build_mode1_sector(lba + i, from, to);  // a cooked track
        else std::memcpy(to.data(), from.data() + user_data_offset(t->format), CD_COOKED_SECTOR_BYTES);
    }
    return count;
}

sector_status read_raw_sector(const cd_disc& d, uint32_t lba, std::span<uint8_t> out2352) {
    const cd_track* t = track_at(d, lba);
    if (!t) return sector_status::out_of_range;
    // Audio and raw data sectors go out exactly as stored, silent pregaps as zeros.
    if (t->format != track_format::mode1_cooked)
        return read_stored(d, *t, lba, out2352.first(CD_RAW_SECTOR_BYTES)) ? sector_status::ok : sector_status::read_error;
    std::array<uint8_t, CD_COOKED_SECTOR_BYTES> user;
    // Stops before building, since a sector made around failed data would carry a matching EDC and
    // look genuine.
    if (!read_stored(d, *t, lba, user)) {
        std::fill(out2352.begin(), out2352.begin() + CD_RAW_SECTOR_BYTES, 0);
        return sector_status::read_error;
    }
    build_mode1_sector(lba, user, out2352);
    return sector_status::ok;
}

// The order is fixed: header and data first, then the EDC over them, then P, then Q. out must not
// overlap user2048, because it is cleared before the data is copied.
void build_mode1_sector(uint32_t lba, std::span<const uint8_t> user2048, std::span<uint8_t> out) {
    // Also supplies the zeros at both ends of the sync pattern and the 8 zero bytes after the EDC,
    // which the parities cover.
    std::fill(out.begin(), out.begin() + CD_RAW_SECTOR_BYTES, 0);
    std::fill(out.begin() + 1, out.begin() + 11, 0xFF);
    msf a = lba_to_msf(lba);
    out[12] = to_bcd(a.minute);
    out[13] = to_bcd(a.second);
    out[14] = to_bcd(a.frame);
    out[15] = 1;  // mode
    std::memcpy(out.data() + CD_MODE1_DATA_OFFSET, user2048.data(), CD_COOKED_SECTOR_BYTES);
    const ecc_tables& t = tables();
    uint32_t edc = 0;
    // Covers sync, header and user data, bytes 0 to 0x80F, and is stored low byte first.
    for (uint32_t i = 0; i < MODE1_EDC_OFFSET; ++i) edc = (edc >> 8) ^ t.edc[(edc ^ out[i]) & 0xFF];
    for (int i = 0; i < 4; ++i) out[MODE1_EDC_OFFSET + i] = uint8_t(edc >> (8 * i));
    // P covers 86 * 24 = 2064 bytes from the header to just before P itself. Q covers 52 * 43 =
    // 2236 bytes, which takes in the 172 bytes of P, so P must be finished first.
    ecc_compute(out.data() + CD_RAW_SYNC_BYTES, 86, 24, 2, 86, out.data() + MODE1_P_PARITY_OFFSET);
    ecc_compute(out.data() + CD_RAW_SYNC_BYTES, 52, 43, 86, 88, out.data() + MODE1_Q_PARITY_OFFSET);
}

}  // namespace pc
