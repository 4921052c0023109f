// The editors with the installer's values: the DOS start-up files' (home
// C:\KEX16, variable TONEKIT, backups *.TKB, two CD-ROM drive types) and the
// Windows files' (the lists of DISK1 and the card's resources).
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "setup/dos_files.h"
#include "setup/win_files.h"
#include "tests/setup/editors/editor_machine.h"

namespace editors_test {

// snprintf cuts a text that is too long and still ends it with a zero, so the entry always holds a
// valid string.
inline setup::install_line_entry line_entry(const char* text, bool add) {
    setup::install_line_entry e;
    std::snprintf(e.text, sizeof e.text, "%s", text);
    e.add = add ? 1 : 0;
    return e;
}

// The values in v point to autoexec_lines in the same object, so a test can change the lines
// between calls and the next edit sees them. A copied editor would still point to the lines of the
// one it was copied from.
struct dos_editor {
    editor_machine m;
    std::vector<setup::install_line_entry> autoexec_lines{line_entry("AUDPREP1 /b", true)};
    setup::dos_file_values v;

    explicit dos_editor(const kit_test::machine_options& o = {}) : m(o) {
        v.home_dir = "C:\\KEX16";
        v.home_variable = "TONEKIT";
        v.backup_ext = "tkb";
        v.autoexec_lines = &autoexec_lines;
    }
    // Writes the old contents first and then runs the editor on them, so every call starts from
    // the text given and not from the result of an earlier call. Without mscdex the editor
    // receives a null pointer.
    int autoexec(const std::string& old, const char* mscdex = nullptr, bool backup_only = false,
                 bool home_entries = true) {
        m.write("C:\\AUTOEXEC.BAT", old);
        return setup::update_autoexec_bat(v, mscdex, backup_only, home_entries);
    }
};

// Two drive types: the one chosen now (Mitsumi) and the one chosen last time (Sony).
struct config_editor : dos_editor {
    setup::cdrom_database db;

    // The base sets up the common values first; the drive database is then filled and linked into
    // v.
    explicit config_editor(const kit_test::machine_options& o = {}) : dos_editor(o) {
        setup::cdrom_drive_type mitsumi;
        std::snprintf(mitsumi.driver_template, sizeof mitsumi.driver_template,
                      "mtmcdai.sys /D:MSCD000 /P:$ADDR /I:$IRQ");
        std::snprintf(mitsumi.driver_file, sizeof mitsumi.driver_file, "mtmcdai.sys");
        mitsumi.kind = setup::KIND_MITSUMI;
        mitsumi.id = 1;
        setup::cdrom_drive_type sony;
        std::snprintf(sony.driver_template, sizeof sony.driver_template, "CDU31A.SYS /B:$ADDR");
        std::snprintf(sony.driver_file, sizeof sony.driver_file, "cdu31a.sys");
        sony.kind = setup::KIND_SONY;
        sony.id = 2;
        db.types = {mitsumi, sony};
        // The two ids differ on purpose: 2 is the type of the last installation and 1 the one
        // chosen now, so an edit has to deal with a change of drive.
        db.current_id = 2;
        db.selected_id = 1;
        v.cdrom = &db;
    }
    int config(const std::string& old, bool backup_only = false) {
        m.write("C:\\CONFIG.SYS", old);
        // The database reaches the editor only through the pointer in v, so a test may change db
        // right up to this call.
        return setup::update_config_sys(v, backup_only);
    }
};

// The installer's lists and the card's resources as DISK1 and the card give them.
struct windows_values {
    setup::install_lists lists;
    setup::windows_driver_values v;

    windows_values() {
        // The driver name is in upper case here and in lower case as a key below, so the two match
        // only when letter case is ignored.
        std::snprintf(lists.custom.windrv, sizeof lists.custom.windrv, "WVX16.DRV");
        std::snprintf(lists.custom.vxd, sizeof lists.custom.vxd, "vwvx16.386");
        std::snprintf(lists.custom.backup, sizeof lists.custom.backup, "tkb");
        setup::control_ini_entry driver, device;
        std::snprintf(driver.key, sizeof driver.key, "wvx16.drv");
        std::snprintf(driver.value, sizeof driver.value, "Sound Card Audio Driver");
        std::snprintf(device.key, sizeof device.key, "vwvx16.386");
        std::snprintf(device.value, sizeof device.value, "Sound Card Virtual Device");
        lists.control_ini = {driver, device};
        v.wss_port = 0x530;
        v.wss_irq = 11;
        v.play_dma = 0;
        v.capture_dma = 1;
        v.codec_type = 3;
    }
};

// Takes the lists and values from its base and adds the machine; since the base is built first,
// they are complete before the machine exists.
struct windows_editor : windows_values {
    editor_machine m;

    windows_editor() { m.write("C:\\KEX16\\WINAPP\\README.TXT", ""); }
    // Replaces SYSTEM.INI before each run, while other files in the Windows folder stay as an
    // earlier call or the test left them.
    int install(const std::string& system_ini, bool backup_only = false, bool winapp = false) {
        m.write("C:\\WINDOWS\\SYSTEM.INI", system_ini);
        return setup::update_windows_files("C:\\WINDOWS", "C:\\KEX16", backup_only, winapp, lists, v);
    }
};

}  // namespace editors_test
