// Hand-off records for tests: every device released, then set one by one.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace escdfix_test {

using bytes = std::vector<uint8_t>;

// Builds a 92-byte record image: a 14-byte head, then six 13-byte device entries, with words
// stored low byte first. Tests start from handoff_bytes and overwrite single entries or head
// bytes.
inline void put_word(bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

inline void append(bytes& b, std::initializer_list<int> v) {
    for (int x : v) b.push_back(uint8_t(x));
}

inline bytes handoff_bytes() {
    bytes h = {0x50, 0x43, 0x20, 0x57, 0x69, 0x94, 0x06, 0x17, 0x10, 0x00, 6, 3, 1, 2};
    for (int d = 0; d < 6; ++d) append(h, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF});
    return h;
}

inline void set_device(bytes& h, int d, uint8_t state, std::initializer_list<std::pair<uint16_t, uint8_t>> io, uint8_t irq,
                       uint8_t dma0, uint8_t dma1) {
    // Device 1 starts at 14 + 13 = 27. An entry has room for three ranges; a fourth base would
    // land on the lengths at +7. Slots not passed keep their old values.
    size_t e = 14 + size_t(d) * 13;
    h[e] = state;
    int j = 0;
    for (auto [base, len] : io) {
        put_word(h, e + 1 + 2 * size_t(j), base);
        h[e + 7 + size_t(j)] = len;
        ++j;
    }
    h[e + 10] = irq;
    h[e + 11] = dma0;
    h[e + 12] = dma1;
}

}  // namespace escdfix_test
