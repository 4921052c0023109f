// Every file the kit writes, written on a disk that fills up during the write
// and over a read-only file: the old file stays byte for byte, the program
// says it failed, and no temporary or partial file is left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cdtools/t.h"
#include "escdfix/escdfix.h"
#include "install/install.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "platform/dos/kernel.h"
#include "platform/dosrt/dos.h"
#include "platform/pnp/services.h"
#include "setup/cfg_file.h"
#include "setup/dos_files.h"
#include "setup/file_ops.h"
#include "setup/handoff.h"
#include "setup/win_files.h"
#include "tests/cdlib/cd_rig.h"
#include "tests/escdfix/handoff_bytes.h"
#include "tests/support/host_files.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/zip_file.h"

namespace {

namespace fs = std::filesystem;
using kit_test::test_machine;

// Runs each writer in a table twice, once with a disk that fills up and once with a read-only
// target, and checks that it fails without harm. For each pair a new machine is built, the row's
// prepare lays out the files, the original is read, the fault is set and the files on C: are
// listed; only then does the row's run start. Afterwards the writer must not have reported
// success, the target must hold its old bytes, and a new file on C: must be one the row allows.
// The helpers before the table size files and free space in whole clusters, so that a write breaks
// off at a known point.
constexpr uint32_t CLUSTER_KB = 2;  // the cluster of a fixed disk up to 128 MB

// A start-up file of exactly `kb` KB, whole clusters: `head`, then comment
// lines. A line more needs a cluster more.
std::string padded(const std::string& head, const char* comment, size_t kb) {
    // For 40 KB the loop stops within 200 bytes of 40960, and the last line fills the rest with
    // dots; its length leaves out the comment sign, the space and the line end, 3 characters
    // besides the sign. A loop line is far shorter than the 200 bytes held back, so the dot count
    // stays positive as long as the head is much smaller than the file.
    std::string s = head;
    for (int n = 0; s.size() + 200 < kb * 1024; ++n)
        s += std::string(comment) + " line " + std::to_string(n) + " " + std::string(90, '-') + "\r\n";
    s += std::string(comment) + " " + std::string(kb * 1024 - s.size() - std::strlen(comment) - 3, '.') + "\r\n";
    return s;
}

// Sizes C: so that `clusters` clusters are left free.
void leave_free(test_machine& tm, uint32_t clusters) {
    // The disk is first made large enough to measure what is in use, then cut to that plus the
    // clusters wanted. With 30 clusters used and 4 to leave free, the size becomes (30 + 4) * 2 =
    // 68 KB. Files written after this call eat into the free clusters, so it has to follow the
    // preparation.
    pc::dos_set_drive_size(tm.m, 'C', 4096);
    dos::disk_free d;
    // DOS numbers drives from 1 here, so 3 is C:.
    ASSERT_EQ(dos::get_disk_free(3, d), 0);
    pc::dos_set_drive_size(tm.m, 'C', (uint32_t(d.total_clusters - d.free_clusters) + clusters) * CLUSTER_KB);
    ASSERT_EQ(dos::get_disk_free(3, d), 0);
    ASSERT_EQ(d.free_clusters, clusters);
}

// Gives host paths relative to the root, such as WINDOWS/SYSTEM.TKB; the may_appear sets must use
// the same form and letter case. Directories are not listed.
std::set<std::string> files_under(const std::string& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).string());
    return out;
}

// Queues the keys before the program starts, so its prompts find their answers waiting.
void push_keys(test_machine& tm, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        uint16_t word = 0;
        ASSERT_TRUE(pc::key_word_from_name(name, word)) << name;
        pc::keyboard_push_key(tm.m, word);
    }
}

std::string screen(const test_machine& tm) {
    std::string s;
    for (int r = 0; r < pc::TEXT_ROWS; ++r) s += pc::text_screen_row(tm.m, r) + "\n";
    return s;
}

