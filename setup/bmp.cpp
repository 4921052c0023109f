#include "setup/bmp.h"

#include <cstring>
#include <new>
#include <span>

#include "platform/realmode/record_field.h"

namespace setup {

namespace {

constexpr uint16_t FILE_HEADER_BYTES = 14;
constexpr uint16_t COLOUR_TABLE_BYTES = 1024;  // 256 entries, read whole whatever the bit count
constexpr uint16_t ROW_SLACK_BYTES = 4;

// The file header, and the info header as read into the scratch buffer.
constexpr pc::field FH_PIXEL_OFFSET{"pixel_offset", 10, 4};
constexpr pc::field IH_SIZE{"size", 0, 4};
constexpr pc::field IH_WIDTH{"width", 4, 2};  // low 16 bits of 32
constexpr pc::field IH_HEIGHT{"height", 8, 2};
constexpr pc::field IH_BIT_COUNT{"bit_count", 14, 2};
constexpr pc::field IH_COMPRESSION{"compression", 16, 2};
// A colour-table entry: blue, green, red, reserved.
constexpr uint16_t CT_BLUE = 0, CT_GREEN = 1, CT_RED = 2, CT_ENTRY_BYTES = 4;

// Colours of the palette by bit count; -1 for a bit count the reader does not take.
int colours_for(uint16_t bits) {
    switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    case 24: return 0;
    default: return -1;
    }
}

// Each run-length encoding is defined for one depth only; any other pairing
// would give pixel values outside the palette.
bool compression_fits(uint16_t compression, uint16_t bits) {
    switch (compression) {
    case BMP_RAW: return true;
    case BMP_RLE8: return bits == 8;
    case BMP_RLE4: return bits == 4;
    default: return false;
    }
}

// The info headers that begin with the 40-byte layout: the original one and
// the later ones that add colour masks, a colour space and a profile after it.
// The colour table follows the header, whatever its size.
bool info_header_known(uint32_t size) {
    switch (size) {
    case 40: case 52: case 56: case 108: case 124: return true;
    default: return false;
    }
}

bool read_byte(dos::FILE* f, uint8_t& b) {
    int c = dos::fgetc(f);
    if (c < 0) return false;
    b = uint8_t(c);
    return true;
}

bool skip_bytes(dos::FILE* f, uint32_t n) {
    uint8_t b = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (!read_byte(f, b)) return false;
    return true;
}

// Pixel x of a row; pixels past the width are read and dropped.
void put_pixel(uint8_t* row, uint16_t width, uint32_t x, uint8_t value) {
    if (x < width) row[x] = value;
}

bool read_raw_row(bmp_row_reader& r, uint8_t* row, uint16_t width) {
    uint32_t bytes = (uint32_t(width) * r.bits_per_pixel + 7) / 8;
    uint32_t x = 0;
    for (uint32_t i = 0; i < bytes; ++i) {
        uint8_t b = 0;
        if (!read_byte(r.file, b)) return false;
        switch (r.bits_per_pixel) {
        case 1:
            for (int bit = 7; bit >= 0; --bit) put_pixel(row, width, x++, uint8_t((b >> bit) & 1));
            break;
        case 4:
            put_pixel(row, width, x++, uint8_t(b >> 4));
            put_pixel(row, width, x++, uint8_t(b & 0x0F));
            break;
        default: put_pixel(row, width, x++, b); break;
        }
    }
    // The padding to four bytes; a file whose last row lacks it still reads.
    skip_bytes(r.file, (4 - bytes % 4) % 4);
    return true;
}

enum rle_escape : uint8_t { RLE_END_OF_LINE = 0, RLE_END_OF_BITMAP = 1, RLE_DELTA = 2 };

// RLE8 and RLE4 share their escapes; they differ in how a byte becomes pixels:
// one pixel, or two nibbles high first.
bool read_rle_row(bmp_row_reader& r, uint8_t* row, uint16_t width) {
    bool four = r.compression == BMP_RLE4;
    uint32_t x = 0;
    for (;;) {
        uint8_t count = 0, value = 0;
        if (!read_byte(r.file, count) || !read_byte(r.file, value)) return false;
        if (count > 0) {  // an encoded run
            for (uint32_t i = 0; i < count; ++i)
                put_pixel(row, width, x++, four ? uint8_t(i % 2 ? value & 0x0F : value >> 4) : value);
            continue;
        }
        switch (value) {
        case RLE_END_OF_LINE: return true;
        case RLE_END_OF_BITMAP: r.end_of_bitmap = true; return true;
        case RLE_DELTA:  // not supported: its offsets are skipped and decoding goes on
            if (!skip_bytes(r.file, 2)) return false;
            break;
        default: {  // an absolute run of `value` pixels, padded to a 16-bit boundary
            uint32_t bytes = four ? (uint32_t(value) + 1) / 2 : value;
            for (uint32_t i = 0; i < bytes; ++i) {
                uint8_t b = 0;
                if (!read_byte(r.file, b)) return false;
                if (four) {
                    put_pixel(row, width, x++, uint8_t(b >> 4));
                    if (2 * i + 1 < value) put_pixel(row, width, x++, uint8_t(b & 0x0F));
                } else {
                    put_pixel(row, width, x++, b);
                }
            }
            if (bytes % 2 && !skip_bytes(r.file, 1)) return false;
            break;
        }
        }
    }
}

}  // namespace

