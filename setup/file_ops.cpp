#include "setup/file_ops.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dosrt/dos.h"
#include "setup/file_swap.h"
#include "setup/strutil.h"
#include "setup/text_edit.h"
#include "setup/win_files.h"

namespace setup {

namespace {

constexpr int DRIVE_COUNT = 26;
constexpr int NEXT_STATE_CDROM = 5;
constexpr int NEXT_STATE_MODE = 10;

// The program's data files copied from the source root beside the archive.
const char* const PROGRAM_FILES[] = {"escdfix.exe", "readme.txt", "cdrom.cfg", "install.dat",
                                     "logo.bmp",    "TONEKIT.cfg", "config.txt"};

// A diskette is in when verifying one sector answers 0, or "disk changed".
bool diskette_in(uint8_t drive) {
    dos::regs r;
    r.ax = 0x0401;
    r.cx = 0x0101;  // track 1, sector 1
    r.dx = drive;   // head 0
    dos::int86(0x13, r);
    uint8_t status = uint8_t(r.ax >> 8);
    return status == 0 || (status & 0x06) == 0x06;
}

// Drive 1 = A: of a drive-qualified path, 0 when it names none.
int drive_number(const char* path) {
    char c = path[0];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return (c >= 'A' && c <= 'Z' && path[1] == ':') ? c - 'A' + 1 : 0;
}

int change_into(const char* dir) {
    int drive = drive_number(dir);
    if (drive) dos::set_drive(drive - 1);
    return dos::change_dir(dir);
}

void remove_files(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) dos::delete_file(path.c_str());
}

// "copy <path> > NUL" into the current directory. A source that is not
// there is passed over; a copy that did not arrive whole is COPY_FAILED.
int copy_here(const char* path) {
    if (!is_command_path(path) || !file_exists(path)) return 0;
    return run_command("copy %s > NUL", path) == 0 ? 0 : COPY_FAILED;
}

}  // namespace

int is_remote_drive(int drive) {
    bool remote = false;
    if (dos::ioctl_remote(drive, remote) != 0) return -1;
    return remote ? 1 : 0;
}

int is_removable_drive(int drive) {
    bool removable = false;
    if (dos::ioctl_removable(drive, removable) != 0) return -1;
    return removable ? 1 : 0;
}

uint16_t largest_free_block() { return dos::largest_free_block(); }

std::vector<drive_entry> list_fixed_drives() {
    dos::set_drive(dos::get_drive());
    std::vector<drive_entry> table;
    for (int drive = 1; drive <= DRIVE_COUNT; ++drive) {
        int remote = is_remote_drive(drive);
        if (remote < 0 || is_removable_drive(drive) != 0) continue;
        drive_entry e;
        e.drive = uint16_t(drive);
        e.remote = uint8_t(remote);
        dos::disk_free f;
        if (dos::get_disk_free(drive, f) == 0)
            e.free_bytes = uint32_t(f.free_clusters) * f.sectors_per_cluster * f.bytes_per_sector;
        table.push_back(e);
    }
    return table;
}

void get_dos_version(int& major, int& minor) {
    uint16_t v = dos::dos_version();
    major = v & 0xFF;
    minor = v >> 8;
}

