// The DOS system-file editors: AUTOEXEC.BAT, CONFIG.SYS and DOSSTART.BAT, the
// MSCDEX line check, the BLASTER comparison and the DOS update step.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "setup/cdrom_db.h"
#include "setup/disk_list.h"
#include "setup/settings.h"

namespace setup {

// What the AUTOEXEC.BAT and CONFIG.SYS editors write, taken from the run's
// state by the caller.
struct dos_file_values {
    const char* home_dir = "";
    const char* home_variable = "";   // "TONEKIT"
    const char* backup_ext = "";      // extension of the AUTOEXEC.BAT and CONFIG.SYS backups
    uint16_t sb_port = 0x220;
    uint16_t sb_irq = 5;
    uint16_t sb_dma = 1;
    const std::vector<install_line_entry>* autoexec_lines = nullptr;  // [AUTOEXEC], none outside the installer
    const cdrom_database* cdrom = nullptr;  // drive types, the selected one and its resources
};

// MSCDEX selector: nullptr writes no MSCDEX line; "1" a REM line naming the
// home directory; "2" keeps the user's MSCDEX line with the kit's options;
// anything else is the path of the MSCDEX.EXE to start.
const char* mscdex_selector(bool no_mscdex_line, bool user_mscdex_found, const char* mscdex_selection);

// 1 when AUTOEXEC.BAT or its new file cannot be opened, written or put in
// place (AUTOEXEC.BAT is then as it was), else 0.
int update_autoexec_bat(const dos_file_values& v, const char* mscdex, bool backup_only, bool home_entries);

// 1 when the file holds a usable MSCDEX line. With rewrite the options of that
// line are replaced by the kit's and lines naming a missing MSCDEX dropped.
int fix_mscdex_line(const char* path, bool rewrite);

// -1 when CONFIG.SYS or its new file cannot be opened, written or put in place
// (CONFIG.SYS is then as it was), else 0.
int update_config_sys(const dos_file_values& v, bool backup_only);

// "DEVICE=<home>\<template filled>" with its line end, for the drive type.
std::string cdrom_driver_line(const char* home_dir, const cdrom_drive_type& type, uint16_t port, int16_t irq,
                              int16_t dma);

// Makes DOSSTART.BAT in the Windows boot directory start the set-up program
// with /b. `program_dir` is the installation's destination in the installer,
// nullptr elsewhere (TONEKIT then names it). 0 done or nothing to do, -1 failed.
int update_dosstart_bat(const char* program_dir);

// 1 when BLASTER is not set or names other resources than PORT1, IRQ1 and
// DRQ1; those three values are cut to their current part on the way.
int blaster_differs(setup_settings& s);

int com_number_from_base(uint16_t port);

// The rest the DOS update step writes when it runs in full.
struct full_update {
    cdrom_database* cdrom = nullptr;
    std::vector<std::string>* cdrom_labels = nullptr;
    setup_settings* settings = nullptr;
    const card_settings* card = nullptr;
    const char* windows_dir = "";
    int cdrom_option = 0;
    int modem_option = 0;
};

// AUTOEXEC.BAT and, with `full`, CONFIG.SYS, cdrom.cfg's CURRENT_ID and the
// audio configuration file. 0, or the number of files that could not be
// written; their names ("Autoexec.bat") go into `not_updated` when given.
int apply_system_changes(const dos_file_values& v, const char* mscdex, bool backup_only, const full_update* full,
                         std::vector<std::string>* not_updated = nullptr);

}  // namespace setup
