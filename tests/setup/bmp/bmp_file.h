// Small Windows bitmap files for the reader's tests, built byte by byte.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bmp_test {

using picture = std::vector<std::vector<uint8_t>>;  // [row][x], row 0 at the top

struct bmp_file {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 8;
    uint32_t compression = 0;
    std::vector<uint32_t> colours;  // 0xRRGGBB, written as blue, green, red, 0
    std::string pixels;             // the pixel data as stored, bottom row first
    char signature[2] = {'B', 'M'};
    int64_t pixel_offset = -1;      // -1: right after the colour table
    // 40, or the later headers' 108 or 124 bytes: colour masks, colour space and
    // profile fields after the first 40, as image tools write them.
    uint32_t header_bytes = 40;
    // Zero bytes after the pixels up to this length; the reader always reads a
    // whole 256-entry colour table, so small files need them. -1: the file
    // header, the info header and 256 entries.
    int64_t min_bytes = -1;
};

inline void put16(std::string& s, uint32_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

inline std::string bytes_of(const bmp_file& f) {
    uint32_t table = uint32_t(f.colours.size()) * 4;
    uint32_t offset = f.pixel_offset < 0 ? 14 + f.header_bytes + table : uint32_t(f.pixel_offset);
    std::string s;
    s.push_back(f.signature[0]);
    s.push_back(f.signature[1]);
    put32(s, 0);  // file size: not read
    put32(s, 0);
    put32(s, offset);
    put32(s, f.header_bytes);
    put32(s, f.width);
    put32(s, f.height);
    put16(s, 1);
    put16(s, f.bits);
    put32(s, f.compression);
    put32(s, uint32_t(f.pixels.size()));
    put32(s, 0);
    put32(s, 0);
    put32(s, uint32_t(f.colours.size()));
    put32(s, 0);
    // Red, green, blue and alpha masks, then the sRGB colour space tag; the rest
    // (end points, gammas, intent, profile) filled with a pattern.
    const uint32_t later[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 0x73524742};
    for (uint32_t at = 40, i = 0; at < f.header_bytes; at += 4, ++i) put32(s, i < 5 ? later[i] : 0xA5A5A5A5u + i);
    for (uint32_t c : f.colours) {
        s.push_back(char(c & 0xFF));
        s.push_back(char((c >> 8) & 0xFF));
        s.push_back(char((c >> 16) & 0xFF));
        s.push_back(0);
    }
    if (s.size() < offset) s.resize(offset, '\0');
    s += f.pixels;
    size_t min_bytes = f.min_bytes < 0 ? 14 + f.header_bytes + 1024 : size_t(f.min_bytes);
    if (s.size() < min_bytes) s.resize(min_bytes, '\0');
    return s;
}

// Uncompressed rows of 1, 4 or 8 bits a pixel, bottom row first, each padded to four bytes.
inline std::string raw_pixels(const picture& p, uint16_t bits) {
    std::string s;
    for (size_t r = p.size(); r-- > 0;) {
        const auto& row = p[r];
        std::string bytes((row.size() * bits + 7) / 8, '\0');
        for (size_t x = 0; x < row.size(); ++x) {
            size_t bit = x * bits;
            bytes[bit / 8] = char(uint8_t(bytes[bit / 8]) | uint8_t(row[x] << (8 - bits - bit % 8)));
        }
        bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
        s += bytes;
    }
    return s;
}

// A picture whose pixel values differ by position, below `colours`.
inline picture pattern(uint32_t width, uint32_t height, uint32_t colours) {
    picture p(height, std::vector<uint8_t>(width));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) p[y][x] = uint8_t((x * 7 + y * 3 + x * y) % colours);
    return p;
}

inline std::vector<uint32_t> grey_ramp(size_t n) {
    std::vector<uint32_t> c(n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t v = uint32_t(i * 255 / (n > 1 ? n - 1 : 1));
        c[i] = (v << 16) | (uint32_t(255 - v) << 8) | uint32_t(i & 0xFF);
    }
    return c;
}

}  // namespace bmp_test
