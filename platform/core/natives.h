// Native code at synthetic far addresses: the platform's own services and every
// handler or entry point a program or driver publishes. The vector table and
// far calls reach them by address, exactly as DOS code reaches real code.
#pragma once
#include <cstdint>
#include <map>

#include "platform/core/memory.h"
#include "platform/realmode/cpu.h"

namespace pc {

using native_fn = void (*)(void* context, cpu_regs& regs);

constexpr uint16_t NATIVE_SEGMENT = 0xE000;       // entries live at E001:0000 and up
constexpr uint16_t NATIVE_FIRST_OFFSET = 0x1000;
constexpr far_addr RESET_ENTRY = make_far(0xF000, 0xFFF0);

struct native_entry {
    native_fn fn;
    void* context;
};

struct native_table {
    std::map<far_addr, native_entry> by_addr;
    std::map<std::pair<native_fn, void*>, far_addr> by_fn;  // one address per (fn, context)
    uint32_t next_offset = NATIVE_FIRST_OFFSET;

    // Returns the far address of (fn, context), allocating one the first time.
    far_addr publish(native_fn fn, void* context);
    // Places (fn, context) at a chosen address: a driver's entries at its own segment.
    void place(far_addr at, native_fn fn, void* context);
    const native_entry* find(far_addr a) const;
};

}  // namespace pc
