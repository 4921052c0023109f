// mkzip: the diskettes' archives, made at build time.
//   mkzip OUT.ZIP HOSTFILE[=NAME]...
// NAME (default: the host file's own name) is stored upper-cased; it must be a
// plain 8.3 name, as the unpacker on the diskette takes no other.
#include <zip.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace {

constexpr size_t BASE_MAX = 8, EXTENSION_MAX = 3;

bool is_name_char(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-' || c == '~' || c == '!' || c == '#' || c == '$' || c == '&';
}

// Splits at the first dot, so a second dot lands in the extension and fails the character check:
// "A.B.C" is refused. "README" passes without an extension, but "README." does not.
bool is_dos_name(const std::string& name) {
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > BASE_MAX || ext.size() > EXTENSION_MAX) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (char c : base + ext)
        if (!is_name_char(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string upper(std::string s) {
    // The cast keeps bytes above 7Fh from reaching toupper as negative values, which it does not
    // accept.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: mkzip OUT.ZIP HOSTFILE[=NAME]...\n", stderr);
        return 2;
    }
    const char* out = argv[1];
    int err = 0;
    // An existing archive is emptied rather than added to. Nothing reaches the disk until
    // zip_close.
    zip_t* z = zip_open(out, ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) {
        std::fprintf(stderr, "mkzip: %s: cannot create (libzip error %d)\n", out, err);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        size_t eq = arg.find('=');
        std::string host = arg.substr(0, eq);
        // Without a '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole argument
        // is the name. "out/setup.exe" becomes SETUP.EXE, and "a/b.txt=read.me" becomes READ.ME.
        std::string name = upper(eq == std::string::npos ? host.substr(host.find_last_of('/') + 1) : arg.substr(eq + 1));
        if (!is_dos_name(name)) {
            std::fprintf(stderr, "mkzip: %s: \"%s\" is no 8.3 name\n", out, name.c_str());
            zip_discard(z);
            return 1;
        }
        zip_source_t* src = zip_source_file(z, host.c_str(), 0, -1);  // -1: to the end
        if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_CP437) < 0) {
            std::fprintf(stderr, "mkzip: %s: cannot add %s: %s\n", out, host.c_str(), zip_strerror(z));
            // The archive takes over the source only when zip_file_add succeeds, so after a failed
            // add it must be freed here.
            if (src) zip_source_free(src);
            zip_discard(z);
            return 1;
        }
    }
    if (zip_close(z) != 0) {
        std::fprintf(stderr, "mkzip: %s: cannot write: %s\n", out, zip_strerror(z));
        // A failed zip_close leaves the archive open, so it still has to be discarded.
        zip_discard(z);
        return 1;
    }
    return 0;
}
