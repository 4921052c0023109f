// A small deterministic fuzzer for parsers: mutates seed inputs (bit flips, byte
// sets, cuts, repeats, inserted separators) and feeds each to a target for a
// bounded number of rounds. Under the CI's sanitizers a crash or finding fails
// the test that drives it.
#pragma once
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace fuzz {

using bytes = std::vector<uint8_t>;

inline bytes mutate(const bytes& seed, std::mt19937& rng) {
    bytes b = seed;
    int edits = 1 + int(rng() % 8);
    static const char specials[] = "\r\n\0=[];,$ \t\x1a\xff";
    for (int e = 0; e < edits; ++e) {
        size_t pos = b.empty() ? 0 : rng() % b.size();
        switch (rng() % 6) {
        case 0: if (!b.empty()) b[pos] ^= uint8_t(1u << (rng() % 8)); break;
        case 1: if (!b.empty()) b[pos] = uint8_t(rng()); break;
        case 2: if (!b.empty()) b.resize(pos); break;
        case 3: b.insert(b.begin() + long(pos), uint8_t(specials[rng() % (sizeof specials - 1)])); break;
        case 4: { // repeat a slice, to overflow fixed fields
            if (b.empty()) break;
            size_t len = 1 + rng() % std::min<size_t>(b.size() - pos, 64);
            bytes slice(b.begin() + long(pos), b.begin() + long(pos + len));
            for (int k = 0; k < 1 + int(rng() % 20); ++k) b.insert(b.begin() + long(pos), slice.begin(), slice.end());
            break;
        }
        default: if (!b.empty()) b.erase(b.begin() + long(pos)); break;
        }
    }
    return b;
}

// Runs `target` on every seed and on `rounds` mutants.
inline void run(const std::vector<bytes>& seeds, int rounds, const std::function<void(const bytes&)>& target,
                uint32_t seed_value = 12345) {
    std::mt19937 rng(seed_value);
    for (const auto& s : seeds) target(s);
    for (int i = 0; i < rounds && !seeds.empty(); ++i) target(mutate(seeds[rng() % seeds.size()], rng));
}

inline bytes from_string(const std::string& s) { return bytes(s.begin(), s.end()); }

}  // namespace fuzz
