/*
 * Decides whether a host file is a kit module and loads such files into the process. A module is a
 * 64-bit little-endian ELF shared object with a section that holds exactly the expected mark
 * bytes. The check parses the section table by hand, so none of the file's code runs before the
 * mark is found. Loading copies the file to a temporary path, checks that copy through its still
 * open descriptor and only then passes it to dlopen.
 */
#include "platform/dos/module_file.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/realmode/module.h"

namespace pc {

namespace {

constexpr char MARK_SECTION[] = ".kit_module";
constexpr size_t MAX_SECTIONS = 4096;
constexpr size_t MAX_SECTION_NAMES = 1 << 20;

// Comparing n with what is left after offset avoids the wrap that offset + n could have: in a
// 100-byte file, offset 90 allows n up to 10. pread leaves the descriptor's file position alone.
bool read_at(int fd, uint64_t offset, void* out, size_t n, uint64_t file_size) {
    if (offset > file_size || n > file_size - offset) return false;
    return ::pread(fd, out, n, off_t(offset)) == ssize_t(n);
}

bool file_has_mark(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    uint64_t size = uint64_t(st.st_size);
    Elf64_Ehdr eh;
    if (!read_at(fd, 0, &eh, sizeof eh, size)) return false;
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_type != ET_DYN)
        return false;
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 || eh.e_shnum > MAX_SECTIONS ||
        eh.e_shstrndx >= eh.e_shnum)
        return false;
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    if (!read_at(fd, eh.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr), size)) return false;
    const Elf64_Shdr& names = sections[eh.e_shstrndx];
    if (names.sh_size == 0 || names.sh_size > MAX_SECTION_NAMES) return false;
    // The extra zero byte ends the last name even when the table lacks its terminator, so strcmp
    // stays inside the buffer.
    std::vector<char> text(names.sh_size + 1, '\0');
    if (!read_at(fd, names.sh_offset, text.data(), names.sh_size, size)) return false;
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_name >= names.sh_size || std::strcmp(&text[s.sh_name], MARK_SECTION) != 0) continue;
        // The first section with the name settles the answer; later ones are not tried.
        if (s.sh_type != SHT_PROGBITS || s.sh_size != KIT_MODULE_MARK_BYTES) return false;
        char mark[KIT_MODULE_MARK_BYTES];
        if (!read_at(fd, s.sh_offset, mark, sizeof mark, size)) return false;
        return std::memcmp(mark, KIT_MODULE_MARK, KIT_MODULE_MARK_BYTES) == 0;
    }
    return false;
}

// Copies the module and checks the copy, so the file checked is the file loaded.
bool copy_marked_module(const std::string& from, const std::string& to) {
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular-file test then rejects.
    int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return false;
    struct stat st {};
    bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
    // O_EXCL refuses an existing name; read access is needed because the mark is checked through
    // this same descriptor.
    int out = ok ? ::open(to.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0700) : -1;
    ok = ok && out >= 0;
    char buf[65536];
    while (ok) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // A short write counts as failure.
        ok = ::write(out, buf, size_t(n)) == n;
    }
    ok = ok && file_has_mark(out);
    ::close(in);
    if (out >= 0) ::close(out);
    return ok;
}

}  // namespace

bool is_kit_module_file(const std::string& host_path) {
    int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    bool marked = file_has_mark(fd);
    ::close(fd);
    return marked;
}

void* load_kit_module(const std::string& host_path) {
    // The host loader knows a loaded library by its path: a name of this
    // process's own, never handed out twice, keeps two copies apart.
    static std::atomic<unsigned long> copies{0};
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    std::string copy = (dir / ("pcsim-module-" + std::to_string(::getpid()) + "-" + std::to_string(copies++) + ".so")).string();
    void* handle = nullptr;
    // RTLD_NOW makes unresolved symbols fail here, as a null handle, rather than at a later call.
    if (copy_marked_module(host_path, copy)) handle = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ::unlink(copy.c_str());  // the loaded image stays; the file is not needed any more
    return handle;
}

}  // namespace pc
