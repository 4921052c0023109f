// DOS names on host folders: 8.3 upper-case names, matched without regard to
// case; nothing resolves outside the drive's folder and no symlink is followed.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/dos/internal.h"

namespace pc {

namespace {

// Takes an unsigned char so that bytes from 0x80 up count as large values and pass; as negative
// numbers they would fall below 0x20 and be refused. The dot is not in the list because the caller
// splits the name at it first.
bool forbidden_char(unsigned char c) {
    return c < 0x20 || c == 0x7F || std::strchr("\"*+,/:;<=>?[\\]| ", c) != nullptr;
}

// Only a to z change, whatever the host's locale, so bytes above ASCII keep their value in every
// name compared here.
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// One half of a name: truncated to `width` as DOS does; '*' fills the rest with '?'.
int normalize_part(std::string_view in, size_t width, bool allow_wild, std::string& out) {
    out.clear();
    for (char c : in) {
        if (c == '*' && allow_wild) {
            while (out.size() < width) out.push_back('?');
            break;
        }
        // Characters past the width are dropped but still checked, so a forbidden one refuses the
        // whole name. Without allow_wild both wildcards land here and are refused too.
        if (!(allow_wild && c == '?') && forbidden_char(static_cast<unsigned char>(c)))
            return DOSERR_FILE_NOT_FOUND;
        if (out.size() < width) out.push_back(upper(c));
    }
    return DOS_OK;
}

bool lstat_entry(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0; }

}  // namespace

int dos_normalize_name(std::string_view in, bool allow_wild, std::string& out) {
    if (in.empty() || in == "." || in == "..") return DOSERR_FILE_NOT_FOUND;
    size_t dot = in.find('.');
    std::string_view base = in.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : in.substr(dot + 1);
    if (ext.find('.') != std::string_view::npos || base.empty()) return DOSERR_FILE_NOT_FOUND;
    std::string b, e;
    if (int err = normalize_part(base, 8, allow_wild, b)) return err;
    if (int err = normalize_part(ext, 3, allow_wild, e)) return err;
    out = e.empty() ? b : b + "." + e;  // a trailing dot means no extension
    return DOS_OK;
}

// Expects a normalized name and pads both halves with spaces to the fixed 11 columns, without the
// dot: "README.TXT" gives "README", two spaces, "TXT".
std::string dos_fcb_name(const std::string& name83) {
    std::string fcb(11, ' ');
    size_t dot = name83.find('.');
    std::string base = name83.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name83.substr(dot + 1);
    std::copy_n(base.begin(), std::min<size_t>(base.size(), 8), fcb.begin());
    std::copy_n(ext.begin(), std::min<size_t>(ext.size(), 3), fcb.begin() + 8);
    return fcb;
}

// Both sides are in the padded form of dos_fcb_name. A '?' also matches the padding, so "A?.TXT"
// finds "A.TXT", while a pattern without an extension has three spaces there and matches only
// names that have none.
bool dos_wild_match(const std::string& fcb_pattern, const std::string& fcb_name) {
    for (size_t i = 0; i < 11; ++i) {
        char p = i < fcb_pattern.size() ? fcb_pattern[i] : ' ';
        char n = i < fcb_name.size() ? fcb_name[i] : ' ';
        if (p != '?' && p != n) return false;
    }
    return true;
}

// The extension is ignored, so "CON.TXT" counts as the device as well. The name must already be
// upper case, since the comparison is exact.
bool dos_device_file_name(const std::string& name83) {
    static constexpr std::string_view DEVICES[] = {"CON",  "AUX",  "PRN",  "NUL",  "COM1", "COM2",
                                                   "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
    std::string_view base = std::string_view(name83).substr(0, name83.find('.'));
    return std::find(std::begin(DEVICES), std::end(DEVICES), base) != std::end(DEVICES);
}

bool dos_visible_name(const std::string& host, std::string& dos_name) {
    if (host == "." || host == "..") return false;
    if (dos_normalize_name(host, false, dos_name) != DOS_OK) return false;
    // Only names that are already 8.3 are visible: no host name is truncated.
    std::string upper_host = host;
    for (char& c : upper_host) c = upper(c);
    // Normalizing cuts long names, so a difference here means something was lost:
    // "longfilename.txt" gives "LONGFILE.TXT" and stays hidden. The second comparison lets a host
    // name with a trailing dot through, as normalizing drops that dot.
    if (upper_host != dos_name && upper_host != dos_name + ".") return false;
    // Opening it would open the device: DOS could never have such a file.
    return !dos_device_file_name(dos_name);
}

namespace {

// Every entry DOS can see, sorted by DOS name and then host name; two host
// names that differ only in case both listed.
std::vector<host_entry> list_visible(const std::string& host_dir) {
    std::vector<host_entry> out;
    DIR* d = ::opendir(host_dir.c_str());
    // A folder that cannot be opened gives an empty list, which callers cannot tell from an empty
    // folder.
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        std::string host = e->d_name;
        std::string dos_name;
        if (!dos_visible_name(host, dos_name)) continue;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {  // some file systems leave it to lstat
            struct stat st;
            if (!lstat_entry(host_dir + "/" + host, st)) continue;
            // Whatever is neither folder nor regular file is filed under DT_LNK, just so the test
            // below drops it.
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        }
        if (type != DT_DIR && type != DT_REG) continue;  // no symlinks, no devices
        out.push_back({dos_name, host});
    }
    ::closedir(d);
    // Equal DOS names must end up side by side: both dos_list_dir and dos_find_name_clash compare
    // neighbours only. The host name as second key makes the winner independent of the order
    // readdir gives.
    std::sort(out.begin(), out.end(), [](const host_entry& a, const host_entry& b) {
        return a.dos_name != b.dos_name ? a.dos_name < b.dos_name : a.host_name < b.host_name;
    });
    return out;
}

bool same_dos_name(const host_entry& a, const host_entry& b) { return a.dos_name == b.dos_name; }

}  // namespace

std::vector<host_entry> dos_list_dir(const std::string& host_dir, bool* shadowed) {
    std::vector<host_entry> out = list_visible(host_dir);
    // Two host names that differ only in case: the first in host order wins.
    auto kept = std::unique(out.begin(), out.end(), same_dos_name);
    // Has to be read before the erase, which invalidates `kept`.
    if (shadowed) *shadowed = kept != out.end();
    out.erase(kept, out.end());
    return out;
}

// Looks through one folder completely before going down; depth 0 means this folder alone. `first`
// and `second` are set only when the result is true.
bool dos_find_name_clash(const std::string& host_dir, int depth, std::string& first, std::string& second) {
    std::vector<host_entry> entries = list_visible(host_dir);
    auto clash = std::adjacent_find(entries.begin(), entries.end(), same_dos_name);
    if (clash != entries.end()) {
        first = host_dir + "/" + clash->host_name;
        second = host_dir + "/" + (clash + 1)->host_name;
        return true;
    }
    if (depth <= 0) return false;
    for (const host_entry& e : entries) {
        std::string sub = host_dir + "/" + e.host_name;
        struct stat st;
        if (lstat_entry(sub, st) && S_ISDIR(st.st_mode) && dos_find_name_clash(sub, depth - 1, first, second))
            return true;
    }
    return false;
}

std::string dos_path_text(int drive, const std::vector<std::string>& parts) {
    std::string s(1, char('A' + drive));
    s += ":";
    if (parts.empty()) return s + "\\";
    for (const auto& p : parts) s += "\\" + p;
    return s;
}

int dos_drive_ready(dos_kernel& k, int drive, bool for_write) {
    if (drive < 0 || drive >= 26 || !k.drives[size_t(drive)].present) return DOSERR_INVALID_DRIVE;
    // A reference, not a copy, so each attempt sees what the handler changed on the drive.
    const dos_drive& d = k.drives[size_t(drive)];
    // A handler may answer "retry" after the diskette went in; bounded all the same.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (d.host_root.empty()) {
            // An answer of 1 means retry; any other answer ends the call through
            // dos_critical_failure.
            if (dos_critical_error(k, drive, CRIT_NOT_READY, for_write) == 1) continue;
            return dos_critical_failure(k, DOSERR_NOT_READY);
        }
        if (for_write && d.write_protected) {
            if (dos_critical_error(k, drive, CRIT_WRITE_PROTECT, true) == 1) continue;
            return dos_critical_failure(k, DOSERR_WRITE_PROTECT);
        }
        return DOS_OK;
    }
    // Reached only after 100 retries; the error then matches the state the drive is still in.
    return d.host_root.empty() ? DOSERR_NOT_READY : DOSERR_WRITE_PROTECT;
}

