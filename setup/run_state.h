// The set-up program's run-wide state: what start-up decides and finds, kept
// for the whole run and read by the command-line initialisation, the screens
// and the writers of the configuration files.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "setup/cdrom_db.h"
#include "setup/disk_list.h"
#include "setup/file_ops.h"
#include "setup/install_dat.h"
#include "setup/settings.h"

namespace setup {

constexpr int HOME_VARIABLE_SIZE = 10;  // "TONEKIT", or the installation list's SET_HOME
constexpr int WINDOW_TITLE_SIZE = 65;
constexpr int CHOICE_TEXT_SIZE = 10;

// What start-up hands on: 0 screens (or installer screens), 1 the card was
// initialised from the command line, 2 the volume control.
enum run_mode : int { RUN_SCREENS = 0, RUN_CARD_INITIALISED = 1, RUN_VOLUME = 2 };

struct screen_point {
    int16_t x = 0;
    int16_t y = 0;
};

struct run_state {
    uint8_t installer_mode = 0;
    uint8_t volume_mode = 0;
    int16_t dialog_type = 3;
    uint8_t handoff_pending = 0;
    uint8_t reboot_pending = 0;
    int16_t pnp_start_result = 0;
    int16_t resources_changed = 0;
    char home_variable[HOME_VARIABLE_SIZE] = {};
    char home_dir[RUN_PATH_SIZE] = {};
    char cfg_path[RUN_PATH_SIZE + HOME_VARIABLE_SIZE + 8] = {};  // "<home>\<variable>.cfg"
    char source_dir[RUN_PATH_SIZE] = {};
    char dest_drive[DRIVE_TEXT_SIZE] = {};
    char dest_dir[RUN_PATH_SIZE] = "\\KEX16";
    char windows_dir[RUN_PATH_SIZE] = "C:\\WINDOWS";
    char window_title[WINDOW_TITLE_SIZE] = {};
    std::array<char*, PAGE_LINES> line_buffers{};
    std::vector<std::array<char, PAGE_LINE_SIZE>> line_store;  // what line_buffers point into
    screen_point screen_centre;
    int16_t chosen_sb_irq = 0;

    // CD-ROM interface values for the CD-ROM screens (load_cdrom_interface)
    uint16_t cdrom_kind = 0;
    uint16_t cdrom_port_choice = 0, cdrom_irq_choice = 0, cdrom_dma_choice = 0;
    uint16_t cdrom_texts_ready = 0;
    char cdrom_port_text[CHOICE_TEXT_SIZE] = {};
    char cdrom_irq_text[CHOICE_TEXT_SIZE] = {};
    char cdrom_dma_text[CHOICE_TEXT_SIZE] = {};

    // What the installation and CD-ROM screens decide for the system-file update
    uint8_t windows_skipped = 0;    // the Windows part of the installation is left out
    uint8_t no_mscdex_line = 1;     // AUTOEXEC.BAT gets no MSCDEX line
    uint8_t user_mscdex_found = 0;  // AUTOEXEC.BAT's own MSCDEX line is kept, options rewritten
    char mscdex_selection[RUN_PATH_SIZE] = {};  // "1" (a REM line) or an MSCDEX.EXE's path

    // What start-up loads for the rest of the run
    setup_settings settings;
    cdrom_database cdrom;
    std::vector<std::string> cdrom_labels;
    uint16_t current_cdrom_id = 0;
    install_page_index pages;
    install_source source;
    std::vector<drive_entry> fixed_drives;
    // Installer only: DISK1's lists, the number of its file entries, the fixed
    // drives by name and where the destination drive stands among them.
    install_lists lists;
    int16_t disk1_files = 0;
    std::vector<std::string> fixed_drive_names;
    size_t dest_drive_index = 0;
    uint32_t dest_free_bytes = 0;
};

extern run_state run;

// Back to the state a program start has.
void reset_run_state();

// Twelve zeroed page-line buffers, kept until the program ends.
void allocate_line_buffers();

}  // namespace setup
