// A drive's capacity and free space, counted in clusters from what its folder
// holds, so that every host gives the same answer and a full disk can happen.
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "platform/dos/internal.h"

namespace pc {

namespace {

// Sizes used where a drive's size_kb is zero. A default diskette comes to 1440 * 1024 / 512 = 2880
// clusters.
constexpr uint32_t DISKETTE_DEFAULT_KB = 1440;
constexpr uint32_t FIXED_DEFAULT_KB = 524288;
// svc_free_space answers cluster counts in 16-bit registers, so dos_geometry doubles the cluster
// size until the total is no larger than this.
constexpr uint32_t MAX_CLUSTERS = 65535;
constexpr uint32_t DIR_ENTRY_BYTES = 32;
constexpr uint32_t DISKETTE_ROOT_ENTRIES = 224, FIXED_ROOT_ENTRIES = 512;

// Rounds up: with 512-byte clusters 513 bytes take 2, and an empty file takes none.
uint64_t clusters_for(uint64_t bytes, uint32_t cluster) { return (bytes + cluster - 1) / cluster; }

// A subdirectory holds "." and ".." besides its entries, in one cluster at least.
uint64_t directory_clusters(size_t entries, uint32_t cluster) {
    // With 512-byte clusters, 14 entries fill one cluster exactly (16 * 32 = 512); a 15th needs a
    // second.
    return std::max<uint64_t>(1, clusters_for(uint64_t(entries + 2) * DIR_ENTRY_BYTES, cluster));
}

// Walks every folder of the drive, each watched from now on; `watched` is
// cleared when one cannot be. Each folder counts once, however deep, so that
// a folder mounted inside itself ends the walk.
uint64_t clusters_in(dos_kernel& k, const std::string& root, host_identity root_id, uint32_t cluster, bool& watched) {
    // Seeded with the root's identity, so a folder that leads back to the root is not walked
    // again.
    std::set<host_identity> seen{root_id};
    struct stat st;
    std::vector<std::string> folders{root};
    uint64_t used = 0;
    while (!folders.empty()) {
        const std::string dir = std::move(folders.back());
        folders.pop_back();
        bool kept = false;
        const std::vector<host_entry>& entries = dos_folder_entries(k, dir, &kept);
        // Once false it stays false: one unwatched folder makes the whole drive's kept count
        // unreliable.
        watched = watched && kept;
        // The root is limited by root_entries instead and takes no clusters, so it is left out
        // here.
        if (dir != root) used += directory_clusters(entries.size(), cluster);
        for (const host_entry& e : entries) {
            std::string path = dir + "/" + e.host_name;
            // lstat does not follow links, so a symbolic link is neither folder nor regular file
            // below and costs nothing. An entry that vanished since the listing is skipped.
            if (::lstat(path.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                if (seen.insert(identity_of(st)).second) folders.push_back(std::move(path));
            } else if (S_ISREG(st.st_mode)) {
                used += clusters_for(uint64_t(st.st_size), cluster);
            }
        }
    }
    return used;
}

// Counted once, then kept up to date by each change.
uint64_t used_clusters(dos_kernel& k, int drive) {
    dos_folders_sync(k);
    dos_drive& d = k.drives[size_t(drive)];
    // A negative count means unknown. The walk over the whole drive runs in that case alone;
    // otherwise the kept number is answered.
    if (d.used_clusters < 0) {
        dos_folders& fs = dos_folders_of(k);
        struct stat st;
        // The root's identity is stored even when stat fails, as an empty one, so the walk below
        // still has a value to start from.
        fs.drive_root[size_t(drive)] = ::stat(d.host_root.c_str(), &st) == 0 ? identity_of(st) : host_identity{};
        bool watched = true;
        d.used_clusters =
            int64_t(clusters_in(k, d.host_root, fs.drive_root[size_t(drive)], dos_geometry(d).cluster_bytes, watched));
        fs.drive_watched[size_t(drive)] = watched;
    }
    return uint64_t(d.used_clusters);
}

}  // namespace

drive_geometry dos_geometry(const dos_drive& d) {
    drive_geometry g;
    uint64_t bytes = uint64_t(d.size_kb ? d.size_kb : d.removable ? DISKETTE_DEFAULT_KB : FIXED_DEFAULT_KB) * 1024;
    // The default fixed drive is 512 MB. At 2048 bytes it would have 262144 clusters and at 8192
    // still 65536, one too many, so it ends with 16384-byte clusters and 32768 of them.
    g.cluster_bytes = d.removable ? 512 : 2048;
    while (bytes / g.cluster_bytes > MAX_CLUSTERS) g.cluster_bytes *= 2;
    g.total_clusters = uint32_t(bytes / g.cluster_bytes);
    g.root_entries = d.removable ? DISKETTE_ROOT_ENTRIES : FIXED_ROOT_ENTRIES;
    return g;
}

uint32_t dos_free_clusters(dos_kernel& k, int drive) {
    uint64_t total = dos_geometry(k.drives[size_t(drive)]).total_clusters;
    uint64_t used = used_clusters(k, drive);
    // The host folder can hold more than the drive's nominal size; the clamp keeps the unsigned
    // subtraction from wrapping.
    return used >= total ? 0 : uint32_t(total - used);
}

void dos_space_changed(dos_kernel& k, int drive) {
    // Only marks the count unknown; the walk waits until used_clusters is next asked.
    if (drive >= 0 && drive < 26) k.drives[size_t(drive)].used_clusters = -1;
}

void dos_space_refresh(dos_kernel& k, int drive) {
    dos_folders_sync(k);
    // Changes in an unwatched folder go unnoticed, so such a drive is counted afresh.
    if (!dos_folders_of(k).drive_watched[size_t(drive)]) dos_space_changed(k, drive);
}

int64_t dos_file_clusters(const dos_kernel& k, int drive, uint64_t bytes) {
    // Signed, so that callers can pass the negated value to dos_own_change when clusters are
    // freed.
    return int64_t(clusters_for(bytes, dos_geometry(k.drives[size_t(drive)]).cluster_bytes));
}

// Called after the program's own change on the host. `added` is 1 for a new entry, -1 for a
// removed one and 0 for a changed file; `clusters` is the change in file data, or a new or removed
// folder's own cluster.
void dos_own_change(dos_kernel& k, int drive, const std::string& host_dir, int added, const std::string& host_name,
                    int64_t clusters) {
    size_t before = 0, after = 0;
    bool noted = true;
    if (added) {
        noted = dos_folder_note(k, drive, host_dir, added, host_name, before, after);
    } else {
        dos_folders_expect(k, host_dir, host_name);
        dos_folders_own(k, drive);
    }
    dos_drive& d = k.drives[size_t(drive)];
    // An unknown count needs no adjusting, since the next walk sees the change on the host.
    if (d.used_clusters < 0 || (!added && clusters == 0)) return;
    if (!noted || !dos_folders_of(k).drive_watched[size_t(drive)]) {
        d.used_clusters = -1;
        return;
    }
    // A subdirectory grows (or shrinks) with its entries; the root is fixed.
    if (added && host_dir != d.host_root) {
        uint32_t cluster = dos_geometry(d).cluster_bytes;
        // Most entries change nothing here; with 512-byte clusters going from 14 to 15 entries
        // adds 1, and going back takes it off.
        clusters += int64_t(directory_clusters(after, cluster)) - int64_t(directory_clusters(before, cluster));
    }
    d.used_clusters += clusters;
}

void dos_space_watch(dos_kernel& k, int drive, const std::string& host_dir) {
    bool watched = false;
    dos_folder_entries(k, host_dir, &watched);
    // Only ever clears the flag; a fresh walk in used_clusters is what sets it again.
    if (!watched) dos_folders_of(k).drive_watched[size_t(drive)] = false;
}

bool dos_room_for_entry(dos_kernel& k, int drive, const std::string& host_dir, uint32_t more_clusters) {
    const dos_drive& d = k.drives[size_t(drive)];
    drive_geometry g = dos_geometry(d);
    size_t entries = dos_folder_entries(k, host_dir).size();
    uint64_t needed = more_clusters;
    if (host_dir == d.host_root) {
        // A full root refuses a new name however many clusters are free.
        if (entries >= g.root_entries) return false;
    } else {
        needed += directory_clusters(entries + 1, g.cluster_bytes) - directory_clusters(entries, g.cluster_bytes);
    }
    return needed <= dos_free_clusters(k, drive);
}

// Charges the clusters for writing n bytes at `at` to a file of `size` bytes, before the write
// happens, and returns how many bytes fit. A caller whose write then falls short must call
// dos_space_changed.
uint32_t dos_take_room(dos_kernel& k, int drive, uint64_t size, uint64_t at, uint32_t n) {
    uint32_t cluster = dos_geometry(k.drives[size_t(drive)]).cluster_bytes;
    uint64_t have = clusters_for(size, cluster);
    uint64_t end = std::max(size, at + n);
    uint64_t needed = clusters_for(end, cluster);
    if (needed > have) {
        uint64_t free = dos_free_clusters(k, drive);
        if (needed - have > free) {
            // What fits ends with the last free cluster.
            uint64_t limit = (have + free) * cluster;
            n = limit > at ? uint32_t(std::min<uint64_t>(n, limit - at)) : 0;
            needed = n ? clusters_for(std::max(size, at + n), cluster) : have;
        }
        // dos_free_clusters above has made sure the count is known, so this never adds to -1.
        k.drives[size_t(drive)].used_clusters += int64_t(needed - have);
    }
    return n;
}

}  // namespace pc
