// Shared between the kernel's source files; not for programs.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos/kernel.h"

namespace pc {

// ---- names and paths (paths.cpp) ---------------------------------------------
// One path component as DOS stores it: upper-case 8.3, or an error code.
// Wildcards are kept only when allowed; "*" is expanded to '?'s.
int dos_normalize_name(std::string_view in, bool allow_wild, std::string& out);
// "NAME.EXT" → the 11-character directory form ("NAME    EXT").
std::string dos_fcb_name(const std::string& name83);
bool dos_wild_match(const std::string& fcb_pattern, const std::string& fcb_name);

struct host_entry {
    std::string dos_name;   // upper-case 8.3
    std::string host_name;
};
// Whether an upper-case 8.3 name names a DOS device (CON, AUX, PRN, NUL,
// COM1-COM4, LPT1-LPT3), whatever its extension: no disk can hold such a file.
bool dos_device_file_name(const std::string& name83);
// Whether a host name is one DOS can see (an 8.3 name as it stands, no device), and as what.
bool dos_visible_name(const std::string& host, std::string& dos_name);
// The entries of a host folder that DOS can see, sorted by DOS name; symlinks,
// names that are no valid 8.3 name and device names are left out. `shadowed`:
// whether a name was left out for another that differs only in case.
std::vector<host_entry> dos_list_dir(const std::string& host_dir, bool* shadowed = nullptr);

// ---- host folders the kernel keeps (folders.cpp) -----------------------------
// A host folder whatever path reaches it: its device and inode.
using host_identity = std::pair<dev_t, ino_t>;
inline host_identity identity_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// A folder's entries are listed once and kept while the host reports every
// change to it; a change made outside the machine forgets them (and has the
// drive counted again). Without reports every look lists the folder.
struct dos_folder {
    std::string host_dir;           // as last looked up
    host_identity identity{};
    bool listed = false;
    bool shadowed = false;          // a removal lists again: a hidden twin may show
    std::vector<host_entry> entries;
};
// An entry the kernel itself changes: the watch on its folder, its host name.
struct dos_own_entry {
    int watch = -1;
    std::string name;
};
struct dos_folders {
    int reports = -1;               // the host's change reports; -1: none
    std::unordered_map<int, dos_folder> by_watch;
    std::map<host_identity, int> watch_by_identity;
    std::vector<dos_own_entry> own_entries;  // said since reports were last taken
    std::vector<host_entry> unkept; // the last listing no watch keeps
    std::array<bool, 26> drive_watched{};  // every folder its count walked is watched
    std::array<host_identity, 26> drive_root{};  // each drive's folder as its count found it
    ~dos_folders();
};
dos_folders& dos_folders_of(dos_kernel& k);
// A host folder's entries as dos_list_dir gives them; valid until the next
// look. `watched`: whether they are kept and changes to the folder reported.
const std::vector<host_entry>& dos_folder_entries(dos_kernel& k, const std::string& host_dir,
                                                 bool* watched = nullptr);
// The entry for an upper-case 8.3 name, or null; valid until the next look.
const host_entry* dos_folder_find(dos_kernel& k, const std::string& host_dir, const std::string& name83);
// Takes in the changes made outside the machine since the last look.
void dos_folders_sync(dos_kernel& k);
// The kernel changes (or has changed) the entry `host_name` of `host_dir`:
// until reports are next taken, a report of it is its own.
void dos_folders_expect(dos_kernel& k, const std::string& host_dir, const std::string& host_name);
// Takes in the reports since the last look: those of entries the kernel said
// it changes are its own, through `drive`; any other is an outside change.
void dos_folders_own(dos_kernel& k, int drive);
// The kernel's own change to `host_name` in a folder through `drive`: added
// (+1), removed (-1) or changed in place (0). The entries before and after;
// false when the folder is not kept.
bool dos_folder_note(dos_kernel& k, int drive, const std::string& host_dir, int added, const std::string& host_name,
                     size_t& before, size_t& after);

constexpr size_t DOS_PATH_MAX = 127;  // a path argument's length without its terminator

// A DOS path made absolute (drive, upper-case components) without touching the
// disk; 0 or the DOS error.
int dos_parse_path(const dos_kernel& k, std::string_view path, bool allow_wild, int& drive,
                   std::vector<std::string>& parts);

enum class resolve_for { read, write };
struct resolved_path {
    int drive = 0;                    // 0 = A:
    std::vector<std::string> parts;   // absolute, upper-case
    std::string host_dir;             // host folder that holds the last part
    std::string host_path;            // host path of the last part (may not exist)
    bool exists = false;
    bool is_dir = false;
    bool is_link = false;             // a symlink: never followed, never replaced
};
// Resolves a DOS path on a mapped drive; raises INT 24h for a drive without a
// diskette, and for a write-protected diskette when `purpose` is write.
// Returns 0 or the DOS error (3 for a missing folder on the way).
int dos_resolve(dos_kernel& k, std::string_view path, resolve_for purpose, bool allow_wild,
                resolved_path& out);
// Checks the drive is ready (INT 24h when not); 0 or the DOS error.
int dos_drive_ready(dos_kernel& k, int drive, bool for_write);
std::string dos_path_text(int drive, const std::vector<std::string>& parts);

// ---- drive capacity (capacity.cpp) ---------------------------------------------------
struct drive_geometry {
    uint32_t cluster_bytes = 0;
    uint32_t total_clusters = 0;
    uint32_t root_entries = 0;   // the root directory's fixed number of entries
};
drive_geometry dos_geometry(const dos_drive& d);
uint32_t dos_free_clusters(dos_kernel& k, int drive);
// The drive's folder changed in a way a write's count does not follow.
void dos_space_changed(dos_kernel& k, int drive);
// Before the drive's free space is told: counted afresh unless changes made
// outside the machine are reported for every folder of the drive.
void dos_space_refresh(dos_kernel& k, int drive);
// Clusters a file of `bytes` takes on the drive.
int64_t dos_file_clusters(const dos_kernel& k, int drive, uint64_t bytes);
// After the kernel's own change to the entry `host_name` of `host_dir`: added
// (+1), removed (-1) or neither (0), and `clusters` of data taken (or freed, < 0).
// The folder's kept entries and the drive's count follow it.
void dos_own_change(dos_kernel& k, int drive, const std::string& host_dir, int added, const std::string& host_name,
                    int64_t clusters);
// A folder the kernel made: watched from the start, so that what is put
// there from outside counts.
void dos_space_watch(dos_kernel& k, int drive, const std::string& host_dir);
// Whether a new entry fits in `host_dir` (a directory may need one more
// cluster), with `more_clusters` free besides (a new directory's own one).
bool dos_room_for_entry(dos_kernel& k, int drive, const std::string& host_dir, uint32_t more_clusters);
// How many of `n` bytes written at `at` into a file of `size` bytes fit;
// the space they take is counted as used.
uint32_t dos_take_room(dos_kernel& k, int drive, uint64_t size, uint64_t at, uint32_t n);

// ---- critical errors (kernel.cpp) ------------------------------------------------
constexpr uint8_t CRIT_WRITE_PROTECT = 0, CRIT_NOT_READY = 2;
// Calls INT 24h; returns the handler's answer (0 ignore, 1 retry, 2 abort, 3 fail).
uint8_t dos_critical_error(dos_kernel& k, int drive, uint8_t code, bool writing);
// The error a failed call returns: the handler's own code (hardretn), else `error`.
int dos_critical_failure(dos_kernel& k, int error);
// Ctrl-Break: INT 23h when one is pending (console calls).
void dos_check_break(dos_kernel& k);

// ---- memory arena (arena.cpp) ----------------------------------------------------
void dos_arena_init(dos_kernel& k);
int dos_mem_alloc(dos_kernel& k, uint16_t paragraphs, uint16_t owner, uint16_t& segment, uint16_t& largest);
int dos_mem_free(dos_kernel& k, uint16_t segment);
int dos_mem_resize(dos_kernel& k, uint16_t segment, uint16_t paragraphs, uint16_t& largest);
uint16_t dos_mem_largest(dos_kernel& k);
void dos_mem_set_owner(dos_kernel& k, uint16_t segment, uint16_t owner);
void dos_mem_free_owned(dos_kernel& k, uint16_t owner);
// Takes a system block so that the largest free block is exactly `paragraphs`.
void dos_mem_leave_free(dos_kernel& k, uint16_t paragraphs);
uint16_t dos_current_owner(dos_kernel& k);

// ---- INT 21h services ------------------------------------------------------------
// A service answers DOS_OK, a DOS error code, or SERVICE_UNSUPPORTED.
constexpr int SERVICE_UNSUPPORTED = -1;
using dos_service = int (*)(dos_kernel& k, cpu_regs& r);

// Files and directories (files.cpp).
int svc_create(dos_kernel& k, cpu_regs& r);
int svc_create_new(dos_kernel& k, cpu_regs& r);
int svc_create_unique(dos_kernel& k, cpu_regs& r);
int svc_open(dos_kernel& k, cpu_regs& r);
int svc_close(dos_kernel& k, cpu_regs& r);
int svc_read(dos_kernel& k, cpu_regs& r);
int svc_write(dos_kernel& k, cpu_regs& r);
int svc_delete(dos_kernel& k, cpu_regs& r);
int svc_seek(dos_kernel& k, cpu_regs& r);
int svc_attributes(dos_kernel& k, cpu_regs& r);
int svc_ioctl(dos_kernel& k, cpu_regs& r);
int svc_rename(dos_kernel& k, cpu_regs& r);
int svc_file_time(dos_kernel& k, cpu_regs& r);
int svc_find_first(dos_kernel& k, cpu_regs& r);
int svc_find_next(dos_kernel& k, cpu_regs& r);
int svc_mkdir(dos_kernel& k, cpu_regs& r);
int svc_rmdir(dos_kernel& k, cpu_regs& r);
int svc_chdir(dos_kernel& k, cpu_regs& r);
int svc_getcwd(dos_kernel& k, cpu_regs& r);
int svc_free_space(dos_kernel& k, cpu_regs& r);
int svc_truename(dos_kernel& k, cpu_regs& r);
void dos_close_owned_files(dos_kernel& k, uint16_t owner);
void dos_files_init(dos_kernel& k);
void dos_files_close_all(dos_kernel& k);

// Memory (arena.cpp).
int svc_alloc(dos_kernel& k, cpu_regs& r);
int svc_free(dos_kernel& k, cpu_regs& r);
int svc_resize(dos_kernel& k, cpu_regs& r);

// Programs (exec.cpp).
int svc_exec(dos_kernel& k, cpu_regs& r);
int svc_terminate(dos_kernel& k, cpu_regs& r);
int svc_keep(dos_kernel& k, cpu_regs& r);
int svc_return_code(dos_kernel& k, cpu_regs& r);
int svc_get_psp(dos_kernel& k, cpu_regs& r);
void dos_unload_modules(dos_kernel& k);

// The DOS clock as a directory stamp.
void dos_current_stamp(const dos_kernel& k, uint16_t& date, uint16_t& time);


}  // namespace pc