// ---- the set-up program's values ------------------------------------------------------------
struct setup_values {
    std::vector<setup::install_line_entry> autoexec_lines;
    setup::dos_file_values v;
    setup::install_lists lists;
    setup::windows_driver_values drivers;
    setup::setup_settings s;

    setup_values() {
        setup::install_line_entry e;
        std::snprintf(e.text, sizeof e.text, "AUDPREP1 /b");
        e.add = 1;
        autoexec_lines = {e};
        v.home_dir = "C:\\KEX16";
        v.home_variable = "TONEKIT";
        v.backup_ext = "tkb";
        // This points at the object's own vector, so a copy of setup_values would still refer to
        // the original's lines. The rows therefore build one in place and keep it alive through
        // the call.
        v.autoexec_lines = &autoexec_lines;
        std::snprintf(lists.custom.windrv, sizeof lists.custom.windrv, "WVX16.DRV");
        std::snprintf(lists.custom.vxd, sizeof lists.custom.vxd, "vwvx16.386");
        // The same extension is given in three places, v, lists and s, and the MIDI map row names
        // its files after it (MIDIMAP.TKB, SYSTEM.TKB); change them together.
        std::snprintf(lists.custom.backup, sizeof lists.custom.backup, "tkb");
        setup::control_ini_entry driver;
        std::snprintf(driver.key, sizeof driver.key, "wvx16.drv");
        std::snprintf(driver.value, sizeof driver.value, "Sound Card Audio Driver");
        lists.control_ini = {driver};
        drivers.wss_port = 0x530;
        drivers.wss_irq = 11;
        setup::init_settings_defaults(s);
        std::snprintf(s.windows_dir, sizeof s.windows_dir, "C:\\WINDOWS");
        std::snprintf(s.backup_ext, sizeof s.backup_ext, "tkb");
    }
};

// ---- the installer ---------------------------------------------------------------------------
const char* const KIT_FILES[] = {"MSCDEX.EXE", "QLFN.SYS", "INSTALL.EXE", "UTIL.EXE", "README.TXT", "MCICDA.DRV"};

// Lays out the kit on A: and a system with Windows on C:. With earlier_backups the .HVR files
// exist before C: is listed, so the rows that ask for them need not allow them in may_appear.
void install_disks(test_machine& tm, const std::string& config, const std::string& autoexec, const std::string& ini,
                   bool earlier_backups) {
    for (const char* name : KIT_FILES) tm.write(std::string("A:\\") + name, std::string("contents of ") + name);
    tm.write("C:\\CONFIG.SYS", config);
    tm.write("C:\\AUTOEXEC.BAT", autoexec);
    tm.write("C:\\WINDOWS\\SYSTEM.INI", ini);
    tm.write("C:\\WINDOWS\\WIN.COM", "win");
    tm.write("C:\\WINDOWS\\SYSTEM\\MCICDA.DRV", "there");
    if (earlier_backups) {
        tm.write("C:\\CONFIG.HVR", "earlier");
        tm.write("C:\\AUTOEXEC.HVR", "earlier");
        tm.write("C:\\WINDOWS\\SYSTEM.HVR", "earlier");
    }
}

// Runs the installer up to the first dialog that waits; true when it said
// the installation is complete.
bool run_install(test_machine& tm) {
    push_keys(tm, {"Alt+I"});
    char arg0[] = "A:\\INSTALL.EXE";
    char* argv[] = {arg0, nullptr};
    // The installer runs inside the test process, and machine_stop is how the machine breaks it
    // off; catching it here leaves the last screen to be read.
    try {
        install::install_main(1, argv);
    } catch (const pc::machine_stop&) {
    }
    const std::string s = screen(tm);
    // The screen must name a failure, whatever the return value. Without this check a run that
    // stopped early for another reason would also return false and look like a correct refusal.
    EXPECT_TRUE(s.find("Could not") != std::string::npos || s.find("Can't") != std::string::npos) << s;
    return s.find("installation is complete") != std::string::npos;
}

