// The IDE channels of the machine and the devices on them: ATA hard disks and
// ATAPI CD-ROM drives, configured from a plain settings record (machine.ini's
// [ide] section maps onto it) and controlled from tests and the host.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/realmode/ide_channels.h"

namespace pc {

struct machine;
struct atapi_drive;
struct cd_disc;
struct ata_disk;

constexpr int IDE_MASTER = 0;
constexpr int IDE_SLAVE = 1;

enum class ide_device_kind { none, disk, cdrom };

// A 1990s quad-speed drive.
constexpr sim_ns DEFAULT_SPIN_UP_NS = 1500 * NS_PER_MS;
constexpr sim_ns DEFAULT_SEEK_SHORT_NS = 30 * NS_PER_MS;   // to the next track
constexpr sim_ns DEFAULT_SEEK_LONG_NS = 350 * NS_PER_MS;   // across the whole disc
constexpr uint16_t DEFAULT_MAX_SPEED_KBS = 600;             // 4 x 150 KB/s
constexpr sim_ns DEFAULT_COMMAND_NS = 300 * NS_PER_US;      // packet taken to its first phase
constexpr sim_ns DEFAULT_RESET_NS = 2 * NS_PER_MS;

struct drive_mechanics {
    sim_ns spin_up_ns = DEFAULT_SPIN_UP_NS;
    sim_ns seek_short_ns = DEFAULT_SEEK_SHORT_NS;
    sim_ns seek_long_ns = DEFAULT_SEEK_LONG_NS;
    uint16_t max_speed_kbs = DEFAULT_MAX_SPEED_KBS;
    sim_ns command_ns = DEFAULT_COMMAND_NS;
    sim_ns reset_ns = DEFAULT_RESET_NS;
};

// Misbehaviour on purpose, for the driver's failure paths.
struct ide_faults {
    bool never_interrupts = false;
    sim_ns slow_phase_ns = 0;          // added before every phase
    int sector_block_bytes_delta = 0;  // sector reads announce this many bytes more (or fewer)
    int answer_extra_bytes = 0;        // other answers offer this many bytes beyond the allocation
    int read_stops_after = -1;         // sector reads end in the status phase after this many sectors
    std::vector<uint32_t> unreadable_sectors;  // a read reaching one ends with a medium error
    bool medium_unreadable = false;    // the disc cannot be read at all (not ready, 30h/02h)
    bool packet_ready_busy = false;    // ready for the packet (DRQ), yet BSY never clears
    int parameter_list_extra_bytes = 0;  // MODE SELECT's data-out block asks for this many bytes more
    bool endless_unit_attention = false; // every command but INQUIRY and REQUEST SENSE reports a medium change
    int toc_length_extra_bytes = 0;    // READ TOC (tracks) claims and pads this many bytes more
    int toc_last_track_delta = 0;      // READ TOC (tracks) reports this past the real last track
};

struct ide_position_settings {
    ide_device_kind kind = ide_device_kind::none;
    std::shared_ptr<cd_disc> disc;  // CD-ROM: the disc in the drive, opened by the caller
    std::string image;           // CD-ROM without `disc`: the disc (ISO or CUE) to open, empty for none
    bool tray_open = false;
    bool locked = false;         // medium removal prevented
    bool interrupt_drq = false;  // CD-ROM: interrupt when ready for the packet (else polled)
    drive_mechanics mechanics;
    ide_faults faults;
    uint32_t disk_sectors = 1024 * 16 * 63;  // hard disk: 1024 cylinders, 16 heads, 63 sectors
    std::string model;           // empty: the kind's default
    std::string revision;
};

struct ide_channel_settings {
    std::array<ide_position_settings, 2> position;  // master, slave
    int irq = -1;                                    // -1: the channel's standard IRQ
};

struct ide_settings {
    std::array<ide_channel_settings, IDE_CHANNEL_COUNT> channel;
};

struct ide_attach_result {
    bool ok = true;
    std::string error;  // names the position and the file at fault
};

// Builds the channels that hold at least one device; replaces any earlier set.
// With the BIOS attached first, it also connects the BIOS (connect_ide_to_bios).
ide_attach_result attach_ide(machine& m, const ide_settings& settings);
// The BIOS's IRQ 14 handler (sets bit 7 of 0040:008Eh, EOI) when the primary
// channel exists, and INT 13h for drive 80h on its master disk.
void connect_ide_to_bios(machine& m);

// ---- controls from tests and the host ----------------------------------------
atapi_drive* ide_cdrom(machine& m, int channel, int position);
ata_disk* ide_disk(machine& m, int channel, int position);
uint32_t ata_disk_sectors(const ata_disk& k);

// The eject button: refused (false) while the host has locked the tray.
bool cdrom_open_tray(atapi_drive& d);
void cdrom_close_tray(atapi_drive& d);
// Puts a disc in the drive; with the tray closed it is a disc change.
void cdrom_insert_disc(atapi_drive& d, std::shared_ptr<cd_disc> disc);
// The same with the disc opened from `image` (a sheet's track files beside it);
// false, the drive as it was, when it does not open.
bool cdrom_insert_disc(atapi_drive& d, const std::string& image, std::string* error = nullptr);
void cdrom_remove_disc(atapi_drive& d);
bool cdrom_tray_open(const atapi_drive& d);
bool cdrom_locked(const atapi_drive& d);
void cdrom_set_locked(atapi_drive& d, bool locked);
bool cdrom_has_disc(const atapi_drive& d);
// The next command (but INQUIRY and REQUEST SENSE) reports a medium change.
void cdrom_set_unit_attention(atapi_drive& d);
// The disc cannot be read (not ready, 30h/02h) until cleared.
void cdrom_set_medium_unreadable(atapi_drive& d, bool on);
// The head position (last sector reached), for seek tests.
uint32_t cdrom_head_lba(const atapi_drive& d);

}  // namespace pc
