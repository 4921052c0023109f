// The installer's start-up file reader and line editors: whole files read
// into memory, one line changed or added, written back under the same name.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace install {

constexpr int LASTDRIVE_PIECE_CHARS = 79;  // characters of one read when looking for LASTDRIVE
constexpr int EDITOR_PIECE_CHARS = 126;    // ... in the reads of old
constexpr int WHOLE_LINES = 0;             // a line however long: what the editors search
constexpr size_t FILELINE_MAX_LINES = 1024;
constexpr size_t INILINE_MAX_LINES = 4096;
constexpr char CTRL_Z = 0x1A;
constexpr const char* INI_COMMENT = "; Added by HVR Installer";

enum rp_mode : int { RP_INSERT_FIRST = 0, RP_APPEND = 1 };

// The first occurrence of pattern in text, case ignored; nullptr when none.
const char* strstri(const char* text, const char* pattern);

// A file's lines as reads of at most piece_chars characters return them: up to
// and including the line break: CR LF, LF or a CR alone (WHOLE_LINES: each
// line whole). 0; -1 when the file cannot be read; -2 when it holds more than
// max_lines.
int read_lines(const char* path, int piece_chars, size_t max_lines, std::vector<std::string>& lines);
std::vector<std::string> split_pieces(const std::string& data, int piece_chars);

// The drive number (A = 1, Z counts as 25) a CONFIG.SYS line sets with LASTDRIVE,
// or 0 when the line sets none (a REM line, no "=", no letter after it).
int lastdrive_value(const std::string& line);
// Reads C:\CONFIG.SYS (or `path`) and sets firstdisk and lastdrive; returns 0.
int get_lastdrive(int& firstdisk, int& lastdrive, const char* path = "C:\\CONFIG.SYS");

// Replaces the first non-REM line holding key (any case) by new_line, or adds
// new_line first (RP_INSERT_FIRST) or last (RP_APPEND). 0 or -1. The file is
// rewritten through a temporary file: a failed write leaves it as it was.
int rp_fileline(const char* file, const char* key, const char* new_line, int mode);
struct line_edit {
    const char* key;
    const char* new_line;
    int mode;
};
// The edits made one after the other, and the file rewritten once with all of
// them: it never holds some of them without the others. 0 or -1.
int rp_filelines(const char* file, const line_edit* edits, size_t count);
// Adds the comment line and new_line right after the section's heading unless
// the section holds new_line already; a file without the section stays as it
// is (0). 0 or -1.
int rp_iniline(const char* file, const char* section, const char* new_line);

// The same decisions on lines in memory (for the editors and their tests).
std::vector<std::string> fileline_edit(std::vector<std::string> lines, const char* key, const char* new_line, int mode);
// False when the file is to stay unchanged.
bool iniline_edit(std::vector<std::string>& lines, const char* section, const char* new_line);

}  // namespace install
