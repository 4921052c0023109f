#include "platform/core/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc {

std::string state_file_problem(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) return "is a symbolic link";
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    return {};
}

bool read_state_file(const std::string& path, size_t max_bytes, std::vector<uint8_t>& out) {
    // No link is followed, and a device is never waited on.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= max_bytes;
    std::vector<uint8_t> data(ok ? max_bytes + 1 : 0);
    size_t have = 0;
    while (ok && have < data.size()) {
        ssize_t n = ::read(fd, data.data() + have, data.size() - have);
        if (n < 0) ok = false;
        if (n <= 0) break;
        have += size_t(n);
    }
    ::close(fd);
    if (!ok || have > max_bytes) return false;
    data.resize(have);
    out = std::move(data);
    return true;
}

bool write_state_file(const std::string& path, const uint8_t* data, size_t size) {
    if (!state_file_problem(path).empty()) return false;
    const std::string temp = path + ".new";
    ::unlink(temp.c_str());  // left by a run that was ended
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    bool ok = ::close(fd) == 0 && done == size;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace pc
