// End to end: pcsim boots machines whose CONFIG.SYS loads the driver with the
// line the kit's installer writes, and the load report shows at boot.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/cdrom/image_maker.h"
#include "tests/support/pcsim_machine.h"

namespace {

namespace fs = std::filesystem;

using kit_test::contains;

// Each test lays out a machine directory with a disc image, a machine.ini, a CONFIG.SYS and the
// driver file, boots it in pcsim and searches the console text for lines of the load report. SetUp
// has to make disc.iso first, because run only names it in machine.ini. The tests vary the /P:
// switch and the positions that hold a drive, so a report shows which positions the driver looked
// at.
class boot : public testing::Test {
protected:
    kit_test::pcsim_machine machine{"cddriver_boot"};
    fs::path dir = machine.dir;

    void SetUp() override {
        fs::create_directories(dir / "c" / "HVRCDROM");
        ASSERT_TRUE(pc::make_iso_image((dir / "disc.iso").string(), 300));
    }

    // positions: machine.ini keys such as "secondary_slave".
    std::string run(const std::string& driver_file, const std::string& options,
                    std::initializer_list<const char*> positions) {
        // The text ends inside the [ide] section so that the loop can append to it.
        // "secondary_slave" adds "secondary_slave = cdrom" and "secondary_slave_image = disc.iso";
        // an empty list adds no drive.
        std::string ini = "[machine]\nclock = fast\nmax_seconds = 600\n[drives]\nC = c\n[ide]\n";
        for (const char* p : positions) ini += std::string(p) + " = cdrom\n" + p + "_image = disc.iso\n";
        machine.ini(ini);
        machine.module(driver_file, "c/HVRCDROM/" + driver_file);
        machine.file("c/CONFIG.SYS", "DEVICE=C:\\HVRCDROM\\" + driver_file + " " + options);
        kit_test::pcsim_result r = machine.run();
        // Carriage returns are dropped so that an expected string can span several lines with a
        // plain \n.
        std::string console = kit_test::without_cr(r.out + r.err);
        EXPECT_EQ(r.exit_code, 0) << console;
        return console;
    }
};

struct installer_line {
    const char* p;
    const char* named;  // the position /P: names
    const char* other;  // the other position of the channel
    const char* drive_line;
};

class installer_lines : public boot, public testing::WithParamInterface<installer_line> {};

TEST_P(installer_lines, DriveAtTheNamedPositionStaysResident) {
    const installer_line& l = GetParam();
    std::string out = run("QLFN.SYS", std::string("/D:MSCD001 /P:") + l.p + " /V", {l.named});
    EXPECT_TRUE(contains(out, "QUILLFEN 7316 CD-ROM DEVICE DRIVER REV 1.00\n  Device Name        : MSCD001\n")) << out;
    EXPECT_TRUE(contains(out, "  Number of drives   : 1\n")) << out;
    EXPECT_TRUE(contains(out, l.drive_line)) << out;
}

// The drive here answers at the same port and IRQ that /P: names, so only the M or S letter can
// rule it out.
TEST_P(installer_lines, DriveOnlyAtTheOtherPositionIsNotKept) {
    const installer_line& l = GetParam();
    std::string out = run("QLFN.SYS", std::string("/D:MSCD001 /P:") + l.p + " /V", {l.other});
    EXPECT_TRUE(contains(out, "  No drives found, aborting installation\n")) << out;
}

INSTANTIATE_TEST_SUITE_P(
    cddriver, installer_lines,
    testing::Values(installer_line{"170,15,S", "secondary_slave", "secondary_master", "Drive 0:  Port= 0170  IRQ= 15 Slave"},
                    installer_line{"1F0,14,S", "primary_slave", "primary_master", "Drive 0:  Port= 01F0  IRQ= 14 Slave"},
                    installer_line{"170,15,M", "secondary_master", "secondary_slave", "Drive 0:  Port= 0170  IRQ= 15 Master"},
                    installer_line{"1F0,14,M", "primary_master", "primary_slave", "Drive 0:  Port= 01F0  IRQ= 14 Master"}));

TEST_F(boot, NoDriveOnAnyChannelLeavesNothingResident) {
    std::string out = run("QLFN.SYS", "/D:MSCD001 /P:170,15,S /V", {});
    EXPECT_TRUE(contains(out, "  No drives found, aborting installation\n")) << out;
}

// The positions are passed out of order on purpose. Numbers follow the probe order 1F0, 170, 1E8,
// 168, and the empty 170 channel uses none up, so the quaternary master, listed first, becomes
// drive 2.
TEST_F(boot, WithoutPortSwitchEveryChannelIsProbedInOrder) {
    std::string out = run("QLFN.SYS", "/D:MSCD001 /V", {"quaternary_master", "primary_slave", "tertiary_slave"});
    EXPECT_TRUE(contains(out, "  Number of drives   : 3\n"
                              "  Drive 0:  Port= 01F0  IRQ= 14 Slave")) << out;
    EXPECT_TRUE(contains(out, "  Drive 1:  Port= 01E8  IRQ= 11 Slave")) << out;
    EXPECT_TRUE(contains(out, "  Drive 2:  Port= 0168  IRQ= 10 Master")) << out;
}

TEST_F(boot, RevisionOneTenLoadsFromItsOwnFile) {
    std::string out = run("QLFNX.SYS", "/D:MSCD001 /P:170,15,S /V", {"secondary_slave"});
    // This revision prints a space after the device name, which the other revision's report lacks.
    EXPECT_TRUE(contains(out, "QUILLFEN 7x16 CD-ROM DEVICE DRIVER REV. 1.10\n  Device Name        : MSCD001 \n")) << out;
    EXPECT_TRUE(contains(out, "  Number of drives   : 1\n")) << out;
}

}  // namespace
