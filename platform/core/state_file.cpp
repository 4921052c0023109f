#include "platform/core/state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pc {

namespace {

// Why open() failed, as the user needs it to mend the file.
std::string open_problem(int error) {
    switch (error) {
    case ENOENT: return "does not exist";
    case EACCES: return "cannot be read (permission denied)";
    case ELOOP: return "is a symbolic link";
    default: return "cannot be read";
    }
}

// Why a new file could not be made, as the user needs it to mend the folder.
std::string create_problem(int error) {
    switch (error) {
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "a read-only file system";
    case ENOSPC:
    case EDQUOT: return "no space left";
    default: return std::strerror(error);
    }
}

// The folder that holds `path`, as the host takes it.
std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

std::string state_file_problem(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) return "is a symbolic link";
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    return {};
}

bool read_regular_file(const std::string& path, size_t limit, bool follow_links, std::string& out, std::string& why) {
    // A device is never waited on.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow_links ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        why = open_problem(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) why = "cannot be read";
    else if (S_ISDIR(st.st_mode)) why = "is a directory";
    else if (!S_ISREG(st.st_mode)) why = "is not a regular file";
    else if (uint64_t(st.st_size) > limit) why = "is longer than " + std::to_string(limit) + " bytes";
    ok = why.empty();
    out.clear();
    char buf[65536];
    while (ok) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            why = "cannot be read";
            ok = false;
        } else if (n == 0) {
            break;
        } else if (out.size() + size_t(n) > limit) {  // grew while being read
            why = "is longer than " + std::to_string(limit) + " bytes";
            ok = false;
        } else {
            out.append(buf, size_t(n));
        }
    }
    ::close(fd);
    return ok;
}

bool read_state_file(const std::string& path, size_t max_bytes, std::vector<uint8_t>& out) {
    std::string text, why;
    if (!read_regular_file(path, max_bytes, false, text, why)) return false;
    out.assign(text.begin(), text.end());
    return true;
}

int open_unnamed_file(const std::string& folder, unsigned mode, std::string& path) {
#ifdef O_TMPFILE
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_t(mode));
    if (fd < 0) return -1;
    path = "/proc/self/fd/" + std::to_string(fd);
    if (::access(path.c_str(), W_OK) == 0) return fd;
    ::close(fd);
#else
    (void)folder;
    (void)mode;
    (void)path;
#endif
    return -1;
}

bool name_unnamed_file(const std::string& path, const std::string& name) {
    return ::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool write_state_file(const std::string& path, const uint8_t* data, size_t size) {
    if (!state_file_problem(path).empty()) return false;
    const std::string temp = state_file_working_name(path);
    ::unlink(temp.c_str());  // left by a run that was ended
    // Written without a name where the file system allows, so that a run
    // killed meanwhile leaves nothing; named only to be renamed into place.
    std::string unnamed;
    int fd = open_unnamed_file(folder_of(path), 0644, unnamed);
    if (fd < 0) fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    // On the disk before the rename, so that a crash leaves the old file or the new, never an empty one.
    bool ok = done == size && ::fsync(fd) == 0;
    if (ok && !unnamed.empty()) ok = name_unnamed_file(unnamed, temp);
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::string state_file_working_name(const std::string& path) { return path + ".new"; }

std::string state_file_save_problem(const std::string& path) {
    const std::string temp = state_file_working_name(path);
    struct stat st {};
    if (::lstat(temp.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return temp + ", its working name, is a folder";
    std::string problem = folder_write_problem(folder_of(path));
    return problem.empty() ? problem : "its folder takes no new file (" + problem + ")";
}

folder_lock::~folder_lock() {
    if (fd >= 0) ::close(fd);
}

bool lock_folder(folder_lock& lock, const std::string& folder) {
    if (lock.fd >= 0) ::close(lock.fd);
    lock.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock.fd < 0) return true;  // the run's own checks say why the folder cannot be used
    return ::flock(lock.fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

std::string folder_write_problem(const std::string& folder) {
    // An unnamed file where the file system has them: a run killed meanwhile leaves nothing.
    std::string unnamed;
    int unnamed_fd = open_unnamed_file(folder, 0600, unnamed);
    if (unnamed_fd >= 0) {
        ::close(unnamed_fd);
        return {};
    }
    if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOSPC || errno == EDQUOT)
        return create_problem(errno);
    std::string probe = folder + (folder.ends_with('/') ? "" : "/") + ".pcsim-XXXXXX";
    int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return create_problem(errno);
    ::close(fd);
    if (::unlink(probe.c_str()) != 0) return create_problem(errno);
    return {};
}

}  // namespace pc
