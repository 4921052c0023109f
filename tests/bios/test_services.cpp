// INT 11h, 12h, 13h and 19h.
#include <gtest/gtest.h>

#include "platform/bios/bios.h"
#include "platform/core/machine.h"
#include "tests/support/soft_int.h"

namespace {

using namespace pc;

// Calls the disk, equipment, memory and restart services as a program would and checks the
// registers, the carry flag and the BIOS data area. The disk tests go through int13, which fixes
// the sector address and leaves function, count and drive to the caller. The table tests build a
// new machine for every row, because the drive count is set when the BIOS is attached and a drive
// remembers a diskette change.
cpu_regs int13(machine& m, uint16_t ax, uint8_t drive) {
    return kit_test::soft_int(m, 0x13, ax, 0, 0x0101, drive);  // track 1, sector 1
}

// A change is reported once: the first verify after an insertion fails with DISK_CHANGED, the
// second succeeds. An empty or absent drive gives DISK_NOT_READY both times.
TEST(DiskService, VerifyAnswersFromTheDiskettesState) {
    struct row {
        const char* name;
        int drives;
        bool insert, remove_first;
        uint8_t first, second;
    } rows[] = {
        {"diskette in", 2, true, false, DISK_CHANGED, DISK_OK},
        {"no diskette", 2, false, false, DISK_NOT_READY, DISK_NOT_READY},
        {"swapped", 2, true, true, DISK_CHANGED, DISK_OK},
        {"taken out", 2, false, true, DISK_NOT_READY, DISK_NOT_READY},
        {"no drive B:", 1, true, false, DISK_NOT_READY, DISK_NOT_READY},
    };
    for (const row& r : rows) {
        machine m;
        bios_settings s;
        s.floppy_drives = r.drives;
        attach_pc_chipset_and_bios(m, s);
        // Drive 1 is B:. Removal has to come before insertion, so that a row with both ends with a
        // diskette in the drive.
        if (r.remove_first) bios_floppy_insert(m, 1, false);
        if (r.insert) bios_floppy_insert(m, 1, true);
        cpu_regs a = int13(m, 0x0401, 1);
        cpu_regs b = int13(m, 0x0401, 1);
        EXPECT_EQ(a.ah(), r.first) << r.name;
        EXPECT_EQ(a.carry(), r.first != DISK_OK) << r.name;
        EXPECT_EQ(b.ah(), r.second) << r.name;
        EXPECT_EQ(b.al(), r.second == DISK_OK ? 1 : 0) << r.name << ": sectors verified";
        // The data area keeps the status of the latest call, so it must match the second verify.
        EXPECT_EQ(m.mem.rd8(BDA_DISKETTE_STATUS), r.second) << r.name;
    }
}

TEST(DiskService, HardDiskCallsAreAcceptedUntilARealDiskIsRouted) {
    machine m;
    attach_pc_chipset_and_bios(m, bios_settings{});
    cpu_regs r = int13(m, 0x0001, 0x80);
    EXPECT_EQ(r.ah(), DISK_OK);
    EXPECT_FALSE(r.carry());
    EXPECT_TRUE(int13(m, 0x0001, 0x81).carry());

    int routed = 0;
    // Once set, this handler answers for drive 80h, and its AAh and carry reach the caller
    // unchanged. Were drive 0 routed too, the two diskette calls below would return AAh.
    m.bios->hard_disk = [&](cpu_regs& regs) {
        ++routed;
        regs.set_ah(0xAA);
        regs.set_carry(true);
    };
    EXPECT_EQ(int13(m, 0x0001, 0x80).ah(), 0xAA);
    EXPECT_EQ(routed, 1);
    EXPECT_EQ(int13(m, 0x0000, 0).ah(), DISK_OK) << "diskette reset stays the BIOS's";
    EXPECT_EQ(int13(m, 0x0201, 0).ah(), DISK_BAD_COMMAND);
}

TEST(BiosServices, EquipmentAndMemory) {
    struct row {
        int drives;
        // Bit 0 says that there are diskette drives, bits 6 and 7 hold their number less one, and
        // 20h is the 80-column colour mode. Two drives give 20h + 01h + 40h = 61h.
        uint16_t equipment;
    } rows[] = {{0, 0x0020}, {1, 0x0021}, {2, 0x0061}};
    for (const row& r : rows) {
        machine m;
        bios_settings s;
        s.floppy_drives = r.drives;
        s.conventional_kb = 512;
        attach_pc_chipset_and_bios(m, s);
        cpu_regs e;
        software_int(m, 0x11, e);
        EXPECT_EQ(e.ax, r.equipment) << r.drives << " drives";
        cpu_regs k;
        software_int(m, 0x12, k);
        EXPECT_EQ(k.ax, 512);
    }
}

TEST(BiosServices, BootstrapAndResetEntryRestartTheMachine) {
    machine m;
    attach_pc_chipset_and_bios(m, bios_settings{});
    cpu_regs r;
    // A restart does not return to its caller; it leaves as an exception through software_int and
    // far_call alike.
    EXPECT_THROW(software_int(m, 0x19, r), machine_reboot);
    EXPECT_THROW(far_call(m, RESET_ENTRY, r), machine_reboot);
}

}  // namespace
