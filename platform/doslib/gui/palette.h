// The GUI kit's palette object: a colour table of n entries that images and
// the user palette share. The entries live on the program's heap.
#pragma once
#include <cstdint>
#include <memory>

namespace gui {

struct palette_entry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t reserved = 0;
};

struct palette {
    uint16_t count = 0;  // 0: the entries could not be allocated
    std::unique_ptr<palette_entry[]> entries;
};

// A palette of `colours` black entries; none when even the record cannot be had,
// a count of 0 when the entries cannot.
std::unique_ptr<palette> make_palette(uint16_t colours);

}  // namespace gui
