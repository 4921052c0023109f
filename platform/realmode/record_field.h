// A record with a fixed byte layout (device request, control block, hand-off
// record, file header) described by a table of its fields, and the reader and
// writer of those fields in a byte buffer. The machine, DOS and the programs
// all speak these layouts, so the table and the buffer access live here and
// need nothing else; the machine's memory adds far-address access on top.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace pc {

// One field of a record.
struct field {
    const char* name;
    uint16_t offset;
    uint8_t width;  // 1, 2 or 4 bytes; a wider field is a byte array moved whole
};

// Little-endian, the first four bytes of a wider field; bytes past the buffer's
// end read as zero and are not written.
inline uint32_t get_field(std::span<const uint8_t> record, const field& f) {
    uint32_t v = 0;
    for (unsigned i = 0; i < f.width && i < 4; ++i)
        if (size_t(f.offset) + i < record.size()) v |= uint32_t(record[f.offset + i]) << (8 * i);
    return v;
}

inline void set_field(std::span<uint8_t> record, const field& f, uint32_t value) {
    for (unsigned i = 0; i < f.width && i < 4; ++i)
        if (size_t(f.offset) + i < record.size()) record[f.offset + i] = uint8_t(value >> (8 * i));
}

}  // namespace pc
