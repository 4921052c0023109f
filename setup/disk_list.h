// Installation lists DISK1 ... DISKn: what the installer copies from each
// diskette and, in DISK1, everything else the installation needs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace setup {

constexpr int DISK_LINE_SIZE = 160;      // one read: 159 characters and the terminator
constexpr int DISK_TITLE_SIZE = 65;
constexpr int CUSTOM_HOME_SIZE = 80;
constexpr int CUSTOM_SET_HOME_SIZE = 10;
constexpr int CUSTOM_DRIVER_SIZE = 16;   // WINDRV and VxD file names
constexpr int CUSTOM_BACKUP_SIZE = 4;    // three letters and the terminator
constexpr int FILE_NAME_SIZE = 16;
constexpr int FILE_DESCRIPTION_SIZE = 40;
constexpr int FILE_SUBDIR_SIZE = 16;
constexpr int LINE_TEXT_SIZE = 40;
constexpr int CONTROL_KEY_SIZE = 16;
constexpr int CONTROL_VALUE_SIZE = 40;

constexpr int16_t DISK_LIST_NOT_FOUND = -1;
constexpr int16_t DISK_LIST_SYNTAX = -2;
constexpr int16_t DISK_LIST_NO_MEMORY = -3;

struct install_file_entry {
    char name[FILE_NAME_SIZE] = {};
    char description[FILE_DESCRIPTION_SIZE] = {};
    char subdir[FILE_SUBDIR_SIZE] = {};  // "-" is the home directory itself
    int16_t share = 0;                   // percent of the progress bar
};

struct install_line_entry {
    char text[LINE_TEXT_SIZE] = {};
    uint16_t add = 0;  // 1: the line began with "+" (a program of the home directory)
};

struct install_name_entry {
    char name[FILE_NAME_SIZE] = {};
};

struct control_ini_entry {
    char key[CONTROL_KEY_SIZE] = {};
    char value[CONTROL_VALUE_SIZE] = {};
};

struct install_custom {
    char home[CUSTOM_HOME_SIZE] = {};
    char set_home[CUSTOM_SET_HOME_SIZE] = {};
    char windrv[CUSTOM_DRIVER_SIZE] = {};
    char vxd[CUSTOM_DRIVER_SIZE] = {};
    char backup[CUSTOM_BACKUP_SIZE] = {};
    uint8_t winapp = 0;
    uint8_t cdrom = 0;
    uint8_t modem = 0;
    uint8_t win31 = 1;
};

// The installer's view of its lists. `files` belongs to the list parsed last;
// the rest is filled from DISK1 and kept until its consumer clears it.
struct install_lists {
    char title[DISK_TITLE_SIZE] = {};
    uint32_t size_bytes = 0;
    uint16_t disk_count = 0;
    install_custom custom;
    std::vector<install_file_entry> files;
    std::vector<install_line_entry> config_lines;
    std::vector<install_line_entry> autoexec_lines;
    std::vector<install_name_entry> delete_names;
    std::vector<install_name_entry> window_names;
    std::vector<control_ini_entry> control_ini;
};

// Parses "<source_dir>\DISK<disk>". With probe set only tests that the file
// opens (0). Otherwise returns the number of [FILES] entries, or
// DISK_LIST_NOT_FOUND, DISK_LIST_SYNTAX, DISK_LIST_NO_MEMORY; after an error
// the file list is empty. A name, path or line longer than its field is a
// syntax error; the title and a description are cut to fit.
int16_t parse_disk_list(install_lists& lists, const char* source_dir, int disk, bool probe);

void free_file_entries(install_lists& lists);

}  // namespace setup
