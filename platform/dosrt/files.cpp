// Files, directories and drives: INT 21h calls with their buffers in a
// transfer slot of DOS memory.
#include <algorithm>
#include <cstring>
#include <span>

#include "platform/dosrt/runtime_state.h"
#include "platform/realmode/dos_find.h"

namespace dos {

using namespace detail;

namespace {

// Issues the DOS file, directory and drive calls by loading registers and running INT 21h. Where
// DOS needs a path or buffer, the call holds a transfer slot: data is copied in, DOS works on the
// slot, and results are copied out before the slot is released. The path helpers serve the calls
// that take a single path, find_call runs both steps of a directory search, and handle_io moves
// one chunk of a read or write. The error constants are for failures found here rather than
// reported by DOS.
constexpr int ERR_NO_MEMORY = 8;
constexpr int ERR_PATH_NOT_FOUND = 3;
constexpr int ERR_INVALID_DRIVE = 15;

// A call that takes one path in DS:DX; the registers come back in r.
int path_call(uint16_t ax, const char* path, uint16_t cx, regs& r) {
    // If no slot is free or the path does not fit, DOS is not called and r stays as the caller
    // passed it.
    transfer t;
    if (!t.ok()) return ERR_NO_MEMORY;
    if (!t.put_string(0, path)) return ERR_PATH_NOT_FOUND;
    r.ax = ax;
    r.cx = cx;
    r.ds = t.seg();
    r.dx = t.off();
    return int21(r);
}

int path_call(uint16_t ax, const char* path, uint16_t cx = 0) {
    regs r;
    return path_call(ax, path, cx, r);
}

int handle_call(uint16_t ax, const char* path, uint16_t cx, int& handle) {
    regs r;
    int err = path_call(ax, path, cx, r);
    // AX is the handle only on success; after an error it is the error code, so the caller's
    // handle is left alone.
    if (!err) handle = r.ax;
    return err;
}

// The DTA as find first/next leave it, field by field.
void put_ffblk(far_addr at, const ffblk& f) {
    // Fields are placed by the record's own offsets because ffblk may be padded: the DOS record
    // has the size at offset 26, while a compiler aligning to 4 bytes puts it at 28 in the struct.
    uint8_t raw[pc::FIND_RECORD_BYTES] = {};
    std::span<uint8_t> rec(raw);
    std::memcpy(raw + pc::FIND_RESERVED.offset, f.reserved, sizeof f.reserved);
    pc::set_field(rec, pc::FIND_ATTR, f.attrib);
    pc::set_field(rec, pc::FIND_TIME, f.time);
    pc::set_field(rec, pc::FIND_DATE, f.date);
    pc::set_field(rec, pc::FIND_SIZE, f.size);
    std::memcpy(raw + pc::FIND_NAME.offset, f.name, sizeof f.name);
    far_write(at, raw, sizeof raw);
}

void get_ffblk(far_addr at, ffblk& f) {
    uint8_t raw[pc::FIND_RECORD_BYTES];
    far_read(at, raw, sizeof raw);
    std::span<const uint8_t> rec(raw);
    std::memcpy(f.reserved, raw + pc::FIND_RESERVED.offset, sizeof f.reserved);
    f.attrib = uint8_t(pc::get_field(rec, pc::FIND_ATTR));
    f.time = uint16_t(pc::get_field(rec, pc::FIND_TIME));
    f.date = uint16_t(pc::get_field(rec, pc::FIND_DATE));
    f.size = pc::get_field(rec, pc::FIND_SIZE);
    std::memcpy(f.name, raw + pc::FIND_NAME.offset, sizeof f.name);
    // Ends the name even if the record held 13 nonzero bytes.
    f.name[sizeof f.name - 1] = 0;
}

// Runs a find call with the DTA in a transfer slot, the caller's DTA kept.
int find_call(const char* pattern, uint8_t attributes, ffblk& f, bool first) {
    transfer t;
    if (!t.ok()) return ERR_NO_MEMORY;
    regs r;
    // 2Fh returns the current DTA in ES:BX. It is saved because the search points DOS at the slot,
    // which is given up on return.
    r.ax = 0x2F00;
    int21(r);
    far_addr saved_dta = MK_FP(r.es, r.bx);
    if (first) {
        // The pattern sits behind the record, so DOS can fill in the record at the slot's start
        // without overwriting it. Returning here is harmless to the DTA, which has not been moved
        // yet.
        if (!t.put_string(pc::FIND_RECORD_BYTES + 1, pattern)) return ERR_PATH_NOT_FOUND;
    } else {
        // The search position lives in the record's reserved bytes, so the record goes back into
        // the slot before DOS is asked for the next match.
        put_ffblk(t.at(), f);
    }
    r = regs{};
    r.ax = 0x1A00;
    r.ds = t.seg();
    r.dx = t.off();
    int21(r);
    r = regs{};
    r.ax = first ? 0x4E00 : 0x4F00;
    r.cx = attributes;
    r.ds = t.seg();
    r.dx = t.off(pc::FIND_RECORD_BYTES + 1);
    int err = int21(r);
    // Copied out on failure too, so the contents of f count only after a 0 result.
    get_ffblk(t.at(), f);
    // The search result is already in err, so restoring the DTA cannot disturb it.
    r = regs{};
    r.ax = 0x1A00;
    r.ds = FP_SEG(saved_dta);
    r.dx = FP_OFF(saved_dta);
    int21(r);
    return err;
}

// One read (3Fh) or write (40h) of `count` bytes at the transfer slot.
int handle_io(uint16_t ax, int handle, const transfer& t, uint16_t count, uint16_t& moved) {
    regs r;
    r.ax = ax;
    r.bx = uint16_t(handle);
    r.cx = count;
    r.ds = t.seg();
    r.dx = t.off();
    int err = int21(r);
    // After an error AX is a code, not a byte count.
    moved = err ? 0 : r.ax;
    return err;
}

int drive_call(uint16_t ax, int drive, regs& r) {
    r.ax = ax;
    r.bx = uint16_t(drive);
    return int21(r);
}

}  // namespace

// Only the low three bits of mode reach DOS: O_READWRITE gives AX 3D02h, and any higher bits are
// dropped.
int open_file(const char* path, uint8_t mode, int& handle) { return handle_call(uint16_t(0x3D00 | (mode & 7)), path, 0, handle); }

int create_file(const char* path, uint8_t attributes, int& handle) { return handle_call(0x3C00, path, attributes, handle); }

int create_new_file(const char* path, uint8_t attributes, int& handle) {
    return handle_call(0x5B00, path, attributes, handle);
}

int create_unique_file(const char* folder, uint8_t attributes, char* path, size_t size, int& handle) {
    constexpr uint16_t NAME_ROOM = 14;  // a backslash DOS may add, the 8.3 name and its end
    transfer t;
    if (!t.ok()) return ERR_NO_MEMORY;
    // DOS appends the new name to the folder in place, so room is kept for it: the limit is 128 -
    // 14 = 114 bytes with the end, or 113 characters.
    if (!t.put_string(0, folder, 128 - NAME_ROOM)) return ERR_PATH_NOT_FOUND;
    regs r;
    r.ax = 0x5A00;
    r.cx = attributes;
    r.ds = t.seg();
    r.dx = t.off();
    if (int err = int21(r)) return err;
    handle = r.ax;
    char text[129] = {};
    far_read(t.at(), text, 128);
    // The file already exists by now. If its path does not fit the caller's buffer, it is closed
    // and deleted rather than left behind under a name the caller never learns.
    if (std::strlen(text) + 1 > size) {
        close_file(handle);
        delete_file(text);
        return ERR_PATH_NOT_FOUND;
    }
    std::strcpy(path, text);
    return 0;
}

// Works through the slot in chunks, so a request of one slot plus 10 bytes takes two DOS calls. A
// short chunk ends the loop with result 0, so end of file shows only as got < n. An error midway
// leaves got at the bytes already delivered.
int read_file(int handle, void* buf, uint16_t n, uint16_t& got) {
    got = 0;
    transfer t;
    if (!t.ok()) return ERR_NO_MEMORY;
    auto* out = static_cast<uint8_t*>(buf);
    while (got < n) {
        uint16_t chunk = std::min<uint16_t>(uint16_t(n - got), TRANSFER_BYTES);
        uint16_t moved = 0;
        if (int err = handle_io(0x3F00, handle, t, chunk, moved)) return err;
        far_read(t.at(), out + got, moved);
        got = uint16_t(got + moved);
        if (moved < chunk) break;
    }
    return 0;
}

int write_file(int handle, const void* buf, uint16_t n, uint16_t& written) {
    written = 0;
    transfer t;
    if (!t.ok()) return ERR_NO_MEMORY;
    const auto* in = static_cast<const uint8_t*>(buf);
    do {  // a write of 0 bytes still goes to DOS: it sets the file's end
        uint16_t chunk = std::min<uint16_t>(uint16_t(n - written), TRANSFER_BYTES);
        far_write(t.at(), in + written, chunk);
        uint16_t moved = 0;
        if (int err = handle_io(0x4000, handle, t, chunk, moved)) return err;
        written = uint16_t(written + moved);
        // DOS reports a full disk as a short write without an error, so this returns 0 with
        // written < n; callers must compare the two.
        if (moved < chunk) break;
    } while (written < n);
    return 0;
}

int seek_file(int handle, int32_t offset, uint8_t from, uint32_t& position) {
    regs r;
    r.ax = uint16_t(0x4200 | from);
    r.bx = uint16_t(handle);
    // The signed offset is split into CX:DX as two's complement: -1 becomes FFFFh:FFFFh. The new
    // position comes back in DX:AX.
    r.cx = uint16_t(uint32_t(offset) >> 16);
    r.dx = uint16_t(offset);
    int err = int21(r);
    if (!err) position = uint32_t(r.dx) << 16 | r.ax;
    return err;
}

int close_file(int handle) {
    regs r;
    r.ax = 0x3E00;
    r.bx = uint16_t(handle);
    return int21(r);
}

int delete_file(const char* path) { return path_call(0x4100, path); }

int rename_file(const char* from, const char* to) {
    transfer t;
    if (!t.ok()) return ERR_NO_MEMORY;
    // Both paths share one slot, the old name at 0 and the new one at 128, since DOS needs DS:DX
    // and ES:DI valid at the same time.
    if (!t.put_string(0, from) || !t.put_string(128, to)) return ERR_PATH_NOT_FOUND;
    regs r;
    r.ax = 0x5600;
    r.ds = r.es = t.seg();
    r.dx = t.off();
    r.di = t.off(128);
    return int21(r);
}

int get_attributes(const char* path, uint8_t& attributes) {
    regs r;
    int err = path_call(0x4300, path, 0, r);
    if (!err) attributes = uint8_t(r.cx);
    return err;
}

int set_attributes(const char* path, uint8_t attributes) { return path_call(0x4301, path, attributes); }

int get_file_time(int handle, uint16_t& date, uint16_t& time) {
    regs r;
    r.ax = 0x5700;
    r.bx = uint16_t(handle);
    int err = int21(r);
    if (!err) {
        date = r.dx;
        time = r.cx;
    }
    return err;
}

int set_file_time(int handle, uint16_t date, uint16_t time) {
    regs r;
    r.ax = 0x5701;
    r.bx = uint16_t(handle);
    r.cx = time;
    r.dx = date;
    return int21(r);
}

int find_first(const char* pattern, uint8_t attributes, ffblk& f) { return find_call(pattern, attributes, f, true); }

// The pattern and attributes passed here play no part: the search continues from f, which must
// come unchanged from the previous find call.
int find_next(ffblk& f) { return find_call("", 0, f, false); }

int make_dir(const char* path) { return path_call(0x3900, path); }
int remove_dir(const char* path) { return path_call(0x3A00, path); }
int change_dir(const char* path) { return path_call(0x3B00, path); }

int get_cwd(int drive, char* buf, size_t size) {
    transfer t;
    if (!t.ok()) return ERR_NO_MEMORY;
    regs r;
    r.ax = 0x4700;
    r.dx = uint16_t(drive);
    r.ds = t.seg();
    r.si = t.off();
    if (int err = int21(r)) return err;
    char text[65] = {};
    far_read(t.at(), text, 64);
    // DOS gives the path without its leading backslash, so the room needed is the text plus that
    // and the end: DIR takes 3 + 2 = 5 bytes, the root 2.
    if (std::strlen(text) + 2 > size) return ERR_NO_MEMORY;
    buf[0] = '\\';
    std::strcpy(buf + 1, text);
    return 0;
}

int full_path(const char* path, char* buf, size_t size) {
    transfer t;
    if (!t.ok()) return ERR_NO_MEMORY;
    if (!t.put_string(0, path)) return ERR_PATH_NOT_FOUND;
    regs r;
    r.ax = 0x6000;
    r.ds = r.es = t.seg();
    r.si = t.off();
    r.di = t.off(128);
    if (int err = int21(r)) return err;
    // One byte more than is read, so the text is ended even if all 128 bytes are in use.
    char text[129] = {};
    far_read(t.at(128), text, 128);
    if (std::strlen(text) + 1 > size) return ERR_PATH_NOT_FOUND;
    std::strcpy(buf, text);
    return 0;
}

int get_drive() {
    regs r;
    r.ax = 0x1900;
    int21(r);
    return r.al();
}

int set_drive(int drive) {
    regs r;
    r.ax = 0x0E00;
    r.dx = uint16_t(drive);
    int21(r);
    return r.al();
}

int get_disk_free(int drive, disk_free& out) {
    regs r;
    r.ax = 0x3600;
    r.dx = uint16_t(drive);
    int21(r);
    // 36h signals a bad drive by AX = FFFFh instead of carry, so the result of int21 is not used.
    if (r.ax == 0xFFFF) return ERR_INVALID_DRIVE;
    out.sectors_per_cluster = r.ax;
    out.free_clusters = r.bx;
    out.bytes_per_sector = r.cx;
    out.total_clusters = r.dx;
    return 0;
}

int ioctl_removable(int drive, bool& removable) {
    regs r;
    int err = drive_call(0x4408, drive, r);
    // AX 0 means removable media, 1 a fixed disk.
    if (!err) removable = r.ax == 0;
    return err;
}

int ioctl_remote(int drive, bool& remote) {
    regs r;
    int err = drive_call(0x4409, drive, r);
    // Bit 12 of DX marks a remote drive.
    if (!err) remote = (r.dx & 0x1000) != 0;
    return err;
}

// The minor version is in the high byte, so versions cannot be compared as plain numbers: 3.30 is
// 1E03h, which is greater than 5.00 at 0005h.
uint16_t dos_version() {
    regs r;
    r.ax = 0x3000;
    int21(r);
    return r.ax;
}

}  // namespace dos
