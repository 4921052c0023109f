// The host paths a machine folder's own files name: machine.ini's drive
// folders and disc images, a key script's diskettes and discs, a CUE sheet's
// track files. One rule for all of them.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace pc {

// A file as the host knows it whatever its name: device and inode.
using file_id = std::pair<uint64_t, uint64_t>;

inline file_id file_id_of(const struct stat& st) { return {uint64_t(st.st_dev), uint64_t(st.st_ino)}; }
// The file `path` leads to, links followed; none when it cannot be reached.
std::optional<file_id> file_id_of(const std::string& path);

// `value` taken from the folder `base` (an absolute value as it stands), its
// ".." taken away as written: the path the machine uses, or empty when that
// leads out of `machine_dir`. A link made inside the machine folder is the
// user's own and is followed wherever it leads. A path that reaches the
// machine folder by another route (a link to it, its real path) is inside,
// and is given as `machine_dir` spells it.
std::string machine_folder_path(const std::string& machine_dir, const std::string& base, const std::string& value);

// Whether the folder `folder` is `path` or a folder above it, by identity
// (device and inode), along the path as written and along the one its links
// lead to.
bool folder_holds(const std::string& folder, const std::string& path);

// Whether `folder` holds the file `path`: on the file's way (folder_holds),
// or as another name of it (a hard link) in the folder or below, looked for
// as DOS sees them (real folders only) and only for a file of two names or more.
bool folder_holds_file(const std::string& folder, const std::string& path);

}  // namespace pc
