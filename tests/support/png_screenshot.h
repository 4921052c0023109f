// A pcsim --screenshot PNG read back for pixel checks. Link libpng.
#pragma once
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kit_test {

struct png_screenshot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    bool read(const std::filesystem::path& path) {
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
        png.format = PNG_FORMAT_RGB;
        width = int(png.width);
        height = int(png.height);
        rgb.resize(PNG_IMAGE_SIZE(png));
        const bool ok = png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr) != 0;
        png_image_free(&png);
        return ok;
    }
    // The pixel at kit coordinates (y up) as 0xRRGGBB.
    uint32_t at(int x, int y) const {
        const size_t i = (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 3;
        return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
    }
    // The pixel at screen coordinates (row 0 at the top) as 0xRRGGBB.
    uint32_t at_row(int x, int row) const { return at(x, height - 1 - row); }
};

// A 640x480 screenshot read with positions from the screen's centre (kit
// coordinates, y up); png_screenshot::at still takes them from the corner.
struct centred_screenshot : png_screenshot {
    uint32_t at(int dx, int dy) const { return png_screenshot::at(320 + dx, 240 + dy); }
    // Pixels of `colour` in a text cell row of `cells` characters at (dx, dy).
    int count_in_text(int dx, int dy, int cells, uint32_t colour) const {
        int n = 0;
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 8 * cells; ++x) n += at(dx + x, dy + y) == colour;
        return n;
    }
};

}  // namespace kit_test