// ---- the table -------------------------------------------------------------------------------
struct writer {
    // One row of the table. The fault is set between prepare and run, so prepare always works on a
    // healthy disk, and run must turn the writer's own result into true for success.
    const char* name;
    const char* target;       // DOS path of the file that must survive, or "escd.bin"
    const char* protect;      // the file made read-only (nullptr: the target)
    // With 4 clusters a new 40 KB file, which needs 20, gets 8 KB in before the disk is full; with
    // 0 not even its first cluster fits.
    uint32_t free_clusters;   // left on C: for the full disk
    bool cd;                  // a machine with the CD-ROM drive and its extensions
    std::function<void(test_machine&)> prepare;
    std::function<bool(test_machine&)> run;  // true when the writer reported success
    std::set<std::string> may_appear;        // files the failed run may leave (copies made before)
};

// Each of these takes exactly 20 clusters, far more than any row leaves free, so a second copy
// cannot fit beside the original.
const std::string CONFIG = padded("FILES=30\r\nDEVICE=C:\\DOS\\DWCFGMG.SYS\r\n", "REM", 40);
const std::string AUTOEXEC = padded("@ECHO OFF\r\nPATH C:\\DOS\r\n", "REM", 40);
const std::string SYSTEM_INI = padded("[boot]\r\ndrivers=mmsystem.dll\r\n[mci]\r\nWaveAudio=mciwave.drv\r\n", ";", 40);

