// The AT's first 8237 DMA controller: channels 0-3, byte transfers.
#pragma once
#include <cstdint>

namespace dos {

constexpr uint16_t DMA_SINGLE_MASK = 0x0A;      // the channel, plus 04h to mask it
constexpr uint16_t DMA_MODE = 0x0B;             // the channel plus the transfer mode
constexpr uint16_t DMA_CLEAR_FLIP_FLOP = 0x0C;  // any write: the next address or count byte is the low one

}  // namespace dos
