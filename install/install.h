// install: the CD-ROM kit's text-mode installer. One main dialog chooses the
// install and Windows directories, the drive's IDE channel and position and the
// first CD-ROM letter; Install copies the files and writes the driver,
// LASTDRIVE, MSCDEX and CD audio lines into the start-up files, keeping backups.
#pragma once
#include "platform/dosrt/dos.h"
#include "platform/doslib/textkit/textkit.h"

namespace install {

constexpr int PATH_MAX_CHARS = 80;
constexpr int PATH_BUFFER = PATH_MAX_CHARS + 1;
constexpr int PATH_TEXT = 128;    // a directory with a file name after it
constexpr int LINE_BUFFER = 160;  // a preview line: an 80-character path and the fixed text

constexpr const char* gszDefaultPath = "C:\\HVRCDROM";
constexpr const char* gszDefWinPath = "C:\\WINDOWS";
constexpr const char* deviceLineFmt = "DEVICE=%s\\QLFN.SYS /D:MSCD001 /P:%s /V";
constexpr const char* gszMSCDEX = "%s\\MSCDEX.EXE /D:MSCD001 /M:12 /L:%c /V";
constexpr const char* gszCDDRIVER = "\\QLFN.SYS";
constexpr const char* szConfig = "C:\\CONFIG.SYS";
constexpr const char* szAuto = "C:\\AUTOEXEC.BAT";
// /P: values by master + primary.
constexpr const char* param[4] = {"170,15,S", "1F0,14,S", "170,15,M", "1F0,14,M"};

constexpr int MASTER = 2, SLAVE = 0;
constexpr int PRIMARY = 1, SECONDARY = 0;

// Dialog items the flow refers to (the tables are insttui's).
enum main_item : int {
    ITEM_DEVICE_LINE = 5,
    ITEM_MSCDEX_LINE = 10,
    ITEM_INSTALL_DIR = 13,
    ITEM_WINDOWS_DIR = 14,
    ITEM_SECONDARY = 15,
    ITEM_PRIMARY = 16,
    ITEM_MASTER = 17,
    ITEM_SLAVE = 18,
    ITEM_DRIVE_LETTER = 19,
    ITEM_INSTALL = 20,
    ITEM_EXIT = 21,
    ITEM_LASTDRIVE_LINE = 22,
};

struct hard_error_text {
    const char* message;
    const char* advice;
};
// Messages by the DOS critical-error code; codes above 12 show the last pair.
constexpr int HARD_ERROR_COUNT = 13;
extern const hard_error_text HardErrMsg[HARD_ERROR_COUNT];

// The program's state: one instance for the run.
struct install_globals {
    char gszStartUpPath[PATH_BUFFER] = {};
    char szTargetPath[PATH_BUFFER] = {};
    char szWindowsPath[PATH_BUFFER] = {};
    int master = MASTER;
    int primary = SECONDARY;
    int firstdisk = 4;
    int lastdrive = 4;
    char CD_ltr = 'E';
    textkit::tui_struct* tui = nullptr;  // while the kit runs
    bool kit_running = false;
};
install_globals& globals();

// ---- the flow ------------------------------------------------------------------------
int install_main(int argc, char** argv);  // always 0
int do_dialog_main();                     // 0 installed, -1 Exit
void update_DD();
int do_install(const char* path);
int install_it(const char* name);
int copy_file(const char* source, const char* target);
bool is_removable(char drive_letter);
int check_version();                      // -1 under DOS 7 or later, else 0
void HardErr_Handler(dos::regs& r);

// ---- checks behind the dialog's fields (pure) -------------------------------------------
// The drive a typed path is on: its first character when a colon follows, else `current`.
char path_drive(const char* typed, char current);
// True when every character can stand in a DOS path written into a start-up file line.
bool path_chars_ok(const char* path);
// Expands a typed path to a full DOS path of at most 80 characters, without a
// trailing backslash; 0, or -1 for an unusable path.
int expand_path(const char* typed, char (&out)[PATH_BUFFER]);
// The LASTDRIVE letter the preview shows: the later of the letter after the one
// in use and the chosen letter.
char lastdrive_letter(int lastdrive, char cd_letter);
// The chosen letter as the lines use it: at most 'X'.
char cd_letter(const char* field);
// True when a typed letter is below the first free one.
bool letter_in_use(char letter, int firstdisk);

}  // namespace install
