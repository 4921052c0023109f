#include "platform/pcsim/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/cdrom/disc.h"
#include "platform/core/machine_folder.h"
#include "platform/core/state_file.h"

namespace pc {

namespace {

namespace fs = std::filesystem;

using file_id = std::pair<uint64_t, uint64_t>;  // device, inode

std::optional<file_id> id_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return file_id{uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

// The path as the run will write it: absolute, links followed as far as they lead.
std::string resolved(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec) return path;
    fs::path real = fs::weakly_canonical(p, ec);
    return (ec ? p.lexically_normal() : real).string();
}

// Whether two paths lead to one file: the same place once links are followed,
// or the same device and inode (a hard link).
bool same_file(const std::string& a, const std::string& b) {
    if (resolved(a) == resolved(b)) return true;
    std::optional<file_id> ia = id_of(a), ib = id_of(b);
    return ia && ib && *ia == *ib;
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
        bool same = in.id ? id_of(target) == in.id : same_file(target, in.path);
        if (same) return "the same file as " + in.what + " " + in.path;
    }
    for (const drive_folder& d : drives)
        if (folder_holds_file(d.path, target)) return "in the folder of drive " + std::string(1, d.letter) + ": (" + d.path + ")";
    std::string problem = folder_write_problem(folder);
    if (!problem.empty()) return "its folder takes no new file (" + problem + ")";
    return {};
}

}  // namespace

void add_disc_inputs(const std::string& image, const std::string& machine_dir, std::vector<run_input>& inputs) {
    disc_open_result r = open_disc_image(image, machine_dir);
    if (!r.disc) return;
    for (const auto& f : r.disc->files) {
        struct stat st {};
        if (f && ::fstat(::fileno(f.get()), &st) == 0)
            inputs.push_back({"a track file of the disc image", image, file_id{uint64_t(st.st_dev), uint64_t(st.st_ino)}});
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

output_file::~output_file() { output_discard(*this); }

bool output_begin(output_file& o, const std::string& path) {
    output_discard(o);
    o.target = resolved(path);
    std::string working = fs::path(o.target).replace_filename(".pcsim-XXXXXX").string();
    int fd = ::mkostemp(working.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // As a file the writer created itself would be: the umask decides.
    mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
    ok = ::close(fd) == 0 && ok;
    o.working = working;
    if (!ok) output_discard(o);
    return ok;
}

bool output_commit(output_file& o) {
    if (o.working.empty()) return false;
    if (::rename(o.working.c_str(), o.target.c_str()) != 0) {
        output_discard(o);
        return false;
    }
    o.working.clear();
    return true;
}

void output_discard(output_file& o) {
    if (o.working.empty()) return;
    ::unlink(o.working.c_str());
    o.working.clear();
}

}  // namespace pc
