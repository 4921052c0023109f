// The DOS kernel of the simulated PC: INT 21h services, the memory arena, the
// drives mapped to host folders, the open file table, program loading (exec
// of program modules), INT 23h/24h and the base of the INT 2Fh multiplexer.
//
// INT 2Fh: the kernel installs the base handler (Windows checks 1600h/4680h);
// other services (PnP manager, MSCDEX) hook INT 2Fh by chaining to the vector
// they find, exactly as a resident program would.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/machine.h"

namespace pc {

enum class windows_mode { none, standard, enhanced };

struct dos_date_time {
    uint16_t year = 1996;
    uint8_t month = 1, day = 1, hour = 8, minute = 0, second = 0;
};

struct dos_settings {
    uint8_t version_major = 6;
    uint8_t version_minor = 22;
    unsigned conventional_kb = 640;   // the arena ends at conventional_kb * 64 paragraphs
    windows_mode windows = windows_mode::none;
    uint8_t windows_major = 3;        // 1600h answer in enhanced mode
    dos_date_time power_on;           // date and time at power-on; the clock runs from there
    // >= 0: when the first program starts, a system block is taken so that exactly
    // this many paragraphs are left in the largest free block.
    int32_t leave_free_paragraphs = -1;
};

// Drive flags for dos_map_drive.
constexpr unsigned DRIVE_REMOVABLE = 1, DRIVE_REMOTE = 2, DRIVE_WRITE_PROTECTED = 4;

struct dos_drive {
    bool present = false;
    bool removable = false;
    bool remote = false;
    bool write_protected = false;
    std::string host_root;         // empty: a removable drive without a diskette
    std::vector<std::string> cwd;  // current directory, upper-case components
    uint32_t size_kb = 0;          // capacity; 0: the fixed default of the drive's kind
    int64_t used_clusters = -1;    // what the folder takes, counted lazily; -1: count again
};

enum class dos_file_kind { disk, nul, console };

struct dos_open_file {
    bool used = false;
    dos_file_kind kind = dos_file_kind::disk;
    int fd = -1;
    uint8_t access = 0;            // 0 read, 1 write, 2 read/write
    uint16_t owner_psp = 0;
    int drive = 0;                 // 0 = A:
    std::string host_path;
    bool written = false;
    bool time_set = false;         // a set_file_time stamp to keep at close
    uint16_t set_date = 0, set_time = 0;
};

struct program_runtime;  // the C runtime's per-program state (platform/dosrt)

struct dos_process {
    uint16_t psp = 0;
    std::string path;              // full DOS path, argv[0]
    std::vector<std::string> argv;
    far_addr dta = 0;
    sim_ns start_ns = 0;
    std::shared_ptr<program_runtime> runtime;
    // What the loader restores when the program ends, however it ends.
    bool saved_interrupts_enabled = true;
    int saved_interrupt_depth = 0;
    int saved_transfer_depth = 0;
    int saved_critical_depth = 0;
};

struct dos_folders;  // host folders' entries the kernel keeps (internal)

struct loaded_module {
    void* handle = nullptr;
};

struct dos_kernel {
    machine* m = nullptr;
    dos_settings settings;
    std::array<dos_drive, 26> drives{};
    int current_drive = 2;  // C:
    std::vector<dos_open_file> files;      // index = handle; 0..4 are the standard handles
    std::vector<dos_process> processes;    // the running program is the last
    uint16_t arena_first = 0;              // first memory control block
    uint16_t arena_end = 0;                // first segment past conventional memory
    bool leave_free_done = false;
    uint8_t last_exit_code = 0, last_exit_type = 0;  // 4Dh
    std::vector<std::pair<std::string, std::string>> master_env;  // the command processor's
    std::vector<std::string> search_dirs;  // find first/next: directories by index in the DTA
    std::vector<std::pair<std::string, uint8_t>> extra_attributes;  // hidden/system by host path
    std::unique_ptr<dos_folders> folders;  // made at the first look into a folder
    int transfer_depth = 0;                // transfer slots in use (nested calls)
    bool break_pending = false;            // Ctrl-Break seen, INT 23h due at the next console call
    uint8_t console_column = 0;            // CON's output column, for its TAB stops
    int critical_depth = 0;
    int critical_return_code = -1;         // set by a handler through hardretn: the failed call's error
    far_addr system_dta = 0;               // DTA while no program runs
    int pending_scan = -1;                 // second byte of an extended key (07h/08h)
    bool break_checking = false;           // 33h BREAK=ON
    // COMSPEC /C: filled by the command processor; unset → system() answers -1.
    std::function<int(machine&, const std::string&)> command_processor;
    // The C runtime's end of a program (flush or close its streams): set by the
    // runtime, which lies above the kernel, when it first gives a program its state.
    void (*program_runtime_end)(dos_kernel& k, dos_process& p, bool resident) = nullptr;
    std::vector<loaded_module> modules;    // kept until power-off: vectors may point into them
    std::shared_ptr<program_runtime> system_runtime;  // the runtime's state while no program runs
    far_addr int21_entry = 0, int2f_entry = 0, int24_entry = 0, int23_entry = 0;

