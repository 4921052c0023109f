// The ATA hard disk: enough of one for the BIOS disk service and for a driver
// probing the channel (IDENTIFY DEVICE, a refused DEVICE RESET).
#include <algorithm>
#include <array>
#include <map>

#include "platform/core/machine.h"
#include "platform/ide/task_file.h"

namespace pc {

constexpr uint32_t DISK_SECTOR_BYTES = 512;
constexpr uint16_t DISK_HEADS = 16;
constexpr uint16_t DISK_SECTORS_PER_TRACK = 63;
constexpr sim_ns DISK_COMMAND_NS = 100 * NS_PER_US;
constexpr sim_ns DISK_SECTOR_NS = 500 * NS_PER_US;
constexpr uint16_t IDENTIFY_FIXED_DISK = 0x0040;

// One disk's contents and the command it is working on. Only sectors the machine has written take
// up memory. The steps scheduled for a command keep a reference to this object, so its address
// must not change.
struct ata_disk {
    machine* m = nullptr;
    ata_device* dev = nullptr;
    uint32_t sectors = 0;
    uint16_t cylinders = 0;
    std::string model;
    std::map<uint32_t, std::array<uint8_t, DISK_SECTOR_BYTES>> written;  // the rest reads as zeros
    // The transfer in progress.
    uint8_t command = 0;
    // The next sector to transfer; `remaining` counts that sector too and drops only after its
    // block has been moved.
    uint32_t lba = 0;
    uint32_t remaining = 0;
    bool identify = false;
};

namespace {

uint8_t ready_status() { return ST_DRDY | ST_DSC; }

// Ends a command with BSY and DRQ clear and raises its completion interrupt; `error` reaches the
// error register only when `ok` is false.
void finish(ata_disk& k, bool ok, uint8_t error = 0) {
    ata_device& dev = *k.dev;
    dev.error = ok ? 0 : error;
    dev.status = uint8_t(ready_status() | (ok ? 0 : ST_ERR));
    k.command = 0;
    device_interrupt(dev);
}

std::vector<uint8_t> identify_data(const ata_disk& k) {
    std::vector<uint8_t> id(DISK_SECTOR_BYTES, 0);
    put_identify_word(id, 0, IDENTIFY_FIXED_DISK);
    put_identify_word(id, 1, k.cylinders);
    put_identify_word(id, 3, DISK_HEADS);
    put_identify_word(id, 6, DISK_SECTORS_PER_TRACK);
    put_identify_string(id, 27, 20, k.model);
    put_identify_word(id, 49, IDENTIFY_CAP_LBA);
    // The sector count goes low word first: 70000 sectors (11170h) give 1170h in word 60 and 1 in
    // word 61.
    put_identify_word(id, 60, uint16_t(k.sectors));
    put_identify_word(id, 61, uint16_t(k.sectors >> 16));
    return id;
}

// The task file's address: LBA when the device register asks for it, else CHS.
bool task_file_lba(const ata_disk& k, uint32_t& lba) {
    const ata_device& dev = *k.dev;
    if (dev.device_head & DEV_LBA) {
        lba = (uint32_t(dev.device_head & 0x0F) << 24) | (uint32_t(dev.cylinder_high) << 16) |
              (uint32_t(dev.cylinder_low) << 8) | dev.sector_number;
    } else {
        uint32_t cylinder = uint32_t(dev.cylinder_low | (dev.cylinder_high << 8));
        uint32_t head = dev.device_head & 0x0F;
        // CHS sectors count from 1, so 0 names no sector and the command is refused. Cylinder 1,
        // head 2, sector 3 gives (1 * 16 + 2) * 63 + 3 - 1 = 1136.
        if (dev.sector_number == 0) return false;
        lba = (cylinder * DISK_HEADS + head) * DISK_SECTORS_PER_TRACK + dev.sector_number - 1u;
    }
    return true;
}

// Offers the sector at k.lba, as zeros if it was never written, and interrupts once for each
// block. disk_pio_done advances the address afterwards.
void next_read_block(ata_disk& k) {
    std::vector<uint8_t> block(DISK_SECTOR_BYTES, 0);
    auto it = k.written.find(k.lba);
    if (it != k.written.end()) std::copy(it->second.begin(), it->second.end(), block.begin());
    k.dev->status = ready_status();
    device_start_pio_in(*k.dev, std::move(block));
    device_interrupt(*k.dev);
}

}  // namespace

ata_disk* make_ata_disk(machine& m, ata_device& dev, const ide_position_settings& s) {
    auto* k = new ata_disk;
    k->m = &m;
    k->dev = &dev;
    // At least one full cylinder, 1008 sectors, so the geometry never has zero cylinders. A size
    // of 100000 sectors reports 99 cylinders.
    k->sectors = std::max<uint32_t>(s.disk_sectors, DISK_HEADS * DISK_SECTORS_PER_TRACK);
    k->cylinders = uint16_t(std::min<uint32_t>(k->sectors / (DISK_HEADS * DISK_SECTORS_PER_TRACK), 0xFFFF));
    k->model = s.model.empty() ? "PCSIM HARD DISK" : s.model;
    disk_reset(*k);
    // disk_reset leaves the disk busy until a scheduled event; cancelling that event makes a new
    // disk ready at once.
    dev.phase_event.cancel();
    dev.status = ready_status();
    return k;
}

// No scheduled step may still be pending here, since each one refers to the disk.
void delete_ata_disk(ata_disk* k) { delete k; }

uint32_t ata_disk_sectors(const ata_disk& k) { return k.sectors; }

// Drops the command in progress but keeps the written sectors. The registers take their
// after-reset values when the delay ends, and no interrupt is raised then.
void disk_reset(ata_disk& k) {
    ata_device& dev = *k.dev;
    k.command = 0;
    dev.pio.clear();
    dev.status = ST_BSY;
    device_schedule(dev, DEFAULT_RESET_NS, [&k] {
        ata_device& v = *k.dev;
        v.sector_count = 1;
        v.sector_number = 1;
        v.cylinder_low = 0;
        v.cylinder_high = 0;
        v.error = 0x01;
        v.status = ready_status();
    });
}

// Each command goes busy here and schedules its next step; the registers are decoded before that
// delay, so later steps work from k.lba and k.remaining.
void disk_command(ata_disk& k, uint8_t command) {
    ata_device& dev = *k.dev;
    dev.status = ST_BSY;
    k.command = command;
    k.identify = false;
    switch (command) {
    case ATA_CMD_IDENTIFY:
        k.identify = true;
        device_schedule(dev, DISK_COMMAND_NS, [&k] {
            k.dev->status = ready_status();
            device_start_pio_in(*k.dev, identify_data(k));
            device_interrupt(*k.dev);
        });
        return;
    case ATA_CMD_READ_SECTORS:
    case ATA_CMD_WRITE_SECTORS:
    case ATA_CMD_READ_VERIFY: {
        uint32_t lba = 0;
        // A sector count of 0 means 256, the most an eight-bit register can ask for.
        uint32_t count = dev.sector_count ? dev.sector_count : 256;
        // The whole range is checked before any data moves, so the block steps need no check of
        // their own. On a 1008-sector disk, LBA 1000 with a count of 8 passes and a count of 9 is
        // aborted.
        if (!task_file_lba(k, lba) || uint64_t(lba) + count > k.sectors) {
            device_schedule(dev, DISK_COMMAND_NS, [&k] { finish(k, false, ER_ABORTED); });
            return;
        }
        k.lba = lba;
        k.remaining = count;
        if (command == ATA_CMD_READ_SECTORS) {
            device_schedule(dev, DISK_COMMAND_NS + DISK_SECTOR_NS, [&k] { next_read_block(k); });
        } else if (command == ATA_CMD_WRITE_SECTORS) {
            // The first block is asked for without an interrupt.
            device_schedule(dev, DISK_COMMAND_NS, [&k] {
                k.dev->status = ready_status();
                device_start_pio_out(*k.dev, DISK_SECTOR_BYTES);
            });
        } else {
            // Verify moves no data: the time for all sectors passes in one wait, 2100 us for four,
            // and then a single interrupt follows.
            device_schedule(dev, DISK_COMMAND_NS + sim_ns(count) * DISK_SECTOR_NS, [&k] { finish(k, true); });
        }
        return;
    }
    case ATA_CMD_RECALIBRATE:
    case ATA_CMD_SEEK:
    case ATA_CMD_INITIALIZE_PARAMETERS:
    case ATA_CMD_DIAGNOSTIC:
        device_schedule(dev, DISK_COMMAND_NS, [&k] { finish(k, true); });
        return;
    default:
        // DEVICE RESET among them: a packet command of a drive this is not.
        device_schedule(dev, DISK_COMMAND_NS, [&k] { finish(k, false, ER_ABORTED); });
        return;
    }
}

// Continues a command after the host has moved a whole block. A two-sector write interrupts twice,
// to ask for the second block and at completion; a two-sector read interrupts before each block.
void disk_pio_done(ata_disk& k) {
    ata_device& dev = *k.dev;
    // IDENTIFY data is a single block outside the sector counting, so it must return before `lba`
    // and `remaining` are touched.
    if (k.identify) {
        k.identify = false;
        dev.status = ready_status();
        return;
    }
    if (k.command == ATA_CMD_WRITE_SECTORS) {
        std::array<uint8_t, DISK_SECTOR_BYTES> s;
        std::copy_n(dev.pio.begin(), DISK_SECTOR_BYTES, s.begin());
        // Stored before the write delay starts, so the data is already in place when the host gets
        // the next interrupt.
        k.written[k.lba] = s;
    }
    ++k.lba;
    --k.remaining;
    dev.status = ST_BSY;
    if (k.remaining == 0) {
        if (k.command == ATA_CMD_WRITE_SECTORS) {
            device_schedule(dev, DISK_SECTOR_NS, [&k] { finish(k, true); });
        } else {
            // The last read block ends the command without a further interrupt.
            k.command = 0;
            dev.status = ready_status();
        }
        return;
    }
    if (k.command == ATA_CMD_WRITE_SECTORS) {
        device_schedule(dev, DISK_SECTOR_NS, [&k] {
            k.dev->status = ready_status();
            device_start_pio_out(*k.dev, DISK_SECTOR_BYTES);
            device_interrupt(*k.dev);
        });
    } else {
        device_schedule(dev, DISK_SECTOR_NS, [&k] { next_read_block(k); });
    }
}

}  // namespace pc
