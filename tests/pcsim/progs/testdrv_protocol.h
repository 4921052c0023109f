// What the test driver and the test program agree on.
#pragma once
#include <cstdint>

namespace testdrv {
// The driver leaves its header's address in this user vector, so the test
// program can reach its strategy and interrupt entries.
constexpr uint8_t HEADER_VECTOR = 0x61;
constexpr uint8_t COMMAND_INIT = 0;
constexpr uint8_t COMMAND_IOCTL_INPUT = 3;
}  // namespace testdrv
