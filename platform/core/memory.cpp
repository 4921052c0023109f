#include "platform/core/memory.h"

namespace pc {

void memory::read_block(far_addr a, std::span<uint8_t> out) const {
    for (size_t i = 0; i < out.size(); ++i) out[i] = get8(far_add(a, uint32_t(i)));
}

void memory::write_block(far_addr a, std::span<const uint8_t> in) {
    for (size_t i = 0; i < in.size(); ++i) put8(far_add(a, uint32_t(i)), in[i]);
}

void memory::fill(far_addr a, uint8_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) put8(far_add(a, uint32_t(i)), v);
}

uint32_t get_field(const memory& mem, far_addr record, const field& f) {
    far_addr at = far_add(record, f.offset);
    switch (f.width) {
    case 1: return mem.get8(at);
    case 2: return mem.get16(at);
    default: return mem.get32(at);
    }
}

void set_field(memory& mem, far_addr record, const field& f, uint32_t value) {
    far_addr at = far_add(record, f.offset);
    switch (f.width) {
    case 1: mem.put8(at, uint8_t(value)); break;
    case 2: mem.put16(at, uint16_t(value)); break;
    default: mem.put32(at, value); break;
    }
}

uint32_t get_field(std::span<const uint8_t> record, const field& f) {
    uint32_t v = 0;
    for (unsigned i = 0; i < f.width && i < 4; ++i)
        if (size_t(f.offset) + i < record.size()) v |= uint32_t(record[f.offset + i]) << (8 * i);
    return v;
}

void set_field(std::span<uint8_t> record, const field& f, uint32_t value) {
    for (unsigned i = 0; i < f.width && i < 4; ++i)
        if (size_t(f.offset) + i < record.size()) record[f.offset + i] = uint8_t(value >> (8 * i));
}

}  // namespace pc
