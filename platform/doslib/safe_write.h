// Replacing a file only once its new version stands whole beside it. The
// working files this takes get names DOS makes unique, so that no file of
// the user's is ever truncated or deleted on the way.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/dosrt/dos.h"

namespace safe_write {

constexpr size_t PATH_SIZE = 128;
constexpr int DOS_ACCESS_DENIED = 5;

// Whether DOS marks the file read-only: such a file is never replaced.
bool is_read_only(const char* path);

// The drive and folder part of `path` (through its last '\', '/' or ':').
void folder_of(const char* path, char* out, size_t size);

// A new, empty working file in the folder of `beside`; its full name goes to
// `name`. 0 or the DOS error.
int create_working_file(const char* beside, char (&name)[PATH_SIZE], int& handle);
// The same as a stream to write ("w", "wb"); nullptr when it cannot be made.
dos::FILE* open_working_file(const char* beside, char (&name)[PATH_SIZE], const char* mode);
// A name in the folder of `beside` that no entry has, for a file to step
// aside under: made by DOS, then let go so that a rename may take it. 0 or
// the DOS error.
int free_name_beside(const char* beside, char (&name)[PATH_SIZE]);

// Puts the complete file `temp` in place of `target`. The old target steps
// aside first: under `backup` when one is given (an older backup deleted),
// where it stays; else under a unique name, deleted once the new file stands.
// The old hidden and system attributes stay. Returns 0, or the DOS error of
// the step that failed: then `target` is as it was and `temp` is gone. A
// read-only target is refused (access denied).
int replace_file(const char* target, const char* temp, const char* backup = nullptr);

// `n` bytes as the whole new content of `target`, by way of a working file.
// 0 or the DOS error (a write that comes up short, the disk full, answers
// access denied); on failure `target` is as it was.
int write_whole_file(const char* target, const void* data, size_t n);

}  // namespace safe_write
