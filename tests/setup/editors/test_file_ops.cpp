/*
 * Checks the installer's drive and directory helpers and drives its copy engine through whole
 * installations on a simulated machine. `installation` lays out the diskettes in A:, fills the
 * lists and paths the engine works from, and records what the engine tells the screen as text in
 * `events`. Its `run` plays the part of the screen: it keeps notifying the engine and confirms
 * each request for a diskette. The tests then compare the order of events and the files left on
 * C:, for complete, short, cancelled and failing runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/kernel.h"
#include "platform/dosrt/dos.h"
#include "setup/file_ops.h"
#include "tests/setup/editors/editor_machine.h"
#include "tests/support/zip_file.h"

namespace {

using namespace setup;
using editors_test::crlf;
using editors_test::editor_machine;

// A: holds a diskette, B: exists but is empty and N: is a network drive, so together with the
// fixed C: there is one drive of each sort.
kit_test::machine_options with_diskettes() {
    kit_test::machine_options o;
    o.a.present = true;
    o.b.present = true;
    o.b.inserted = false;
    o.remote_drive = 'N';
    return o;
}

using kit_test::make_zip;

TEST(file_ops, fixed_drive_table_leaves_out_diskettes) {
    editor_machine m(with_diskettes());
    // Drives are numbered from 1 for A:, so C: is 3 and N: is 14; the network drive belongs in the
    // table, the two diskette drives do not. Number 25 would be Y:, which does not exist and gives
    // -1.
    std::vector<drive_entry> table = list_fixed_drives();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].drive, 3);
    EXPECT_EQ(table[0].remote, 0);
    EXPECT_GT(table[0].free_bytes, 0u);
    EXPECT_EQ(table[1].drive, 14);
    EXPECT_EQ(table[1].remote, 1);
    EXPECT_EQ(is_removable_drive(1), 1);
    EXPECT_EQ(is_removable_drive(3), 0);
    EXPECT_EQ(is_remote_drive(25), -1);
    // Counted from 0 here, so 2 is C:. Looking through the drives must leave the current one as it
    // was.
    EXPECT_EQ(dos::get_drive(), 2);
}

TEST(file_ops, install_source) {
    struct row {
        const char* name;
        std::vector<std::string> args;
        const char* archive_on;  // diskette folder holding AUDPREP.ZIP, or nullptr
        int installer;
        const char* drive;
        const char* archive;
    };
    // Only an upper-case /I standing alone makes the function look for AUDPREP.ZIP. In the other
    // cases the program's own path is returned as the archive, with the drive letter in upper case
    // and the rest as given.
    const row rows[] = {
        {"program on a diskette", {}, nullptr, 1, "A:", "A:\\install.exe"},
        {"/I finds the archive", {"/I"}, "A", 1, "A:", "A:\\audprep.zip"},
        {"lower-case /i takes the program's path", {"/i"}, "A", 1, "A:", "A:\\install.exe"},
        {"/I with other arguments", {"/I", "x"}, "A", 1, "A:", "A:\\install.exe"},
    };
    for (const row& r : rows) {
        kit_test::machine_options o = with_diskettes();
        o.program_path = "A:\\INSTALL.EXE";
        editor_machine m(o);
        if (r.archive_on) m.write(std::string(r.archive_on) + ":\\AUDPREP.ZIP", "zip");
        std::vector<const char*> argv{"a:\\install.exe"};
        for (const std::string& a : r.args) argv.push_back(a.c_str());
        install_source src;
        EXPECT_EQ(find_install_source(int(argv.size()), argv.data(), src), r.installer) << r.name;
        EXPECT_STREQ(src.drive, r.drive) << r.name;
        EXPECT_STREQ(src.root, (std::string(r.drive) + "\\").c_str()) << r.name;
        EXPECT_STREQ(src.archive, r.archive) << r.name;
    }

    editor_machine fixed;
    const char* argv[] = {"C:\\KEX16\\AUDPREP1.EXE"};
    install_source src;
    EXPECT_EQ(find_install_source(1, argv, src), 0);
    // The path is put together from the drive's root and the program's file name, so the folder
    // KEX16 does not appear in it.
    EXPECT_STREQ(src.archive, "C:\\AUDPREP1.EXE");
}

TEST(file_ops, install_switch_without_a_diskette_ends_the_program) {
    editor_machine m(with_diskettes());
    const char* argv[] = {"C:\\INSTALL.EXE", "/I"};
    install_source src;
    // The function does not return in this case but ends the program, so it has to run inside
    // `run_until_exit`. A: has a diskette but no AUDPREP.ZIP on it, and B: is empty.
    int code = m.tm.run_until_exit([&] { find_install_source(2, argv, src); });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(m.tm.console, "\r\n Please run INSTALL from a floppy diskette.\r\n");
}

TEST(file_ops, directory_path_is_made_level_by_level) {
    editor_machine m;
    // The result tells three cases apart: 0 when the directory was made, 1 when it was there
    // already, and -1 when a level cannot be made, here because C:\FILE is a file.
    EXPECT_EQ(make_directory_path("C:\\KEX16\\WINAPP\\DATA"), 0);
    EXPECT_TRUE(m.exists("C:\\KEX16\\WINAPP\\DATA"));
    EXPECT_EQ(make_directory_path("C:\\KEX16\\WINAPP\\DATA"), 1);
    m.write("C:\\FILE", "x");
    EXPECT_EQ(make_directory_path("C:\\FILE\\SUB"), -1);
}

TEST(file_ops, windows_directory_needs_both_ini_files) {
    editor_machine m;
    m.write("C:\\WINDOWS\\SYSTEM.INI", "");
    EXPECT_EQ(windows_files_present("C:\\WINDOWS"), -1);
    m.write("C:\\WINDOWS\\WIN.INI", "");
    EXPECT_EQ(windows_files_present("C:\\WINDOWS"), 0);
}

// A three-diskette installation in A:, home C:\KEX16, Windows in C:\WINDOWS.
struct installation {
    editor_machine m{with_diskettes()};
    install_lists lists;
    install_paths paths;
    copy_engine e;
    std::vector<std::string> events;
    std::function<void(int disk)> on_ask;

    installation(const std::string& disk_line = "1/3") {
        // The first line gives this diskette's number and how many there are. An archive's entry
        // names the file, the title shown, the folder below the home directory ("-" for the home
        // directory itself) and its share of the progress in percent.
        m.write("A:\\DISK1", crlf("[DISK]\n" + disk_line +
                                  "\n[CUSTOM]\nHOME=C:\\KEX16\nSET_HOME=TONEKIT\nWINDRV=wvx16.drv\nVxD=vwvx16.386\n"
                                  "WINAPP=yes\nBACKUP=tkb\n"
                                  "[FILES]\nsetup.zip, \"Set-up program\", -, 30\n"
                                  "[DELETE]\nold.drv\n[WINDOW]\ntkmixer.exe\n"));
        // Diskette 3 has a list without archives, and DISK2 is left out on purpose: a test that
        // goes beyond diskette 1 decides itself when it turns up.
        m.write("A:\\DISK3", crlf("[DISK]\n3/3\n[FILES]\n"));
        m.write("A:\\PKUNZIP.EXE", "unpacker");
        m.write("A:\\AUDPREP.ZIP", "archive");
        m.write("A:\\README.TXT", "read me");
        make_zip(m.tm.host("A:\\SETUP.ZIP"), {{"AUDPREP1.EXE", "program"}, {"CARDTUNE.EXE", "copy"}});
        make_zip(m.tm.host("A:\\WIN.ZIP"), {{"TKMIXER.EXE", "mixer"}, {"CUSTAPP0.INI", "[apps]\r\nPATH=A:\\\r\n"}});
        make_zip(m.tm.host("A:\\WINDRV.ZIP"), {{"WVX16.DRV", "driver"}, {"MIDIMAP.TKB", "card map"}});
        // The same name in both directories, because the [DELETE] list applies to C:\WINDOWS and
        // to its SYSTEM directory.
        m.write("C:\\WINDOWS\\OLD.DRV", "old");
        m.write("C:\\WINDOWS\\SYSTEM\\OLD.DRV", "old");

        // Reads A:\DISK1, so it has to come after that file is written.
        parse_disk_list(lists, "A:", 1, false);
        std::snprintf(paths.home_dir, sizeof paths.home_dir, "C:\\KEX16");
        std::snprintf(paths.source_dir, sizeof paths.source_dir, "A:");
        std::snprintf(paths.windows_dir, sizeof paths.windows_dir, "C:\\WINDOWS");
        std::snprintf(paths.source.root, sizeof paths.source.root, "A:\\");
        std::snprintf(paths.source.archive, sizeof paths.source.archive, "A:\\AUDPREP.ZIP");
        // The engine points to members of this same object and the callbacks below capture `this`,
        // so an `installation` must not be copied or moved.
        e.lists = &lists;
        e.paths = &paths;
        e.cdrom_option = true;
        e.ui.show_status = [this](const char* text) { events.push_back(text); };
        e.ui.show_progress = [this](int percent) { events.push_back(std::to_string(percent) + "%"); };
        e.ui.ask_for_diskette = [this](int disk) {
            events.push_back("insert #" + std::to_string(disk));
            // `on_ask` runs before the request is confirmed, so a test can change diskettes,
            // cancel or fill the drive at just this moment. It may be left empty.
            if (on_ask) on_ask(disk);
        };
        e.ui.finished = [this](int next) { events.push_back("next state " + std::to_string(next)); };
    }
    // The screen's loop: notifications while the engine wants them, OK in every dialog.
    void run() {
        start_copy_engine(e);
        // The limit turns an engine that never finishes into a failed comparison instead of a test
        // that hangs.
        for (int round = 0; round < 50 && copy_engine_notify(e); ++round)
            if (e.copy_state == COPY_WAIT_DISK) diskette_confirmed(e);
    }
};

TEST(copy_engine, three_diskettes_then_diskette_one_again) {
    installation i;
    int asked_for_two = 0;
    i.on_ask = [&](int disk) {
        // The first time diskette 2 is asked for, the wrong one is still in.
        if (disk == 2 && ++asked_for_two == 2)
            i.m.write("A:\\DISK2", crlf("[DISK]\n2/3\n[FILES]\nwin.zip, \"Windows programs\", winapp, 40\n"
                                        "windrv.zip, \"Windows drivers\", windrv, 30\n"));
    };
    i.run();
    // The shares add up: 30, then 30 + 40 = 70, then 70 + 30 = 100. Diskette 2 is asked for twice
    // because the first confirmation finds no DISK2. Diskette 3 is asked for although it has
    // nothing to unpack, and diskette 1 comes last, before the Windows steps.
    EXPECT_EQ(i.events, (std::vector<std::string>{"Installing Set-up program ...", "30%", "insert #2", "insert #2",
                                                  "Installing Windows programs ...", "70%",
                                                  "Installing Windows drivers ...", "100%", "insert #3", "insert #1",
                                                  "next state 5"}));
    EXPECT_EQ(i.e.copy_state, COPY_DONE);
    const editor_machine& m = i.m;
    EXPECT_EQ(m.read("C:\\KEX16\\AUDPREP1.EXE"), "program");
    EXPECT_EQ(m.read("C:\\KEX16\\README.TXT"), "read me");
    EXPECT_EQ(m.read("C:\\KEX16\\WINAPP\\TKMIXER.EXE"), "mixer");
    // In the home directory the card's map ends up as MIDIMAP.CFG. In the SYSTEM directory it is
    // stored as MIDIMAP.TKB, as no such file was there before.
    EXPECT_EQ(m.read("C:\\KEX16\\WINDRV\\MIDIMAP.CFG"), "card map");
    EXPECT_EQ(m.read("C:\\WINDOWS\\SYSTEM\\WVX16.DRV"), "driver");
    EXPECT_EQ(m.read("C:\\WINDOWS\\SYSTEM\\MIDIMAP.TKB"), "card map");
    EXPECT_EQ(m.read("C:\\WINDOWS\\TKMIXER.EXE"), "mixer");
    // The path in the file is the diskette's when it is unpacked and has to become the home
    // directory, or the programs would look for their files in A:.
    EXPECT_EQ(m.read("C:\\WINDOWS\\CUSTAPP0.INI"), "[apps]\r\nPATH=C:\\KEX16\r\n");
    EXPECT_FALSE(m.exists("C:\\WINDOWS\\OLD.DRV"));
    EXPECT_FALSE(m.exists("C:\\WINDOWS\\SYSTEM\\OLD.DRV"));
    // The installation helpers are gone; without Windows 95 so is the set-up copy.
    EXPECT_FALSE(m.exists("C:\\KEX16\\PKUNZIP.EXE"));
    EXPECT_FALSE(m.exists("C:\\KEX16\\AUDPREP.ZIP"));
    EXPECT_FALSE(m.exists("C:\\KEX16\\CARDTUNE.EXE"));
}

TEST(copy_engine, short_installations) {
    struct row {
        const char* disk_line;
        bool skip_windows;
        std::vector<std::string> events;
    };
    // With a single diskette nothing is asked for, and progress stops at 30% because that is the
    // only share listed. A count of 0 ends the run without a single event, not even the one for
    // the next state.
    const row rows[] = {
        {"1/1", false, {"Installing Set-up program ...", "30%", "next state 10"}},
        {"1/1", true, {"Installing Set-up program ...", "30%", "next state 10"}},
        {"1/0", false, {}},  // no number of diskettes: nothing is copied
    };
    for (const row& r : rows) {
        installation i(r.disk_line);
        i.e.cdrom_option = false;
        i.e.skip_windows = r.skip_windows;
        i.run();
        EXPECT_EQ(i.events, r.events) << r.disk_line;
        EXPECT_EQ(i.e.copy_state, COPY_DONE) << r.disk_line;
        EXPECT_EQ(i.m.exists("C:\\KEX16\\AUDPREP1.EXE"), !r.events.empty()) << r.disk_line;
        // OLD.DRV survives where the Windows steps are skipped or nothing was copied at all.
        EXPECT_EQ(i.m.exists("C:\\WINDOWS\\OLD.DRV"), r.skip_windows || r.events.empty()) << r.disk_line;
    }
}

TEST(copy_engine, cancel_ends_the_chain) {
    installation i;
    // Cancels from within the engine's own callback, so the engine must cope with its state
    // changing while it is still asking.
    i.on_ask = [&](int) { cancel_copy(i.e); };
    start_copy_engine(i.e);
    int rounds = 0;
    while (copy_engine_notify(i.e) && rounds < 50) ++rounds;
    EXPECT_EQ(i.events, (std::vector<std::string>{"Installing Set-up program ...", "30%", "insert #2"}));
    EXPECT_EQ(i.e.copy_state, COPY_DONE);
    // Cancelling does not clear up: the unpacker copied at the start is still there, whereas a
    // completed or failed run removes it.
    EXPECT_TRUE(i.m.exists("C:\\KEX16\\PKUNZIP.EXE"));
}

TEST(copy_engine, names_from_the_lists_cannot_bend_a_command) {
    installation i;
    // Puts the unpacker into the home directory first, so that the refusals below come from the
    // names and not from a missing program.
    ASSERT_EQ(copy_program_files(i.paths), 0);
    // Each bad name is refused for its own reason: > would redirect output into a file, ..\..
    // would leave the home directory, and -d would be taken as an option. The plain setup.zip
    // further down shows that ordinary names still pass.
    EXPECT_EQ(unpack_archive(i.paths, "setup.zip>c:\\x", "-"), -1);
    EXPECT_EQ(unpack_archive(i.paths, "setup.zip", "..\\.."), -1);
    EXPECT_EQ(unpack_archive(i.paths, "-d", "-"), -1);
    EXPECT_FALSE(i.m.exists("C:\\X"));
    EXPECT_EQ(unpack_archive(i.paths, "none.zip", "-"), -1);
    EXPECT_EQ(unpack_archive(i.paths, "setup.zip", "-"), 0);
    EXPECT_TRUE(i.m.exists("C:\\KEX16\\AUDPREP1.EXE"));

    install_paths bent = i.paths;
    std::snprintf(bent.home_dir, sizeof bent.home_dir, "C:\\KEX16 > C:\\Y");
    EXPECT_EQ(copy_program_files(bent), -1);
    EXPECT_FALSE(i.m.exists("C:\\Y"));

    i.lists.delete_names.resize(1);
    // Seen from C:\WINDOWS this name leads to C:\KEEP.TXT, outside the directories whose files may
    // be deleted.
    std::snprintf(i.lists.delete_names[0].name, FILE_NAME_SIZE, "..\\KEEP.TXT");
    i.m.write("C:\\KEEP.TXT", "keep");
    delete_windows_files(i.lists, "C:\\WINDOWS");
    EXPECT_TRUE(i.m.exists("C:\\KEEP.TXT"));
}

}  // namespace

namespace {

TEST(file_ops, driver_copy_never_writes_over_the_users_kept_map) {
    struct row {
        const char* name;
        const char* kept;  // SYSTEM\MIDIMAP.TKB before the copy, or nullptr
        const char* backup_after, *in_use_after;
    };
    // MIDIMAP.TKB in the SYSTEM directory is written only if it is not there yet. The first time
    // it takes the card's map, and the user's stays in use. Later it already holds the user's map
    // and must keep it, as that may be the only copy left.
    const row rows[] = {
        {"first installation", nullptr, "card map", "user map"},
        {"a later one", "user map", "user map", "card map"},
    };
    for (const row& r : rows) {
        installation i;
        i.m.write("C:\\KEX16\\WINDRV\\MIDIMAP.TKB", "card map");
        i.m.write("C:\\KEX16\\WINDRV\\WVX16.DRV", "driver");
        i.m.write("C:\\WINDOWS\\SYSTEM\\MIDIMAP.CFG", r.kept ? "card map" : "user map");
        if (r.kept) i.m.write("C:\\WINDOWS\\SYSTEM\\MIDIMAP.TKB", r.kept);
        copy_windows_drivers(i.paths, "tkb");
        EXPECT_EQ(i.m.read("C:\\WINDOWS\\SYSTEM\\MIDIMAP.TKB"), r.backup_after) << r.name;
        EXPECT_EQ(i.m.read("C:\\WINDOWS\\SYSTEM\\MIDIMAP.CFG"), r.in_use_after) << r.name;
        EXPECT_EQ(i.m.read("C:\\WINDOWS\\SYSTEM\\WVX16.DRV"), "driver") << r.name;
        // The home directory's own copy is renamed from .TKB to .CFG in both cases.
        EXPECT_EQ(i.m.read("C:\\KEX16\\WINDRV\\MIDIMAP.CFG"), "card map") << r.name;
        EXPECT_FALSE(i.m.exists("C:\\KEX16\\WINDRV\\MIDIMAP.TKB")) << r.name;
    }
}

TEST(copy_engine, an_archive_that_does_not_fit_ends_the_copy_as_failed) {
    installation i;
    make_zip(i.m.tm.host("A:\\SETUP.ZIP"), {{"AUDPREP1.EXE", std::string(64 * 1024, 'p')}});
    // The unpacked program needs 64 KB and the whole drive has 48, so the unpacking is bound to
    // fail whatever else C: holds.
    pc::dos_set_drive_size(i.m.tm.m, 'C', 48);
    bool failed = false;
    i.e.ui.failed = [&] { failed = true; };
    start_copy_engine(i.e);
    int rounds = 0;
    while (copy_engine_notify(i.e) && rounds < 50) ++rounds;
    EXPECT_TRUE(failed);
    EXPECT_EQ(i.e.copy_state, COPY_DONE);
    // The title is shown before unpacking and the percentage only after it has worked, so a
    // failure leaves the title alone.
    EXPECT_EQ(i.events, (std::vector<std::string>{"Installing Set-up program ..."}));
    EXPECT_FALSE(i.m.exists("C:\\KEX16\\AUDPREP1.EXE"));
    EXPECT_FALSE(i.m.exists("C:\\KEX16\\PKUNZIP.$$$"));
}

}  // namespace

namespace {

// C: left with `kb` free beside what it holds.
void leave_free_kb(editor_machine& m, uint32_t kb) {
    // Makes the drive roomy first, so that the figures read next describe a drive larger than its
    // contents, whatever size an earlier call had set.
    pc::dos_set_drive_size(m.tm.m, 'C', 4096);
    dos::disk_free d;
    ASSERT_EQ(dos::get_disk_free(3, d), 0);
    const uint32_t cluster_kb = uint32_t(d.sectors_per_cluster) * d.bytes_per_sector / 1024;
    // The new size is the space in use plus `kb`. With clusters of 4 KB, 10 of them in use and 32
    // KB wanted, the drive becomes 10 * 4 + 32 = 72 KB.
    pc::dos_set_drive_size(m.tm.m, 'C', uint32_t(d.total_clusters - d.free_clusters) * cluster_kb + kb);
}

// A copy that does not arrive whole stops the installation as a failed
// unpack does: no further step, the helpers gone, nothing half there.
TEST(copy_engine, a_copy_that_does_not_fit_ends_the_installation_as_failed) {
    struct row {
        const char* name;
        bool program_file;          // a program file too large for C: at the start
        bool window_names;          // the [WINDOW] copies run before the drivers
        std::vector<std::string> events;
        const char* absent;
    };
    // Diskette 2 carries only the drivers here, so progress ends at 30 + 30 = 60%. No "next state"
    // follows the last request, because the failure comes after diskette 1 is back in.
    const std::vector<std::string> whole_copy = {"Installing Set-up program ...", "30%", "insert #2",
                                                 "Installing Windows drivers ...", "60%", "insert #3", "insert #1"};
    const row rows[] = {
        {"a program file", true, true, {}, "C:\\KEX16\\README.TXT"},
        {"a Windows application", false, true, whole_copy, "C:\\WINDOWS\\TKMIXER.EXE"},
        {"a Windows driver", false, false, whole_copy, "C:\\WINDOWS\\SYSTEM\\WVX16.DRV"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        installation i;
        i.m.write("A:\\DISK2", crlf("[DISK]\n2/3\n[FILES]\nwindrv.zip, \"Windows drivers\", windrv, 30\n"));
        // There is no win.zip in this set, so the application the [WINDOW] list names is put in
        // place by hand.
        i.m.write("C:\\KEX16\\WINAPP\\TKMIXER.EXE", "mixer");
        // Without names to copy, the driver step is the first to meet the full drive; otherwise
        // the run would already fail at TKMIXER.EXE.
        if (!r.window_names) i.lists.window_names.clear();
        if (r.program_file) {
            // README.TXT is one of the files copied before the first archive. At 64 KB against 32
            // KB free it stops the run before any title is shown, hence the empty list of events.
            i.m.write("A:\\README.TXT", std::string(64 * 1024, 'r'));
            leave_free_kb(i.m, 32);
        }
        // Diskette 1 again: the archives are in, the Windows steps find C: full.
        i.on_ask = [&](int disk) {
            if (disk != 1) return;
            // What the [DELETE] names would free is gone already.
            dos::delete_file("C:\\WINDOWS\\OLD.DRV");
            dos::delete_file("C:\\WINDOWS\\SYSTEM\\OLD.DRV");
            leave_free_kb(i.m, 0);
        };
        bool failed = false;
        i.e.ui.failed = [&] { failed = true; };
        i.run();
        EXPECT_TRUE(failed);
        EXPECT_EQ(i.events, r.events);
        EXPECT_EQ(i.e.copy_state, COPY_DONE);
        EXPECT_FALSE(i.m.exists(r.absent));
        EXPECT_FALSE(i.m.exists("C:\\KEX16\\PKUNZIP.EXE")) << "the helpers go";
    }
}

}  // namespace
