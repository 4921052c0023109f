// CMOS registers, the RTC and the NVRAM file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/chipset/cmos.h"
#include "platform/chipset/sysboard.h"
#include "platform/core/machine.h"

namespace {

using namespace pc;

// Exercises the battery-backed CMOS chip through its index and data ports, as a program on the
// machine would. Two small helpers select a register and then move one byte, and the tests use
// them to check memory size, the running clock and the saved file. Attaching the chip supplies the
// extended memory size in KB and the power-on time. The last test turns to the system board's own
// index and data pair, which also keeps a log of writes.
uint8_t cmos_read(machine& m, uint8_t reg) {
    port_out(m, CMOS_INDEX, reg);
    return port_in(m, CMOS_DATA);
}

// The index goes out first because the data port acts on whichever register was selected last.
void cmos_write(machine& m, uint8_t reg, uint8_t v) {
    port_out(m, CMOS_INDEX, reg);
    port_out(m, CMOS_DATA, v);
}

TEST(Cmos, ExtendedMemoryInRegisters30And31) {
    machine m;
    attach_cmos(m, 15360, {});
    // 15360 is 0x3C00, so the low register holds 0x00 and the high one 0x3C.
    EXPECT_EQ(cmos_read(m, CMOS_EXTENDED_KB_LOW) | cmos_read(m, CMOS_EXTENDED_KB_HIGH) << 8, 15360);
    EXPECT_EQ(cmos_read(m, 0x80 | CMOS_EXTENDED_KB_HIGH), 15360 >> 8) << "bit 7 of the index is NMI, not address";
}

TEST(Cmos, ClockRegistersRunFromThePowerOnTimeInBcd) {
    machine m;
    // Two seconds before the century turns. Three seconds later it is 00:00:01 on 1 January 2000,
    // so the carry passes through every register in the table. The day of the week counts from
    // Sunday as 1, which takes Friday 6 to Saturday 7.
    attach_cmos(m, 0, rtc_date_time{1999, 12, 31, 23, 59, 58});
    struct row {
        uint8_t reg, at_start, after_3_s;
    } rows[] = {{CMOS_SECONDS, 0x58, 0x01}, {CMOS_MINUTES, 0x59, 0x00}, {CMOS_HOURS, 0x23, 0x00},
                {CMOS_DAY, 0x31, 0x01},     {CMOS_MONTH, 0x12, 0x01},   {CMOS_YEAR, 0x99, 0x00},
                {CMOS_CENTURY, 0x19, 0x20}, {CMOS_DAY_OF_WEEK, 6, 7}};
    for (const row& r : rows) EXPECT_EQ(cmos_read(m, r.reg), r.at_start) << "register " << int(r.reg);
    run_for(m, 3 * NS_PER_S);
    for (const row& r : rows) EXPECT_EQ(cmos_read(m, r.reg), r.after_3_s) << "register " << int(r.reg);
    cmos_write(m, CMOS_STATUS_B, CMOS_STATUS_B_24_HOUR | CMOS_STATUS_B_BINARY);
    EXPECT_EQ(cmos_read(m, CMOS_YEAR), 0);
    EXPECT_EQ(cmos_read(m, CMOS_SECONDS), 1);
}

TEST(Cmos, BytesSurviveAPowerOffButMemorySizeIsTheNewMachines) {
    // The process id keeps test processes that run at the same time from sharing a file.
    auto path = std::filesystem::temp_directory_path() / ("cmos_test_" + std::to_string(::getpid()) + ".nvr");
    {
        // The inner scope destroys the first machine, so the file is all that the second one can
        // learn from.
        machine m;
        attach_cmos(m, 1024, {});
        cmos_write(m, 0x40, 0x5A);
        cmos_write(m, 0x7F, 0xC3);
        cmos_write(m, 0x14, 0x41);  // a byte the checksum covers
        ASSERT_TRUE(cmos_save(m, path.string()));
    }
    machine m;
    attach_cmos(m, 7168, {});
    ASSERT_TRUE(cmos_load(m, path.string()));
    EXPECT_EQ(cmos_read(m, 0x14), 0x41);
    // The sum is 0x0041 because the other bytes it covers add nothing. The writes to 0x40 and 0x7F
    // lie outside its range.
    EXPECT_EQ(cmos_read(m, CMOS_CHECKSUM_HIGH) << 8 | cmos_read(m, CMOS_CHECKSUM_LOW), 0x41);
    EXPECT_EQ(cmos_read(m, 0x40), 0x5A);
    EXPECT_EQ(cmos_read(m, 0x7F), 0xC3);
    EXPECT_EQ(cmos_read(m, CMOS_EXTENDED_KB_LOW) | cmos_read(m, CMOS_EXTENDED_KB_HIGH) << 8, 7168);
    std::filesystem::remove(path);
}

TEST(Cmos, MissingOrShortFileKeepsTheDefaults) {
    auto path = std::filesystem::temp_directory_path() / ("cmos_short_" + std::to_string(::getpid()) + ".nvr");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // load.
    std::ofstream(path) << "short";
    machine m;
    attach_cmos(m, 2048, {});
    // A marker set before the three failing loads; finding it afterwards shows that none of them
    // changed the registers.
    cmos_write(m, 0x40, 0x11);
    EXPECT_FALSE(cmos_load(m, path.string()));
    std::ofstream(path) << std::string(CMOS_BYTES, 'x');  // the right length, its checksum wrong
    EXPECT_FALSE(cmos_load(m, path.string()));
    EXPECT_FALSE(cmos_load(m, (path.string() + ".none")));
    EXPECT_EQ(cmos_read(m, 0x40), 0x11);
    EXPECT_EQ(cmos_read(m, CMOS_EXTENDED_KB_HIGH), 2048 >> 8);
    std::filesystem::remove(path);
}

TEST(SystemBoard, LogsEveryWriteAndReadsTheIndexedRegister) {
    machine m;
    attach_sysboard(m);
    port_out(m, SYSBOARD_INDEX, 0x01);
    port_out(m, SYSBOARD_DATA, 0xE8);
    // The log takes index writes as well as data writes, in the order they were made.
    EXPECT_EQ(m.sysboard->log, (std::vector<sysboard_write>{{SYSBOARD_INDEX, 0x01}, {SYSBOARD_DATA, 0xE8}}));
    port_out(m, SYSBOARD_INDEX, 0x01);
    EXPECT_EQ(port_in(m, SYSBOARD_DATA), 0xE8);
}

}  // namespace
