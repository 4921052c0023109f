// Putting a rewritten text file in place of the old one without ever losing
// both: the old file steps aside, the new one takes its name, and only then
// is the old one deleted.
#pragma once
#include <cstddef>

namespace setup {

// The drive and directory part of path (up to and including its last "\", "/"
// or ":"), cut to fit size; empty for a bare name.
void path_directory(const char* path, char* out, size_t size);

// The name and extension part of path.
const char* path_file_name(const char* path);

// DOS's answer for a file that may not be replaced.
constexpr int DOS_ACCESS_DENIED = 5;

// Whether the file carries the read-only attribute: it is never replaced.
bool is_read_only(const char* path);

// Moves `temp` to `target`, keeping the old target under `aside` until the
// move worked. Returns 0, or the DOS error of the step that failed; then
// `target` is as it was and `temp` is deleted. A read-only target is refused
// (access denied).
int replace_file(const char* target, const char* temp, const char* aside);

}  // namespace setup
