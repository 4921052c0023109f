// The platform's PKUNZIP: ZIP archives read on the host side with libzip, the
// files written through DOS so that drives, names and write protection apply.
#include <zip.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/dos/kernel.h"
#include "platform/dosrt/dos.h"
#include "platform/dossys/command/command.h"
#include "platform/dossys/text.h"

namespace pc {

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr uint16_t CHUNK_BYTES = 0x8000;

constexpr const char* DEVICE_NAMES[] = {"CON", "AUX", "PRN", "NUL", "COM1", "COM2", "COM3",
                                        "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

bool valid_name_char(unsigned char c) {
    if (c >= 0x80) return true;
    if (std::isalnum(c)) return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '(': case ')':
    case '-': case '@': case '^': case '_': case '`': case '{': case '}': case '~':
        return true;
    default:
        return false;
    }
}

void say(machine& m, bool quiet, const std::string& text) {
    if (!quiet) console_say(m, text);
}

// The machine may stop (time bound, power-off) inside the unpacker's poll
// point; the archive and its open entry are let go on that path too.
struct zip_entry_closer {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct zip_archive_closer {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using zip_entry_ptr = std::unique_ptr<zip_file_t, zip_entry_closer>;
using zip_archive_ptr = std::unique_ptr<zip_t, zip_archive_closer>;

// Copies one archive entry into a new DOS file.
bool extract_entry(zip_t* archive, zip_uint64_t index, const std::string& dos_path) {
    zip_entry_ptr zf(zip_fopen_index(archive, index, 0));
    if (!zf) return false;
    // The entry is made whole beside its target, under a name DOS makes unique,
    // before it takes the name: a file it replaces stays as it was when the
    // entry does not fit, and no other file is taken on the way.
    std::string folder = dos_path.substr(0, dos_path.find_last_of("\\:") + 1);
    char temp_path[128];
    int handle = -1;
    if (dos::create_unique_file(folder.c_str(), 0, temp_path, sizeof temp_path, handle)) return false;
    const std::string temp = temp_path;
    std::vector<uint8_t> buf(CHUNK_BYTES);
    bool ok = true;
    for (;;) {
        zip_int64_t got = zip_fread(zf.get(), buf.data(), CHUNK_BYTES);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        uint16_t written = 0;
        if (dos::write_file(handle, buf.data(), uint16_t(got), written) || written != got) {
            ok = false;
            break;
        }
        dos::idle();
    }
    if (dos::close_file(handle)) ok = false;
    uint8_t attributes = 0;
    if (ok && dos::get_attributes(dos_path.c_str(), attributes) == 0 && dos::delete_file(dos_path.c_str())) ok = false;
    if (ok && dos::rename_file(temp.c_str(), dos_path.c_str())) ok = false;
    if (!ok) dos::delete_file(temp.c_str());
    return ok;
}

}  // namespace

bool archive_entry_name(const std::string& entry, std::string& dos_name) {
    if (entry.empty() || entry[0] == '/' || entry[0] == '\\') return false;
    // Folders inside the archive are dropped (the files land side by side), but
    // a name that climbs out of them, or names a drive, is refused whole.
    std::string last;
    size_t start = 0;
    for (size_t i = 0; i <= entry.size(); ++i) {
        if (i < entry.size() && entry[i] != '/' && entry[i] != '\\') continue;
        std::string part = entry.substr(start, i - start);
        if (part == "." || part == ".." || part.find(':') != std::string::npos) return false;
        last = part;
        start = i + 1;
    }
    size_t dot = last.find('.');
    std::string base = last.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : last.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (char c : base + ext)
        if (!valid_name_char(static_cast<unsigned char>(c))) return false;
    std::string ubase = upper_case(base);
    for (const char* device : DEVICE_NAMES)
        if (ubase == device) return false;
    dos_name = upper_case(last);
    return true;
}

int pkunzip(machine& m, const std::vector<std::string>& args, bool quiet) {
    bool overwrite = false;
    std::vector<std::string> names;
    for (const auto& a : args) {
        if (a.size() > 1 && a[0] == '-') {
            for (char c : a.substr(1))
                if (c == 'o' || c == 'O') overwrite = true;
        } else {
            names.push_back(a);
        }
    }
    if (names.empty() || names.size() > 2) {
        say(m, quiet, "PKUNZIP: usage: PKUNZIP [-o] ARCHIVE[.ZIP] [TARGET\\]\n");
        return EXIT_FAILED;
    }
    std::string archive = names[0];
    size_t slash = archive.find_last_of("\\:");
    if (archive.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) archive += ".ZIP";
    std::string target = names.size() > 1 ? names[1] : "";
    if (!target.empty() && target.back() != '\\' && target.back() != ':') target += '\\';

    std::string host = dos_host_path(m, archive);
    int err = 0;
    zip_archive_ptr z(host.empty() ? nullptr : zip_open(host.c_str(), ZIP_RDONLY, &err));
    if (!z) {
        say(m, quiet, "PKUNZIP: cannot open archive " + upper_case(archive) + "\n");
        return EXIT_FAILED;
    }
    int failures = 0;
    zip_int64_t count = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(z.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW);
        std::string entry = raw ? raw : "";
        if (!entry.empty() && (entry.back() == '/' || entry.back() == '\\')) continue;  // a folder
        std::string dos_name;
        if (!archive_entry_name(entry, dos_name)) {
            say(m, quiet, "PKUNZIP: refused entry with bad name \"" + entry + "\"\n");
            ++failures;
            continue;
        }
        std::string path = target + dos_name;
        uint8_t attributes = 0;
        if (!overwrite && dos::get_attributes(path.c_str(), attributes) == 0) {
            say(m, quiet, "PKUNZIP: " + dos_name + " exists, skipped\n");
            continue;
        }
        say(m, quiet, "  Inflating: " + dos_name + "\n");
        if (!extract_entry(z.get(), zip_uint64_t(i), path)) {
            say(m, quiet, "PKUNZIP: cannot write " + path + "\n");
            ++failures;
        }
    }
    return failures ? EXIT_FAILED : EXIT_OK;
}

}  // namespace pc
