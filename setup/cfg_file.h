// The audio configuration file (TONEKIT.cfg): read once at start-up into the
// settings, rewritten through a temporary file with [SETTINGS] replaced.
#pragma once
#include <cstddef>

#include "setup/settings.h"

namespace setup {

constexpr int CFG_LINE_SIZE = 200;  // one read: 199 characters and the terminator
constexpr int CFG_ERROR_ABORT = 999;

// With code CFG_ERROR_ABORT prints the three-line report and ends the program
// with exit code 0; any other code does nothing.
void cfg_error(int line_number, const char* message, int code);

// Reads the file at `path` into s. 0 read, -1 not found. When the file is not
// at `path` but its bare name opens in the current directory, that name
// replaces `path`. A syntax error ends the program through cfg_error.
int parse_audio_cfg(setup_settings& s, char* path, size_t path_size);

// Rewrites the file at `path`: the old lines up to [SETTINGS] (with [OPTION]
// rewritten when windows_dir and backup_ext are given, [ENVIRONMENT] when
// windows_dir is), then [SETTINGS] from s. Returns 0 written, 1 nothing
// written because no card settings were stored in this run, -1 when a file
// cannot be opened, a write fails or the new file cannot take the old name;
// on -1 the old file is as it was.
int write_cfg_file(setup_settings& s, const card_settings& card, const char* path, const char* windows_dir,
                   const char* backup_ext, int cdrom_option, int modem_option);

}  // namespace setup