// The run functions even out different result conventions: write_cfg_file succeeds with 0 or more,
// most update calls with 0, and others are judged by exit code or console text. A new row must
// return true only when its writer claims success.
std::vector<writer> writers() {
    return {
        {".CFG writer", "C:\\KEX16\\TONEKIT.CFG", nullptr, 4, false,
         [](test_machine& tm) { tm.write("C:\\KEX16\\TONEKIT.CFG", padded("[OPTION]\r\nFM=OPL3\r\n", ";", 40)); },
         [](test_machine&) {
             setup_values sv;
             setup::card_settings card;
             card.settings_stored = 1;
             return setup::write_cfg_file(sv.s, card, "C:\\KEX16\\TONEKIT.CFG", "", "", 1, 0) >= 0;
         },
         {}},
        {"AUTOEXEC.BAT", "C:\\AUTOEXEC.BAT", nullptr, 4, false,
         [](test_machine& tm) { tm.write("C:\\AUTOEXEC.BAT", AUTOEXEC); },
         [](test_machine&) {
             setup_values sv;
             return setup::update_autoexec_bat(sv.v, nullptr, false, true) == 0;
         },
         {}},
        {"CONFIG.SYS", "C:\\CONFIG.SYS", nullptr, 4, false,
         [](test_machine& tm) { tm.write("C:\\CONFIG.SYS", CONFIG); },
         [](test_machine&) {
             setup_values sv;
             return setup::update_config_sys(sv.v, false) == 0;
         },
         {}},
        {"DOSSTART.BAT", "C:\\WINDOWS\\DOSSTART.BAT", nullptr, 4, false,
         [](test_machine& tm) { tm.write("C:\\WINDOWS\\DOSSTART.BAT", padded("@ECHO OFF\r\n", "REM", 40)); },
         [](test_machine&) {
             // The call names only the home directory, so the Windows directory is given through
             // the environment.
             dos::putenv("WINBOOTDIR=C:\\WINDOWS");
             return setup::update_dosstart_bat("C:\\KEX16") == 0;
         },
         {}},
        {"SYSTEM.INI", "C:\\WINDOWS\\SYSTEM.INI", nullptr, 4, false,
         [](test_machine& tm) { tm.write("C:\\WINDOWS\\SYSTEM.INI", SYSTEM_INI); },
         [](test_machine&) {
             setup_values sv;
             return setup::update_system_ini(sv.s) == 0;
         },
         {}},
        {"WIN.INI", "C:\\WINDOWS\\WIN.INI", nullptr, 4, false,
         [](test_machine& tm) { tm.write("C:\\WINDOWS\\WIN.INI", padded("[windows]\r\nrun=\r\n", ";", 40)); },
         [](test_machine&) { return setup::update_win_ini("C:\\KEX16", "C:\\WINDOWS") == 0; }, {}},
        {"CONTROL.INI", "C:\\WINDOWS\\CONTROL.INI", nullptr, 4, false,
         [](test_machine& tm) { tm.write("C:\\WINDOWS\\CONTROL.INI", padded("[drivers.desc]\r\n", ";", 40)); },
         [](test_machine&) {
             setup_values sv;
             return setup::update_control_ini("C:\\WINDOWS", false, sv.lists) == 0;
         },
         {}},
        {"MIDI map swap", "C:\\WINDOWS\\SYSTEM\\MIDIMAP.CFG", nullptr, 4, false,
         [](test_machine& tm) {
             // The map to protect is the user's MIDIMAP.CFG; its text differs from the card's, so
             // a swap that went through would show. The maps take a cluster each, while SYSTEM.INI
             // alone is bigger than the free space.
             tm.write("C:\\WINDOWS\\SYSTEM.INI", SYSTEM_INI);
             tm.write("C:\\WINDOWS\\SYSTEM\\MIDIMAP.CFG", "the user's own map");
             tm.write("C:\\WINDOWS\\SYSTEM\\MIDIMAP.TKB", "card map");
             tm.write("C:\\KEX16\\WINDRV\\MIDIMAP.CFG", "card map");
         },
         [](test_machine&) {
             setup_values sv;
             // Here 1 is the failure result, so any other value counts as a claim of success.
             return setup::update_windows_files("C:\\WINDOWS", "C:\\KEX16", false, false, sv.lists, sv.drivers) != 1;
         },
         {"WINDOWS/SYSTEM.TKB"}},
        {"copy engine", "C:\\KEX16\\AUDPREP1.EXE", nullptr, 4, false,
         [](test_machine& tm) {
             tm.write("C:\\KEX16\\AUDPREP1.EXE", "the program installed before");
             tm.write("C:\\KEX16\\PKUNZIP.EXE", "unpacker");
             // The empty file is created through the machine first, and make_zip then writes the
             // real archive over it at its host path. Its one member unpacks to 40 KB, 20 clusters
             // against the 4 left.
             tm.write("A:\\SETUP.ZIP", "");
             kit_test::make_zip(tm.host("A:\\SETUP.ZIP"), {{"AUDPREP1.EXE", std::string(40 * 1024, 'p')}});
         },
         [](test_machine&) {
             setup::install_paths p;
             std::snprintf(p.home_dir, sizeof p.home_dir, "C:\\KEX16");
             std::snprintf(p.source.root, sizeof p.source.root, "A:\\");
             std::snprintf(p.unpack_command, sizeof p.unpack_command, "C:\\KEX16\\pkunzip -o ");
             return setup::unpack_archive(p, "setup.zip", "-") == 0;
         },
         {}},
        {"hand-off record", "C:\\ZELTESCD.TMP", nullptr, 0, false,
         [](test_machine& tm) { tm.write("C:\\ZELTESCD.TMP", "an earlier record"); },
         [](test_machine& tm) {
             push_keys(tm, {"Enter"});
             int code = tm.run_until_exit([] { setup::hand_off_pnp_update("C:\\KEX16"); });
             // Failure counts as reported only with both exit code 1 and FAILED on the console;
             // either one alone makes the row fail.
             return code != 1 || tm.console.find("FAILED") == std::string::npos;
         },
         {}},
        {"escdfix's configuration data", "escd.bin", nullptr, 0, false,
         [](test_machine& tm) {
             // The name is created on the DOS side first, then the binary record is written to the
             // host file behind it.
             tm.write("C:\\ZELTESCD.TMP", "");
             escdfix_test::bytes h = escdfix_test::handoff_bytes();
             escdfix_test::set_device(h, 0, 1, {{0x240, 16}, {0x530, 8}, {0x380, 12}}, 10, 1, 0xFF);
             kit_test::write_host_file(tm.host("C:\\ZELTESCD.TMP"), std::string(h.begin(), h.end()));
         },
         [](test_machine& tm) {
             push_keys(tm, {"Enter"});
             // escd_update_main returns its code, and dos::exit turns that into the program end
             // that run_until_exit waits for. The code itself is not used; the console text
             // decides.
             tm.run_until_exit([] { dos::exit(escdfix::escd_update_main()); });
             return tm.console.find("has been updated") != std::string::npos;
         },
         {}},
        {"DTR's result file", "C:\\DTR3.TXT", nullptr, 0, true,
         [](test_machine& tm) { tm.write("C:\\DTR3.TXT", "old results\r\n"); },
         [](test_machine& tm) {
             char a0[] = "C:\\CDROM\\DTR.EXE", a1[] = "64", a2[] = "1000", a3[] = "1";
             // The count of 4 takes in the program name but not the closing nullptr.
             char* argv[] = {a0, a1, a2, a3, nullptr};
             return tm.run_until_exit([&] { dos::exit(cdtools::dtr_main(4, argv)); }) == 0;
         },
         {}},
        // The installer's own files fill what is left: the kit's five and their directory.
        {"INSTALL.EXE's backups", "C:\\CONFIG.SYS", "C:\\CONFIG.HVR", 6, false,
         [](test_machine& tm) {
             install_disks(tm, CONFIG, "PATH C:\\DOS\r\n", "[mci]\r\n", false);
             // This row makes the backup read-only, not CONFIG.SYS, and an attribute can only be
             // set on a file that exists. CONFIG.SYS must survive because its backup could not be
             // made.
             tm.write("C:\\CONFIG.HVR", "");  // left empty by a failed run
         },
         run_install,
         {"HVRCDROM/MSCDEX.EXE", "HVRCDROM/QLFN.SYS", "HVRCDROM/INSTALL.EXE", "HVRCDROM/UTIL.EXE",
          "HVRCDROM/README.TXT", "AUTOEXEC.HVR", "WINDOWS/SYSTEM.HVR"}},
        {"INSTALL.EXE's CONFIG.SYS", "C:\\CONFIG.SYS", nullptr, 6, false,
         [](test_machine& tm) { install_disks(tm, CONFIG, "PATH C:\\DOS\r\n", "[mci]\r\n", true); }, run_install,
         {"HVRCDROM/MSCDEX.EXE", "HVRCDROM/QLFN.SYS", "HVRCDROM/INSTALL.EXE", "HVRCDROM/UTIL.EXE",
          "HVRCDROM/README.TXT"}},
        {"INSTALL.EXE's AUTOEXEC.BAT", "C:\\AUTOEXEC.BAT", nullptr, 6, false,
         [](test_machine& tm) { install_disks(tm, "FILES=30\r\n", AUTOEXEC, "[mci]\r\n", true); }, run_install,
         {"HVRCDROM/MSCDEX.EXE", "HVRCDROM/QLFN.SYS", "HVRCDROM/INSTALL.EXE", "HVRCDROM/UTIL.EXE",
          "HVRCDROM/README.TXT"}},
        {"INSTALL.EXE's SYSTEM.INI", "C:\\WINDOWS\\SYSTEM.INI", nullptr, 6, false,
         [](test_machine& tm) { install_disks(tm, "FILES=30\r\n", "PATH C:\\DOS\r\n", SYSTEM_INI, true); },
         run_install,
         {"HVRCDROM/MSCDEX.EXE", "HVRCDROM/QLFN.SYS", "HVRCDROM/INSTALL.EXE", "HVRCDROM/UTIL.EXE",
          "HVRCDROM/README.TXT"}},
        {"INSTALL.EXE's file copies", "C:\\HVRCDROM\\QLFN.SYS", nullptr, 4, false,
         [](test_machine& tm) {
             install_disks(tm, "FILES=30\r\n", "PATH C:\\DOS\r\n", "[mci]\r\n", true);
             // Replaces the short QLFN.SYS that install_disks has just written, so it must come
             // after that call. MSCDEX.EXE is copied before it and may stay; the later kit files
             // are not allowed, so the installer has to stop at the failed copy.
             tm.write("A:\\QLFN.SYS", std::string(40 * 1024, 'q'));
             tm.write("C:\\HVRCDROM\\QLFN.SYS", "the driver installed before");
         },
         run_install,
         {"HVRCDROM/MSCDEX.EXE"}},
    };
}

