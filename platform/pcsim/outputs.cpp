#include "platform/pcsim/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/cdrom/disc.h"
#include "platform/core/machine_folder.h"
#include "platform/core/state_file.h"

namespace pc {

namespace {

namespace fs = std::filesystem;

constexpr int MAX_LINK_HOPS = 40;   // as the kernel follows them
constexpr int MAX_NAME_TRIES = 100;  // fresh names tried for a working file

// The path as the run will write it: absolute, links followed as far as they
// lead; a link to a file not there yet leads to where that file is made.
std::string resolved(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec) return path;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        fs::path real = fs::weakly_canonical(p, ec);
        if (ec) return p.lexically_normal().string();
        if (!fs::is_symlink(real, ec)) return real.string();
        fs::path to = fs::read_symlink(real, ec);
        if (ec) return real.string();
        p = to.is_absolute() ? to : real.parent_path() / to;
    }
    return p.lexically_normal().string();
}

// Whether two paths lead to one file: the same place once links are followed,
// or the same device and inode (a hard link).
bool same_file(const std::string& a, const std::string& b) {
    if (resolved(a) == resolved(b)) return true;
    std::optional<file_id> ia = file_id_of(a), ib = file_id_of(b);
    return ia && ib && *ia == *ib;
}

// Whether this process may override a file's owner (CAP_FOWNER in its
// effective set); as root when the process's status cannot be read.
bool may_act_as_any_owner() {
    constexpr uint64_t CAP_FOWNER_BIT = uint64_t(1) << 3;
    std::FILE* f = std::fopen("/proc/self/status", "re");
    if (!f) return ::geteuid() == 0;
    char line[256];
    bool found = false;
    unsigned long long caps = 0;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "CapEff: %llx", &caps) == 1;
    std::fclose(f);
    if (!found) return ::geteuid() == 0;
    return (caps & CAP_FOWNER_BIT) != 0;
}

// Whether the old file at `target` (resolved) can be replaced by a rename.
bool may_replace(const std::string& target) {
    struct stat file {}, folder {};
    if (::stat(target.c_str(), &file) != 0) return true;
    if (::stat(fs::path(target).parent_path().c_str(), &folder) != 0) return true;
    // The process's capabilities are read only when the owners alone forbid it.
    return rename_may_replace(folder.st_mode, folder.st_uid, file.st_uid, ::geteuid(), false) ||
           may_act_as_any_owner();
}

// A name in `folder` no other pick of this process or another is likely to make.
std::string fresh_name(const std::string& folder) {
    static std::mt19937_64 pick{uint64_t(::getpid()) << 40 ^
                                uint64_t(std::chrono::steady_clock::now().time_since_epoch().count())};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(pick()));
    return folder + "/.pcsim-" + suffix;
}

// Makes a file under a fresh name `name` in `folder` with `make`, which says
// whether it made one (errno EEXIST when the name was taken, and another is tried).
template <typename make_file>
bool under_fresh_name(const std::string& folder, std::string& name, make_file make) {
    for (int i = 0; i < MAX_NAME_TRIES; ++i) {
        name = fresh_name(folder);
        if (make(name)) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// What keeps one output from being written where it names, or empty.
std::string output_problem(const output_request& out, const std::vector<run_input>& inputs,
                           const std::vector<drive_folder>& drives) {
    std::string target = resolved(out.path);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "a folder, not a file";
        if (!S_ISREG(st.st_mode)) return "not a regular file";
    }
    std::string folder = fs::path(target).parent_path().string();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return "its folder does not exist";
    for (const run_input& in : inputs) {
        bool same = in.id ? file_id_of(target) == in.id : same_file(target, in.path);
        if (same) return "the same file as " + in.what + " " + in.path;
    }
    for (const drive_folder& d : drives)
        if (folder_holds_file(d.path, target)) return "in the folder of drive " + std::string(1, d.letter) + ": (" + d.path + ")";
    std::string problem = folder_write_problem(folder);
    if (!problem.empty()) return "its folder takes no new file (" + problem + ")";
    if (!may_replace(target)) return "another user's file in a folder where only its owner may replace it";
    return {};
}

}  // namespace

void add_disc_inputs(const std::string& image, const std::string& machine_dir, std::vector<run_input>& inputs) {
    disc_open_result r = open_disc_image(image, machine_dir);
    if (!r.disc) return;
    for (const auto& f : r.disc->files) {
        struct stat st {};
        if (f && ::fstat(::fileno(f.get()), &st) == 0)
            inputs.push_back({"a track file of the disc image", image, file_id_of(st)});
    }
}

bool check_outputs(const std::vector<output_request>& outputs, const std::vector<run_input>& inputs,
                   const std::vector<drive_folder>& drives, std::string& error) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (!same_file(outputs[i].path, outputs[j].path)) continue;
            error = outputs[j].option + " and " + outputs[i].option + " name one file: " + outputs[j].path;
            return false;
        }
    }
    for (const output_request& out : outputs) {
        std::string problem = output_problem(out, inputs, drives);
        if (problem.empty()) continue;
        error = out.option + " " + out.path + ": " + problem;
        return false;
    }
    return true;
}

bool rename_may_replace(uint32_t folder_mode, uint32_t folder_uid, uint32_t file_uid, uint32_t euid,
                        bool any_owner) {
    if (!(folder_mode & S_ISVTX) || any_owner) return true;
    return euid == file_uid || euid == folder_uid;
}

output_file::~output_file() { output_discard(*this); }

bool output_begin(output_file& o, const std::string& path) {
    output_discard(o);
    o.target = resolved(path);
    const std::string folder = fs::path(o.target).parent_path().string();
    // Made as a file the writer created itself would be: the umask and the
    // folder decide its mode. The file it replaces keeps its own.
    std::string working;
    int fd = open_unnamed_file(folder, 0666, working);
    o.unnamed = fd >= 0;
    if (!o.unnamed) {
        auto create = [&fd](const std::string& name) {
            fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            return fd >= 0;
        };
        if (!under_fresh_name(folder, working, create)) return false;
    }
    o.fd = fd;
    o.working = working;
    struct stat old {};
    if (::stat(o.target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0) {
        output_discard(o);
        return false;
    }
    return true;
}

bool output_commit(output_file& o) {
    if (o.working.empty()) return false;
    std::string named = o.working;
    if (o.unnamed) {
        // Linked in under a fresh name, then renamed over the old file: the
        // name lives only between the two.
        auto link = [&o](const std::string& name) { return name_unnamed_file(o.working, name); };
        if (!under_fresh_name(fs::path(o.target).parent_path().string(), named, link)) {
            output_discard(o);
            return false;
        }
    }
    if (::rename(named.c_str(), o.target.c_str()) != 0) {
        if (o.unnamed) ::unlink(named.c_str());
        output_discard(o);
        return false;
    }
    ::close(o.fd);
    o.fd = -1;
    o.working.clear();
    return true;
}

void output_discard(output_file& o) {
    if (o.working.empty()) return;
    if (!o.unnamed) ::unlink(o.working.c_str());
    if (o.fd >= 0) ::close(o.fd);
    o.fd = -1;
    o.working.clear();
}

}  // namespace pc
