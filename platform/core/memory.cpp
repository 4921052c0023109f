/*
 * Moves blocks and record fields between host values and simulated far memory. Block operations
 * use one host copy or fill when plain_run allows it; otherwise they go byte by byte through get8
 * and put8, which send window addresses to their device.
 */
#include "platform/core/memory.h"

#include <cstring>

namespace pc {

namespace {

// True when n bytes from a lie in plain memory without wrapping their offset,
// so that they can be moved in one copy.
bool plain_run(const memory& m, far_addr a, size_t n) {
    // Offset FFFEh with 2 bytes ends exactly at 10000h and passes; with 3 the last byte wraps to
    // offset 0, which one copy cannot do.
    if (n == 0 || far_off(a) + n > 0x10000) return false;
    uint32_t first = far_linear(a);
    uint32_t end = first + uint32_t(n);
    if (end > MEMORY_BYTES) return false;
    // A run may touch the window's edge, but a single shared byte rules out the copy.
    return m.window.size == 0 || end <= m.window.first || first >= m.window.first + m.window.size;
}

}  // namespace

void memory::read_block(far_addr a, std::span<uint8_t> out) const {
    if (plain_run(*this, a, out.size())) {
        std::memcpy(out.data(), bytes.data() + far_linear(a), out.size());
        return;
    }
    for (size_t i = 0; i < out.size(); ++i) out[i] = get8(far_add(a, uint32_t(i)));
}

void memory::write_block(far_addr a, std::span<const uint8_t> in) {
    if (plain_run(*this, a, in.size())) {
        std::memcpy(bytes.data() + far_linear(a), in.data(), in.size());
        return;
    }
    for (size_t i = 0; i < in.size(); ++i) put8(far_add(a, uint32_t(i)), in[i]);
}

void memory::fill(far_addr a, uint8_t v, size_t n) {
    if (plain_run(*this, a, n)) {
        std::memset(bytes.data() + far_linear(a), v, n);
        return;
    }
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
    // Narrow fields keep the low bytes: 1234h in a field of width 1 stores 34h.
    switch (f.width) {
    case 1: mem.put8(at, uint8_t(value)); break;
    case 2: mem.put16(at, uint16_t(value)); break;
    default: mem.put32(at, value); break;
    }
}

}  // namespace pc
