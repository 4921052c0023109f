// The GUI kit's row store: an image kept as `height` rows of width × depth
// bytes outside the program's data, handed out one row at a time. Only the
// conventional-memory kind is built; the others are refused by the status word.
#pragma once
#include <cstdint>
#include <memory>

namespace gui {

enum storage_kind : uint16_t {
    STORAGE_CONVENTIONAL = 1,  // one DOS memory block
};

enum row_store_status : uint16_t {
    ROW_STORE_OK = 0,
    ROW_STORE_NO_MEMORY = 1,         // the block or the row buffer could not be had
    ROW_STORE_UNSUPPORTED_KIND = 2,  // EMS, XMS, swap file: not built
    ROW_STORE_BAD_SHAPE = 3,         // a depth of 0 bytes per pixel, or rows of 64 KiB or more
};

struct row_store {
    uint16_t status = ROW_STORE_OK;
    uint16_t height = 0;
    uint16_t row_bytes = 0;
    uint16_t kind = STORAGE_CONVENTIONAL;
    uint16_t segment = 0;  // the DOS block holding the rows, 0 for none
    std::unique_ptr<uint8_t[]> row;  // where get_row hands a row out

    row_store() = default;
    row_store(const row_store&) = delete;
    row_store& operator=(const row_store&) = delete;
    ~row_store();  // gives the DOS block back
};

// A store of height rows of width × bytes_per_pixel bytes, all zero. None when
// the record cannot be had; otherwise check the status word.
std::unique_ptr<row_store> make_row_store(uint16_t height, uint16_t width, uint16_t bytes_per_pixel,
                                          uint16_t kind);

// Copies row_bytes bytes from `buffer` into row `index`; false for a row outside
// the store or a store that was not created.
bool put_row(row_store& store, const uint8_t* buffer, uint16_t index);

// Row `index`, valid until the next get_row on the same store; none outside it.
const uint8_t* get_row(row_store& store, uint16_t index);

}  // namespace gui
