// The first 8237A DMA controller (channels 0-3, byte transfers) and its page
// registers. Programs program it through the ports; device models move bytes
// through it with the device-side calls below.
#pragma once
#include <array>
#include <cstdint>

#include "platform/core/ports.h"

namespace pc {

struct machine;

// Controller ports (00h-0Fh).
enum dma_port : uint16_t {
    DMA_CH0_ADDRESS = 0x00,    // r/w, 16 bits through the flip-flop; channel n at 2n
    DMA_CH0_COUNT = 0x01,      // r/w, 16 bits through the flip-flop (bytes - 1); channel n at 2n+1
    DMA_STATUS_COMMAND = 0x08, // r: status (TC bits 0-3, request bits 4-7; read clears TC); w: command
    DMA_REQUEST = 0x09,        // w: software request (ignored)
    DMA_SINGLE_MASK = 0x0A,    // w: bits 0-1 channel, bit 2 set = mask
    DMA_MODE = 0x0B,           // w: bits 0-1 channel, 2-3 transfer, 4 auto-init, 5 decrement, 6-7 mode
    DMA_CLEAR_FLIP_FLOP = 0x0C,// w: next 16-bit access starts with the low byte
    DMA_MASTER_CLEAR = 0x0D,   // w: reset: every channel masked, flip-flop and status cleared
    DMA_CLEAR_MASKS = 0x0E,    // w: unmask every channel
    DMA_ALL_MASK = 0x0F,       // w: bits 0-3 mask channels 0-3
};

// Page registers, bits 16-23 of the address: channels 0-3.
constexpr std::array<uint16_t, 4> DMA_PAGE_PORTS = {0x87, 0x83, 0x81, 0x82};

constexpr uint8_t DMA_MASK_SET = 0x04;
constexpr uint8_t DMA_CHANNEL_BITS = 0x03;
constexpr uint8_t DMA_MODE_TRANSFER = 0x0C;
constexpr uint8_t DMA_TRANSFER_VERIFY = 0x00;
constexpr uint8_t DMA_TRANSFER_WRITE = 0x04;  // device to memory
constexpr uint8_t DMA_TRANSFER_READ = 0x08;   // memory to device
constexpr uint8_t DMA_MODE_AUTO_INIT = 0x10;
constexpr uint8_t DMA_MODE_DECREMENT = 0x20;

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