enum class fault { disk_fills_up, read_only_target };

kit_test::machine_options writer_options() {
    kit_test::machine_options o;
    // Drive A: holds the setup archive and the installer's kit.
    o.a.present = true;
    o.command_processor = true;
    return o;
}

TEST(FullDiskAndReadOnly, EveryWriterKeepsTheOriginalAndSaysItFailed) {
    for (const writer& w : writers()) {
        for (fault f : {fault::disk_fills_up, fault::read_only_target}) {
            const std::string what = std::string(w.name) + (f == fault::disk_fills_up ? ", full disk" : ", read-only");
            SCOPED_TRACE(what);
            // Destroyed in reverse order, so the rig is gone before the image it was opened on.
            std::unique_ptr<cdtest::scratch_image> iso;
            std::unique_ptr<cdtest::cd_rig> rig;
            std::unique_ptr<test_machine> own;
            if (w.cd) {
                iso = std::make_unique<cdtest::scratch_image>();
                iso->path = testing::TempDir() + cdtest::scratch_base("writers.iso");
                ASSERT_TRUE(pc::make_iso_image(iso->path, 270000, {}, true));
                rig = std::make_unique<cdtest::cd_rig>(iso->path);
            } else {
                own = std::make_unique<test_machine>(writer_options());
            }
            test_machine& tm = w.cd ? rig->tm : *own;
            // This target is a host file beside the drives, not a DOS file, so neither the drive
            // size nor the read-only attribute reaches it; both faults are made on the host
            // instead.
            const bool escd = std::string(w.target) == "escd.bin";
            const std::string escd_file = tm.root + "/escd.bin";
            if (escd) {
                pc::pnp_config c;
                c.escd_path = escd_file;
                // Attaching comes before the rename, which needs escd.bin to exist.
                pc::attach_pnp(tm.m, c);
                // The board keeps no new block: no state file is written through a link.
                if (f == fault::read_only_target) {
                    fs::rename(escd_file, escd_file + ".kept");
                    // The link's target is relative and resolves in the same folder, so reading
                    // escd.bin still gives the kept bytes for the comparison.
                    fs::create_symlink("escd.bin.kept", escd_file);
                }
            }
            w.prepare(tm);
            const std::string target_host = escd ? escd_file : tm.host(w.target);
            const std::string original = kit_test::read_host_file(target_host);
            // An empty original would make the later comparison say little, so each row has to
            // prepare real content.
            ASSERT_FALSE(original.empty());
            // Mostly the target itself; only the row for the installer's backups names another
            // file.
            const std::string protect = w.protect ? w.protect : w.target;
            if (f == fault::read_only_target && !escd) {
                ASSERT_EQ(dos::set_attributes(protect.c_str(), dos::FA_RDONLY), 0);
            }
            if (f == fault::disk_fills_up) {
                // Measured after prepare, so the files it wrote count as used space.
                leave_free(tm, w.free_clusters);
                // A directory of this name stands where a file would have to be created.
                if (escd) fs::create_directories(escd_file + ".new");  // the host cannot keep the block
            }
            // Listed last before the run, so all that prepare wrote counts as already there.
            const std::set<std::string> before = files_under(tm.drive_folder('C'));

            EXPECT_FALSE(w.run(tm)) << tm.console << screen(tm);

            EXPECT_EQ(kit_test::read_host_file(target_host), original);
            // The files in may_appear are allowed but not required, since the two faults can stop
            // a writer at different points.
            for (const std::string& file : files_under(tm.drive_folder('C')))
                EXPECT_TRUE(before.count(file) || w.may_appear.count(file)) << "left behind: " << file;
        }
    }
}

}  // namespace
