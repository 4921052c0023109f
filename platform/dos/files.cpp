// INT 21h file, directory and drive services over the drives' host folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/dos/internal.h"
#include "platform/realmode/dos_find.h"

namespace pc {

namespace {

constexpr uint8_t ATTR_READONLY = 0x01, ATTR_HIDDEN = 0x02, ATTR_SYSTEM = 0x04, ATTR_LABEL = 0x08,
                  ATTR_DIRECTORY = 0x10, ATTR_ARCHIVE = 0x20;
// Handles 0 to 4 are set up by dos_files_init and are never handed out or closed by a program.
constexpr int FIRST_FILE_HANDLE = 5;

// Find first/next state in the reserved bytes of the caller's DTA; the entry
// found follows them (platform/realmode/dos_find.h).
constexpr field DTA_DRIVE{"drive", 0, 1};
// Name and extension as in an FCB: 8 + 3 characters padded with blanks, no dot.
constexpr field DTA_PATTERN{"pattern", 1, 11};
constexpr field DTA_SEARCH_ATTR{"search_attr", 12, 1};
// The position to try next, counting "." and ".." of a subfolder as 0 and 1.
constexpr field DTA_INDEX{"index", 13, 2};
// A DTA has no room for a host path, so it holds an index into k.search_dirs.
constexpr field DTA_DIR_ID{"dir_id", 15, 2};
static_assert(DTA_DIR_ID.offset + DTA_DIR_ID.width <= FIND_RESERVED.width, "the search state fits DOS's bytes");
// Marks a DTA with no search to continue. svc_find_first keeps the list short enough that no real
// index has this value.
constexpr uint16_t DTA_NO_SEARCH = 0xFFFF;

// Device info words (4400h).
constexpr uint16_t DEVINFO_CONSOLE = 0x80D3, DEVINFO_NUL = 0x8084;
constexpr uint16_t DEVATTR_REMOTE = 0x1000;

far_addr current_dta(dos_kernel& k) {
    dos_process* p = dos_current_process(k);
    // Code that runs with no process active uses the kernel's own DTA.
    return p ? p->dta : k.system_dta;
}

// One byte more than a path may hold, so that an overlong one is refused, not cut.
std::string path_arg(dos_kernel& k, uint16_t seg, uint16_t off) {
    return dos_read_asciiz(k.m->mem, make_far(seg, off), DOS_PATH_MAX + 1);
}

// DOS devices answer under their name in every folder, with any extension.
bool device_name(const std::string& path, dos_file_kind& kind) {
    // Cuts the folder or drive off first, then the extension: C:\DIR\nul.txt leaves NUL. `kind` is
    // set only when the answer is true.
    size_t slash = path.find_last_of("\\/:");
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    last = last.substr(0, last.find('.'));
    for (char& c : last) c = char(toupper(static_cast<unsigned char>(c)));
    // AUX and PRN behave like NUL: writes vanish and reads are at the end at once.
    if (last == "NUL" || last == "AUX" || last == "PRN") {
        kind = dos_file_kind::nul;
        return true;
    }
    if (last == "CON") {
        kind = dos_file_kind::console;
        return true;
    }
    return false;
}

// The lowest free handle, as programs that close and reopen a file expect; -1 when the table is
// full.
int free_handle(dos_kernel& k) {
    for (size_t h = FIRST_FILE_HANDLE; h < k.files.size(); ++h)
        if (!k.files[h].used) return int(h);
    return -1;
}

// Null for a number out of range or not open. The pointer goes into k.files and is good only as
// long as that table is not rebuilt.
dos_open_file* handle_of(dos_kernel& k, uint16_t h) {
    if (h >= k.files.size() || !k.files[h].used) return nullptr;
    return &k.files[h];
}

// Hidden and system have no counterpart in a host file's mode, so they are kept in a list by host
// path.
uint8_t extra_attributes(const dos_kernel& k, const std::string& host_path) {
    for (const auto& [path, attr] : k.extra_attributes)
        if (path == host_path) return attr;
    return 0;
}

void set_extra_attributes(dos_kernel& k, const std::string& host_path, uint8_t attr) {
    auto& list = k.extra_attributes;
    // Removing the old entry first keeps at most one per path. Attribute 0 just removes it, so the
    // list holds nothing but paths with a bit set.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e) { return e.first == host_path; }),
               list.end());
    if (attr) list.emplace_back(host_path, attr);
}

uint8_t attributes_of(const dos_kernel& k, const std::string& host_path, const struct stat& st) {
    uint8_t a = extra_attributes(k, host_path);
    if (S_ISDIR(st.st_mode)) a |= ATTR_DIRECTORY;
    else a |= ATTR_ARCHIVE;
    // Read-only is the missing write permission of the file's owner on the host, for folders as
    // well.
    if (!(st.st_mode & S_IWUSR)) a |= ATTR_READONLY;
    return a;
}

// Packs a time as DOS does. 5 March 1994 gives (14 << 9) | (3 << 5) | 5 = 1C65h; 13:45:31 gives
// 6DAFh, the odd second lost because seconds are stored halved.
void stamp_of(time_t t, uint16_t& date, uint16_t& time) {
    struct tm tm {};
    // UTC here and timegm on the way back, so the host's time zone does not change what programs
    // see.
    gmtime_r(&t, &tm);
    // The date has 7 bits for the years since 1980, hence the limits 1980 and 2107.
    int year = std::clamp(tm.tm_year + 1900, 1980, 2107);
    date = uint16_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

time_t time_of_stamp(uint16_t date, uint16_t time) {
    struct tm tm {};
    tm.tm_year = (date >> 9) + 80;
    // A date of 0 has month 0 and day 0; raising both makes it 1 January 1980 instead of a day in
    // 1979.
    tm.tm_mon = std::max(((date >> 5) & 0x0F) - 1, 0);
    tm.tm_mday = std::max(date & 0x1F, 1);
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    return timegm(&tm);
}

void apply_stamp(int fd, uint16_t date, uint16_t time) {
    struct timespec ts[2];
    // Access and modification time both get the stamp.
    ts[0].tv_sec = ts[1].tv_sec = time_of_stamp(date, time);
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    ::futimens(fd, ts);
}

// A DOS directory entry keeps the time it was made; a host folder's time moves
// with every entry added or removed in it. Kept across such a change, so
// that what DOS reports follows the simulated clock alone.
struct folder_time_kept {
    std::string folder;
    struct stat before {};
    bool known = false;
    explicit folder_time_kept(const std::string& host_folder) : folder(host_folder) {
        // Without a folder or when stat fails, the destructor leaves the folder alone.
        known = !folder.empty() && ::stat(folder.c_str(), &before) == 0;
    }
    // Runs when the service returns, on its error paths too, so the object must be declared before
    // the change on the host is made.
    ~folder_time_kept() {
        if (!known) return;
        struct timespec ts[2] = {before.st_atim, before.st_mtim};
        ::utimensat(AT_FDCWD, folder.c_str(), ts, 0);
    }
    // A copy would restore the time a second time, at a moment of its own.
    folder_time_kept(const folder_time_kept&) = delete;
    folder_time_kept& operator=(const folder_time_kept&) = delete;
};

// Takes over f.fd: it goes into the table, or is closed here when the table is full, so callers
// need not clean up after an error.
int open_handle(dos_kernel& k, dos_open_file f, cpu_regs& r) {
    int h = free_handle(k);
    if (h < 0) {
        if (f.fd >= 0) ::close(f.fd);
        return DOSERR_TOO_MANY_FILES;
    }
    f.used = true;
    // Lets dos_close_owned_files find the file when this program ends.
    f.owner_psp = dos_current_owner(k);
    k.files[size_t(h)] = f;
    r.ax = uint16_t(h);
    return DOS_OK;
}

int open_device(dos_kernel& k, dos_file_kind kind, uint8_t access, cpu_regs& r) {
    dos_open_file f;
    f.kind = kind;
    f.access = access;
    return open_handle(k, f, r);
}

// Reads a line from the console as the CON device does in cooked mode.
uint16_t console_read(dos_kernel& k, far_addr to, uint16_t n) {
    std::string line;
    // Ends a line after 128 keys at most; a backspace uses up a round as well.
    for (int guard = 0; guard < 128; ++guard) {
        cpu_regs r;
        r.ax = 0x0100;  // read with echo, Ctrl-C checked
        // Goes through INT 21h instead of calling the service directly, so the character input
        // takes the same path as a program's own call.
        software_int(*k.m, 0x21, r);
        uint8_t ch = r.al();
        if (ch == 0x0D) break;
        if (ch == 0x08) {
            // Backspace on an empty line has nothing to remove and is not stored either.
            if (!line.empty()) line.pop_back();
            continue;
        }
        line.push_back(char(ch));
    }
    line += "\r\n";
    dos_console_out(k, 0x0A);
    // The count includes the CR and LF: the line AB read with room for 10 answers 4.
    uint16_t count = uint16_t(std::min<size_t>(n, line.size()));
    for (uint16_t i = 0; i < count; ++i) k.m->mem.put8(far_add(to, i), uint8_t(line[i]));
    return count;
}

bool search_matches(uint8_t entry_attr, uint8_t search_attr) {
    // A hidden, system or directory entry shows up only if the search asked for that bit;
    // read-only and archive never keep one out. Entry 12h with search 10h leaves 02h, no match.
    return (entry_attr & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~search_attr) == 0;
}

// Continues a search from the state in the DTA; fills the result or answers 18.
int search_from(dos_kernel& k, far_addr dta) {
    memory& mem = k.m->mem;
    // The state lies in the program's memory, where anything may have overwritten it, so folder
    // index and drive are checked before they are used.
    uint16_t dir_id = uint16_t(get_field(mem, dta, DTA_DIR_ID));
    if (dir_id == DTA_NO_SEARCH || dir_id >= k.search_dirs.size()) return DOSERR_NO_MORE_FILES;
    const std::string host_dir = k.search_dirs[dir_id];
    int drive = int(get_field(mem, dta, DTA_DRIVE));
    if (drive >= 26 || !k.drives[size_t(drive)].present) return DOSERR_NO_MORE_FILES;
    bool root = host_dir == k.drives[size_t(drive)].host_root;
    std::string pattern(11, ' ');
    for (int i = 0; i < 11; ++i) pattern[size_t(i)] = char(mem.get8(far_add(dta, uint32_t(DTA_PATTERN.offset + i))));
    uint8_t search_attr = uint8_t(get_field(mem, dta, DTA_SEARCH_ATTR));

    // A subfolder lists "." and ".." first, as DOS does.
    static const host_entry DOTS[] = {{".", "."}, {"..", ".."}};
    // Counted into the index, so that entry 0 of the listing is position 2 in a subfolder and 0 in
    // the root.
    const uint32_t dots = root ? 0 : 2;
    const std::vector<host_entry>& listed = dos_folder_entries(k, host_dir);
    const uint32_t count = dots + uint32_t(listed.size());
    for (uint32_t index = get_field(mem, dta, DTA_INDEX); index < count; ++index) {
        const host_entry& e = index < dots ? DOTS[index] : listed[index - dots];
        // The two dot names are padded by hand, since their dots are the name itself and do not
        // divide it from an extension.
        std::string fcb = e.dos_name == "." ? ".          " : e.dos_name == ".." ? "..         " : dos_fcb_name(e.dos_name);
        if (!dos_wild_match(pattern, fcb)) continue;
        std::string host = host_dir + "/" + e.host_name;
        struct stat st;
        // An entry gone from the host since the listing is passed over, not reported as an error.
        if (::lstat(host.c_str(), &st) != 0) continue;
        uint8_t attr = attributes_of(k, host, st);
        if (!search_matches(attr, search_attr)) continue;
        uint16_t date = 0, time = 0;
        stamp_of(st.st_mtime, date, time);
        // Points behind this entry, so the next call goes on after it.
        set_field(mem, dta, DTA_INDEX, index + 1);
        set_field(mem, dta, FIND_ATTR, attr);
        set_field(mem, dta, FIND_TIME, time);
        set_field(mem, dta, FIND_DATE, date);
        // Folders show size 0, and a file too big for the 32-bit field shows its largest value.
        set_field(mem, dta, FIND_SIZE, S_ISDIR(st.st_mode) ? 0 : uint32_t(std::min<off_t>(st.st_size, 0xFFFFFFFF)));
        // Clears what a longer name found earlier left behind the new one.
        mem.fill(far_add(dta, FIND_NAME.offset), 0, FIND_NAME.width);
        dos_write_asciiz(mem, far_add(dta, FIND_NAME.offset), e.dos_name);
        return DOS_OK;
    }
    // Leaves the search at its end, so a further call finds nothing either unless the listing has
    // grown.
    set_field(mem, dta, DTA_INDEX, count);
    return DOSERR_NO_MORE_FILES;
}

// In DOS calls 0 is the current drive and 1 is A:, while k.drives counts A: as 0. The result is
// not checked against the 26 drives; callers do that.
int drive_arg(dos_kernel& k, uint8_t dl) { return dl == 0 ? k.current_drive : dl - 1; }

// The name on the host, which may differ from the DOS name. The path must lie below its folder:
// /d/SUB/a.txt in /d/SUB gives a.txt. The root has no name to cut out.
std::string host_name_of(const resolved_path& p) { return p.host_path.substr(p.host_dir.size() + 1); }

// An open file's folder and name on the host.
std::string folder_of(const std::string& host_path) { return host_path.substr(0, host_path.rfind('/')); }
std::string name_of(const std::string& host_path) { return host_path.substr(host_path.rfind('/') + 1); }

}  // namespace

void dos_files_init(dos_kernel& k) {
    k.files.assign(DOS_MAX_FILES, dos_open_file{});
    for (size_t h = 0; h < FIRST_FILE_HANDLE; ++h) {
        k.files[h].used = true;
        // Standard input, output and error are the console; handles 3 and 4 are the null device.
        k.files[h].kind = h <= 2 ? dos_file_kind::console : dos_file_kind::nul;
        k.files[h].access = 2;
    }
}

void dos_close_owned_files(dos_kernel& k, uint16_t owner) {
    for (size_t h = FIRST_FILE_HANDLE; h < k.files.size(); ++h) {
        if (!k.files[h].used || k.files[h].owner_psp != owner) continue;
        // Closing by way of svc_close gives files the program left open their time stamps, as if
        // it had closed them.
        cpu_regs r;
        r.bx = uint16_t(h);
        svc_close(k, r);
    }
}

// Closes the host files without stamping them and empties the standard handles too, so
// dos_files_init has to run before the table is used again.
void dos_files_close_all(dos_kernel& k) {
    for (dos_open_file& f : k.files) {
        if (f.used && f.fd >= 0) ::close(f.fd);
        f = dos_open_file{};
    }
}

namespace {

// Creates or truncates a file (3Ch); a new-only create refuses one that exists (5Ah, 5Bh).
int create_at(dos_kernel& k, const std::string& path, uint8_t attr, bool new_only, cpu_regs& r) {
    dos_file_kind kind;
    // Device names are tried before the path is resolved, so no host file is ever made under one.
    if (device_name(path, kind)) return open_device(k, kind, 2, r);
    resolved_path p;
    if (int err = dos_resolve(k, path, resolve_for::write, false, p)) return err;
    if (p.parts.empty() || p.is_dir || p.is_link) return p.exists && new_only ? DOSERR_FILE_EXISTS : DOSERR_ACCESS_DENIED;
    if (p.exists && new_only) return DOSERR_FILE_EXISTS;
    struct stat st {};
    // Also fills st with the old size, needed below to give back the clusters that truncation
    // frees.
    if (p.exists && ::lstat(p.host_path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) return DOSERR_ACCESS_DENIED;
    // A new name needs a directory entry: a full root or a full disk refuses it.
    if (!p.exists && !dos_room_for_entry(k, p.drive, p.host_dir, 0)) return DOSERR_ACCESS_DENIED;
    // Stands before the open because the folder's time has to be read before a new entry changes
    // it.
    folder_time_kept kept(p.host_dir);
    // With O_EXCL the host itself refuses a name that appeared since the path was resolved. A link
    // in that place is not followed.
    int fd = ::open(p.host_path.c_str(), O_RDWR | O_CREAT | (new_only ? O_EXCL : O_TRUNC) | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        // The host may have changed behind the kept count, so it is dropped and taken anew when
        // next needed.
        dos_space_changed(k, p.drive);
        return new_only && errno == EEXIST ? DOSERR_FILE_EXISTS : DOSERR_ACCESS_DENIED;
    }
    // An existing file keeps its entry and frees its clusters; a new one adds an entry and, being
    // empty, no clusters.
    if (p.exists)
        dos_own_change(k, p.drive, p.host_dir, 0, host_name_of(p), -dos_file_clusters(k, p.drive, uint64_t(st.st_size)));
    else dos_own_change(k, p.drive, p.host_dir, 1, p.parts.back(), 0);
    // Set after the open, so this handle can still write to the file it has just made read-only.
    if (attr & ATTR_READONLY) ::fchmod(fd, 0444);
    set_extra_attributes(k, p.host_path, attr & (ATTR_HIDDEN | ATTR_SYSTEM));
    dos_open_file f;
    f.fd = fd;
    f.access = 2;
    f.drive = p.drive;
    f.host_path = p.host_path;
    // Makes svc_close stamp the file from the simulated clock even if nothing is written to it.
    f.written = true;
    return open_handle(k, f, r);
}

}  // namespace

int svc_create(dos_kernel& k, cpu_regs& r) {  // 3Ch
    return create_at(k, path_arg(k, r.ds, r.dx), uint8_t(r.cx), false, r);
}

int svc_create_new(dos_kernel& k, cpu_regs& r) {  // 5Bh
    return create_at(k, path_arg(k, r.ds, r.dx), uint8_t(r.cx), true, r);
}

// 5Ah: DS:DX holds a folder ending in a backslash and room for the name DOS
// adds, made from the clock and changed until no entry has it.
int svc_create_unique(dos_kernel& k, cpu_regs& r) {
    std::string folder = path_arg(k, r.ds, r.dx);
    // An empty path stays empty and means the current folder; C: stays as it is, the current
    // folder of that drive.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != ':') folder += '\\';
    uint16_t date = 0, time = 0;
    dos_current_stamp(k, date, time);
    // The date fills the upper half and the time the lower, so names made later usually count
    // upwards from there.
    uint32_t seed = uint32_t(date) << 16 | time;
    constexpr int ATTEMPTS = 256;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        // Eight hexadecimal digits and the closing zero.
        char name[9];
        std::snprintf(name, sizeof name, "%08X", unsigned(seed + uint32_t(attempt)));
        std::string path = folder + name;
        if (path.size() > DOS_PATH_MAX) return DOSERR_PATH_NOT_FOUND;
        // Trying to create is also the test whether the name is taken, so nothing can slip in
        // between. Only "exists" leads to another name; any other error goes to the caller.
        int err = create_at(k, path, uint8_t(r.cx), true, r);
        if (err == DOSERR_FILE_EXISTS) continue;
        // The program's buffer is changed only on success; the handle is already in AX.
        if (err == DOS_OK) dos_write_asciiz(k.m->mem, make_far(r.ds, r.dx), path);
        return err;
    }
    return DOSERR_ACCESS_DENIED;
}

int svc_open(dos_kernel& k, cpu_regs& r) {  // 3Dh
    // The low three bits choose read, write or both; the sharing bits above them are not looked
    // at.
    uint8_t access = r.al() & 0x07;
    if (access > 2) return DOSERR_INVALID_ACCESS;
    std::string path = path_arg(k, r.ds, r.dx);
    dos_file_kind kind;
    if (device_name(path, kind)) return open_device(k, kind, access, r);
    resolved_path p;
    if (int err = dos_resolve(k, path, resolve_for::read, false, p)) return err;
    if (!p.exists) return DOSERR_FILE_NOT_FOUND;
    if (p.is_dir) return DOSERR_ACCESS_DENIED;
    struct stat st;
    bool read_only = ::lstat(p.host_path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
    if (access != 0 && read_only) return DOSERR_ACCESS_DENIED;  // the read-only attribute, even for root
    static constexpr int HOST_ACCESS[] = {O_RDONLY, O_WRONLY, O_RDWR};
    // access is 0 to 2 here, so it can index the table directly.
    int fd = ::open(p.host_path.c_str(), HOST_ACCESS[access] | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return DOSERR_ACCESS_DENIED;
    dos_open_file f;
    f.fd = fd;
    f.access = access;
    f.drive = p.drive;
    f.host_path = p.host_path;
    return open_handle(k, f, r);
}

int svc_close(dos_kernel& k, cpu_regs& r) {  // 3Eh
    dos_open_file* f = handle_of(k, r.bx);
    if (!f) return DOSERR_INVALID_HANDLE;
    // Closing one succeeds and changes nothing, so a program cannot lose its console.
    if (r.bx < FIRST_FILE_HANDLE) return DOS_OK;  // the standard handles stay
    if (f->fd >= 0) {
        // A time set by 57h wins over the clock and is applied again here, because writes after
        // that call have moved the host's time.
        if (f->time_set) {
            apply_stamp(f->fd, f->set_date, f->set_time);
        } else if (f->written) {
            uint16_t date = 0, time = 0;
            dos_current_stamp(k, date, time);
            apply_stamp(f->fd, date, time);
        }
        ::close(f->fd);
    }
    *f = dos_open_file{};
    return DOS_OK;
}

int svc_read(dos_kernel& k, cpu_regs& r) {  // 3Fh
    dos_open_file* f = handle_of(k, r.bx);
    if (!f) return DOSERR_INVALID_HANDLE;
    far_addr to = make_far(r.ds, r.dx);
    // Zero bytes read is DOS's sign for the end of a file.
    if (f->kind == dos_file_kind::nul) {
        r.ax = 0;
        return DOS_OK;
    }
    if (f->kind == dos_file_kind::console) {
        r.ax = console_read(k, to, r.cx);
        return DOS_OK;
    }
    if (f->access == 1) return DOSERR_ACCESS_DENIED;
    if (int err = dos_drive_ready(k, f->drive, false)) return err;
    std::vector<uint8_t> buf(r.cx);
    ssize_t got = ::read(f->fd, buf.data(), buf.size());
    if (got < 0) return DOSERR_ACCESS_DENIED;
    k.m->mem.write_block(to, std::span<const uint8_t>(buf.data(), size_t(got)));
    // At most 65535 bytes were asked for, so the count fits AX; 0 means the end of the file.
    r.ax = uint16_t(got);
    return DOS_OK;
}

int svc_write(dos_kernel& k, cpu_regs& r) {  // 40h
    dos_open_file* f = handle_of(k, r.bx);
    if (!f) return DOSERR_INVALID_HANDLE;
    far_addr from = make_far(r.ds, r.dx);
    if (f->kind == dos_file_kind::nul) {
        r.ax = r.cx;
        return DOS_OK;
    }
    if (f->kind == dos_file_kind::console) {
        for (uint16_t i = 0; i < r.cx; ++i) dos_console_out(k, k.m->mem.get8(far_add(from, i)));
        r.ax = r.cx;
        return DOS_OK;
    }
    if (f->access == 0) return DOSERR_ACCESS_DENIED;
    if (int err = dos_drive_ready(k, f->drive, true)) return err;
    dos_folders_sync(k);
    f->written = true;
    struct stat st;
    // Asks the host for the position, which is kept nowhere else; with the size from fstat it
    // decides how many clusters the write adds.
    off_t at = ::lseek(f->fd, 0, SEEK_CUR);
    if (at < 0 || ::fstat(f->fd, &st) != 0) return DOSERR_ACCESS_DENIED;
    if (r.cx == 0) {  // a write of nothing sets the file's end here
        if (at > st.st_size && dos_take_room(k, f->drive, uint64_t(st.st_size), 0, uint32_t(at)) < uint32_t(at))
            return DOSERR_ACCESS_DENIED;
        if (::ftruncate(f->fd, at) != 0) return DOSERR_ACCESS_DENIED;
        // Shrinking from 5000 to 1000 bytes with 2048-byte clusters frees 3 - 1 = 2. When the file
        // grows this is 0, as dos_take_room has charged the new clusters.
        int64_t freed = at < st.st_size ? dos_file_clusters(k, f->drive, uint64_t(st.st_size)) -
                                              dos_file_clusters(k, f->drive, uint64_t(at))
                                        : 0;
        dos_own_change(k, f->drive, folder_of(f->host_path), 0, name_of(f->host_path), -freed);
        r.ax = 0;
        return DOS_OK;
    }
    // On a full disk DOS writes what fits and answers the shorter count.
    uint32_t fits = dos_take_room(k, f->drive, uint64_t(st.st_size), uint64_t(at), r.cx);
    // Sized to what fits, so bytes with no room on the disk are not even fetched from the
    // program's memory.
    std::vector<uint8_t> buf(fits);
    k.m->mem.read_block(from, buf);
    // With no room at all the host is not called, and the program gets a count of 0 without an
    // error.
    ssize_t put = fits ? ::write(f->fd, buf.data(), buf.size()) : 0;
    // Change 0: the clusters were charged by dos_take_room. The call remains needed to announce
    // the file's change as the program's own.
    dos_own_change(k, f->drive, folder_of(f->host_path), 0, name_of(f->host_path), 0);
    if (put < 0) {
        dos_space_changed(k, f->drive);
        return DOSERR_ACCESS_DENIED;
    }
    // The clusters were charged for the full amount, so a short write makes the count too high; it
    // is dropped and taken again later. The failing case above does the same.
    if (size_t(put) < fits) dos_space_changed(k, f->drive);
    r.ax = uint16_t(put);
    return DOS_OK;
}

int svc_seek(dos_kernel& k, cpu_regs& r) {  // 42h
    dos_open_file* f = handle_of(k, r.bx);
    if (!f) return DOSERR_INVALID_HANDLE;
    if (r.al() > 2) return DOSERR_INVALID_FUNCTION;
    // A device has no position; seeking on it succeeds and answers 0.
    if (f->fd < 0) {
        r.ax = r.dx = 0;
        return DOS_OK;
    }
    static constexpr int WHENCE[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // CX:DX is one signed number: FFFFh and FFFEh mean 2 bytes back.
    int32_t offset = int32_t((uint32_t(r.cx) << 16) | r.dx);
    off_t at = ::lseek(f->fd, offset, WHENCE[r.al()]);
    // The host refuses a position before the start of the file.
    if (at < 0) return DOSERR_INVALID_FUNCTION;
    r.ax = uint16_t(at);
    r.dx = uint16_t(uint32_t(at) >> 16);
    return DOS_OK;
}

int svc_delete(dos_kernel& k, cpu_regs& r) {  // 41h
    resolved_path p;
    if (int err = dos_resolve(k, path_arg(k, r.ds, r.dx), resolve_for::write, false, p)) return err;
    if (!p.exists || p.is_dir) return p.is_dir ? DOSERR_ACCESS_DENIED : DOSERR_FILE_NOT_FOUND;
    struct stat st;
    // The size must be read before the file is gone, since its clusters are given back below.
    if (::lstat(p.host_path.c_str(), &st) != 0) return DOSERR_FILE_NOT_FOUND;
    // The host looks at the folder's permissions when a file is removed, not at the file's, so the
    // read-only attribute must be enforced here.
    if (!(st.st_mode & S_IWUSR)) return DOSERR_ACCESS_DENIED;
    folder_time_kept kept(p.host_dir);
    if (::unlink(p.host_path.c_str()) != 0) return DOSERR_ACCESS_DENIED;
    dos_own_change(k, p.drive, p.host_dir, -1, host_name_of(p), -dos_file_clusters(k, p.drive, uint64_t(st.st_size)));
    // Otherwise a later file of the same name would turn up hidden or system.
    set_extra_attributes(k, p.host_path, 0);
    return DOS_OK;
}

int svc_attributes(dos_kernel& k, cpu_regs& r) {  // 43h
    if (r.al() > 1) return DOSERR_INVALID_FUNCTION;
    bool setting = r.al() == 1;
    resolved_path p;
    if (int err = dos_resolve(k, path_arg(k, r.ds, r.dx), setting ? resolve_for::write : resolve_for::read, false, p))
        return err;
    // The root has no entry and therefore no attributes.
    if (!p.exists || p.parts.empty()) return DOSERR_FILE_NOT_FOUND;
    struct stat st;
    if (::lstat(p.host_path.c_str(), &st) != 0) return DOSERR_FILE_NOT_FOUND;
    if (!setting) {
        r.cx = attributes_of(k, p.host_path, st);
        r.ax = r.cx;
        return DOS_OK;
    }
    uint8_t attr = uint8_t(r.cx);
    // Neither bit can be changed on an existing entry, so a request that carries one is refused
    // whole.
    if (attr & (ATTR_LABEL | ATTR_DIRECTORY)) return DOSERR_ACCESS_DENIED;
    mode_t mode = st.st_mode & 07777;
    // Setting read-only removes write permission for everyone; clearing it gives it back to the
    // owner alone. Mode 0664 becomes 0444 and then 0644.
    mode = (attr & ATTR_READONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    if (::chmod(p.host_path.c_str(), mode) != 0) return DOSERR_ACCESS_DENIED;
    // Replaces both bits: one that is not in the request is cleared.
    set_extra_attributes(k, p.host_path, attr & (ATTR_HIDDEN | ATTR_SYSTEM));
    return DOS_OK;
}

int svc_ioctl(dos_kernel& k, cpu_regs& r) {  // 44h
    switch (r.al()) {
        case 0x00: {  // device information of a handle
            dos_open_file* f = handle_of(k, r.bx);
            if (!f) return DOSERR_INVALID_HANDLE;
            // The console and null words have bit 7 set, which marks a device. For a file bit 7 is
            // clear and the low six bits are the drive, A: being 0.
            r.dx = f->kind == dos_file_kind::console ? DEVINFO_CONSOLE
                   : f->kind == dos_file_kind::nul   ? DEVINFO_NUL
                                                     : uint16_t(f->drive & 0x3F);
            r.ax = r.dx;
            return DOS_OK;
        }
        case 0x08: {  // removable media: AX 0 removable, 1 fixed (remote drives answer fixed)
            int d = drive_arg(k, r.bl());
            if (d < 0 || d >= 26 || !k.drives[size_t(d)].present) return DOSERR_INVALID_DRIVE;
            const dos_drive& drive = k.drives[size_t(d)];
            r.ax = drive.removable && !drive.remote ? 0 : 1;
            return DOS_OK;
        }
        case 0x09: {  // remote drive: DX bit 12
            int d = drive_arg(k, r.bl());
            if (d < 0 || d >= 26 || !k.drives[size_t(d)].present) return DOSERR_INVALID_DRIVE;
            r.dx = k.drives[size_t(d)].remote ? DEVATTR_REMOTE : 0;
            return DOS_OK;
        }
        // Other subfunctions are left to the caller of this service to answer.
        default: return SERVICE_UNSUPPORTED;
    }
}

int svc_rename(dos_kernel& k, cpu_regs& r) {  // 56h
    resolved_path from, to;
    if (int err = dos_resolve(k, path_arg(k, r.ds, r.dx), resolve_for::write, false, from)) return err;
    if (!from.exists || from.parts.empty()) return DOSERR_FILE_NOT_FOUND;
    if (int err = dos_resolve(k, path_arg(k, r.es, r.di), resolve_for::write, false, to))
        return err == DOSERR_INVALID_DRIVE ? DOSERR_NOT_SAME_DEVICE : err;
    if (to.drive != from.drive) return DOSERR_NOT_SAME_DEVICE;
    // The new name must be free, and a link in its place counts as taken. rename on the host would
    // replace an existing file silently.
    if (to.exists || to.is_link || to.parts.empty()) return DOSERR_ACCESS_DENIED;
    // Within one folder the entry is only renamed. A move to another needs an entry there, which a
    // full root or disk can refuse.
    if (to.host_dir != from.host_dir && !dos_room_for_entry(k, to.drive, to.host_dir, 0)) return DOSERR_ACCESS_DENIED;
    // Both times are read before the rename, which changes both folders on the host.
    folder_time_kept kept_from(from.host_dir), kept_to(to.host_dir);
    if (::rename(from.host_path.c_str(), to.host_path.c_str()) != 0) return DOSERR_ACCESS_DENIED;
    dos_folders_expect(k, to.host_dir, host_name_of(to));  // reported with the name it leaves
    // The two calls move the entry from one folder's count to the other's. Clusters are 0 because
    // the data stays on the same drive.
    dos_own_change(k, from.drive, from.host_dir, -1, host_name_of(from), 0);
    dos_own_change(k, to.drive, to.host_dir, 1, host_name_of(to), 0);
    // Read before the old path is cleared, then filed under the new one, so a hidden file stays
    // hidden.
    uint8_t extra = extra_attributes(k, from.host_path);
    set_extra_attributes(k, from.host_path, 0);
    set_extra_attributes(k, to.host_path, extra);
    return DOS_OK;
}

int svc_file_time(dos_kernel& k, cpu_regs& r) {  // 57h
    dos_open_file* f = handle_of(k, r.bx);
    if (!f) return DOSERR_INVALID_HANDLE;
    if (r.al() == 0) {
        struct stat st;
        // Devices have no time and answer zeros without an error.
        if (f->fd < 0 || ::fstat(f->fd, &st) != 0) {
            r.cx = r.dx = 0;
            return DOS_OK;
        }
        stamp_of(st.st_mtime, r.dx, r.cx);
        return DOS_OK;
    }
    if (r.al() != 1) return DOSERR_INVALID_FUNCTION;
    if (f->fd < 0) return DOS_OK;
    if (int err = dos_drive_ready(k, f->drive, true)) return err;
    // Remembered as well as applied now: svc_close sets it once more over the effect of any writes
    // in between.
    f->time_set = true;
    f->set_time = r.cx;
    f->set_date = r.dx;
    apply_stamp(f->fd, r.dx, r.cx);
    return DOS_OK;
}

int svc_find_first(dos_kernel& k, cpu_regs& r) {  // 4Eh
    far_addr dta = current_dta(k);
    memory& mem = k.m->mem;
    // Done first, so that after a failed find first a find next reports no more files instead of
    // going on with an older search in the same DTA.
    set_field(mem, dta, DTA_DIR_ID, DTA_NO_SEARCH);
    resolved_path p;
    if (int err = dos_resolve(k, path_arg(k, r.ds, r.dx), resolve_for::read, true, p))
        return err == DOSERR_FILE_NOT_FOUND ? DOSERR_NO_MORE_FILES : err;
    if (p.parts.empty()) return DOSERR_NO_MORE_FILES;  // the root itself is no entry
    uint8_t search_attr = uint8_t(r.cx);
    // Only a search for the label alone ends here; with other bits set the label bit is ignored.
    if (search_attr == ATTR_LABEL) return DOSERR_NO_MORE_FILES;  // the drives carry no label
    // A folder searched before keeps its index, so repeated searches do not make the list longer.
    auto it = std::find(k.search_dirs.begin(), k.search_dirs.end(), p.host_dir);
    size_t dir_id = size_t(it - k.search_dirs.begin());
    if (it == k.search_dirs.end()) {
        // Starting over at this size keeps every index below DTA_NO_SEARCH.
        if (k.search_dirs.size() >= DTA_NO_SEARCH) k.search_dirs.clear();
        dir_id = k.search_dirs.size();
        k.search_dirs.push_back(p.host_dir);
    }
    set_field(mem, dta, DTA_DRIVE, uint32_t(p.drive));
    std::string fcb = dos_fcb_name(p.parts.back());
    for (int i = 0; i < 11; ++i) mem.put8(far_add(dta, uint32_t(DTA_PATTERN.offset + i)), uint8_t(fcb[size_t(i)]));
    set_field(mem, dta, DTA_SEARCH_ATTR, search_attr);
    set_field(mem, dta, DTA_INDEX, 0);
    // Written last, in place of the no-search mark, once the rest of the state is complete.
    set_field(mem, dta, DTA_DIR_ID, uint32_t(dir_id));
    return search_from(k, dta);
}

// Takes nothing from the registers; the DTA alone tells which search goes on, so a program can run
// several by switching DTAs.
int svc_find_next(dos_kernel& k, cpu_regs&) { return search_from(k, current_dta(k)); }  // 4Fh

int svc_mkdir(dos_kernel& k, cpu_regs& r) {  // 39h
    resolved_path p;
    if (int err = dos_resolve(k, path_arg(k, r.ds, r.dx), resolve_for::write, false, p)) return err;
    if (p.exists || p.is_link || p.parts.empty()) return DOSERR_ACCESS_DENIED;
    // The entry, and the new directory's own first cluster.
    if (!dos_room_for_entry(k, p.drive, p.host_dir, 1)) return DOSERR_ACCESS_DENIED;
    folder_time_kept kept(p.host_dir);
    // `kept` above was made first, so the parent folder gets its old time back when the function
    // returns.
    if (::mkdir(p.host_path.c_str(), 0755) != 0) return DOSERR_ACCESS_DENIED;
    dos_own_change(k, p.drive, p.host_dir, 1, p.parts.back(), 1);  // and its own first cluster
    // Files put into the new folder later must be noticed; if it cannot be watched, the drive's
    // kept count is no longer relied on.
    dos_space_watch(k, p.drive, p.host_path);
    // Made now on the machine's clock, as its entry will say.
    uint16_t date = 0, time = 0;
    dos_current_stamp(k, date, time);
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = time_of_stamp(date, time);
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, p.host_path.c_str(), ts, AT_SYMLINK_NOFOLLOW);
    return DOS_OK;
}

int svc_rmdir(dos_kernel& k, cpu_regs& r) {  // 3Ah
    resolved_path p;
    if (int err = dos_resolve(k, path_arg(k, r.ds, r.dx), resolve_for::write, false, p)) return err;
    if (!p.exists || !p.is_dir) return DOSERR_PATH_NOT_FOUND;
    if (p.parts.empty()) return DOSERR_ACCESS_DENIED;
    // Only the current folder itself needs this test. One that contains the current folder is not
    // empty, and the host refuses to remove it.
    if (k.drives[size_t(p.drive)].cwd == p.parts) return DOSERR_CURRENT_DIRECTORY;
    folder_time_kept kept(p.host_dir);
    if (::rmdir(p.host_path.c_str()) != 0) return DOSERR_ACCESS_DENIED;
    // An empty folder holds just its first cluster, the one svc_mkdir charged, so one is given
    // back along with the entry.
    dos_own_change(k, p.drive, p.host_dir, -1, host_name_of(p), -1);
    return DOS_OK;
}

int svc_chdir(dos_kernel& k, cpu_regs& r) {  // 3Bh
    resolved_path p;
    if (int err = dos_resolve(k, path_arg(k, r.ds, r.dx), resolve_for::read, false, p))
        return err == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : err;
    if (!p.exists || !p.is_dir) return DOSERR_PATH_NOT_FOUND;
    // Each drive has its own current folder; the current drive is not changed, even when the path
    // names another.
    k.drives[size_t(p.drive)].cwd = p.parts;
    return DOS_OK;
}

int svc_getcwd(dos_kernel& k, cpu_regs& r) {  // 47h: without the drive and the leading backslash
    int d = drive_arg(k, r.dl());
    if (d < 0 || d >= 26 || !k.drives[size_t(d)].present) return DOSERR_INVALID_DRIVE;
    std::string text;
    // The separator goes only between parts: A and B give A\B, and the root gives an empty string.
    for (const std::string& part : k.drives[size_t(d)].cwd) text += (text.empty() ? "" : "\\") + part;
    // 63 characters and the closing zero fill the 64-byte buffer that DOS programs provide.
    dos_write_asciiz(k.m->mem, make_far(r.ds, r.si), text.substr(0, 63));
    r.ax = 0x0100;
    return DOS_OK;
}

int svc_free_space(dos_kernel& k, cpu_regs& r) {  // 36h: AX = FFFFh for a bad drive, no carry
    constexpr uint32_t BYTES_PER_SECTOR = 512;
    int d = drive_arg(k, r.dl());
    // The range is tested first, so a bad number never reaches dos_drive_ready.
    if (d < 0 || d >= 26 || dos_drive_ready(k, d, false) != DOS_OK) {
        r.ax = 0xFFFF;
        return DOS_OK;
    }
    // Before the count is read, so that a drive with an unwatched folder is walked again for this
    // answer.
    dos_space_refresh(k, d);
    drive_geometry g = dos_geometry(k.drives[size_t(d)]);
    // The default fixed drive answers 16384 / 512 = 32 sectors per cluster.
    r.ax = uint16_t(g.cluster_bytes / BYTES_PER_SECTOR);
    // Neither count is cut by the 16-bit registers, since dos_geometry keeps the total at 65535 or
    // less.
    r.bx = uint16_t(dos_free_clusters(k, d));
    r.cx = BYTES_PER_SECTOR;
    r.dx = uint16_t(g.total_clusters);
    return DOS_OK;
}

}  // namespace pc

namespace pc {

int svc_truename(dos_kernel& k, cpu_regs& r) {  // 60h: DS:SI in, ES:DI 128 bytes out
    // Works on the parsed path alone: this function does not ask whether the file exists, so a
    // name yet to be created gets an answer too.
    int drive = 0;
    std::vector<std::string> parts;
    if (int err = dos_parse_path(k, path_arg(k, r.ds, r.si), true, drive, parts))
        return err == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : err;
    std::string text = dos_path_text(drive, parts);
    // With its closing zero the text must fit the 128 bytes at ES:DI. A longer one is refused, not
    // cut.
    if (text.size() > 127) return DOSERR_PATH_NOT_FOUND;
    dos_write_asciiz(k.m->mem, make_far(r.es, r.di), text);
    return DOS_OK;
}

}  // namespace pc