int find_install_source(int argc, const char* const* argv, install_source& src) {
    char path[RUN_PATH_SIZE] = {};
    if (argc == 2 && std::strcmp(argv[1], "/I") == 0) {
        const char* const ARCHIVES[] = {"a:\\audprep.zip", "b:\\audprep.zip"};
        for (uint8_t drive = 0; drive < 2 && !path[0]; ++drive)
            if (diskette_in(drive) && file_exists(ARCHIVES[drive])) copy_bounded(path, sizeof path, ARCHIVES[drive]);
        if (!path[0]) {
            dos::printf("\n Please run INSTALL from a floppy diskette.\n");
            dos::exit(1);
        }
    } else {
        copy_bounded(path, sizeof path, argc > 0 ? argv[0] : dos::program_path());
    }
    char drive[DRIVE_TEXT_SIZE] = {};
    if (drive_number(path)) copy_span(drive, sizeof drive, path, 2);
    else std::snprintf(drive, sizeof drive, "%c:", 'A' + dos::get_drive());
    upper_case(drive);
    copy_bounded(src.drive, sizeof src.drive, drive);
    std::snprintf(src.root, sizeof src.root, "%s\\", drive);
    copy_bounded(src.archive, sizeof src.archive, src.root);
    append_bounded(src.archive, sizeof src.archive, path_file_name(path));
    return is_removable_drive(drive_number(drive)) == 1 ? 1 : 0;
}

int make_directory_path(const char* path) {
    const char* slash = std::strchr(path, '\\');
    if (!slash) return -1;
    char built[EDIT_PATH_SIZE];
    copy_span(built, sizeof built, path, size_t(slash - path));
    int result = 1;
    const char* p = slash + 1;
    while (*p) {
        const char* end = std::strchr(p, '\\');
        size_t n = end ? size_t(end - p) : std::strlen(p);
        if (n > 0) {
            append_bounded(built, sizeof built, "\\");
            char part[EDIT_PATH_SIZE];
            copy_span(part, sizeof part, p, n);
            append_bounded(built, sizeof built, part);
            if (change_into(built) != 0) {
                result = dos::make_dir(built) == 0 ? 0 : -1;
                if (result == 0) change_into(built);
            }
        }
        if (!end) break;
        p = end + 1;
    }
    return result;
}

int copy_program_files(install_paths& p) {
    char unpacker[EDIT_PATH_SIZE];
    std::snprintf(unpacker, sizeof unpacker, "%spkunzip.exe", p.source.root);
    if (change_into(p.home_dir) != 0) make_directory_path(p.home_dir);
    change_into(p.home_dir);
    if (!file_exists(unpacker)) return -1;
    // The home directory comes from the installation list: it must not change
    // what the unpack command does.
    if (!is_command_path(p.home_dir) || !is_command_path(p.source.root)) return -1;
    if (copy_here(unpacker) != 0 || copy_here(p.source.archive) != 0) return COPY_FAILED;
    for (const char* name : PROGRAM_FILES) {
        char from[EDIT_PATH_SIZE];
        std::snprintf(from, sizeof from, "%s%s", p.source.root, name);
        if (copy_here(from) != 0) return COPY_FAILED;
    }
    std::snprintf(p.unpack_command, sizeof p.unpack_command, "%s\\pkunzip -o ", p.home_dir);
    return 0;
}

int unpack_archive(const install_paths& p, const char* name, const char* subdir) {
    change_into(p.home_dir);
    char archive[EDIT_PATH_SIZE];
    std::snprintf(archive, sizeof archive, "%s%s", p.source.root, name);
    if (!is_plain_name(name) || !file_exists(archive)) return -1;
    if (std::strcmp(subdir, "-") != 0) {
        if (!is_plain_name(subdir)) return -1;
        dos::make_dir(subdir);
        dos::change_dir(subdir);
    }
    int result = 0;
    if (p.unpack_command[0] && run_command("%s%s > NUL", p.unpack_command, archive) != 0) result = UNPACK_FAILED;
    change_into(p.home_dir);
    return result;
}

void remove_install_files(const install_paths& p) {
    change_into(p.home_dir);
    run_command("del %s > NUL", "pkunzip.exe");
    run_command("del audprep.zip > NUL");
    bool windows95 = dos::getenv("WINBOOTDIR") || dos::getenv("winbootdir") || dos::getenv("WinBootDir");
    if (!windows95 && file_exists("cardtune.exe")) run_command("del cardtune.exe > NUL");
}

