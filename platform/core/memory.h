// Conventional memory of the simulated PC and far addresses into it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/realmode/bios_data.h"
#include "platform/realmode/far.h"
#include "platform/realmode/record_field.h"

namespace pc {

constexpr uint32_t MEMORY_BYTES = 0x10FFF0;  // FFFF:FFFF is the last byte a real-mode address reaches
// The BIOS data area's fields as linear addresses.
constexpr uint32_t BDA_LINEAR = uint32_t(BDA_SEGMENT) << 4;
constexpr uint32_t BDA_TICK_COUNT = BDA_LINEAR + bda::TICK_COUNT;
constexpr uint32_t BDA_MIDNIGHT_FLAG = BDA_LINEAR + bda::MIDNIGHT_FLAG;
constexpr uint32_t BDA_DISK_INT_FLAG = BDA_LINEAR + bda::DISK_INT_FLAG;
constexpr uint16_t TEXT_SEGMENT = 0xB800;
constexpr uint16_t VGA_SEGMENT = 0xA000;

// A range of the address space that a device decodes itself (the VGA's
// A0000h-AFFFFh window): reads and writes there reach the device, not the array.
struct memory_window {
    uint32_t first = 0;
    uint32_t size = 0;  // 0: no window
    void* device = nullptr;
    uint8_t (*read)(void* device, uint32_t offset) = nullptr;
    void (*write)(void* device, uint32_t offset, uint8_t value) = nullptr;
};

struct memory {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(MEMORY_BYTES, 0);
    memory_window window;

    // One unsigned compare keeps ordinary memory on the fast path.
    bool in_window(uint32_t lin) const { return lin - window.first < window.size; }
    uint8_t rd8(uint32_t lin) const {
        if (in_window(lin)) return window.read(window.device, lin - window.first);
        return lin < MEMORY_BYTES ? bytes[lin] : 0xFF;
    }
    uint16_t rd16(uint32_t lin) const { return uint16_t(rd8(lin) | (rd8(lin + 1) << 8)); }
    uint32_t rd32(uint32_t lin) const { return uint32_t(rd16(lin)) | (uint32_t(rd16(lin + 2)) << 16); }
    void wr8(uint32_t lin, uint8_t v) {
        if (in_window(lin)) window.write(window.device, lin - window.first, v);
        else if (lin < MEMORY_BYTES) bytes[lin] = v;
    }
    void wr16(uint32_t lin, uint16_t v) { wr8(lin, uint8_t(v)); wr8(lin + 1, uint8_t(v >> 8)); }
    void wr32(uint32_t lin, uint32_t v) { wr16(lin, uint16_t(v)); wr16(lin + 2, uint16_t(v >> 16)); }

    // Far accessors: the offset wraps at 64 KB for every byte of a multi-byte value.
    uint8_t get8(far_addr a) const { return rd8(far_linear(a)); }
    uint16_t get16(far_addr a) const { return uint16_t(get8(a) | (get8(far_add(a, 1)) << 8)); }
    uint32_t get32(far_addr a) const { return uint32_t(get16(a)) | (uint32_t(get16(far_add(a, 2))) << 16); }
    void put8(far_addr a, uint8_t v) { wr8(far_linear(a), v); }
    void put16(far_addr a, uint16_t v) { put8(a, uint8_t(v)); put8(far_add(a, 1), uint8_t(v >> 8)); }
    void put32(far_addr a, uint32_t v) { put16(a, uint16_t(v)); put16(far_add(a, 2), uint16_t(v >> 16)); }

    void read_block(far_addr a, std::span<uint8_t> out) const;
    void write_block(far_addr a, std::span<const uint8_t> in);
    void fill(far_addr a, uint8_t v, size_t n);
};

// A record's fields at a far address; the field table and the same access over
// a host byte buffer come from record_field.h.
uint32_t get_field(const memory& mem, far_addr record, const field& f);
void set_field(memory& mem, far_addr record, const field& f, uint32_t value);

}  // namespace pc
