// Drive and file operations of the installer, and the copy engine that walks
// the installation diskettes one archive at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "setup/disk_list.h"

namespace setup {

constexpr int RUN_PATH_SIZE = 81;  // 80 characters and the terminator
constexpr int DRIVE_TEXT_SIZE = 10;

// One fixed drive.
struct drive_entry {
    uint16_t drive = 0;       // 1 = A:
    uint8_t removable = 0;    // always 0 in the table
    uint8_t remote = 0;       // 1 for a network drive
    uint32_t free_bytes = 0;
};

// -1 when DOS rejects the drive (1 = A:), 1 remote, 0 local.
int is_remote_drive(int drive);
// -1 when DOS rejects the drive, 1 removable, 0 fixed.
int is_removable_drive(int drive);
// The largest free DOS memory block in paragraphs.
uint16_t largest_free_block();
// Every fixed drive from A: to Z: in drive order; the current drive stays current.
std::vector<drive_entry> list_fixed_drives();
void get_dos_version(int& major, int& minor);

// Where the installation is taken from.
struct install_source {
    char drive[DRIVE_TEXT_SIZE] = {};        // "A:"
    char root[RUN_PATH_SIZE] = {};           // "A:\", copies are taken from here
    char archive[RUN_PATH_SIZE] = {};        // the installation archive or the program file
};

// With "/I" as the only argument the installation archive is looked for on
// the diskettes in A: and B: (none ends the program with exit code 1);
// otherwise the program's own path is the source. Returns 1 when the source
// drive is removable (the run is an installation), else 0.
int find_install_source(int argc, const char* const* argv, install_source& src);

// Creates every missing directory of a drive-qualified path. 1 when it all
// existed, else the last creation's result (0 or -1).
int make_directory_path(const char* path);

// What the installer's copy steps work with: the run's directories, the
// source and DISK1's lists.
struct install_paths {
    char home_dir[RUN_PATH_SIZE] = {};
    char source_dir[RUN_PATH_SIZE] = {};     // where the installation lists are read
    char windows_dir[RUN_PATH_SIZE] = {};
    install_source source;
    char unpack_command[RUN_PATH_SIZE + 16] = {};  // "<home>\pkunzip -o ", set by copy_program_files
};

// A copy that did not arrive whole (a full disk); files not on the source are passed over.
constexpr int COPY_FAILED = -3;

// Copies the unpacker and the program's data files into the home directory
// (made when missing). -1 when the unpacker is not on the source or a name
// could not go into a command line; COPY_FAILED.
int copy_program_files(install_paths& p);
// Unpacks an archive of the source into the home directory or one of its
// subdirectories ("-" for none). -1 when the archive is not there or a name
// could not go into a command line; UNPACK_FAILED when the unpacker could not
// unpack it whole (a full disk).
constexpr int UNPACK_FAILED = -2;
int unpack_archive(const install_paths& p, const char* name, const char* subdir);
void remove_install_files(const install_paths& p);
// 0 when the directory holds SYSTEM.INI and WIN.INI, else -1.
int windows_files_present(const char* dir);
// Copies windrv\*.* into the Windows SYSTEM directory and renames the card's
// MIDI map in windrv to midimap.cfg. 0, with the files the copy added to
// SYSTEM in `added` when given; or COPY_FAILED, with none of them left.
int copy_windows_drivers(const install_paths& p, const char* backup_ext,
                         std::vector<std::string>* added = nullptr);
// Deletes the [DELETE] names from the Windows and SYSTEM directories.
void delete_windows_files(install_lists& lists, const char* windows_dir);
// Copies the [WINDOW] names from winapp into the Windows directory. 0, or
// COPY_FAILED at the first that did not arrive whole.
int copy_window_files(install_lists& lists, const install_paths& p);

// The copy engine's states.
enum copy_state_code : uint8_t {
    COPY_IDLE = 0,
    COPY_NEXT = 2,        // copy the next archive
    COPY_WAIT_DISK = 3,   // the diskette dialog is open
    COPY_DISK_OK = 4,     // a diskette was confirmed
    COPY_DONE = 5,        // finished or cancelled
    COPY_BUSY = 6,
};

// What the copy status screen shows and decides around the engine.
struct copy_engine_ui {
    std::function<void(const char* text)> show_status;  // "Installing <description> ..."
    std::function<void(int percent)> show_progress;
    std::function<void(int disk)> ask_for_diskette;     // opens the "Insert Diskette" dialog
    // After the last step: the screen to go to (5 CD-ROM drive type, 10 mode selection).
    std::function<void(int next_state)> finished;
    std::function<void()> failed;                        // a file did not arrive whole: the installation stops
};

struct copy_engine {
    uint8_t copy_state = COPY_IDLE;
    uint16_t current_disk = 1;
    uint8_t back_to_first_disk = 0;
    uint16_t copy_progress = 0;     // percent
    size_t current_file_entry = 0;  // index into lists->files
    install_lists* lists = nullptr;
    install_paths* paths = nullptr;
    bool cdrom_option = false;      // the installation has the CD-ROM part
    bool skip_windows = false;      // the user chose to leave Windows alone
    bool failed = false;            // the program files did not arrive whole
    bool helpers_in_home = false;   // the copy has put its helpers in the home directory, not yet removed
    copy_engine_ui ui;
};

// Copies the program files and sets the engine on DISK1's first archive.
void start_copy_engine(copy_engine& e);
// One step: one archive, or the move to the next diskette, or the finish.
void copy_engine_step(copy_engine& e);
// The screen's notification: true when the engine wants to be notified again.
bool copy_engine_notify(copy_engine& e);
// OK in the diskette dialog.
void diskette_confirmed(copy_engine& e);
// CANCEL in the diskette dialog or on the copy screen.
void cancel_copy(copy_engine& e);
// The copy's helpers out of the home directory (remove_install_files), once,
// however the copy ended: finished, failed, cancelled or left by F3.
void remove_copy_helpers(copy_engine& e);

}  // namespace setup
