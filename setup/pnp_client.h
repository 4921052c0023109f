// The Plug-and-Play configuration manager's client: the card's six logical
// devices as the manager reports them (current) and as this program proposes
// them (proposed), the conflict rules, the fixed search orders that place each
// device, and the start-up decision on the card's resources.
#pragma once
#include <array>
#include <cstdint>

#include "platform/dosrt/dos.h"
#include "platform/realmode/record_field.h"
#include "setup/settings.h"

namespace setup {

constexpr uint32_t CARD_PNP_ID = 0x17069469;  // ZLT0617
constexpr int PNP_DEVICES = 6;
constexpr uint16_t PNP_NO_IO = 0xFFFF;
constexpr uint8_t PNP_NONE = 0xFF;             // no IRQ, no DMA channel

enum pnp_device : int {
    PNP_AUDIO = 0,
    PNP_GAMEPORT = 1,
    PNP_MPU401 = 2,
    PNP_IDE_CDROM = 3,
    PNP_MODEM = 4,
    PNP_CONTROL = 5,
};

struct pnp_device_resources {
    uint8_t state = 0;    // 0 disabled; 1 default configuration; 2, 3 alternatives
    uint8_t present = 0;  // the node's flags AND 3; 3 configured, 0 no node
    std::array<uint16_t, 3> io_base{PNP_NO_IO, PNP_NO_IO, PNP_NO_IO};
    std::array<uint8_t, 3> io_length{};
    std::array<uint8_t, 2> dma{PNP_NONE, PNP_NONE};
    uint8_t irq = PNP_NONE;
};

using pnp_device_table = std::array<pnp_device_resources, PNP_DEVICES>;

// Run-wide: what the manager reported, what the program proposes, and the
// manager's entry (0 until found, or when the machine has none).
extern pnp_device_table current_devices;
extern pnp_device_table proposed_devices;
extern pc::far_addr cm_entry;

// Forgets the entry and empties both tables, as at program start.
void reset_pnp_client();

pc::far_addr find_config_manager();

// The manager's far entry from the INT 2Fh look-up; 0 when the machine has none.
pc::far_addr lookup_config_manager();
enum cm_function : uint16_t { CM_NODE_COUNT = 0, CM_DEVICE_INFO = 1, CM_CONFLICT = 4 };
// Calls `function` at `entry` with BX and ES:DI = buffer; AX back, BX into bx_out.
uint16_t call_config_manager(pc::far_addr entry, uint16_t function, uint16_t bx, pc::far_addr buffer,
                             uint16_t* bx_out = nullptr);
// What CM_DEVICE_INFO fills: the node's identifier at DI_DEVICE_ID.
constexpr pc::field DI_DEVICE_ID{"device_id", 0x04, 4};
constexpr uint32_t DEVICE_INFO_BUFFER_BYTES = 0x100;
void read_pnp_devices(uint32_t card_id);

int get_device_io(int d, int n, int& base, int* length);
int get_device_irq(int d, int n, int& irq);
int get_device_dma(int d, int n, int& channel);
void set_device_io(int d, int n, uint16_t base, uint8_t length);
void set_device_irq(int d, int n, uint8_t irq);
void set_device_dma(int d, int n, uint8_t channel);
int pnp_device_status(int d, int* flag);

int cm_io_conflict(uint16_t base, uint16_t length);
int cm_irq_conflict(uint8_t irq);
int cm_dma_conflict(uint8_t channel);

constexpr int IO_TAKEN = 2, IRQ_TAKEN = 4, DMA_TAKEN = 8;
int io_range_taken(int d, int n, uint16_t base, uint16_t length);
int irq_taken(int d, int n, uint8_t irq);
int dma_taken(int d, int n, uint8_t channel);

int assign_gameport();
int assign_mpu401();
int assign_ide_cdrom();
int assign_modem();
int assign_control_ports();
int assign_audio();
void release_gameport();
void release_mpu401();
void release_ide_cdrom();
void release_modem();
void release_control_ports();
void release_audio();

enum pnp_start_result : int {
    PNP_START_NO_MANAGER = -1,
    PNP_START_UNCHANGED = 0,
    PNP_START_CHANGED = 1,
    PNP_START_AUDIO_UNUSABLE = 2,
    PNP_START_CARD_MISSING = 3,
    PNP_START_CONTROL_UNPLACEABLE = 4,
};

// Decides on the card's resources at start-up. `settings` gives the audio
// configuration file's PNP value and the modem setting.
int pnp_startup(int installer, const setup_settings& settings, int& control_base, int& fm_base, int& codec_base);

}  // namespace setup