int dos_parse_path(const dos_kernel& k, std::string_view path, bool allow_wild, int& drive,
                   std::vector<std::string>& parts) {
    drive = k.current_drive;
    parts.clear();
    // Measured with the drive prefix still on.
    if (path.size() > DOS_PATH_MAX) return DOSERR_PATH_NOT_FOUND;  // never cut to a shorter name
    if (path.size() >= 2 && path[1] == ':') {
        char letter = upper(path[0]);
        if (letter < 'A' || letter > 'Z') return DOSERR_INVALID_DRIVE;
        drive = letter - 'A';
        path.remove_prefix(2);
    }
    if (!k.drives[size_t(drive)].present) return DOSERR_INVALID_DRIVE;
    bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
    // A relative path starts from the folder of the drive it names, not of the current drive:
    // "B:X" goes below B's own cwd.
    if (!absolute) parts = k.drives[size_t(drive)].cwd;
    size_t i = 0;
    // With cwd GAMES, "..\DOC\A.TXT" pops GAMES and leaves DOC, A.TXT. The `<=` allows a final
    // pass with an empty component, which is skipped; `i` then stands past the end and the loop
    // stops.
    while (i <= path.size()) {
        size_t j = path.find_first_of("\\/", i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view comp = path.substr(i, j - i);
        // Only the text after the final separator is last. In "DIR\" that is the empty component,
        // so DIR itself may hold no wildcards and a bad name there is a path error.
        bool last = j == path.size();
        i = j + 1;
        if (comp.empty() || comp == ".") continue;
        if (comp == "..") {
            if (parts.empty()) return DOSERR_PATH_NOT_FOUND;  // never above the drive's root
            parts.pop_back();
            continue;
        }
        std::string name;
        if (dos_normalize_name(comp, allow_wild && last, name) != DOS_OK)
            return last ? DOSERR_FILE_NOT_FOUND : DOSERR_PATH_NOT_FOUND;
        parts.push_back(name);
    }
    return DOS_OK;
}

int dos_resolve(dos_kernel& k, std::string_view path, resolve_for purpose, bool allow_wild,
                resolved_path& out) {
    out = resolved_path{};
    int drive = 0;
    std::vector<std::string> raw;
    if (int err = dos_parse_path(k, path, allow_wild, drive, raw)) return err;
    out.drive = drive;

    // Comes before any look at the host folders, and the root is read after it, because a handler
    // may have put a diskette in meanwhile.
    if (int err = dos_drive_ready(k, drive, purpose == resolve_for::write)) return err;
    const std::string& root = k.drives[size_t(drive)].host_root;
    out.parts = raw;
    std::string host = root;
    // Every component but the last must be an existing folder. Written as n + 1 < size because
    // size - 1 would wrap around for the root's empty list.
    for (size_t n = 0; n + 1 < raw.size(); ++n) {
        const host_entry* e = dos_folder_find(k, host, raw[n]);
        std::string found = e ? e->host_name : std::string();
        struct stat st;
        // lstat does not follow links, so a symlink in the middle of a path ends the walk instead
        // of leading out of the drive.
        if (found.empty() || !lstat_entry(host + "/" + found, st) || !S_ISDIR(st.st_mode))
            return DOSERR_PATH_NOT_FOUND;
        host += "/" + found;
    }
    out.host_dir = host;
    if (raw.empty()) {
        out.host_path = root;
        out.exists = true;
        out.is_dir = true;
        return DOS_OK;
    }
    const std::string& last = raw.back();
    out.host_path = host + "/" + last;  // new files get the upper-case name
    // A pattern names no single file: `exists` stays false and the caller works from host_dir and
    // the last part.
    if (last.find('?') != std::string::npos) return DOS_OK;
    if (const host_entry* e = dos_folder_find(k, host, last)) {
        out.host_path = host + "/" + e->host_name;
        struct stat st;
        // If the entry has vanished since the folder was looked up, it is reported as not
        // existing, without an error.
        if (lstat_entry(out.host_path, st)) {
            out.exists = true;
            out.is_dir = S_ISDIR(st.st_mode);
        }
        return DOS_OK;
    }
    // A symlink (or an odd host file) under this name is invisible yet must not be replaced.
    struct stat st;
    // Set for anything lstat finds under the upper-case name, because that is the path a new file
    // would be created at.
    if (lstat_entry(out.host_path, st)) out.is_link = true;
    return DOS_OK;
}

}  // namespace pc
