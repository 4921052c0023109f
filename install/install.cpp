/*
 * Runs the installation from the first screen to the edited start-up files. The main dialog
 * collects the two directories, the drive's position and its letter, and update_DD turns them into
 * three lines of text shown in the dialog. do_install copies the files and writes those same texts
 * into CONFIG.SYS and AUTOEXEC.BAT, so update_DD must have run after the last change. The choices
 * and the pointer to the dialog record live in the one object behind globals(), which the critical
 * error handler reads as well. install_main has to fill it before a dialog is opened.
 */
#include "install/install.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "install/insttool.h"
#include "install/insttui.h"
#include "platform/doslib/safe_write.h"

namespace install {

using namespace textkit;

const hard_error_text HardErrMsg[HARD_ERROR_COUNT] = {
    {"Disk is write-protected.", "Remove write-protect and try again."},
    {"Unknown unit.", ""},
    {"Drive not ready.", "Please insert disk and try again."},
    {"Unknown command.", ""},
    {"CRC error.", "File may be corrupt."},
    {"Bad drive-request structure length.", ""},
    {"Disk seek error.", "Disk may be damaged."},
    {"Unknown media type.", "Check disk and try again."},
    {"Sector not found.", "Disk may be damaged."},
    {"Printer out of paper.", ""},
    {"Write fault", ""},
    {"Read fault.", ""},
    {"General failure.", ""},
};

namespace {

// Major version 7 is the DOS under Windows 95.
constexpr int DOS_7 = 7;
constexpr int CRITICAL_FAIL = 3;         // the handler's answer: fail the call
constexpr int CRITICAL_RETURN_CODE = 2;  // the error the failed call then returns
constexpr uint16_t COPY_BLOCK = 1024;

// snprintf into a fixed buffer: the text is cut, never overrun.
template <size_t N>
void format(char (&out)[N], const char* fmt, ...) __attribute__((format(printf, 2, 3)));
template <size_t N>
void format(char (&out)[N], const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vsnprintf(out, N, fmt, args);
    va_end(args);
}

// Copies at most N - 1 characters and always ends the text with a zero.
template <size_t N>
void copy_bounded(char (&out)[N], const char* s) {
    size_t n = strnlen(s, N - 1);
    memcpy(out, s, n);
    out[n] = 0;
}

// A directory of that name does not count, and neither does a path whose attributes cannot be
// read.
bool file_exists(const char* path) {
    uint8_t attributes = 0;
    return dos::get_attributes(path, attributes) == 0 && !(attributes & dos::FA_DIREC);
}

// Valid only while install_main has the dialog record registered; before and after that the
// pointer is null.
tui_struct& tui() { return *globals().tui; }

const char* item_text(int n) { return tui().items[n].text; }

// Items 15 to 18: two pairs of which one of each is marked.
void choose_position(int item) {
    struct choice {
        int item, other;
        int install_globals::*field;
        int value;
    };
    // Each row names the item, its partner, and the field and value it stands for. The member
    // pointer lets both pairs share one loop.
    static const choice choices[] = {
        {ITEM_SECONDARY, ITEM_PRIMARY, &install_globals::primary, SECONDARY},
        {ITEM_PRIMARY, ITEM_SECONDARY, &install_globals::primary, PRIMARY},
        {ITEM_MASTER, ITEM_SLAVE, &install_globals::master, MASTER},
        {ITEM_SLAVE, ITEM_MASTER, &install_globals::master, SLAVE},
    };
    for (const choice& c : choices) {
        if (c.item != item) continue;
        globals().*c.field = c.value;
        set_checked(tui(), c.item, true);
        set_checked(tui(), c.other, false);
        redraw_item(tui(), c.item);
        redraw_item(tui(), c.other);
    }
}

// Items 13 and 14: the typed directory checked and expanded, or refused.
void take_directory(int item, char (&path)[PATH_BUFFER], const char* fallback, const char* removable_message,
                    const char* invalid_message) {
    const char* typed = item_text(item);
    char drive = path_drive(typed, char('A' + dos::get_drive()));
    // The drive is tested before the path is expanded. A removable or network drive leaves the
    // earlier directory in path, while an invalid path puts the fallback there; the caller then
    // shows whichever it is.
    if (is_removable(drive)) {
        error_dialog(removable_message, "Please choose another.");
    } else if (expand_path(typed, path) != 0) {
        error_dialog(invalid_message, "Please specify another.");
        copy_bounded(path, fallback);
    }
}

void put_back(int item, const char* value) {
    set_input_strings(tui(), item, value, nullptr, nullptr);
    redraw_item(tui(), item);
}

void check_drive_letter() {
    install_globals& g = globals();
    char letter = item_text(ITEM_DRIVE_LETTER)[0];
    // firstdisk counts from A = 0. With firstdisk 3, the letters A to C are refused, the warning
    // names C, and the field goes back to D. An empty field is refused too, as its zero byte lies
    // below A.
    if (letter_in_use(letter, g.firstdisk)) {
        char warning[40];
        format(warning, "Select a letter past %c", char(g.firstdisk - 1 + 'A'));
        error_dialog("Warning!", warning);
        char first[2] = {char(g.firstdisk + 'A'), 0};
        put_back(ITEM_DRIVE_LETTER, first);
    }
}

}  // namespace

install_globals& globals() {
    static install_globals state;
    return state;
}

// ---- checks -------------------------------------------------------------------------------
char path_drive(const char* typed, char current) {
    // Only a letter with a colon names a drive; other text belongs to the current one. The letter
    // comes back in upper case.
    if (typed[0] && typed[1] == ':') return char(toupper(uint8_t(typed[0])));
    return current;
}

bool path_chars_ok(const char* path) {
    static const char* const extra = "\\.:!#$%&'()-@^_`{}~";
    for (const char* p = path; *p; ++p) {
        uint8_t c = uint8_t(*p);
        // Bytes from 0x80 up are let through, as they are letters in the DOS code pages. A space
        // is in neither set, so a path with one is refused.
        if (isalnum(c) || c >= 0x80) continue;
        if (!strchr(extra, c)) return false;
        // A colon may stand only as the second character, after the drive letter.
        if (c == ':' && p != path + 1) return false;
    }
    return true;
}

int expand_path(const char* typed, char (&out)[PATH_BUFFER]) {
    char full[128] = {};
    // Empty text is refused here instead of being expanded. out is written only on success, so a
    // caller keeps its old path on -1.
    if (!typed[0] || dos::full_path(typed, full, sizeof full) != 0) return -1;
    size_t len = strlen(full);
    // A root keeps no backslash: the lines add their own before each name.
    if (len > 2 && full[len - 1] == '\\') full[--len] = 0;
    // Measured after expansion: a short relative name can still be too long once the current
    // directory is put before it.
    if (len > size_t(PATH_MAX_CHARS) || !path_chars_ok(full)) return -1;
    copy_bounded(out, full);
    return 0;
}

char lastdrive_letter(int lastdrive, char cd_letter) {
    // lastdrive counts from A = 0. With lastdrive 4 the line needs at least E: a CD letter of D
    // gives E, and one of G gives G.
    char after = char(lastdrive + 'A');
    return cd_letter > after ? cd_letter : after;
}

char cd_letter(const char* field) { return field[0] > 'X' ? 'X' : field[0]; }

bool letter_in_use(char letter, int firstdisk) { return letter - 'A' < firstdisk; }

bool is_removable(char drive_letter) {
    // The DOS calls number drives from A = 1. A character that is no letter gives false.
    int drive = toupper(uint8_t(drive_letter)) - 'A' + 1;
    if (drive < 1 || drive > 26) return false;
    bool removable = false, remote = false;
    // A failed query counts as a no, so only a drive that answers yes to one of the two questions
    // is refused.
    if (dos::ioctl_removable(drive, removable) == 0 && removable) return true;
    return dos::ioctl_remote(drive, remote) == 0 && remote;
}

// DOS returns the major version in the low byte. The result is -1 for version 7 and up, which
// install_main tests as true.
int check_version() { return (dos::dos_version() & 0xFF) >= DOS_7 ? -1 : 0; }

void HardErr_Handler(dos::regs& r) {
    // DOS passes the error code in the low byte of DI. Codes past the table use its last entry,
    // the general failure.
    int code = r.di & 0xFF;
    if (code >= HARD_ERROR_COUNT) code = HARD_ERROR_COUNT - 1;
    // Without a running kit there is no screen for a dialog, so the call just fails.
    if (globals().kit_running) error_dialog(HardErrMsg[code].message, HardErrMsg[code].advice);
    dos::hardretn(CRITICAL_RETURN_CODE);
    r.set_al(CRITICAL_FAIL);
}

// ---- the main dialog ---------------------------------------------------------------------
void update_DD() {
    install_globals& g = globals();
    char line[LINE_BUFFER];
    // The two position values are added, and the mask keeps the index within 0 to 3.
    format(line, deviceLineFmt, g.szTargetPath, param[(g.master + g.primary) & 3]);
    set_item_text(tui(), ITEM_DEVICE_LINE, line);
    redraw_item(tui(), ITEM_DEVICE_LINE);
    // CD_ltr is taken from the field before the next two lines, which are both built from it.
    g.CD_ltr = cd_letter(item_text(ITEM_DRIVE_LETTER));
    format(line, "LASTDRIVE=%c", lastdrive_letter(g.lastdrive, g.CD_ltr));
    set_item_text(tui(), ITEM_LASTDRIVE_LINE, line);
    redraw_item(tui(), ITEM_LASTDRIVE_LINE);
    format(line, gszMSCDEX, g.szTargetPath, g.CD_ltr);
    set_item_text(tui(), ITEM_MSCDEX_LINE, line);
    redraw_item(tui(), ITEM_MSCDEX_LINE);
}

// Returns 0 after a complete installation, and -1 when the user leaves or the dialog cannot run. A
// failed installation does not end the loop, so the user can change a field and try again.
int do_dialog_main() {
    install_globals& g = globals();
    tui_struct& t = tui();
    copy_bounded(g.szTargetPath, gszDefaultPath);
    copy_bounded(g.szWindowsPath, gszDefWinPath);
    set_input_strings(t, ITEM_INSTALL_DIR, g.szTargetPath, nullptr, nullptr);
    set_input_strings(t, ITEM_WINDOWS_DIR, g.szWindowsPath, nullptr, nullptr);
    char first[2] = {char(g.firstdisk + 'A'), 0};
    set_input_strings(t, ITEM_DRIVE_LETTER, first, nullptr, nullptr);
    set_checked(t, ITEM_SECONDARY, true);
    set_checked(t, ITEM_PRIMARY, false);
    set_checked(t, ITEM_MASTER, true);
    set_checked(t, ITEM_SLAVE, false);
    // These must agree with the marks set above, because update_DD reads the fields and not the
    // marks.
    g.master = MASTER;
    g.primary = SECONDARY;
    update_DD();
    draw_dialog(t, DIALOG_MAIN);
    mouse_hide();
    shadow_window(t.items[DIALOG_MAIN].window);
    mouse_show();

    for (;;) {
        msg_line("Select Fields Using Tab, Arrow Keys, or Mouse.  Press ENTER to edit.");
        int item = run_dialog(t, DIALOG_MAIN);
        if (item < 0) return -1;  // a dialog that cannot run cannot install
        switch (item) {
            case ITEM_INSTALL_DIR:
                take_directory(ITEM_INSTALL_DIR, g.szTargetPath, gszDefaultPath, "Drive is removable or on network!",
                               "Invalid path.");
                // Shows the directory in its expanded form, or the one kept in place of a refused
                // entry.
                put_back(ITEM_INSTALL_DIR, g.szTargetPath);
                break;
            case ITEM_WINDOWS_DIR: {
                take_directory(ITEM_WINDOWS_DIR, g.szWindowsPath, gszDefWinPath,
                               "Windows drive is removable or on network!", "Invalid Windows path.");
                char win_com[PATH_TEXT];
                // Tests whatever directory take_directory left, so the check also runs after a
                // refused entry.
                format(win_com, "%s\\win.com", g.szWindowsPath);
                if (!file_exists(win_com)) {
                    error_dialog("WIN.COM not found in path!", "Please specify another.");
                    copy_bounded(g.szWindowsPath, gszDefWinPath);
                }
                put_back(ITEM_WINDOWS_DIR, g.szWindowsPath);
                break;
            }
            case ITEM_SECONDARY:
            case ITEM_PRIMARY:
            case ITEM_MASTER:
            case ITEM_SLAVE:
                choose_position(item);
                break;
            case ITEM_DRIVE_LETTER:
                check_drive_letter();
                break;
            case ITEM_INSTALL:
                clear_pressed(t, ITEM_INSTALL);
                redraw_item(t, ITEM_INSTALL);
                if (do_install(g.szTargetPath) == 0) {
                    unshadow_window(t.items[DIALOG_MAIN].window);
                    erase_dialog(t, DIALOG_MAIN);
                    return 0;
                }
                break;
            case ITEM_EXIT:
                clear_pressed(t, ITEM_EXIT);
                return -1;
            default:
                break;
        }
        // Runs after every item that keeps the dialog open, so the three lines match the fields
        // before Install can be pressed again.
        update_DD();
    }
}

// ---- installing ----------------------------------------------------------------------------
namespace {

// Whether DOS gives both names the same full name: one file.
bool same_file(const char* a, const char* b) {
    char full_a[128], full_b[128];
    // If either name cannot be expanded, the files count as different.
    return dos::full_path(a, full_a, sizeof full_a) == 0 && dos::full_path(b, full_b, sizeof full_b) == 0 &&
           strcmp(full_a, full_b) == 0;
}

// A backup counts once it holds something, or its file holds nothing: an
// empty one left by a failed run is made again.
bool backup_made(const char* file, const char* backup) {
    dos::ffblk f, b;
    // DOS finds hidden and system files only when the search asks for them, and start-up files may
    // carry those attributes.
    if (dos::find_first(backup, dos::FA_HIDDEN | dos::FA_SYSTEM | dos::FA_RDONLY, b) != 0) return false;
    return b.size > 0 || dos::find_first(file, dos::FA_HIDDEN | dos::FA_SYSTEM | dos::FA_RDONLY, f) != 0 || f.size == 0;
}

}  // namespace

int copy_file(const char* source, const char* target) {
    char from[PATH_TEXT], to[PATH_TEXT];
    copy_bounded(from, source);
    copy_bounded(to, target);
    for (char* p = from; *p; ++p) *p = char(toupper(uint8_t(*p)));
    for (char* p = to; *p; ++p) *p = char(toupper(uint8_t(*p)));
    // The fixed words take 15 characters, so 32 extra bytes leave room for two full paths.
    char message[2 * sizeof from + 32];
    format(message, "Copying %s to %s...", from, to);
    msg_line(message);

    // A file copied onto itself would be emptied: it is where it belongs already.
    if (same_file(from, to)) return 0;
    // Read-only: the kit's diskette may be write-protected.
    int in = -1, out = -1;
    if (dos::open_file(from, dos::O_READ, in) != 0) {
        error_dialog("Can't open file", from);
        return -1;
    }
    uint16_t date = 0, time = 0;
    // The copy gets the source's date and time, not those of the installation.
    dos::get_file_time(in, date, time);
    // The copy is made beside the target and takes its place only when whole.
    char temp[safe_write::PATH_SIZE];
    if (safe_write::is_read_only(to) || safe_write::create_working_file(to, temp, out) != 0) {
        dos::close_file(in);
        error_dialog("Can't open file", to);
        return -1;
    }
    // With nothrow a lack of memory gives null, so both files can be closed and the working file
    // deleted before returning.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[COPY_BLOCK]);
    if (!buffer) {
        dos::close_file(in);
        dos::close_file(out);
        dos::delete_file(temp);
        error_dialog("CopyFile Memory Error", "Aborting Install");
        return -1;
    }
    int result = 0;
    for (;;) {
        uint16_t got = 0, written = 0;
        if (dos::read_file(in, buffer.get(), COPY_BLOCK, got) != 0) {
            result = -1;
            break;
        }
        // A read of zero bytes without an error is the end of the file.
        if (got == 0) break;
        // On a full disk DOS reports no error but writes fewer bytes than asked, hence the second
        // test.
        if (dos::write_file(out, buffer.get(), got, written) != 0 || written != got) {
            result = -1;
            break;
        }
    }
    // Set after the last write, since writing stamps the file with the current time.
    if (result == 0) dos::set_file_time(out, date, time);
    dos::close_file(in);
    // Closing can still write data to the disk, so a failure here also makes the copy bad.
    if (dos::close_file(out) != 0) result = -1;
    // Until this point the old target has not been touched; a failed copy drops only the working
    // file.
    if (result != 0) dos::delete_file(temp);
    else result = safe_write::replace_file(to, temp) == 0 ? 0 : -1;
    if (result != 0) error_dialog("Can't write file", to);
    return result;
}

int install_it(const char* name) {
    install_globals& g = globals();
    char source[PATH_TEXT], target[PATH_TEXT];
    // The name brings its own backslash, because both directories are held without one at the end:
    // C:\CD and \UTIL.EXE give C:\CD\UTIL.EXE, and the root C: gives C:\UTIL.EXE.
    format(source, "%s%s", g.gszStartUpPath, name);
    format(target, "%s%s", g.szTargetPath, name);
    if (copy_file(source, target) == 0) return 0;
    char advice[40];
    format(advice, "%s may be missing.", name);
    error_dialog("Could not copy files.", advice);
    return -1;
}

int do_install(const char* path) {
    install_globals& g = globals();
    char drive = path_drive(path, char('A' + dos::get_drive()));
    char cwd[PATH_BUFFER] = {};
    // The next test changes the current directory of the target drive, so the old one is saved
    // first. Drives are numbered from A = 1 here.
    int cwd_err = dos::get_cwd(drive - 'A' + 1, cwd, sizeof cwd);
    // A successful change proves that the directory exists; only when it fails is one made.
    if (dos::change_dir(path) != 0 && dos::make_dir(path) != 0) {
        error_dialog("Can't create directory.", "Please specify another");
        return -1;
    }
    if (cwd_err == 0) {
        char back[PATH_TEXT];
        format(back, "%c:%s", drive, cwd[0] ? cwd : "\\");
        dos::change_dir(back);
    }

    char source[PATH_TEXT], target[PATH_TEXT];
    format(target, "%s\\SYSTEM\\mcicda.drv", g.szWindowsPath);
    // A driver that Windows already has is kept.
    if (!file_exists(target)) {
        format(source, "%s\\mcicda.drv", g.gszStartUpPath);
        if (copy_file(source, target) != 0) {
            error_dialog("Could not copy files.", "MCICDA.DRV may be missing.");
            return -1;
        }
    }

    // The files first: CONFIG.SYS never names a driver that did not arrive.
    for (const char* name : {"\\MSCDEX.EXE", gszCDDRIVER, "\\INSTALL.EXE", "\\UTIL.EXE", "\\README.TXT"})
        if (install_it(name) != 0) return -1;

    // Backups once per machine: a second run keeps the first ones. A start-up
    // file whose backup could not be made is not rewritten.
    char ini[PATH_TEXT], ini_backup[PATH_TEXT];
    format(ini, "%s\\SYSTEM.INI", g.szWindowsPath);
    format(ini_backup, "%s\\SYSTEM.HVR", g.szWindowsPath);
    const char* backups[3][2] = {{szConfig, "C:\\CONFIG.HVR"}, {szAuto, "C:\\AUTOEXEC.HVR"}, {ini, ini_backup}};
    // True also covers a file that does not exist and one that has its backup already: only a
    // failed copy blocks the edit below.
    bool backed_up[3] = {true, true, true};
    for (int i = 0; i < 3; ++i)
        if (file_exists(backups[i][0]) && !backup_made(backups[i][0], backups[i][1]))
            backed_up[i] = copy_file(backups[i][0], backups[i][1]) == 0;

    // The driver line and LASTDRIVE go in together: one never stands without the other.
    const line_edit config_edits[] = {{gszCDDRIVER, item_text(ITEM_DEVICE_LINE), RP_APPEND},
                                      {"LASTDRIVE", item_text(ITEM_LASTDRIVE_LINE), RP_APPEND}};
    // The three edits run in this order and the first failure ends them. Edits already made stay,
    // and the message tells the user which file to see to by hand.
    if (!backed_up[0] || rp_filelines(szConfig, config_edits, 2) != 0) {
        error_dialog("Could not modify CONFIG.SYS - 1.", "Modify CONFIG.SYS according to manual.");
        return -1;
    }
    if (!backed_up[1] || rp_fileline(szAuto, "MSCDEX", item_text(ITEM_MSCDEX_LINE), RP_INSERT_FIRST) != 0) {
        error_dialog("Could not modify AUTOEXEC.BAT.", "Modify AUTOEXEC.BAT according to manual.");
        return -1;
    }
    if (!backed_up[2] || rp_iniline(ini, "[mci]", "CDAudio=mcicda.drv") != 0) {
        error_dialog("Could not modify SYSTEM.INI.", "Please see README.TXT.");
        return -1;
    }
    return 0;
}

// ---- the program -----------------------------------------------------------------------------
namespace {
// A run that is cut short leaves no dialog record behind for the error handler.
struct globals_reset {
    ~globals_reset() {
        globals().tui = nullptr;
        globals().kit_running = false;
    }
};
}  // namespace

int install_main(int argc, char** argv) {
    install_globals& state = globals();
    // Clears what an earlier call may have left, before the handler that reads this state is set.
    state = install_globals{};
    globals_reset reset_at_end;
    dos::setvect(0x24, &HardErr_Handler);
    const char* self = argc > 0 && argv[0] ? argv[0] : dos::program_path();
    const char* cut = strrchr(self, '\\');
    // Keeps the directory without its last backslash: A:\INSTALL.EXE gives A: and
    // C:\KIT\INSTALL.EXE gives C:\KIT. A name without a backslash gives an empty path.
    size_t len = cut ? size_t(cut - self) : 0;
    if (len > size_t(PATH_MAX_CHARS)) len = PATH_MAX_CHARS;
    memcpy(state.gszStartUpPath, self, len);
    state.gszStartUpPath[len] = 0;

    // Comes before the dialog, which offers firstdisk as the CD letter and builds the LASTDRIVE
    // line from lastdrive.
    get_lastdrive(state.firstdisk, state.lastdrive, szConfig);

    std::unique_ptr<tui_struct> record(new (std::nothrow) tui_struct);
    if (!record || !register_insttui_tui(*record)) {
        dos::printf("Sorry, could not register the TUI!\n");
        return 0;
    }
    // The pointer is set before the kit starts, and kit_running only afterwards, so the error
    // handler opens no dialog on a screen that is not up yet.
    state.tui = record.get();
    kit_start(*record);
    state.kit_running = true;
    do_bkgnd(*record);

    // On DOS 7 and later only do_dialog_95 runs; the main dialog and its installation are passed
    // over.
    if (check_version()) {
        do_dialog_95();
    } else if (do_dialog_main() == -1) {
        error_dialog("Installation NOT completed.", "");
    } else {
        do_dialog_done();
    }

    // Cleared before kit_stop, so a disk error during the shutdown opens no dialog. The pointer
    // goes to null before record frees the object on return.
    state.kit_running = false;
    kit_stop();
    state.tui = nullptr;
    return 0;
}

}  // namespace install
