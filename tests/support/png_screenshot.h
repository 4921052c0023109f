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

}  // namespace kit_test