bool read_bmp_row(bmp_row_reader& reader, uint8_t* row, uint16_t width) {
    std::memset(row, 0, size_t(width) + ROW_SLACK_BYTES);
    if (reader.compression == BMP_RAW) return read_raw_row(reader, row, width);
    if (reader.end_of_bitmap) return true;
    return read_rle_row(reader, row, width);
}

std::unique_ptr<bmp_image> bmp_load(const char* path, uint16_t storage, bmp_progress progress, void* arg1,
                                    void* arg2) {
    std::unique_ptr<bmp_image> image(new (std::nothrow) bmp_image);
    if (!image) return image;
    dos::FILE* f = dos::fopen(path, "rb");
    if (!f) {
        image->status = BMP_CANNOT_OPEN;
        return image;
    }
    // Steps that fail return here with the status; the file is closed on every path.
    image->status = [&]() -> uint16_t {
        uint8_t file_header[FILE_HEADER_BYTES] = {};
        if (dos::fread(file_header, 1, FILE_HEADER_BYTES, f) != FILE_HEADER_BYTES) return BMP_READ_ERROR;
        uint8_t size_bytes[4] = {};
        if (dos::fread(size_bytes, 1, sizeof size_bytes, f) != sizeof size_bytes) return BMP_READ_ERROR;
        uint32_t header_bytes = pc::get_field(std::span<const uint8_t>(size_bytes), IH_SIZE);
        if (!info_header_known(header_bytes)) return BMP_UNSUPPORTED;
        size_t info_bytes = header_bytes + COLOUR_TABLE_BYTES;
        std::unique_ptr<uint8_t[]> info(new (std::nothrow) uint8_t[info_bytes]);
        if (!info) return BMP_NO_MEMORY;
        std::memcpy(info.get(), size_bytes, sizeof size_bytes);
        size_t rest = info_bytes - sizeof size_bytes;
        if (dos::fread(info.get() + sizeof size_bytes, 1, rest, f) != rest) return BMP_READ_ERROR;
        std::span<const uint8_t> ih(info.get(), info_bytes);

        uint16_t width = uint16_t(pc::get_field(ih, IH_WIDTH));
        uint16_t height = uint16_t(pc::get_field(ih, IH_HEIGHT));
        uint16_t bits = uint16_t(pc::get_field(ih, IH_BIT_COUNT));
        uint16_t compression = uint16_t(pc::get_field(ih, IH_COMPRESSION));
        int colours = colours_for(bits);
        if (colours < 0 || !compression_fits(compression, bits)) return BMP_UNSUPPORTED;
        if (colours == 0) return BMP_NO_MEMORY;  // 24 bits a pixel: no palette to map

        image->palette = gui::make_palette(uint16_t(colours));
        if (!image->palette || image->palette->count == 0) return BMP_NO_MEMORY;
        image->rows = gui::make_row_store(height, width, 1, storage);
        if (!image->rows || image->rows->status != gui::ROW_STORE_OK) return BMP_NO_MEMORY;
        for (int i = 0; i < colours; ++i) {
            const uint8_t* e = info.get() + header_bytes + i * CT_ENTRY_BYTES;
            image->palette->entries[i] = gui::palette_entry{e[CT_RED], e[CT_GREEN], e[CT_BLUE], 0};
        }

        uint32_t pixel_offset = pc::get_field(std::span<const uint8_t>(file_header), FH_PIXEL_OFFSET);
        if (dos::fseek(f, long(pixel_offset), dos::SEEK_FROM_START) != 0) return BMP_READ_ERROR;
        bmp_row_reader reader{compression, bits, f};
        std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[size_t(width) + ROW_SLACK_BYTES]);
        if (!row) return BMP_NO_MEMORY;
        for (uint16_t n = 0; n < height; ++n) {
            if (progress) progress(n, height, arg1, arg2);
            if (!read_bmp_row(reader, row.get(), width)) return BMP_READ_ERROR;
            gui::put_row(*image->rows, row.get(), uint16_t(height - 1 - n));
        }
        if (progress) progress(height, height, arg1, arg2);
        return BMP_OK;
    }();
    dos::fclose(f);
    return image;
}

void release_bmp_image(bmp_image& image) {
    image.palette.reset();
    image.rows.reset();
    for (auto& b : image.buffers) b.reset();
}

uint8_t luminance(const gui::palette_entry& colour) {
    // Every term is non-negative, so adding half the divisor rounds halves up, away from zero.
    auto term = [](uint8_t c, uint32_t weight) { return (uint32_t(c) * weight + 500) / 1000; };
    return uint8_t(term(colour.red, 299) + term(colour.green, 587) + term(colour.blue, 114));
}

}  // namespace setup
