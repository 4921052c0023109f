/*
 * Splits a DOS path after its last separator; the name returned points into the caller's string
 * and lives no longer.
 */
#include "setup/file_swap.h"

#include <cstring>

#include "platform/doslib/safe_write.h"

namespace setup {

const char* path_file_name(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    return name;
}

void path_directory(const char* path, char* out, size_t size) { safe_write::folder_of(path, out, size); }

}  // namespace setup
