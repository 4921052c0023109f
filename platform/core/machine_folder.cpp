/*
 * Decides whether host paths lie inside a given folder, by device and inode where spelling alone
 * does not settle it. machine_folder_path turns a configured value into a usable path or an empty
 * string; folder_holds climbs a path's parents looking for the folder, and folder_holds_file adds
 * a downward search for hard links.
 */
#include "platform/core/machine_folder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

namespace pc {

namespace {

namespace fs = std::filesystem;

bool walk_for_file(const std::string& folder, file_id file, std::set<file_id>& seen) {
    std::optional<file_id> self = file_id_of(folder);
    // Remembering visited identities keeps a folder reached twice from being walked again, so the
    // recursion ends.
    if (!self || !seen.insert(*self).second) return false;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return false;
    bool found = false;
    std::vector<std::string> below;
    while (const dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) below.push_back(path);
        else if (S_ISREG(st.st_mode) && file_id_of(st) == file) found = true;
        if (found) break;
    }
    ::closedir(d);
    // Subfolders wait until the directory is closed, so a deep tree does not pile up open
    // directories.
    for (size_t i = 0; !found && i < below.size(); ++i) found = walk_for_file(below[i], file, seen);
    return found;
}

}  // namespace

std::optional<file_id> file_id_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return file_id_of(st);
}

std::string machine_folder_path(const std::string& machine_dir, const std::string& base, const std::string& value) {
    // A NUL would cut the path the host is given short of the one checked here.
    if (value.find('\0') != std::string::npos) return {};
    fs::path p(value);
    if (p.is_relative()) p = fs::path(base) / p;
    p = p.lexically_normal();
    fs::path root = fs::path(machine_dir).lexically_normal();
    // With machine_dir /m and base /m/sub, ../a.img becomes /m/a.img and passes; ../../a.img
    // becomes /a.img, whose relative path starts with "..", and goes on to the identity check.
    fs::path rel = p.lexically_relative(root);
    if (!rel.empty() && *rel.begin() != "..") return p.string();
    // The deepest folder on the path that is the machine folder itself.
    std::optional<file_id> folder = file_id_of(root.string());
    // Without this return an unreachable parent would match, as two empty optionals compare equal.
    if (!folder) return {};
    for (fs::path q = p; !q.empty(); q = q.parent_path()) {
        if (file_id_of(q.string()) == folder) return (root / p.lexically_relative(q)).lexically_normal().string();
        if (q == q.parent_path()) break;
    }
    return {};
}

bool folder_holds(const std::string& folder, const std::string& path) {
    std::optional<file_id> self = file_id_of(folder);
    if (!self) return false;
    std::error_code written_ec, real_ec;
    fs::path written = fs::absolute(path, written_ec).lexically_normal();
    fs::path real = fs::weakly_canonical(path, real_ec);
    for (fs::path p : {written_ec ? fs::path() : written, real_ec ? fs::path() : real}) {
        // A path that does not exist has no identity, so the climb goes on to its existing
        // parents; the root is its own parent and ends it.
        for (; !p.empty(); p = p.parent_path()) {
            if (file_id_of(p.string()) == self) return true;
            if (p == p.parent_path()) break;
        }
    }
    return false;
}

bool folder_holds_file(const std::string& folder, const std::string& path) {
    if (folder_holds(folder, path)) return true;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2) return false;
    std::set<file_id> seen;
    return walk_for_file(folder, file_id_of(st), seen);
}

}  // namespace pc
