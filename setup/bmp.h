// The logo reader: a Windows bitmap file (1, 4 or 8 bits a pixel, raw, RLE8 or
// RLE4) becomes a palette and one palette index per pixel, kept row by row in
// the GUI kit's row store.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/dosrt/dos.h"
#include "platform/doslib/gui/palette.h"
#include "platform/doslib/gui/row_store.h"

namespace setup {

enum bmp_status : uint16_t {
    BMP_OK = 0,
    BMP_CANNOT_OPEN = 1,
    BMP_UNSUPPORTED = 2,  // a bit count other than 1, 4, 8, 24, a compression that does not fit it,
                          // or an info header that does not start with the 40-byte layout
    BMP_READ_ERROR = 4,
    BMP_NO_MEMORY = 6,    // also the answer for a 24-bit file
};

enum bmp_compression : uint16_t { BMP_RAW = 0, BMP_RLE8 = 1, BMP_RLE4 = 2 };

struct bmp_image {
    uint16_t status = BMP_OK;
    std::unique_ptr<gui::palette> palette;
    std::unique_ptr<gui::row_store> rows;  // row 0 is the top of the picture
    std::unique_ptr<uint8_t[]> buffers[2];  // the reader leaves them empty
};

// Called with (n, height) before the file's n-th row is read (n from 0; the
// file holds the bottom row first) and with (height, height) once all are in.
using bmp_progress = void (*)(uint16_t row, uint16_t height, void* arg1, void* arg2);

// Loads `path` into a new image whose rows live in the row store of `storage`
// kind. None only when the record itself cannot be allocated; otherwise the
// image's status tells the outcome, and the image is released as on success.
std::unique_ptr<bmp_image> bmp_load(const char* path, uint16_t storage, bmp_progress progress, void* arg1,
                                    void* arg2);

// Frees the palette, the row store and the buffers; the record stays.
void release_bmp_image(bmp_image& image);

// The brightness of a colour: 0.299 red + 0.587 green + 0.114 blue, each term
// rounded to the nearest integer before the sum.
uint8_t luminance(const gui::palette_entry& colour);

// Reads the pixel rows of an open file, one at a time, in file order.
struct bmp_row_reader {
    uint16_t compression = BMP_RAW;
    uint16_t bits_per_pixel = 8;
    dos::FILE* file = nullptr;
    bool end_of_bitmap = false;  // an RLE end-of-bitmap mark was met: the rows left are blank
};

// Fills row[0 .. width-1] with one row of pixels; row holds width + 4 bytes.
// False when the file ends inside the row.
bool read_bmp_row(bmp_row_reader& reader, uint8_t* row, uint16_t width);

}  // namespace setup
