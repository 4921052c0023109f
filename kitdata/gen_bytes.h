// What the build-time data generators share: little-endian fields of the
// formats they write, and writing the result out.
#pragma once
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace gen {

inline void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, uint16_t(v));
    put16(out, uint16_t(v >> 16));
}

// Writes `bytes` to `path`; false, with the tool's message on stderr, when it cannot.
inline bool write_file(const char* tool, const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    f.close();
    if (f) return true;
    std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
    return false;
}

}  // namespace gen
