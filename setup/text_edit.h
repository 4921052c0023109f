// What every system-file editor of the set-up program shares: a checked
// output file, the normalised form lines are recognised by, putting the new
// file in place with or without a backup, and command lines that outside
// names cannot bend.
#pragma once
#include <cstddef>

#include "platform/doslib/safe_write.h"
#include "platform/dosrt/dos.h"

namespace setup {

constexpr int EDIT_LINE_SIZE = 200;   // what a line is recognised by: its first 199 characters
constexpr int EDIT_RAW_SIZE = 1024;   // one read: a longer line is carried through whole
constexpr int EDIT_PATH_SIZE = 160;
constexpr int COMMAND_SIZE = 400;

// An output file that remembers whether every write reached the disk.
struct text_out {
    dos::FILE* f = nullptr;
    bool ok = false;
};

bool open_out(text_out& out, const char* path);
void put(text_out& out, const char* text);
void putf(text_out& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Closes; true when the file was opened and every write and the close worked.
bool close_out(text_out& out);

// One editor's pass over a file: the old file read, its new version written
// to a working file beside it.
struct edit_pass {
    dos::FILE* in = nullptr;
    text_out out;
    char temp[safe_write::PATH_SIZE] = {};  // the working file's full name
};

enum pass_open : int { PASS_OPEN = 0, PASS_NO_FILE = 1, PASS_NO_TEMP = 2 };
// Opens `path` and a new working file in its folder under a name DOS makes
// unique, so that no file of the user's is ever emptied; on failure nothing
// stays open.
pass_open open_pass(edit_pass& p, const char* path);
// Closes both. True when the whole file was read and every write worked;
// otherwise the temporary file is deleted.
bool close_pass(edit_pass& p);

// Reads one line (or, of a longer one, the next piece) of a file opened as
// text, like fgets; CR LF, LF and a CR alone end a line, which comes with LF.
// A file's last line always comes with its line end, so that nothing written
// after it joins it. False at the end of the file.
bool next_line(dos::FILE* in, char* raw, size_t size);

// Trimmed, blanks next to "=" and runs of blanks squeezed out, lower-cased.
void normalise_line(const char* raw, char* out, size_t size);
// Trimmed and squeezed like normalise_line, case kept.
void squeeze_line(const char* raw, char* out, size_t size);
// Every blank removed, lower-cased.
void compact_line(const char* raw, char* out, size_t size);
// The text before the first "=" (all of it without one).
void line_key(const char* compact, char* out, size_t size);
// The part of a program or driver path after its last backslash.
const char* last_path_part(const char* path);
// The n-th blank-separated word (from 0), or empty.
void nth_word(const char* s, int n, char* out, size_t size);

bool file_exists(const char* path);

// Puts `temp` in place of `target`. With a backup name: an old backup is
// deleted and the old file becomes the backup (backup only: `temp` becomes the
// backup and `target` stays as it is). Without one the old file is dropped.
// Returns 0, or the DOS error of the step that failed: then `target` holds its
// old content and `temp` is gone.
int commit_edit(const char* target, const char* temp, const char* backup, bool backup_only);

// A file or directory name that may stand in a command line: no drive or
// directory separators, switches, redirection, wildcards or blanks.
bool is_plain_name(const char* name);
// A drive-qualified or relative path built of plain names.
bool is_command_path(const char* path);

// Runs a command line through the command processor. Returns its exit code,
// or -1 when it could not run.
int run_command(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace setup
