// Host folders' DOS entries, listed once and kept while the host reports every
// change to them, so that finding a name or counting a folder costs the same
// in a folder of ten files as in one of ten thousand.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/dos/internal.h"

namespace pc {

namespace {

constexpr uint32_t ENTRY_CHANGES = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t SELF_CHANGES = IN_DELETE_SELF | IN_MOVE_SELF;
// A file's size changing moves the drive's count only.
constexpr uint32_t WATCHED = ENTRY_CHANGES | SELF_CHANGES | IN_MODIFY | IN_ONLYDIR;

bool by_dos_name(const host_entry& e, const std::string& name) { return e.dos_name < name; }

void forget(dos_folder& f) {
    f.listed = false;
    f.entries.clear();
}

// Drives whose folder holds `f` (is it or lies above it) are counted again,
// but for `counted`. Matched by identity up the folder's parents, so that a
// link, a trailing slash or "./" in a drive's folder changes nothing.
void recount_drives_holding(dos_kernel& k, const dos_folder& f, int counted) {
    const dos_folders& fs = *k.folders;
    std::array<bool, 26> open{};
    int left = 0;
    for (size_t n = 0; n < k.drives.size(); ++n) {
        if (int(n) == counted || k.drives[n].used_clusters < 0) continue;
        open[n] = true;
        ++left;
    }
    if (left == 0) return;
    int fd = ::open(f.host_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat at {}, above {};
    if (fd < 0 || ::fstat(fd, &at) != 0) {
        // The folder is gone or moved: where it was cannot be told.
        if (fd >= 0) ::close(fd);
        for (size_t n = 0; n < open.size(); ++n)
            if (open[n]) k.drives[n].used_clusters = -1;
        return;
    }
    for (;;) {
        for (size_t n = 0; n < open.size(); ++n) {
            if (!open[n] || fs.drive_root[n] != identity_of(at)) continue;
            k.drives[n].used_clusters = -1;
            open[n] = false;
            --left;
        }
        int up = left ? ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = up;
        if (fd < 0 || ::fstat(fd, &above) != 0 || identity_of(above) == identity_of(at)) break;
        at = above;
    }
    if (fd >= 0) ::close(fd);
}

// Whether the report is of an entry the kernel said it changes.
bool expected(const dos_folders& fs, const inotify_event& e, const char* name) {
    if (e.len == 0) return false;
    for (const dos_own_entry& o : fs.own_entries)
        if (o.watch == e.wd && o.name == name) return true;
    return false;
}

// Reads what the host reported. A report of an entry the kernel said it
// changes through drive `own` is counted there already; any other is an
// outside change: the folder is forgotten and every drive holding it counted
// again. Other letters holding a folder the kernel changed count it again too.
// Only the host changing that very entry at the same moment passes for the
// kernel's own.
void take_reports(dos_kernel& k, int own) {
    dos_folders& fs = dos_folders_of(k);
    if (fs.reports < 0) return;
    alignas(inotify_event) char buf[16384];
    const dos_folder* last = nullptr;  // one look up the parents for a folder's run of reports
    int last_skip = -1;
    for (;;) {
        ssize_t n = ::read(fs.reports, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            inotify_event e;
            std::memcpy(&e, buf + at, sizeof e);
            const char* name = buf + at + sizeof e;
            at += ssize_t(sizeof e + e.len);
            if (e.mask & IN_Q_OVERFLOW) {
                // Reports were lost, a watch's end among them maybe: nothing
                // kept can be trusted, each folder is looked up afresh.
                fs.by_watch.clear();
                fs.watch_by_identity.clear();
                for (dos_drive& d : k.drives) d.used_clusters = -1;
                last = nullptr;
                continue;
            }
            auto it = fs.by_watch.find(e.wd);
            if (it == fs.by_watch.end()) continue;
            dos_folder& f = it->second;
            if (e.mask & IN_IGNORED) {
                if (last == &f) last = nullptr;
                auto known = fs.watch_by_identity.find(f.identity);
                if (known != fs.watch_by_identity.end() && known->second == e.wd) fs.watch_by_identity.erase(known);
                fs.by_watch.erase(it);
                continue;
            }
            if (e.mask & SELF_CHANGES) {
                // The folder itself was removed or moved: its parent reports
                // that to the drives holding it, but for a drive it is the root of.
                forget(f);
                for (size_t d = 0; d < k.drives.size(); ++d)
                    if (fs.drive_root[d] == f.identity) k.drives[d].used_clusters = -1;
                continue;
            }
            int skip = own >= 0 && expected(fs, e, name) ? own : -1;
            if (skip < 0 && (e.mask & ENTRY_CHANGES)) forget(f);
            if (&f == last && skip == last_skip) continue;
            recount_drives_holding(k, f, skip);
            last = &f;
            last_skip = skip;
        }
    }
    fs.own_entries.clear();
}

// The watch on host_dir, set now if the folder has none, without taking
// reports; -1 when it cannot be watched. A watch is set once per folder,
// however many paths reach it: setting it again may lose a report due then.
int watch_of(dos_folders& fs, const std::string& host_dir) {
    struct stat st;
    if (fs.reports < 0 || ::stat(host_dir.c_str(), &st) != 0) return -1;
    auto known = fs.watch_by_identity.find(identity_of(st));
    int wd = known != fs.watch_by_identity.end() ? known->second
                                                 : ::inotify_add_watch(fs.reports, host_dir.c_str(), WATCHED);
    if (wd < 0) return -1;
    dos_folder& f = fs.by_watch[wd];
    if (known == fs.watch_by_identity.end()) {
        f.identity = identity_of(st);
        fs.watch_by_identity[f.identity] = wd;
    }
    if (f.host_dir != host_dir) f.host_dir = host_dir;  // one folder may be reached by another path
    return wd;
}

// The folder kept for host_dir, watched from now on (listed when `list`);
// null when it cannot be watched.
dos_folder* kept_folder(dos_kernel& k, const std::string& host_dir, bool list) {
    dos_folders& fs = dos_folders_of(k);
    take_reports(k, -1);
    int wd = watch_of(fs, host_dir);
    if (wd < 0) return nullptr;
    dos_folder& f = fs.by_watch[wd];
    if (list && !f.listed) {
        // Listed after the watch is set, so that no change falls between.
        f.entries = dos_list_dir(host_dir, &f.shadowed);
        f.listed = true;
    }
    return &f;
}

}  // namespace

dos_folders::~dos_folders() {
    if (reports >= 0) ::close(reports);
}

dos_folders& dos_folders_of(dos_kernel& k) {
    if (!k.folders) {
        k.folders = std::make_unique<dos_folders>();
        k.folders->reports = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
    return *k.folders;
}

const std::vector<host_entry>& dos_folder_entries(dos_kernel& k, const std::string& host_dir, bool* watched) {
    dos_folder* f = kept_folder(k, host_dir, true);
    if (watched) *watched = f != nullptr;
    if (f) return f->entries;
    dos_folders& fs = dos_folders_of(k);
    fs.unkept = dos_list_dir(host_dir);
    return fs.unkept;
}

const host_entry* dos_folder_find(dos_kernel& k, const std::string& host_dir, const std::string& name83) {
    const std::vector<host_entry>& entries = dos_folder_entries(k, host_dir);
    auto it = std::lower_bound(entries.begin(), entries.end(), name83, by_dos_name);
    return it != entries.end() && it->dos_name == name83 ? &*it : nullptr;
}

void dos_folders_sync(dos_kernel& k) { take_reports(k, -1); }

void dos_folders_expect(dos_kernel& k, const std::string& host_dir, const std::string& host_name) {
    dos_folders& fs = dos_folders_of(k);
    int wd = watch_of(fs, host_dir);
    if (wd >= 0) fs.own_entries.push_back({wd, host_name});
}

void dos_folders_own(dos_kernel& k, int drive) { take_reports(k, drive); }

bool dos_folder_note(dos_kernel& k, int drive, const std::string& host_dir, int added, const std::string& host_name,
                     size_t& before, size_t& after) {
    dos_folders_expect(k, host_dir, host_name);
    take_reports(k, drive);
    dos_folder* f = kept_folder(k, host_dir, false);
    if (!f || !f->listed) return false;
    before = after = f->entries.size();
    std::string dos_name;
    if (added == 0 || !dos_visible_name(host_name, dos_name)) return true;
    if (f->shadowed) {
        f->entries = dos_list_dir(host_dir, &f->shadowed);
    } else {
        auto it = std::lower_bound(f->entries.begin(), f->entries.end(), dos_name, by_dos_name);
        bool present = it != f->entries.end() && it->dos_name == dos_name;
        if (added > 0 && !present) f->entries.insert(it, {dos_name, host_name});
        if (added < 0 && present && it->host_name == host_name) f->entries.erase(it);
    }
    after = f->entries.size();
    return true;
}

}  // namespace pc
