// The system board's configuration registers behind index port 22h and data port
// 23h. Every write is logged, so a test sees exactly what a program wrote.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/ports.h"

namespace pc {

struct machine;

enum sysboard_port : uint16_t {
    SYSBOARD_INDEX = 0x22,  // w: register index
    SYSBOARD_DATA = 0x23,   // r/w: the indexed register
};

struct sysboard_write {
    uint16_t port;
    uint8_t value;
    bool operator==(const sysboard_write&) const = default;
};

struct system_board {
    std::array<uint8_t, 256> regs{};
    uint8_t index = 0;
    std::vector<sysboard_write> log;  // every write to 22h and 23h, in order
    port_handle ports;
};

void attach_sysboard(machine& m);

}  // namespace pc
