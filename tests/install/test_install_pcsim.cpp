// End to end: pcsim runs INSTALL.EXE from the kit's floppy folder with a key
// script, and the machine then boots with what it wrote.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/cdrom/image_maker.h"
#include "tests/support/pcsim_machine.h"
#include "tests/support/png_screenshot.h"

namespace {

namespace fs = std::filesystem;

using kit_test::contains;
using run_result = kit_test::pcsim_result;

std::string read_file(const fs::path& p) { return kit_test::read_host_file(p); }
void write_file(const fs::path& p, const std::string& text) { kit_test::write_host_file(p, text); }

constexpr const char* STAND_IN_MSCDEX = "stand-in";

class install_run : public testing::Test {
protected:
    kit_test::pcsim_machine machine_dir{"install_e2e"};
    fs::path dir = machine_dir.dir;

    void SetUp() override {
        fs::create_directories(dir / "c");
        fs::copy(KIT_CDROM_FLOPPY_DIR, dir / "a", fs::copy_options::recursive);
        // The platform's MSCDEX may not be built yet; the installer copies whatever stands there.
        if (!fs::exists(dir / "a" / "MSCDEX.EXE")) write_file(dir / "a" / "MSCDEX.EXE", STAND_IN_MSCDEX);
    }
    // machine_keys go into [machine], extra after [drives].
    void machine(const std::string& machine_keys = "", const std::string& extra = "") {
        write_file(dir / "machine.ini",
                   "[machine]\nclock = fast\nmax_seconds = 900\n" + machine_keys + "[drives]\nA = a\nC = c\n" + extra);
    }
    void windows(const std::string& system_ini) {
        write_file(dir / "c" / "WINDOWS" / "WIN.COM", "win");
        write_file(dir / "c" / "WINDOWS" / "SYSTEM.INI", system_ini);
        fs::create_directories(dir / "c" / "WINDOWS" / "SYSTEM");
    }
    run_result run(const std::string& keys, const std::string& args) {
        return machine_dir.run_keys(keys, args);
    }
    std::string c(const std::string& rel) const { return read_file(dir / "c" / rel); }
    // A machine with a one-line CONFIG.SYS and Windows with an empty [mci] section.
    void plain_machine(const std::string& machine_keys = "", const std::string& extra = "") {
        machine(machine_keys, extra);
        write_file(dir / "c" / "CONFIG.SYS", "FILES=30\r\n");
        windows("[mci]\r\n");
    }
};

TEST_F(install_run, InstallsToTheHardDiskAndTheMachineBootsTheDriver) {
    machine("", "[ide]\nsecondary_master = cdrom\nsecondary_master_image = disc.iso\n");
    ASSERT_TRUE(pc::make_iso_image((dir / "disc.iso").string(), 300));
    const std::string config = "FILES=30\r\nLASTDRIVE=F\r\n";
    const std::string autoexec = "@ECHO OFF\r\nREM LH C:\\OLD\\MSCDEX.EXE /D:X\r\nPATH C:\\DOS\r\n";
    const std::string ini = "[boot]\r\nshell=progman.exe\r\n[mci]\r\nSequencer=mciseq.drv\r\n";
    write_file(dir / "c" / "CONFIG.SYS", config);
    write_file(dir / "c" / "AUTOEXEC.BAT", autoexec);
    windows(ini);

    run_result r = run("Alt+I\nEnter\n", "A:\\INSTALL.EXE");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    EXPECT_EQ(c("CONFIG.SYS"),
              "FILES=30\r\nLASTDRIVE=G\r\nDEVICE=C:\\HVRCDROM\\QLFN.SYS /D:MSCD001 /P:170,15,M /V\r\n");
    EXPECT_EQ(c("AUTOEXEC.BAT"), "C:\\HVRCDROM\\MSCDEX.EXE /D:MSCD001 /M:12 /L:G /V\r\n" + autoexec);
    EXPECT_EQ(c("WINDOWS/SYSTEM.INI"), "[boot]\r\nshell=progman.exe\r\n[mci]\r\n; Added by HVR Installer\r\n"
                                       "CDAudio=mcicda.drv\r\nSequencer=mciseq.drv\r\n");
    EXPECT_EQ(c("CONFIG.HVR"), config);
    EXPECT_EQ(c("AUTOEXEC.HVR"), autoexec);
    EXPECT_EQ(c("WINDOWS/SYSTEM.HVR"), ini);
    EXPECT_EQ(c("WINDOWS/SYSTEM/MCICDA.DRV"), read_file(dir / "a" / "MCICDA.DRV"));
    for (const char* name : {"MSCDEX.EXE", "QLFN.SYS", "INSTALL.EXE", "UTIL.EXE", "README.TXT"})
        EXPECT_EQ(c(std::string("HVRCDROM/") + name), read_file(dir / "a" / name)) << name;

    // The next boot loads the copied driver with the written line.
    run_result boot = run("", "");
    EXPECT_TRUE(contains(boot.out, "Device Name        : MSCD001")) << boot.out << boot.err;
    EXPECT_TRUE(contains(boot.out, "Drive 0:  Port= 0170  IRQ= 15 Master")) << boot.out;
    if (read_file(dir / "a" / "MSCDEX.EXE") != STAND_IN_MSCDEX) {
        EXPECT_TRUE(contains(boot.out, "Drive G: = Driver MSCD001 unit 0")) << boot.out;
    }
}

TEST_F(install_run, UnderDos7OnlyTheAdviceIsShownAndNoFileChanges) {
    plain_machine("", "[dos]\nversion = 7.0\n");
    run_result r = run("Enter\n", "A:\\INSTALL.EXE");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(c("CONFIG.SYS"), "FILES=30\r\n");
    EXPECT_EQ(c("WINDOWS/SYSTEM.INI"), "[mci]\r\n");
    EXPECT_FALSE(fs::exists(dir / "c" / "CONFIG.HVR"));
    EXPECT_FALSE(fs::exists(dir / "c" / "HVRCDROM"));
}

TEST_F(install_run, ExitLeavesEverythingAsItWasAndEndsWithZero) {
    plain_machine();
    run_result r = run("Alt+E\nEnter\n", "A:\\INSTALL.EXE");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(c("CONFIG.SYS"), "FILES=30\r\n");
    EXPECT_FALSE(fs::exists(dir / "c" / "CONFIG.HVR"));
}

TEST_F(install_run, ClicksOnExitAndOkEndTheRunWithoutChanges) {
    plain_machine();
    // Cells are 8 x 8 mouse units: Exit at row 20, columns 46-63; the error dialog's OK at row 13, columns 36-43.
    run_result r = run("click:400,160\nwait:5\nclick:312,104\n", "A:\\INSTALL.EXE");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(c("CONFIG.SYS"), "FILES=30\r\n");
    EXPECT_FALSE(fs::exists(dir / "c" / "HVRCDROM"));
}

// The critical-error handler's dialog runs with interrupts off; on a machine
// with a mouse driver its key poll still takes Enter, and the installer goes on
// to its own messages and ends normally.
TEST_F(install_run, DriveNotReadyAnswersEnterWithAMouseAndTheInstallerEndsNormally) {
    plain_machine();
    // The diskette leaves A: once the installer runs; Install; the disk error's
    // OK, the failed copy's two messages, Exit and its confirmation.
    run_result r = run("disk:A\nAlt+I\nEnter\nEnter\nEnter\nAlt+E\nEnter\n", "A:\\INSTALL.EXE");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(c("CONFIG.SYS"), "FILES=30\r\n");
    EXPECT_FALSE(fs::exists(dir / "c" / "HVRCDROM" / "MSCDEX.EXE"));
}

TEST_F(install_run, AScreenshotShowsTheMainDialogWhenTheScriptRunsOut) {
    plain_machine("mouse = no\n");
    fs::path shot = dir / "main.png";
    run_result r = run("Tab\n", "--screenshot '" + shot.string() + "' A:\\INSTALL.EXE");
    kit_test::expect_keys_used_up(r);
    EXPECT_TRUE(contains(r.err, "key script")) << r.err;
    std::string png = read_file(shot);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

// Pixels of the error dialog's red in a screenshot: the dialog fills 38 x 7 cells.
size_t red_pixels(const fs::path& shot) {
    kit_test::png_screenshot png;
    if (!png.read(shot)) return 0;
    size_t n = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) n += png.at(x, y) == 0xAA0000;
    return n;
}

TEST_F(install_run, RunFromItsInstalledCopyKeepsEveryFileWhole) {
    plain_machine();
    write_file(dir / "c" / "AUTOEXEC.BAT", "@ECHO OFF\r\n");
    ASSERT_EQ(run("Alt+I\nEnter\n", "A:\\INSTALL.EXE").exit_code, 0);
    run_result r = run("Alt+I\nEnter\n", "-- 'C:\\HVRCDROM\\INSTALL.EXE'");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    for (const char* name : {"MSCDEX.EXE", "QLFN.SYS", "INSTALL.EXE", "UTIL.EXE", "README.TXT"})
        EXPECT_EQ(c(std::string("HVRCDROM/") + name), read_file(dir / "a" / name)) << name;
    // The installed driver still loads.
    run_result boot = run("", "");
    EXPECT_FALSE(contains(boot.out + boot.err, "Bad or missing")) << boot.out << boot.err;
}

TEST_F(install_run, OnADiskWithEightKbFreeTheFailureIsShownAndTheStartUpFilesStay) {
    // In use on C:: CONFIG.SYS, AUTOEXEC.BAT, WIN.COM, SYSTEM.INI and the two
    // directories, one 2 KB cluster each; 8 KB more are free.
    plain_machine("", "C_size_kb = 20\n");
    const std::string autoexec = "@ECHO OFF\r\nPATH C:\\DOS\r\n";
    write_file(dir / "c" / "AUTOEXEC.BAT", autoexec);
    const std::string config = c("CONFIG.SYS");
    fs::path shot = dir / "failed.png";
    // The copy's error, then the installer's, then Exit: the run ends waiting at "not completed".
    run_result r = run("Alt+I\nEnter\nEnter\nAlt+E\n", "--screenshot '" + shot.string() + "' A:\\INSTALL.EXE");
    EXPECT_EQ(r.exit_code, 126) << r.out << r.err;
    EXPECT_GT(red_pixels(shot), 10000u) << "the error dialog";
    EXPECT_EQ(c("CONFIG.SYS"), config);
    EXPECT_EQ(c("AUTOEXEC.BAT"), autoexec);
    EXPECT_FALSE(fs::exists(dir / "c" / "HVRCDROM" / "HVRNEW.TMP"));
    EXPECT_FALSE(fs::exists(dir / "c" / "HVRNEW.TMP"));
}

// The installer's working files get names DOS makes unique: a user's own
// files under the names it once used stay as they are wherever it writes.
TEST_F(install_run, TheUsersFilesNamedLikeTheWorkingCopiesSurvive) {
    plain_machine();
    write_file(dir / "c" / "AUTOEXEC.BAT", "@ECHO OFF\r\n");
    const char* const folders[] = {"", "HVRCDROM/", "WINDOWS/", "WINDOWS/SYSTEM/"};
    for (const char* folder : folders)
        for (const char* name : {"HVRNEW.TMP", "HVROLD.TMP"})
            write_file(dir / "c" / (std::string(folder) + name), std::string("the user's ") + folder + name);
    run_result r = run("Alt+I\nEnter\n", "A:\\INSTALL.EXE");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(contains(c("CONFIG.SYS"), "QLFN.SYS")) << c("CONFIG.SYS");
    EXPECT_TRUE(contains(c("AUTOEXEC.BAT"), "MSCDEX.EXE")) << c("AUTOEXEC.BAT");
    EXPECT_TRUE(contains(c("WINDOWS/SYSTEM.INI"), "CDAudio=mcicda.drv")) << c("WINDOWS/SYSTEM.INI");
    EXPECT_EQ(c("HVRCDROM/QLFN.SYS"), read_file(dir / "a" / "QLFN.SYS"));
    for (const char* folder : folders)
        for (const char* name : {"HVRNEW.TMP", "HVROLD.TMP"})
            EXPECT_EQ(c(std::string(folder) + name), std::string("the user's ") + folder + name);
}

// A CONFIG.SYS whose lines end in CR alone: the installer keeps every line and
// replaces the old driver's and LASTDRIVE's, and the next boot reads each line
// on its own, loading the driver that follows a CR-ended line.
TEST_F(install_run, ACrOnlyConfigSysKeepsItsLinesAndTheNextBootReadsThem) {
    machine("", "[ide]\nsecondary_master = cdrom\nsecondary_master_image = disc.iso\n");
    ASSERT_TRUE(pc::make_iso_image((dir / "disc.iso").string(), 300));
    write_file(dir / "c" / "CONFIG.SYS", "FILES=30\rDEVICE=C:\\OLD\\QLFN.SYS /D:MSCD001 /P:1F0,14,S\rLASTDRIVE=H\r");
    write_file(dir / "c" / "AUTOEXEC.BAT", "@ECHO OFF\r");
    windows("[mci]\r\n");
    run_result r = run("Alt+I\nEnter\n", "A:\\INSTALL.EXE");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // LASTDRIVE=H was seen: I is proposed and written.
    EXPECT_EQ(c("CONFIG.SYS"), "FILES=30\rDEVICE=C:\\HVRCDROM\\QLFN.SYS /D:MSCD001 /P:170,15,M /V\r\nLASTDRIVE=I\r\n");
    EXPECT_TRUE(contains(c("AUTOEXEC.BAT"), "/L:I /V")) << c("AUTOEXEC.BAT");

    run_result boot = run("", "");
    EXPECT_TRUE(contains(boot.out, "Device Name        : MSCD001")) << boot.out << boot.err;
    EXPECT_FALSE(contains(boot.out, "Error in CONFIG.SYS")) << boot.out;
}

}  // namespace
