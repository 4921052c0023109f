// The configuration data block as escdfix handles it: finding the card's board
// record, loading its functions into a table of six logical devices, and
// rebuilding the block with that record made anew and every other record kept.
// The block is firmware data: every read stays inside the buffer and inside the
// block's own size, and every table and output limit is checked.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace escdfix {

constexpr size_t ESCD_BUFFER_BYTES = 8192;
using escd_buffer = std::array<uint8_t, ESCD_BUFFER_BYTES>;

constexpr int CARD_FUNCTIONS = 6;
constexpr size_t BLOCK_HEADER_BYTES = 12;
constexpr size_t BLOCK_BOARD_COUNT = 8;   // header byte: number of board records
constexpr size_t RECORD_HEADER_BYTES = 12;
constexpr size_t RECORD_UPDATE_FLAGS = 9; // record byte changed on update
constexpr size_t CLOSING_FUNCTION_BYTES = 30;
constexpr size_t CLOSING_DISABLED_MASK = 14;  // word: bit k = logical device k disabled
constexpr size_t CLOSING_CLEARED_WORD = 16;   // word cleared on update
constexpr uint16_t UPDATE_MODE = 16;

// Function information byte.
enum function_info : uint8_t {
    FI_TYPE = 0x01,
    FI_MEMORY = 0x02,
    FI_IRQ = 0x04,
    FI_DMA = 0x08,
    FI_IO = 0x10,
    FI_PORT_INIT = 0x20,
    FI_FREE_FORM = 0x40,
    FI_UPDATED = 0x80,
};
constexpr uint8_t DESC_MORE = 0x80;  // another descriptor of the same kind follows

// One kind of descriptor of a function, up to `N` entries of `W` bytes.
template <size_t N, size_t W>
struct descriptor_list {
    static constexpr size_t capacity = N;
    static constexpr size_t width = W;
    uint8_t count = 0;
    std::array<std::array<uint8_t, W>, N> entries{};
};

struct function_resources {
    uint8_t selection = 0;
    uint8_t info = 0;
    uint16_t type_field = 0;
    descriptor_list<9, 7> memory;
    descriptor_list<7, 2> irq;
    descriptor_list<7, 2> dma;
    descriptor_list<20, 3> io;
    descriptor_list<20, 3> port_init;
};

// What the loader keeps of the card's record for the rebuild.
struct board_state {
    std::array<uint8_t, RECORD_HEADER_BYTES> record_header{};
    std::array<function_resources, CARD_FUNCTIONS> functions{};
    int function_count = 0;
    std::array<uint8_t, CLOSING_FUNCTION_BYTES> closing_function{};
    uint16_t update_mode = 0;
};

uint16_t disabled_mask(const board_state& b);
void set_disabled(board_state& b, int device, bool disabled);

// Marks the loaded record for an update: the rebuild then flags every function.
void prepare_update(board_state& b);

enum load_result : int {
    LOAD_MALFORMED = -1,  // a read or a table limit would be passed
    LOAD_NO_RECORD = 0,
    LOAD_FOUND = 1,
};

// Finds the record of board `id` in `block` and loads its functions.
load_result parse_board_functions(const escd_buffer& block, uint32_t id, board_state& out);

// Builds into `out` the block `in` with the card's record rebuilt from `state`
// and every other record copied; sets the size and the checksum. Returns the
// new block's size, or 0 when a limit would be passed (nothing to write then).
size_t rebuild_block(const escd_buffer& in, uint32_t id, const board_state& state, escd_buffer& out);

// 10000h minus the 16-bit sum of the first n - 2 bytes.
uint16_t escd_checksum(uint16_t n, const uint8_t* block);

}  // namespace escdfix