int windows_files_present(const char* dir) {
    char path[EDIT_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s\\system.ini", dir);
    if (!file_exists(path)) return -1;
    std::snprintf(path, sizeof path, "%s\\win.ini", dir);
    return file_exists(path) ? 0 : -1;
}

int copy_windows_drivers(const install_paths& p, const char* backup_ext, std::vector<std::string>* added_files) {
    change_into(p.home_dir);
    char from[EDIT_PATH_SIZE], kept[EDIT_PATH_SIZE];
    std::snprintf(from, sizeof from, "windrv\\midimap.%s", backup_ext);
    std::snprintf(kept, sizeof kept, "%s\\system\\midimap.%s", p.windows_dir, backup_ext);
    // An earlier installation keeps the user's own map under the card map's
    // name: the card's map must not be copied over it.
    if (file_exists(kept)) {
        dos::delete_file("windrv\\midimap.cfg");
        dos::rename_file(from, "windrv\\midimap.cfg");
    }
    int result = 0;
    // What the copy adds to SYSTEM goes again when it fails: a card map left
    // under the backup name would be taken for the user's own next time.
    std::vector<std::string> added;
    bool any = false;
    dos::ffblk f;
    for (int rc = dos::find_first("windrv\\*.*", 0, f); rc == 0; rc = dos::find_next(f)) {
        any = true;
        char there[EDIT_PATH_SIZE];
        std::snprintf(there, sizeof there, "%s\\system\\%s", p.windows_dir, f.name);
        if (!file_exists(there)) added.push_back(there);
    }
    if (is_command_path(p.windows_dir) && any &&
        run_command("copy %s\\*.* %s\\system > NUL", "windrv", p.windows_dir) != 0) {
        remove_files(added);
        result = COPY_FAILED;
    }
    dos::rename_file(from, "windrv\\midimap.cfg");
    if (result == 0 && added_files) *added_files = std::move(added);
    return result;
}

void delete_windows_files(install_lists& lists, const char* windows_dir) {
    for (const char* sub : {"\\", "\\system\\"}) {
        for (const install_name_entry& e : lists.delete_names) {
            // A name from the list must stay inside the directory.
            if (!is_plain_name(e.name)) continue;
            char path[EDIT_PATH_SIZE];
            std::snprintf(path, sizeof path, "%s%s%s", windows_dir, sub, e.name);
            dos::delete_file(path);
        }
    }
    lists.delete_names.clear();
}

int copy_window_files(install_lists& lists, const install_paths& p) {
    change_into(p.home_dir);
    int result = 0;
    if (is_command_path(p.windows_dir))
        for (const install_name_entry& e : lists.window_names) {
            char from[EDIT_PATH_SIZE];
            std::snprintf(from, sizeof from, "winapp\\%s", e.name);
            if (!is_plain_name(e.name) || !file_exists(from)) continue;
            if (run_command("copy %s %s > NUL", from, p.windows_dir) != 0) {
                result = COPY_FAILED;
                break;
            }
        }
    lists.window_names.clear();
    return result;
}

void start_copy_engine(copy_engine& e) {
    e.current_file_entry = 0;
    // The screen is not up yet: the first step tells the user.
    e.helpers_in_home = true;
    e.failed = copy_program_files(*e.paths) == COPY_FAILED;
    e.copy_state = COPY_NEXT;
}

void remove_copy_helpers(copy_engine& e) {
    if (!e.helpers_in_home) return;
    e.helpers_in_home = false;
    remove_install_files(*e.paths);
}

// A file that did not arrive whole ends the installation before any system
// file names it; the helpers go as at the end of a whole one.
static void stop_failed(copy_engine& e) {
    e.copy_state = COPY_DONE;
    remove_copy_helpers(e);
    if (e.ui.failed) e.ui.failed();
}

// The Windows steps; false when a file did not arrive whole.
static bool copy_windows_part(copy_engine& e) {
    install_paths& p = *e.paths;
    delete_windows_files(*e.lists, p.windows_dir);
    if (copy_window_files(*e.lists, p) != 0) return false;
    std::vector<std::string> drivers;
    if (copy_windows_drivers(p, e.lists->custom.backup, &drivers) != 0) return false;
    if (!e.lists->custom.winapp) return true;
    // Without its list in the home directory there are no applications to name.
    char list[EDIT_PATH_SIZE];
    std::snprintf(list, sizeof list, "%s\\winapp\\custapp0.ini", p.home_dir);
    if (!file_exists(list) || install_custom_apps(p.home_dir, p.windows_dir) == 0) return true;
    remove_files(drivers);
    return false;
}

static void finish_copy(copy_engine& e) {
    e.copy_state = COPY_DONE;
    if (!e.skip_windows && !copy_windows_part(e)) {
        stop_failed(e);
        return;
    }
    remove_copy_helpers(e);
    if (e.ui.finished) e.ui.finished(e.cdrom_option ? NEXT_STATE_CDROM : NEXT_STATE_MODE);
    // The copy wrote much to the first hard disk: reset its controller.
    dos::regs r;
    r.ax = 0x0001;
    r.dx = 0x0080;
    dos::int86(0x13, r);
}

static void ask_for_disk(copy_engine& e) {
    e.copy_state = COPY_WAIT_DISK;
    if (e.ui.ask_for_diskette) e.ui.ask_for_diskette(e.current_disk);
}

void copy_engine_step(copy_engine& e) {
    if (e.copy_state == COPY_DONE) return;
    if (e.failed) {
        stop_failed(e);
        return;
    }
    install_lists& lists = *e.lists;
    if (e.current_disk > lists.disk_count) {
        e.copy_state = COPY_DONE;
        return;
    }
    if (e.copy_state == COPY_DISK_OK) {
        e.copy_state = COPY_BUSY;
        if (parse_disk_list(lists, e.paths->source_dir, e.current_disk, e.back_to_first_disk != 0) < 0) {
            ask_for_disk(e);
            return;
        }
        e.current_file_entry = 0;
    }
    e.copy_state = COPY_BUSY;
    if (e.back_to_first_disk) {
        finish_copy(e);
        return;
    }
    if (e.current_file_entry < lists.files.size()) {
        const install_file_entry& f = lists.files[e.current_file_entry];
        char status[FILE_DESCRIPTION_SIZE + 32];
        std::snprintf(status, sizeof status, "Installing %s ...", f.description);
        if (e.ui.show_status) e.ui.show_status(status);
        // An archive that could not be unpacked whole (a full disk) ends the
        // copy: the installation must not go on as if it had.
        if (unpack_archive(*e.paths, f.name, f.subdir) == UNPACK_FAILED) {
            stop_failed(e);
            return;
        }
        e.copy_progress = uint16_t(e.copy_progress + f.share);
        if (e.ui.show_progress) e.ui.show_progress(e.copy_progress);
        if (++e.current_file_entry < lists.files.size()) {
            e.copy_state = COPY_NEXT;
            return;
        }
    }
    ++e.current_disk;
    if (e.current_disk <= lists.disk_count) {
        ask_for_disk(e);
    } else if (e.current_disk <= 2) {
        finish_copy(e);
    } else {
        // Diskette 1 goes back into the drive the program was started from.
        e.current_disk = 1;
        ask_for_disk(e);
    }
}

bool copy_engine_notify(copy_engine& e) {
    switch (e.copy_state) {
    case COPY_DONE: return false;
    case COPY_NEXT:
    case COPY_DISK_OK:
        copy_engine_step(e);
        return e.copy_state != COPY_DONE;
    default: return true;
    }
}

void diskette_confirmed(copy_engine& e) {
    if (e.current_disk == 1) e.back_to_first_disk = 1;
    e.copy_state = COPY_DISK_OK;
}

void cancel_copy(copy_engine& e) { e.copy_state = COPY_DONE; }

}  // namespace setup
