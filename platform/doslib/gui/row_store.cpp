/*
 * Keeps image rows in a DOS memory block and copies them to and from ordinary memory one whole row
 * at a time. make_row_store settles kind and shape before it asks for the block, put_row and
 * get_row both pass through usable_row and row_address, and the destructor frees the block.
 */
#include "platform/doslib/gui/row_store.h"

#include <new>

#include "platform/dosrt/dos.h"

namespace gui {

namespace {

constexpr uint32_t MAX_BLOCK_PARAGRAPHS = 0xFFFF;
// A row starts at a normalised offset below 16 and must not wrap its segment.
constexpr uint32_t MAX_ROW_BYTES = 0x10000 - 16;

// Row `index` as a far address with a normalised offset, so the block may
// exceed one segment.
pc::far_addr row_address(const row_store& store, uint16_t index) {
    // Row 3 of 100-byte rows starts at linear 300, which becomes segment + 18 and offset 12.
    uint32_t linear = uint32_t(index) * store.row_bytes;
    return dos::MK_FP(uint16_t(store.segment + (linear >> 4)), uint16_t(linear & 15));
}

bool usable_row(const row_store& store, uint16_t index) {
    return store.status == ROW_STORE_OK && index < store.height && store.row_bytes > 0;
}

}  // namespace

row_store::~row_store() {
    if (segment) dos::free_mem(segment);
}

std::unique_ptr<row_store> make_row_store(uint16_t height, uint16_t width, uint16_t bytes_per_pixel,
                                          uint16_t kind) {
    std::unique_ptr<row_store> s(new (std::nothrow) row_store);
    if (!s) return s;
    s->kind = kind;
    if (kind != STORAGE_CONVENTIONAL) {
        s->status = ROW_STORE_UNSUPPORTED_KIND;
        return s;
    }
    uint32_t row_bytes = uint32_t(width) * bytes_per_pixel;
    if (bytes_per_pixel == 0 || row_bytes > MAX_ROW_BYTES) {
        s->status = ROW_STORE_BAD_SHAPE;
        return s;
    }
    s->height = height;
    s->row_bytes = uint16_t(row_bytes);
    uint32_t paragraphs = (uint32_t(height) * row_bytes + 15) / 16;
    // The status stays OK, yet usable_row refuses every index because height or row_bytes is 0.
    if (paragraphs == 0) return s;  // an empty image holds no block
    s->row.reset(new (std::nothrow) uint8_t[row_bytes]);
    if (!s->row || paragraphs > MAX_BLOCK_PARAGRAPHS || dos::alloc_mem(uint16_t(paragraphs), s->segment) != 0) {
        // Zero keeps the destructor from freeing a block that was never obtained.
        s->segment = 0;
        s->status = ROW_STORE_NO_MEMORY;
        return s;
    }
    for (uint32_t done = 0; done < paragraphs;) {
        // Each chunk starts at offset 0 of its own segment, so 0x1800 paragraphs are cleared as
        // 0x1000 and then 0x800.
        uint32_t chunk = paragraphs - done < 0x1000 ? paragraphs - done : 0x1000;  // 64 KiB at most
        dos::far_fill(dos::MK_FP(uint16_t(s->segment + done), 0), 0, chunk * 16);
        done += chunk;
    }
    return s;
}

bool put_row(row_store& store, const uint8_t* buffer, uint16_t index) {
    if (!usable_row(store, index)) return false;
    dos::far_write(row_address(store, index), buffer, store.row_bytes);
    return true;
}

const uint8_t* get_row(row_store& store, uint16_t index) {
    if (!usable_row(store, index)) return nullptr;
    dos::far_read(row_address(store, index), store.row.get(), store.row_bytes);
    return store.row.get();
}

}  // namespace gui
