// Real-mode far addresses: a segment and an offset into it.
#pragma once
#include <cstdint>

namespace pc {

// A real-mode far address, segment in the high word and offset in the low word.
using far_addr = uint32_t;

constexpr far_addr make_far(uint16_t seg, uint16_t off) { return (far_addr(seg) << 16) | off; }
constexpr uint16_t far_seg(far_addr a) { return uint16_t(a >> 16); }
constexpr uint16_t far_off(far_addr a) { return uint16_t(a & 0xFFFF); }
constexpr uint32_t far_linear(far_addr a) { return (uint32_t(far_seg(a)) << 4) + far_off(a); }
// Offset arithmetic wraps inside the segment, as on a real-mode CPU.
constexpr far_addr far_add(far_addr a, uint32_t delta) { return make_far(far_seg(a), uint16_t(far_off(a) + delta)); }

}  // namespace pc
