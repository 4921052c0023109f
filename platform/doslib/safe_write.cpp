/*
 * Builds new content in a uniquely named file beside the target and swaps it in by renaming.
 * write_whole_file fills and closes that file, then replace_file moves the old target aside,
 * renames the new one into place and undoes the first rename if the second fails. The working file
 * shares the target's folder, so a rename is enough and no data is copied.
 */
#include "platform/doslib/safe_write.h"

#include <algorithm>
#include <cstring>

namespace safe_write {

namespace {

constexpr uint8_t KEPT_ATTRIBUTES = dos::FA_HIDDEN | dos::FA_SYSTEM;
// Chunk lengths are held in 16 bits; 100000 bytes go out as three chunks of 32768 and one of 1696.
constexpr uint16_t WRITE_CHUNK = 0x8000;

}  // namespace

bool is_read_only(const char* path) {
    uint8_t attributes = 0;
    return dos::get_attributes(path, attributes) == 0 && (attributes & dos::FA_RDONLY);
}

void folder_of(const char* path, char* out, size_t size) {
    if (size == 0) return;
    // n ends just past the last separator: "C:\DOS\A.TXT" gives 7 and "C:\DOS\", while a bare file
    // name gives an empty folder.
    size_t n = 0;
    for (size_t i = 0; path[i]; ++i)
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':') n = i + 1;
    n = std::min(n, size - 1);
    std::memcpy(out, path, n);
    out[n] = 0;
}

int create_working_file(const char* beside, char (&name)[PATH_SIZE], int& handle) {
    char folder[PATH_SIZE];
    folder_of(beside, folder, sizeof folder);
    return dos::create_unique_file(folder, 0, name, sizeof name, handle);
}

dos::FILE* open_working_file(const char* beside, char (&name)[PATH_SIZE], const char* mode) {
    int handle = -1;
    if (create_working_file(beside, name, handle) != 0) return nullptr;
    dos::FILE* f = dos::fdopen(handle, mode);
    // Without a stream the raw handle is still owned here, so it is closed before its file is
    // deleted.
    if (!f) {
        dos::close_file(handle);
        dos::delete_file(name);
    }
    return f;
}

int free_name_beside(const char* beside, char (&name)[PATH_SIZE]) {
    int handle = -1;
    if (int err = create_working_file(beside, name, handle)) return err;
    dos::close_file(handle);
    return dos::delete_file(name);
}

int replace_file(const char* target, const char* temp, const char* backup) {
    uint8_t attributes = 0;
    const bool had_file = dos::get_attributes(target, attributes) == 0;
    if (had_file && (attributes & (dos::FA_RDONLY | dos::FA_DIREC))) {
        dos::delete_file(temp);
        return DOS_ACCESS_DENIED;
    }
    char aside[PATH_SIZE] = {};
    if (had_file) {
        int err = 0;
        if (backup) {
            // A DOS rename fails when the new name exists, so the older backup has to go first.
            dos::delete_file(backup);
            std::strncpy(aside, backup, sizeof aside - 1);
        } else {
            err = free_name_beside(target, aside);
        }
        if (!err) err = dos::rename_file(target, aside);
        if (err) {
            dos::delete_file(temp);
            return err;
        }
    }
    if (int err = dos::rename_file(temp, target)) {
        // The old file returns to its own name before the error is reported.
        if (had_file) dos::rename_file(aside, target);
        dos::delete_file(temp);
        return err;
    }
    if (had_file) {
        if (!backup) dos::delete_file(aside);
        // The renamed file brings its own attributes, so the old hidden and system bits are set
        // again.
        if (attributes & KEPT_ATTRIBUTES) dos::set_attributes(target, attributes & KEPT_ATTRIBUTES);
    }
    return 0;
}

int write_whole_file(const char* target, const void* data, size_t n) {
    char temp[PATH_SIZE];
    int handle = -1;
    if (int err = create_working_file(target, temp, handle)) return err;
    const auto* bytes = static_cast<const uint8_t*>(data);
    int err = 0;
    for (size_t done = 0; done < n && !err;) {
        uint16_t chunk = uint16_t(std::min<size_t>(n - done, WRITE_CHUNK));
        uint16_t written = 0;
        err = dos::write_file(handle, bytes + done, chunk, written);
        if (!err && written != chunk) err = DOS_ACCESS_DENIED;  // the disk is full
        done += chunk;
    }
    // The handle is closed even after a failed write, and the first error is the one kept.
    if (int closed = dos::close_file(handle); !err) err = closed;
    if (err) {
        dos::delete_file(temp);
        return err;
    }
    return replace_file(target, temp);
}

}  // namespace safe_write
