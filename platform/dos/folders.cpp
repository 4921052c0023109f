// Host folders' DOS entries, listed once and kept while the host reports every
// change to them, so that finding a name or counting a folder costs the same
// in a folder of ten files as in one of ten thousand.
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/dos/internal.h"

namespace pc {

namespace {

constexpr uint32_t ENTRY_CHANGES = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// A file's size changing moves the drive's count only.
constexpr uint32_t WATCHED = ENTRY_CHANGES | IN_MODIFY | IN_ONLYDIR;

bool by_dos_name(const host_entry& e, const std::string& name) { return e.dos_name < name; }

void forget(dos_folder& f) {
    f.listed = false;
    f.entries.clear();
}

// Drives whose folder holds `host_dir` are counted again, but for `counted`.
void recount_drives_holding(dos_kernel& k, const std::string& host_dir, int counted) {
    for (size_t n = 0; n < k.drives.size(); ++n) {
        dos_drive& d = k.drives[n];
        const std::string& root = d.host_root;
        if (int(n) == counted) continue;
        if (root.empty() || host_dir.compare(0, root.size(), root) != 0) continue;
        if (host_dir.size() == root.size() || host_dir[root.size()] == '/') d.used_clusters = -1;
    }
}

// Reads what the host reported. The kernel's own changes through drive
// `own` are counted there already; others forget what they touch and have the
// drives holding it counted again (another letter may show the same folder).
// A change made outside while one of the kernel's own calls runs cannot be
// told from the call's own and is taken as its own.
void take_reports(dos_kernel& k, int own) {
    dos_folders& fs = dos_folders_of(k);
    if (fs.reports < 0) return;
    alignas(inotify_event) char buf[16384];
    for (;;) {
        ssize_t n = ::read(fs.reports, buf, sizeof buf);
        if (n <= 0) return;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            inotify_event e;
            std::memcpy(&e, buf + at, sizeof e);
            at += ssize_t(sizeof e + e.len);
            if (e.mask & IN_Q_OVERFLOW) {  // reports were lost: nothing kept can be trusted
                for (auto& [wd, f] : fs.by_watch) forget(f);
                for (dos_drive& d : k.drives) d.used_clusters = -1;
                continue;
            }
            auto it = fs.by_watch.find(e.wd);
            if (it == fs.by_watch.end()) continue;
            if (e.mask & IN_IGNORED) {
                fs.by_watch.erase(it);
                continue;
            }
            if (own < 0 && (e.mask & ENTRY_CHANGES)) forget(it->second);
            recount_drives_holding(k, it->second.host_dir, own);
        }
    }
}

// The folder kept for host_dir, watched from now on (listed when `list`);
// null when it cannot be watched.
dos_folder* kept_folder(dos_kernel& k, const std::string& host_dir, bool list) {
    dos_folders& fs = dos_folders_of(k);
    take_reports(k, -1);
    if (fs.reports < 0) return nullptr;
    int wd = ::inotify_add_watch(fs.reports, host_dir.c_str(), WATCHED);
    if (wd < 0) return nullptr;
    dos_folder& f = fs.by_watch[wd];
    if (f.host_dir != host_dir) f.host_dir = host_dir;  // one folder may be reached by another path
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

void dos_folders_own(dos_kernel& k, int drive) { take_reports(k, drive); }

bool dos_folder_note(dos_kernel& k, int drive, const std::string& host_dir, int added, const std::string& host_name,
                     size_t& before, size_t& after) {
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
