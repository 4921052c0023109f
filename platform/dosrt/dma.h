// The AT's first 8237 DMA controller: the ports programs use.
#pragma once
#include "platform/realmode/dma_ports.h"

namespace dos {

using pc::DMA_CLEAR_FLIP_FLOP;
using pc::DMA_MODE;
using pc::DMA_SINGLE_MASK;

}  // namespace dos
