// What a channel and its devices share; the task file itself is the real-mode
// interface's. Internal to platform/ide.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/ports.h"
#include "platform/ide/ide.h"
#include "platform/realmode/ata_task_file.h"

namespace pc {

constexpr uint16_t IDENTIFY_CAP_LBA = 0x0200;  // word 49

struct ide_channel;

// One device as the host sees it through the task file.
struct ata_device {
    ide_channel* channel = nullptr;
    int position = IDE_MASTER;
    ide_device_kind kind = ide_device_kind::none;
    ide_faults faults;

    // Task file as this device latched it.
    uint8_t features = 0, sector_count = 0, sector_number = 0;
    uint8_t cylinder_low = 0, cylinder_high = 0, device_head = 0;
    uint8_t status = 0, error = 0;
    bool intrq = false;  // the device's interrupt request, seen only while selected

    // PIO block in progress (DRQ set while it lasts).
    std::vector<uint8_t> pio;
    size_t pio_pos = 0;
    bool pio_to_device = false;

    event_handle phase_event;

    std::unique_ptr<atapi_drive, void (*)(atapi_drive*)> cd{nullptr, nullptr};
    std::unique_ptr<ata_disk, void (*)(ata_disk*)> disk{nullptr, nullptr};
};

struct ide_channel {
    machine* m = nullptr;
    int index = 0;
    uint16_t base = 0;
    int irq = IDE_DEFAULT_IRQS[IDE_PRIMARY];
    std::array<std::unique_ptr<ata_device>, 2> device;
    uint8_t device_head = 0;     // select register as last written
    uint8_t device_control = 0;
    bool line = false;           // INTRQ as driven onto the IRQ line
    port_handle command_ports;
    port_handle control_port;
};

// The machine's slot: the channels that hold a device.
struct ide_bus {
    std::vector<std::unique_ptr<ide_channel>> channels;
};

// ---- channel services to the devices (channel.cpp) ---------------------------
void update_interrupt_line(ide_channel& ch);
// Asserts the device's INTRQ (unless it is set never to interrupt).
void device_interrupt(ata_device& dev);
// Offers a block to the host: DRQ set, the data port drains it.
void device_start_pio_in(ata_device& dev, std::vector<uint8_t> block);
// Expects `bytes` from the host through the data port.
void device_start_pio_out(ata_device& dev, size_t bytes);
// Runs fn after delay (plus the device's slow-phase fault) on the device's phase event.
void device_schedule(ata_device& dev, sim_ns delay, std::function<void()> fn);

// IDENTIFY data: little-endian words; text with the first character of each
// pair in the high byte, blank-padded.
void put_identify_word(std::vector<uint8_t>& id, int word, uint16_t v);
void put_identify_string(std::vector<uint8_t>& id, int first_word, int words, const std::string& text);

// ---- per-kind behaviour (atapi.cpp, ata_disk.cpp) ---------------------------
atapi_drive* make_atapi_drive(machine& m, ata_device& dev, const ide_position_settings& s, std::string& error);
void atapi_command(atapi_drive& d, uint8_t command);
void atapi_pio_done(atapi_drive& d);
void atapi_reset(atapi_drive& d, bool power_on);
void delete_atapi_drive(atapi_drive* d);

ata_disk* make_ata_disk(machine& m, ata_device& dev, const ide_position_settings& s);
void disk_command(ata_disk& k, uint8_t command);
void disk_pio_done(ata_disk& k);
void disk_reset(ata_disk& k);
void delete_ata_disk(ata_disk* k);

}  // namespace pc
