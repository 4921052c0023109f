// A software interrupt through the vector table with the registers a test
// sets (AX, BX, CX, DX, ES); the registers as the handler left them.
#pragma once
#include <cstdint>

#include "platform/core/machine.h"

namespace kit_test {

inline pc::cpu_regs soft_int(pc::machine& m, uint8_t vector, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                             uint16_t dx = 0, uint16_t es = 0) {
    pc::cpu_regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.es = es;
    pc::software_int(m, vector, r);
    return r;
}

}  // namespace kit_test
