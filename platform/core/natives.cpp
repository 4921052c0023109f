/*
 * Gives each pair of function and context one published far address, and finds the pair again from
 * an address.
 */
#include "platform/core/natives.h"

#include <stdexcept>

namespace pc {

far_addr native_table::publish(native_fn fn, void* context) {
    auto key = std::make_pair(fn, context);
    auto it = by_fn.find(key);
    if (it != by_fn.end()) return it->second;
    // Option-ROM space: never the reset entry, never conventional memory.
    uint32_t n = next_offset++;
    // The first n, 1000h, becomes E001:0000; 1FFFh becomes E001:0FFF and 2000h moves on to
    // E002:0000.
    far_addr a = make_far(uint16_t(NATIVE_SEGMENT + (n >> 12)), uint16_t(n & 0x0FFF));
    by_addr[a] = native_entry{fn, context};
    by_fn[key] = a;
    return a;
}

// by_fn is left alone, so a later publish of the same pair still allocates an address of its own.
void native_table::place(far_addr at, native_fn fn, void* context) {
    by_addr[at] = native_entry{fn, context};
}

const native_entry* native_table::find(far_addr a) const {
    auto it = by_addr.find(a);
    return it == by_addr.end() ? nullptr : &it->second;
}

}  // namespace pc
