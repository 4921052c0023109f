// End to end: the CD-ROM drive is the primary channel's slave behind a hard
// disk, and a program reads the disc through MSCDEX while the timer interrupt
// makes a BIOS disk call at every tick. The driver lends the channel to the
// BIOS in the middle of its drive functions; every read and every disk call
// must come out right.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include "platform/cdrom/image_maker.h"
#include "tests/support/pcsim_machine.h"

namespace {

namespace fs = std::filesystem;

using kit_test::contains;

struct loan_case {
    const char* driver;
    int handler_work;  // port reads the tick handler makes, interrupts off, before its disk call
};

void PrintTo(const loan_case& c, std::ostream* os) { *os << c.driver << ", handler work " << c.handler_work; }

class channel_loan : public testing::TestWithParam<loan_case> {
protected:
    kit_test::pcsim_machine machine{"cddriver_loan"};
    fs::path dir = machine.dir;

    void SetUp() override {
        ASSERT_TRUE(pc::make_iso_image((dir / "disc.iso").string(), 1700));  // 64 KB reads in turn
        machine.ini("[machine]\nclock = fast\nmax_seconds = 900\n[drives]\nC = c\n[ide]\n"
                    "primary_master = disk\nprimary_slave = cdrom\nprimary_slave_image = disc.iso\n");
        const std::string driver = GetParam().driver;
        machine.module(driver, "c/CDROM/" + driver);
        machine.module("MSCDEX.EXE", "c/CDROM/MSCDEX.EXE");
        machine.copy_in(fs::path(CDDRIVER_TEST_MODULE_DIR) / "DISKLOAD.EXE", "c/DISKLOAD.EXE");
        machine.file("c/CONFIG.SYS", "DEVICE=C:\\CDROM\\" + driver + " /D:MSCD001 /P:1F0,14,S\r\nLASTDRIVE=E\r\n");
        machine.file("c/AUTOEXEC.BAT", "@ECHO OFF\r\nC:\\CDROM\\MSCDEX.EXE /D:MSCD001 /L:E\r\n");
    }
};

TEST_P(channel_loan, EveryReadAndEveryDiskCallComesOutRight) {
    kit_test::pcsim_result r = machine.run("-- 'C:\\DISKLOAD.EXE' 200 " + std::to_string(GetParam().handler_work));
    const std::string out = kit_test::without_cr(r.out);
    EXPECT_EQ(r.exit_code, 0) << out << r.err;
    EXPECT_TRUE(contains(out, "Drive E: = Driver MSCD001 unit 0")) << out;
    EXPECT_TRUE(contains(out, "CD reads: 200, failed: 0 (first error 0000)\n")) << out;
    size_t at = out.find("Disk calls: ");
    ASSERT_NE(at, std::string::npos) << out;
    int calls = 0, during = 0, failed = -1;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "Disk calls: %d, during reads: %d, failed: %d", &calls, &during, &failed), 3)
        << out;
    EXPECT_EQ(failed, 0) << out;
    EXPECT_GE(during, 100) << "the disk calls came while the drive was reading: " << out;
}

// With the handler's work the drive has mostly finished a phase and waits for
// the host when the channel is lent; without it the drive is mostly busy.
INSTANTIATE_TEST_SUITE_P(BothRevisions, channel_loan,
                         testing::Values(loan_case{"QLFN.SYS", 0}, loan_case{"QLFN.SYS", 2000},
                                         loan_case{"QLFNX.SYS", 0}, loan_case{"QLFNX.SYS", 2000}),
                         [](const testing::TestParamInfo<loan_case>& info) {
                             std::string name = info.param.driver;
                             return name.substr(0, name.find('.')) + "_work_" + std::to_string(info.param.handler_work);
                         });

}  // namespace
