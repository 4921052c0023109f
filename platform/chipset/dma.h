// The first 8237A DMA controller (channels 0-3, byte transfers) and its page
// registers. Programs program it through the ports; device models move bytes
// through it with the device-side calls below.
#pragma once
#include <array>
#include <cstdint>

#include "platform/core/ports.h"
#include "platform/realmode/dma_ports.h"

namespace pc {

struct machine;

struct dma_channel {
    uint16_t base_address = 0;
    uint16_t base_count = 0;
    uint16_t current_address = 0;
    uint16_t current_count = 0;
    uint8_t mode = 0;
    bool masked = true;
};

struct dma_controller {
    std::array<dma_channel, 4> channel;
    bool flip_flop_high = false;  // next address/count byte is the high one
    uint8_t status = 0;           // bits 0-3: terminal count reached since the last status read
    uint8_t command = 0;
    std::array<uint8_t, 7> page_ports{};  // 81h-87h; those of no channel are plain latches
    port_handle controller_ports;
    port_handle page_port_handle;
};

// Attaches the controller with every channel masked, as after a reset.
void attach_dma(machine& m);

// Device side. A device with its DRQ up pulls (to_device: the channel's mode must
// be "read", memory to device) or pushes (from_device: mode "write") up to
// max_bytes through the channel. Each returns the bytes moved: 0 when no
// controller is attached, the channel is masked or programmed the other way.
// A transfer stops at terminal count (the count passing 0): the status bit is
// set and *terminal_count becomes true; without auto-init the channel is then
// masked, with it the base address and count are reloaded.
int dma_transfer_to_device(machine& m, int channel, uint8_t* out, int max_bytes,
                           bool* terminal_count = nullptr);
int dma_transfer_from_device(machine& m, int channel, const uint8_t* in, int max_bytes,
                             bool* terminal_count = nullptr);
// True when the channel is unmasked, so a transfer would move bytes.
bool dma_channel_ready(const machine& m, int channel);

}  // namespace pc
