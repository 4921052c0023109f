// Fields of a record in DOS memory (a device request, a control block, a BIOS
// or configuration manager table), read and written at the offsets of the
// record's field table.
#pragma once
#include <cstdint>

#include "platform/dosrt/dos.h"
#include "platform/realmode/record_field.h"

namespace dos {

// Fields of 1, 2 or 4 bytes; a wider field gives its first four bytes.
inline uint32_t peek_field(far_addr record, const pc::field& f) {
    far_addr at = pc::far_add(record, f.offset);
    switch (f.width) {
    case 1: return peekb(at);
    case 2: return peek(at);
    default: return peekl(at);
    }
}

inline void poke_field(far_addr record, const pc::field& f, uint32_t value) {
    far_addr at = pc::far_add(record, f.offset);
    switch (f.width) {
    case 1: pokeb(at, uint8_t(value)); break;
    case 2: poke(at, uint16_t(value)); break;
    default: pokel(at, value); break;
    }
}

}  // namespace dos
