// Build-time tool: draws the kit's logo, shown on the set-up program's welcome
// screen: a compact disc beside a sound wave over level bars, in the 16
// standard VGA colours, as an uncompressed 4-bit Windows bitmap.
//
//   logogen OUT_FILE
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "kitdata/gen_bytes.h"

namespace {

constexpr int WIDTH = 200;
constexpr int HEIGHT = 88;
constexpr int COLOURS = 16;
constexpr uint32_t FILE_HEADER_BYTES = 14;
constexpr uint32_t INFO_HEADER_BYTES = 40;
constexpr double PI = 3.14159265358979323846;

enum colour : uint8_t {
    BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHT_GREY,
    DARK_GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN, LIGHT_RED, LIGHT_MAGENTA, YELLOW, WHITE,
};

// Red, green, blue of the VGA's default colours.
constexpr uint8_t VGA_RGB[COLOURS][3] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};

using picture = std::vector<std::vector<uint8_t>>;  // [y][x], y = 0 at the top

void draw(picture& p) {
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) p[y][x] = y < HEIGHT / 2 ? BLUE : BLACK;

    // The disc: rim, rainbow sheen, label ring and the hole.
    constexpr double CX = 44, CY = 44, R = 38;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            double dx = x - CX, dy = y - CY, d = std::sqrt(dx * dx + dy * dy);
            if (d > R) continue;
            uint8_t c = LIGHT_GREY;
            double angle = std::atan2(dy, dx);
            if (d > R - 2) c = WHITE;
            else if (std::fabs(std::sin(2 * angle)) > 0.92) c = d > 20 ? LIGHT_CYAN : LIGHT_MAGENTA;
            if (d < 14) c = DARK_GREY;
            if (d < 12) c = WHITE;
            if (d < 5) c = y < HEIGHT / 2 ? BLUE : BLACK;
            p[y][x] = c;
        }

    // The sound wave, fading to the right.
    for (int x = 90; x < WIDTH - 6; ++x) {
        double t = (x - 90) / double(WIDTH - 96);
        double amp = 22 * (1 - 0.7 * t);
        int y = int(std::lround(30 - amp * std::sin(6 * PI * t)));
        for (int k = -1; k <= 1; ++k) p[y + k][x] = k ? YELLOW : WHITE;
    }

    // Level bars along the bottom.
    for (int bar = 0; bar < 12; ++bar) {
        int x0 = 92 + bar * 9;
        int h = 8 + int(std::lround(18 * std::fabs(std::sin(0.7 * bar + 0.4))));
        for (int y = HEIGHT - 6 - h; y < HEIGHT - 6; ++y)
            for (int x = x0; x < x0 + 6; ++x) p[y][x] = y < HEIGHT - 6 - h / 2 ? LIGHT_GREEN : GREEN;
    }
}

using gen::put16;
using gen::put32;

std::vector<uint8_t> encode(const picture& p) {
    uint32_t row_bytes = (WIDTH * 4 + 31) / 32 * 4;
    uint32_t pixel_offset = FILE_HEADER_BYTES + INFO_HEADER_BYTES + COLOURS * 4;
    uint32_t file_bytes = pixel_offset + row_bytes * HEIGHT;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, file_bytes);
    put32(out, 0);
    put32(out, pixel_offset);
    put32(out, INFO_HEADER_BYTES);
    put32(out, WIDTH);
    put32(out, HEIGHT);
    put16(out, 1);   // planes
    put16(out, 4);   // bits a pixel
    put32(out, 0);   // uncompressed
    put32(out, row_bytes * HEIGHT);
    put32(out, 2835);  // 72 dots an inch
    put32(out, 2835);
    put32(out, COLOURS);
    put32(out, COLOURS);
    for (const auto& rgb : VGA_RGB) {
        out.push_back(rgb[2]);
        out.push_back(rgb[1]);
        out.push_back(rgb[0]);
        out.push_back(0);
    }
    for (int y = HEIGHT - 1; y >= 0; --y) {  // bottom row first
        std::vector<uint8_t> row(row_bytes, 0);
        for (int x = 0; x < WIDTH; ++x) row[x / 2] |= uint8_t(x % 2 ? p[y][x] : p[y][x] << 4);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: logogen OUT_FILE\n");
        return 2;
    }
    picture p(HEIGHT, std::vector<uint8_t>(WIDTH, 0));
    draw(p);
    std::vector<uint8_t> bytes = encode(p);
    return gen::write_file("logogen", argv[1], bytes) ? 0 : 1;
}
