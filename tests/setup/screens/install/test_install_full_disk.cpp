// The whole installation from the kit's diskettes on a C: that fills at many
// points of it: every file on C: is as it was or as a whole installation
// leaves it, no working copy stays, the user is told, and SYSTEM.INI never
// names a driver that is not whole.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/bios/mouse.h"
#include "platform/dossys/command/command.h"
#include "platform/dos/kernel.h"
#include "platform/dosrt/dos.h"
#include "setup/run_state.h"
#include "setup/screens/cdrom_screens.h"
#include "setup/screens/install_screens.h"
#include "setup/screens/mode_selection.h"
#include "setup/screens/modem_settings.h"
#include "setup/screens/screen_main.h"
#include "setup/startup.h"
#include "tests/setup/startup/startup_machine.h"
#include "tests/support/host_files.h"

namespace {

namespace fs = std::filesystem;
using namespace setup;

// What each file of C: holds; a file that is not there has no entry.
using disk_files = std::map<std::string, std::string>;

disk_files files_under(const std::string& root) {
    disk_files out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = kit_test::read_host_file(e.path());
    return out;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The button each screen of the installation is left by, as a user goes on.
char hot_key_of(int state) {
    switch (state) {
    case STATE_WELCOME: return 'C';
    case STATE_MAIN_MENU: return 'S';
    case STATE_MODE_SELECTION: return 'A';
    case STATE_FINISH: return 'E';
    default: return 'O';
    }
}

struct box_seen {
    std::string title;
    std::vector<std::string> lines;
};

struct install_outcome {
    disk_files c;
    std::vector<box_seen> boxes;
    uint32_t used_kb = 0;  // C: in use at the end
};

const fs::path KIT = fs::path(KIT_BUILD_DIR) / "kit";
constexpr uint32_t CLUSTER_KB = 2;  // the cluster of a fixed disk of this size

void copy_folder(const fs::path& from, const std::string& to) {
    for (const auto& e : fs::directory_iterator(from))
        fs::copy_file(e.path(), fs::path(to) / e.path().filename(), fs::copy_options::overwrite_existing);
}

// The user's C: before the installation.
void users_files(kit_test::test_machine& tm) {
    tm.write("C:\\AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
    tm.write("C:\\CONFIG.SYS", "FILES=30\r\nBUFFERS=20\r\n");
    tm.write("C:\\WINDOWS\\WIN.INI", "[windows]\r\nload=\r\nrun=\r\n");
    tm.write("C:\\WINDOWS\\SYSTEM.INI",
             "[boot]\r\nshell=progman.exe\r\ndrivers=mmsystem.dll\r\n[drivers]\r\ntimer=timer.drv\r\n"
             "[386Enh]\r\ndevice=*vpicd\r\n");
    tm.write("C:\\WINDOWS\\CONTROL.INI", "[drivers.desc]\r\ntimer.drv=Timer\r\n");
    tm.write("C:\\WINDOWS\\SYSTEM\\TIMER.DRV", "timer driver");
}

// Runs the installation as a user who goes on at every screen, on a C: of
// `c_kb` (0: as large as it comes).
install_outcome install_on(uint32_t c_kb) {
    startup_test::startup_options o;
    o.from_diskette = true;
    o.home_variable = false;
    o.kit_files = {};
    startup_test::startup_machine sm(o);
    kit_test::test_machine& tm = sm.tm;
    pc::attach_command_processor(tm.m);
    pc::attach_mouse(tm.m);
    reset_framework();
    reset_install_screens();
    reset_cdrom_screens();
    reset_mode_screen();
    reset_modem_screen();
    copy_folder(KIT / "disk1", tm.drive_folder('A'));
    // The kit's own size set low, so that the free-space check lets every C: in.
    std::string list = tm.read("A:\\DISK1");
    const size_t size_at = list.find("[SIZE]");
    const size_t value_at = list.find_first_of("0123456789", size_at);
    const size_t value_end = list.find_first_not_of("0123456789", value_at);
    EXPECT_NE(size_at, std::string::npos);
    list.replace(value_at, value_end - value_at, "1000");
    tm.write("A:\\DISK1", list);
    std::string disk[4] = {"", tm.drive_folder('A'), tm.new_diskette("disk2"), tm.new_diskette("disk3")};
    copy_folder(KIT / "disk2", disk[2]);
    copy_folder(KIT / "disk3", disk[3]);
    users_files(tm);
    if (c_kb) pc::dos_set_drive_size(tm.m, 'C', c_kb);

    install_outcome out;
    int inputs = 0;
    // Whatever comes up gets its answer: a message box its OK, a diskette
    // request the diskette, a screen the button that goes on.
    tm.m.input_starved = [&](bool) {
        if (inputs > 500) return false;
        if (screens.box) {
            ++inputs;
            box_seen b{screens.box->title, {}};
            for (gui::object* c : screens.box->children())
                if (c->kind == gui::KIND_LABEL) b.lines.push_back(static_cast<gui::label*>(c)->text);
            out.boxes.push_back(b);
            pc::keyboard_push_key(tm.m, dos::KEY_ENTER);
            return true;
        }
        // Everything is written once the finish screen is up: the run ends there.
        if (screens.screen_state == STATE_FINISH) return false;
        const copy_engine& engine = install_copy_run.engine;
        if (screens.screen_state == STATE_FILE_COPY) {
            if (engine.copy_state != COPY_WAIT_DISK) return false;  // the copy works on
            ++inputs;
            pc::dos_insert_diskette(tm.m, 'A', disk[engine.current_disk]);
            pc::keyboard_push_key(tm.m, dos::KEY_ENTER);
            return true;
        }
        ++inputs;
        pc::keyboard_push_key(tm.m, gui::alt_key_of(hot_key_of(screens.screen_state)));
        return true;
    };
    screen_loop = [](int first_state) {
        const uint16_t kind = run.cdrom_kind;
        if (kind != KIND_NONE && kind != KIND_IDE) apply_cdrom_choices(1);
        show_screens(audprep1_screens(), first_state);
    };
    try {
        sm.run({});
    } catch (const pc::machine_stop&) {
        EXPECT_EQ(screens.screen_state, STATE_FINISH) << "only the finish screen waits with nothing to do";
    }
    screen_loop = nullptr;
    EXPECT_LT(inputs, 500) << "the installation came to an end";
    dos::disk_free f;
    if (dos::get_disk_free(3, f) == 0)
        out.used_kb = uint32_t(f.total_clusters - f.free_clusters) * f.sectors_per_cluster * f.bytes_per_sector / 1024;
    out.c = files_under(tm.drive_folder('C'));
    reset_install_screens();
    reset_cdrom_screens();
    reset_framework();
    return out;
}

disk_files zip_members(const fs::path& archive) {
    disk_files out;
    int err = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    if (!z) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (!f || zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0) continue;
        std::string bytes(size_t(st.size), '\0');
        if (zip_fread(f, bytes.data(), st.size) == zip_int64_t(st.size))
            out[fs::path(st.name).filename().string()] = bytes;
        zip_fclose(f);
    }
    zip_close(z);
    return out;
}

bool told_not_complete(const std::vector<box_seen>& boxes) {
    for (const box_seen& b : boxes)
        if (!b.lines.empty() && b.lines[0] == "Installation is not yet complete. Installer will") return true;
    return false;
}

// The files a "could not be updated." notice named.
std::vector<std::string> told_not_updated(const std::vector<box_seen>& boxes) {
    std::vector<std::string> names;
    const std::string tail = " could not be updated.";
    for (const box_seen& b : boxes)
        for (const std::string& l : b.lines)
            if (l.size() > tail.size() && l.ends_with(tail)) names.push_back(lower(l.substr(0, l.size() - tail.size())));
    return names;
}

TEST(install_full_disk, every_fill_point_leaves_each_file_as_it_was_or_whole_and_tells_the_user) {
    ASSERT_TRUE(fs::exists(KIT / "disk1"));
    const install_outcome whole = install_on(0);
    ASSERT_TRUE(whole.boxes.empty()) << whole.boxes[0].title << ": " << whole.boxes[0].lines[0];
    ASSERT_TRUE(whole.c.count("KEX16/AUDPREP1.EXE"));
    ASSERT_TRUE(whole.c.count("WINDOWS/SYSTEM/WVX16.DRV"));
    ASSERT_NE(lower(whole.c.at("WINDOWS/SYSTEM.INI")).find("wvx16.drv"), std::string::npos);

    // The kit's files, on the diskettes and in their archives, by name.
    disk_files shipped;
    for (const char* d : {"disk1", "disk2", "disk3"})
        for (const auto& e : fs::directory_iterator(KIT / d)) {
            shipped[e.path().filename().string()] = kit_test::read_host_file(e.path());
            if (e.path().extension() == ".ZIP")
                for (const auto& [name, bytes] : zip_members(e.path())) shipped[name] = bytes;
        }
    disk_files before;
    uint32_t before_kb = 0;
    {
        kit_test::test_machine tm;
        users_files(tm);
        before = files_under(tm.drive_folder('C'));
        dos::disk_free f;
        ASSERT_EQ(dos::get_disk_free(3, f), 0);
        before_kb = uint32_t(f.total_clusters - f.free_clusters) * f.sectors_per_cluster * f.bytes_per_sector / 1024;
    }

    std::set<std::string> paths;
    for (const auto& [p, bytes] : before) paths.insert(p);
    for (const auto& [p, bytes] : whole.c) paths.insert(p);
    // One run on a C: of c_kb, checked; true when it left a whole installation.
    auto fill_point = [&](uint32_t c_kb) {
        SCOPED_TRACE("C: of " + std::to_string(c_kb) + " KB");
        const install_outcome r = install_on(c_kb);
        const bool not_complete = told_not_complete(r.boxes);
        const std::vector<std::string> not_updated = told_not_updated(r.boxes);
        const bool whole_installation = !not_complete && not_updated.empty() && r.c == whole.c;
        EXPECT_TRUE(whole_installation || not_complete || !not_updated.empty()) << "the user is told";
        // A stopped installation may leave a file of its own directory as the kit ships it, whole.
        auto as_shipped = [&](const std::string& p, const std::optional<std::string>& now) {
            const std::string name = fs::path(p).filename().string();
            return not_complete && now && p.starts_with("KEX16/") && shipped.count(name) && shipped.at(name) == *now;
        };
        for (const auto& [p, bytes] : r.c) EXPECT_TRUE(paths.count(p) || as_shipped(p, bytes)) << "left behind: " << p;
        for (const std::string& p : paths) {
            auto state = [&p](const disk_files& d) -> std::optional<std::string> {
                auto at = d.find(p);
                return at == d.end() ? std::nullopt : std::optional<std::string>(at->second);
            };
            const auto now = state(r.c), was = state(before), whole_one = state(whole.c);
            const std::string name = fs::path(p).filename().string();
            EXPECT_TRUE(now == was || now == whole_one || as_shipped(p, now))
                << p << (now ? " cut or changed" : " gone");
            if (now != whole_one && !not_complete) {
                EXPECT_NE(std::find(not_updated.begin(), not_updated.end(), lower(name)), not_updated.end())
                    << p << " is not as the installation leaves it, and the user was not told";
            }
            if (now != was && std::find(not_updated.begin(), not_updated.end(), lower(name)) != not_updated.end()) {
                ADD_FAILURE() << "told that it was not updated, yet changed: " << p;
            }
        }
        // A driver SYSTEM.INI names is there, whole.
        const std::string ini = lower(r.c.count("WINDOWS/SYSTEM.INI") ? r.c.at("WINDOWS/SYSTEM.INI") : "");
        for (const std::string driver : {"WVX16.DRV", "VWVX16.386"}) {
            const std::string named = lower(driver);
            if (ini.find("=" + named) == std::string::npos && ini.find("\n" + named) == std::string::npos) continue;
            const std::string p = "WINDOWS/SYSTEM/" + driver;
            EXPECT_TRUE(r.c.count(p) && whole.c.count(p) && r.c.at(p) == whole.c.at(p)) << "SYSTEM.INI names " << driver;
        }
        return whole_installation;
    };

    // The smallest C: that holds the installation at its peak, to a cluster.
    uint32_t low = before_kb, high = before_kb + 2 * (whole.used_kb - before_kb);
    ASSERT_TRUE(fill_point(high));
    while (high - low > CLUSTER_KB) {
        const uint32_t middle = low + (high - low) / 2 / CLUSTER_KB * CLUSTER_KB;
        (fill_point(middle) ? high : low) = middle;
    }
    // Then sizes spread below it over the whole run, and every cluster of the
    // last stretch, where the Windows steps meet the full disk.
    constexpr uint32_t SPREAD = 16, LAST_CLUSTERS = 16;
    for (uint32_t n = 0; n < SPREAD; ++n) EXPECT_FALSE(fill_point(before_kb + (high - before_kb) * n / SPREAD));
    for (uint32_t n = 1; n <= LAST_CLUSTERS; ++n) EXPECT_FALSE(fill_point(high - n * CLUSTER_KB));
}

}  // namespace
