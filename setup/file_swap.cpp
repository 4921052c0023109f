#include "setup/file_swap.h"

#include <cstring>

#include "platform/dosrt/dos.h"
#include "setup/strutil.h"

namespace setup {

static bool is_path_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

const char* path_file_name(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (is_path_separator(*p)) name = p + 1;
    return name;
}

void path_directory(const char* path, char* out, size_t size) {
    copy_span(out, size, path, size_t(path_file_name(path) - path));
}

bool is_read_only(const char* path) {
    uint8_t attributes = 0;
    return dos::get_attributes(path, attributes) == 0 && (attributes & dos::FA_RDONLY);
}

int replace_file(const char* target, const char* temp, const char* aside) {
    if (is_read_only(target)) {
        dos::delete_file(temp);
        return DOS_ACCESS_DENIED;
    }
    dos::delete_file(aside);
    int err = dos::rename_file(target, aside);
    if (err != 0) {
        dos::delete_file(temp);
        return err;
    }
    err = dos::rename_file(temp, target);
    if (err != 0) {
        dos::rename_file(aside, target);
        dos::delete_file(temp);
        return err;
    }
    dos::delete_file(aside);
    return 0;
}

}  // namespace setup
