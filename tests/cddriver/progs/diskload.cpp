// A test program: reads the first CD-ROM drive through MSCDEX while the timer
// interrupt makes a BIOS disk call on the first hard disk at every tick, and
// counts what went wrong on either side. Before its call the tick handler
// works for a while with interrupts off (as a disk cache gathering its buffers
// would), so the drive often finishes a phase meanwhile and waits for the host
// when the channel is lent.
//   DISKLOAD [reads [work in port reads]]
#include <cstdlib>

#include "platform/dosrt/cd_address.h"
#include "platform/dosrt/dos.h"
#include "platform/realmode/module.h"

namespace {

constexpr uint8_t TIMER_VECTOR = 0x08;
constexpr uint16_t FIRST_HARD_DISK = 0x0080;
constexpr uint8_t DISK_READ = 0x02, DISK_WRITE = 0x03;
constexpr int DISK_SECTORS = 8;  // cylinder 0, head 0, sectors 1-8
constexpr uint32_t DISK_SECTOR_BYTES = 512;
constexpr uint16_t CD_SECTORS_PER_READ = 32;  // 64 KB: a read outlasts a tick
constexpr uint32_t CD_FIRST_LBA = 40;  // past the volume descriptors and the root directory
constexpr uint32_t CD_SPAN = 1600;  // read in turn, wrapping

constexpr uint16_t SYSTEM_PORT_B = 0x61;

int handler_work = 0;
volatile int disk_calls = 0;
volatile int disk_failures = 0;
volatile int calls_during_reads = 0;
volatile uint8_t in_tick = 0;
volatile uint8_t reading = 0;
dos::far_addr old_timer = 0;
dos::far_addr disk_buffer = 0;

uint8_t disk_pattern(int sector, uint32_t i) { return uint8_t(sector * 13 + i * 5 + (i >> 8)); }

// What the test's disc holds (its image maker's pattern).
uint8_t cd_pattern(uint32_t lba, uint32_t offset) {
    return uint8_t((lba * 31u) ^ (lba >> 8) ^ (offset * 7u) ^ (offset >> 8));
}

bool disk_call(uint8_t function, int sector, dos::far_addr buffer) {
    dos::regs r;
    r.ax = uint16_t((function << 8) | 1);
    r.cx = uint16_t(sector);
    r.dx = FIRST_HARD_DISK;
    r.es = dos::FP_SEG(buffer);
    r.bx = dos::FP_OFF(buffer);
    dos::int86(0x13, r);
    return !r.carry() && r.ah() == 0;
}

// The BIOS's tick first (it ends the interrupt), then one disk read, checked.
void timer_tick(dos::regs& r) {
    dos::chain_intr(old_timer, r);
    if (in_tick) return;
    in_tick = 1;
    for (int i = 0; i < handler_work; ++i) dos::inp(SYSTEM_PORT_B);
    int sector = disk_calls % DISK_SECTORS + 1;
    bool ok = disk_call(DISK_READ, sector, disk_buffer);
    for (uint32_t i = 0; ok && i < DISK_SECTOR_BYTES; ++i) ok = dos::peekb(disk_buffer + i) == disk_pattern(sector, i);
    disk_calls = disk_calls + 1;
    if (reading) calls_during_reads = calls_during_reads + 1;
    if (!ok) disk_failures = disk_failures + 1;
    in_tick = 0;
}

bool cd_read(int drive, uint32_t lba, dos::far_addr buffer, uint16_t& error) {
    dos::regs r;
    r.ax = 0x1508;
    r.cx = uint16_t(drive);
    r.dx = CD_SECTORS_PER_READ;
    r.si = uint16_t(lba >> 16);
    r.di = uint16_t(lba);
    r.es = dos::FP_SEG(buffer);
    r.bx = dos::FP_OFF(buffer);
    reading = 1;
    dos::int86(0x2F, r);
    reading = 0;
    error = r.carry() ? r.ax : 0;
    if (r.carry()) return false;
    for (uint32_t s = 0; s < CD_SECTORS_PER_READ; ++s)
        for (uint32_t i = 0; i < dos::CD_COOKED_SECTOR_BYTES; ++i)
            if (dos::peekb(buffer + s * dos::CD_COOKED_SECTOR_BYTES + i) != cd_pattern(lba + s, i)) return false;
    return true;
}

}  // namespace

extern "C" int kit_program_entry(int argc, char** argv) {
    int reads = argc > 1 ? std::atoi(argv[1]) : 200;
    handler_work = argc > 2 ? std::atoi(argv[2]) : 0;
    dos::regs q;
    q.ax = 0x1500;
    q.bx = 0;
    dos::int86(0x2F, q);
    if (q.bx == 0) {
        dos::printf("no CD-ROM drive\n");
        return 2;
    }
    int drive = q.cx;

    disk_buffer = dos::far_malloc(DISK_SECTOR_BYTES);
    dos::far_addr cd_buffer = dos::far_malloc(CD_SECTORS_PER_READ * dos::CD_COOKED_SECTOR_BYTES);
    if (!disk_buffer || !cd_buffer) return 3;
    for (int sector = 1; sector <= DISK_SECTORS; ++sector) {
        for (uint32_t i = 0; i < DISK_SECTOR_BYTES; ++i) dos::pokeb(disk_buffer + i, disk_pattern(sector, i));
        if (!disk_call(DISK_WRITE, sector, disk_buffer)) {
            dos::printf("disk write failed\n");
            return 3;
        }
    }

    old_timer = dos::getvect(TIMER_VECTOR);
    dos::setvect(TIMER_VECTOR, timer_tick);
    int cd_failures = 0;
    uint16_t first_error = 0;
    for (int k = 0; k < reads; ++k) {
        uint16_t error = 0;
        if (!cd_read(drive, CD_FIRST_LBA + uint32_t(k) * CD_SECTORS_PER_READ % CD_SPAN, cd_buffer, error)) {
            if (!cd_failures) first_error = error;
            ++cd_failures;
        }
    }
    dos::setvect_addr(TIMER_VECTOR, old_timer);

    dos::printf("CD reads: %d, failed: %d (first error %04X)\n", reads, cd_failures, first_error);
    dos::printf("Disk calls: %d, during reads: %d, failed: %d\n", int(disk_calls), int(calls_during_reads),
                int(disk_failures));
    return cd_failures || disk_failures ? 1 : 0;
}
