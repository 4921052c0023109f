// The BIOS data area at 0040:0000: the offsets programs read there.
#pragma once
#include <cstdint>

#include "platform/realmode/bios_data.h"

namespace dos {

using pc::BDA_SEGMENT;
constexpr uint16_t BDA_SCREEN_COLUMNS = pc::bda::SCREEN_COLUMNS;
constexpr uint16_t BDA_TICK_COUNT = pc::bda::TICK_COUNT;
constexpr uint16_t BDA_DISK_INT_FLAG = pc::bda::DISK_INT_FLAG;
constexpr uint8_t DISK_INT_FLAG_DONE = pc::bda::DISK_INT_DONE;

}  // namespace dos
