// The AT's first 8237 DMA controller as software sees it: channels 0-3, byte
// transfers, and the page registers that give bits 16-23 of the address.
#pragma once
#include <array>
#include <cstdint>

namespace pc {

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

}  // namespace pc
