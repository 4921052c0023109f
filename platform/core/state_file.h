// Machine state kept between runs in the machine folder (the CMOS bytes, the
// configuration data): read bounded from a regular file only, written through
// a temporary file renamed into place so that no run leaves half of one. The
// temporary file's name is the run's alone while it holds the folder's lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// What is wrong with the file at `path` ("is a symbolic link", ...), or empty
// when it is a regular file or does not exist.
std::string state_file_problem(const std::string& path);
// The whole file when it is a regular file of at most `limit` bytes (a link
// followed only when `follow_links`); else false, with what is wrong in `why`.
bool read_regular_file(const std::string& path, size_t limit, bool follow_links, std::string& out, std::string& why);
// The whole file when it is a regular file of at most `max_bytes`, not a link; false otherwise.
bool read_state_file(const std::string& path, size_t max_bytes, std::vector<uint8_t>& out);
bool write_state_file(const std::string& path, const uint8_t* data, size_t size);
// The name write_state_file gives its working file to rename it over `path`.
std::string state_file_working_name(const std::string& path);
// What would keep write_state_file from saving `path`, found before anything is
// written: its working name is a folder in the way, or its folder takes no new
// file; empty when it can be saved.
std::string state_file_save_problem(const std::string& path);

// A new file in `folder` without a name (mode `mode` as the umask leaves it),
// open for writing, and the path by which it opens again; -1 where the file
// system or the host has none.
int open_unnamed_file(const std::string& folder, unsigned mode, std::string& path);
// Gives the unnamed file open at `path` the name `name`; false (errno EEXIST
// when the name is taken) when it cannot.
bool name_unnamed_file(const std::string& path, const std::string& name);

// A machine folder a run uses: no other run may use it while this one does.
// The lock is the kernel's, on the folder itself, so it ends with its process
// however that ends, and the folder is left as it was.
struct folder_lock {
    int fd = -1;
    folder_lock() = default;
    folder_lock(const folder_lock&) = delete;
    folder_lock& operator=(const folder_lock&) = delete;
    ~folder_lock();
};

// Takes `folder` for this process; false when another holds it. A file system
// that keeps no locks does not stop the run.
bool lock_folder(folder_lock& lock, const std::string& folder);

// Why no new file can be made in `folder` ("permission denied", ...), found by
// making one (without a name where the file system allows) and removing it
// again (as root a mode bit stops nothing, an immutable folder does); empty
// when one can.
std::string folder_write_problem(const std::string& folder);

}  // namespace pc
