// The parts of a DOS path the set-up program's writers name their files by.
#pragma once
#include <cstddef>

namespace setup {

// The drive and directory part of path (up to and including its last "\", "/"
// or ":"), cut to fit size; empty for a bare name.
void path_directory(const char* path, char* out, size_t size);

// The name and extension part of path.
const char* path_file_name(const char* path);

}  // namespace setup