    ~dos_kernel();
};

// Layout of the kernel's low memory.
constexpr uint16_t DOS_DEVICE_SEGMENT = 0x0060;    // block device header seen by INT 24h (BP:SI)
constexpr uint16_t DOS_TRANSFER_SEGMENT = 0x0100;  // transfer slots for the runtime's buffers
constexpr uint16_t DOS_TRANSFER_SLOT_BYTES = 0x2000;
constexpr int DOS_TRANSFER_SLOTS = 6;
constexpr uint16_t DOS_ARENA_START = 0x0D00;       // first memory control block
constexpr uint16_t DOS_SYSTEM_OWNER = 0x0008;      // owner of blocks the system keeps
constexpr int DOS_MAX_FILES = 40;

// DOS error codes.
enum dos_error : uint16_t {
    DOS_OK = 0,
    DOSERR_INVALID_FUNCTION = 1,
    DOSERR_FILE_NOT_FOUND = 2,
    DOSERR_PATH_NOT_FOUND = 3,
    DOSERR_TOO_MANY_FILES = 4,
    DOSERR_ACCESS_DENIED = 5,
    DOSERR_INVALID_HANDLE = 6,
    DOSERR_MCB_DESTROYED = 7,
    DOSERR_NO_MEMORY = 8,
    DOSERR_INVALID_BLOCK = 9,
    DOSERR_BAD_ENVIRONMENT = 10,
    DOSERR_BAD_FORMAT = 11,
    DOSERR_INVALID_ACCESS = 12,
    DOSERR_INVALID_DRIVE = 15,
    DOSERR_CURRENT_DIRECTORY = 16,
    DOSERR_NOT_SAME_DEVICE = 17,
    DOSERR_NO_MORE_FILES = 18,
    DOSERR_WRITE_PROTECT = 19,
    DOSERR_NOT_READY = 21,
    DOSERR_FILE_EXISTS = 80,
};

// Ends the running program: thrown by INT 21h 4Ch/31h and caught by its loader.
// type as 4Dh reports it: 0 normal, 1 Ctrl-Break, 2 critical error, 3 resident.
struct program_exit {
    uint8_t code = 0;
    uint8_t type = 0;
    uint16_t keep_paragraphs = 0;  // type 3: what the PSP block keeps
};
// Ends the running program and runs another in its place (same run): thrown by
// INT 21h 4Bh with the in-place subfunction, caught by the caller's loader.
struct program_replace {
    size_t module = 0;
    std::string path;
    std::vector<std::string> args;
};

// ---- set-up (pcsim and tests) ---------------------------------------------
dos_kernel& attach_dos(machine& m, const dos_settings& s);
// Maps a drive letter to a host folder; flags: DRIVE_*. A removable drive may be
// mapped with an empty folder (no diskette).
void dos_map_drive(machine& m, char letter, const std::string& host_folder, unsigned flags = 0);
// Inserts (folder) or removes (empty) a diskette; sets the change line.
void dos_insert_diskette(machine& m, char letter, const std::string& host_folder);
void dos_set_write_protect(machine& m, char letter, bool on);
// Two host entries of a folder, or of a folder up to `depth` levels below it,
// that DOS would see under one name (TONEKIT.CFG beside TONEKIT.cfg): false
// when there are none, else their host paths.
bool dos_find_name_clash(const std::string& host_dir, int depth, std::string& first, std::string& second);
// The drive's capacity in KB (0: the default of its kind). Free space is this
// less what its folder holds, never the host's own free space.
void dos_set_drive_size(machine& m, char letter, uint32_t size_kb);
constexpr uint32_t DOS_DRIVE_MAX_KB = 2097120;  // 65535 clusters of 32 KB
// The environment programs started by dos_run_program inherit.
void dos_set_master_env(machine& m, const std::string& name, const std::string& value);
std::string dos_get_master_env(machine& m, const std::string& name);
// A block of conventional memory kept by the system (drivers, resident data); 0 when none fits.
uint16_t dos_alloc_system_block(machine& m, uint16_t paragraphs);
// Runs a program module from a virtual disk (args after the program name) and
// returns its exit code; -1 when it cannot be found or loaded.
int dos_run_program(machine& m, const std::string& dos_path, const std::vector<std::string>& args);
// Makes the calling host code the running program (PSP, environment from the
// master environment, argv) until dos_leave_program: how tests call program code.
void dos_enter_program(machine& m, const std::string& dos_path, const std::vector<std::string>& args);
void dos_leave_program(machine& m);
// Where a DOS path lands on the host ("" when it does not resolve), for tests and pcsim.
std::string dos_host_path(machine& m, const std::string& dos_path);

// ---- inside the kernel (the runtime and the loader use these) --------------
dos_kernel& dos_of(machine& m);
dos_process* dos_current_process(dos_kernel& k);
// A transfer slot in DOS memory for one call's buffers; released in LIFO order.
far_addr dos_transfer_acquire(dos_kernel& k);
void dos_transfer_release(dos_kernel& k);
// One console character to the screen and the host's standard output.
void dos_console_out(dos_kernel& k, uint8_t ch);
// Reads an ASCIIZ string from simulated memory (at most max bytes).
std::string dos_read_asciiz(const memory& mem, far_addr at, size_t max = 256);
void dos_write_asciiz(memory& mem, far_addr at, const std::string& s);

}  // namespace pc
