/*
 * Reads one board's configuration out of an ESCD block and writes a new block with that board's
 * record replaced. parse_board_functions finds the record by id and unpacks its functions into a
 * board_state; set_disabled and prepare_update change that state; rebuild_block copies the other
 * records unchanged, encodes the state in place of the old record and closes with size and
 * checksum. Both directions share walk_records, which checks record bounds before they are used.
 * Multi-byte values are little-endian and are handled bytewise, so alignment does not matter.
 */
#include "escdfix/escd_block.h"

#include <cstring>

namespace escdfix {

namespace {

uint16_t word_at(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void put_word(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

uint32_t dword_at(const uint8_t* p) { return uint32_t(word_at(p)) | (uint32_t(word_at(p + 2)) << 16); }

// The part of the buffer the block's board records may occupy: after the
// header, before the checksum word, never past the buffer.
size_t records_end(const escd_buffer& block) {
    // The stored size counts the checksum word, hence the 2 taken off. A size too small for header
    // and checksum leaves no room for records, so a nonzero board count then fails the walk.
    size_t size = word_at(block.data());
    if (size > ESCD_BUFFER_BYTES) size = ESCD_BUFFER_BYTES;
    return size >= BLOCK_HEADER_BYTES + 2 ? size - 2 : BLOCK_HEADER_BYTES;
}

// Walks the board records; `visit` gets each record's start and size and
// returns false to stop. False when a record leaves the block.
template <typename Visit>
bool walk_records(const escd_buffer& block, Visit visit) {
    size_t end = records_end(block);
    size_t at = BLOCK_HEADER_BYTES;
    for (int i = 0; i < block[BLOCK_BOARD_COUNT]; ++i) {
        if (at + RECORD_HEADER_BYTES > end) return false;
        size_t size = word_at(&block[at]);
        if (size < RECORD_HEADER_BYTES || at + size > end) return false;
        // Stopping early counts as success; records after that point have not been checked.
        if (!visit(at, size)) return true;
        at += size;
    }
    return true;
}

// Copies one descriptor chain starting at `at` (inside `end`) into `list`.
template <size_t N, size_t W>
bool load_chain(const escd_buffer& block, size_t& at, size_t end, descriptor_list<N, W>& list) {
    for (;;) {
        // Fails on a chain longer than the list can hold as well as on one that runs past its
        // function.
        if (list.count >= N || at + W > end) return false;
        std::memcpy(list.entries[list.count].data(), &block[at], W);
        // The caller's position moves along, so the next chain is read from where this one ended.
        at += W;
        ++list.count;
        if (!(list.entries[list.count - 1][0] & DESC_MORE)) return true;
    }
}

// Here `at` is the function's size word; the caller has made sure that the five bytes up to info
// exist.
bool load_function(const escd_buffer& block, size_t at, size_t end, function_resources& f) {
    f = function_resources{};
    f.selection = block[at + 3];
    f.info = block[at + 4];
    at += 5;
    if (f.info & FI_TYPE) {
        if (at + 2 > end) return false;
        f.type_field = word_at(&block[at]);
        at += 2;
    }
    // The chains follow each other without offsets, so they must be read in this order; the first
    // failure ends the reading.
    return (!(f.info & FI_MEMORY) || load_chain(block, at, end, f.memory)) &&
           (!(f.info & FI_IRQ) || load_chain(block, at, end, f.irq)) &&
           (!(f.info & FI_DMA) || load_chain(block, at, end, f.dma)) &&
           (!(f.info & FI_IO) || load_chain(block, at, end, f.io)) &&
           (!(f.info & FI_PORT_INIT) || load_chain(block, at, end, f.port_init));
}

load_result load_record(const escd_buffer& block, size_t at, size_t end, board_state& out) {
    std::memcpy(out.record_header.data(), &block[at], RECORD_HEADER_BYTES);
    at += RECORD_HEADER_BYTES;
    out.function_count = 0;
    for (;;) {
        if (at + 2 > end) return LOAD_MALFORMED;
        size_t size = word_at(&block[at]);
        // A zero size ends the list, and closing_function then keeps what the caller had in it.
        if (size == 0) return LOAD_FOUND;
        // The size does not count its own word, so 3 is the least that covers the bytes up to info
        // at offset 4.
        if (size < 3 || at + 2 + size > end) return LOAD_MALFORMED;
        // The free-form function is the closing one: it is kept as raw bytes and nothing after it
        // is read.
        if (block[at + 4] & FI_FREE_FORM) {
            if (at + CLOSING_FUNCTION_BYTES > end) return LOAD_MALFORMED;
            std::memcpy(out.closing_function.data(), &block[at], CLOSING_FUNCTION_BYTES);
            return LOAD_FOUND;
        }
        if (out.function_count >= CARD_FUNCTIONS) return LOAD_MALFORMED;
        if (!load_function(block, at, at + 2 + size, out.functions[size_t(out.function_count)]))
            return LOAD_MALFORMED;
        ++out.function_count;
        at += 2 + size;
    }
}

// Appends bytes to the block being built, keeping room for the checksum word.
struct block_writer {
    escd_buffer& out;
    size_t at = 0;
    bool overflow = false;

    uint8_t* take(size_t n) {
        // Overflow is sticky: after one refused write all later ones are dropped, so callers can
        // check once at the end instead of after each write.
        if (overflow || at + n > ESCD_BUFFER_BYTES - 2) {
            overflow = true;
            return nullptr;
        }
        uint8_t* p = &out[at];
        at += n;
        return p;
    }
    void bytes(const uint8_t* p, size_t n) {
        if (uint8_t* d = take(n)) std::memcpy(d, p, n);
    }
    void byte(uint8_t v) { bytes(&v, 1); }
    void word(uint16_t v) {
        uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        bytes(b, 2);
    }
};

// Writes one descriptor list with the chain bits made right; returns its bytes.
template <size_t N, size_t W>
size_t put_chain(block_writer& w, const descriptor_list<N, W>& list, uint8_t bit, uint8_t& info) {
    // An empty list writes nothing and leaves its info bit clear, matching what load_function
    // expects.
    if (list.count == 0) return 0;
    info |= bit;
    for (size_t i = 0; i < list.count && i < N; ++i) {
        std::array<uint8_t, W> e = list.entries[i];
        // The bit is recomputed from the position, so edited lists stay readable: of three entries
        // the first two get DESC_MORE and the last loses it.
        e[0] = uint8_t(i + 1 < list.count ? e[0] | DESC_MORE : e[0] & ~DESC_MORE);
        w.bytes(e.data(), W);
    }
    return size_t(list.count) * W;
}

void build_board_record(block_writer& w, const board_state& s) {
    size_t start = w.at;
    w.bytes(s.record_header.data(), 4);
    std::array<uint8_t, 8> flags;
    std::memcpy(flags.data(), &s.record_header[4], 8);
    // Clears the top bit only; the 0x04 set by prepare_update passes through.
    flags[RECORD_UPDATE_FLAGS - 4] &= 0x7F;
    w.bytes(flags.data(), 8);
    uint16_t mask = disabled_mask(s);
    for (int k = 0; k < s.function_count; ++k) {
        const function_resources& f = s.functions[size_t(k)];
        size_t fn = w.at;
        // Size and info are not known yet, so zeros hold their places until the chains are
        // written.
        w.word(0);
        w.byte(1);
        w.byte(f.selection);
        w.byte(0);
        uint8_t info = s.update_mode == UPDATE_MODE ? FI_UPDATED : 0;
        // Counts the three bytes just written after the size word; a function without resources
        // therefore takes 5 bytes in all.
        size_t size = 3;
        // A disabled function keeps its header, so the functions after it keep their numbers in
        // the mask, but loses its resources unless update_mode is 1.
        if (!((mask >> k) & 1) || s.update_mode == 1) {
            size += put_chain(w, f.memory, FI_MEMORY, info);
            size += put_chain(w, f.irq, FI_IRQ, info);
            size += put_chain(w, f.dma, FI_DMA, info);
            size += put_chain(w, f.io, FI_IO, info);
            size += put_chain(w, f.port_init, FI_PORT_INIT, info);
        }
        // After an overflow the remembered places may not have been written, so nothing is
        // patched.
        if (w.overflow) return;
        put_word(&w.out[fn], uint16_t(size));
        w.out[fn + 4] = info;
    }
    if (s.update_mode == UPDATE_MODE) w.bytes(s.closing_function.data(), CLOSING_FUNCTION_BYTES);
    w.word(0);
    w.word(0);
    if (!w.overflow) put_word(&w.out[start], uint16_t(w.at - start));
}

}  // namespace

uint16_t disabled_mask(const board_state& b) { return word_at(&b.closing_function[CLOSING_DISABLED_MASK]); }

void set_disabled(board_state& b, int device, bool disabled) {
    uint16_t mask = disabled_mask(b);
    // Device numbers 0 to 15 fit the mask: device 3 gives 0x0008.
    uint16_t bit = uint16_t(1u << device);
    put_word(&b.closing_function[CLOSING_DISABLED_MASK], uint16_t(disabled ? mask | bit : mask & ~bit));
}

// Call before rebuild_block: this mode makes it mark the functions as updated and write the
// closing function with its disabled mask.
void prepare_update(board_state& b) {
    b.update_mode = UPDATE_MODE;
    b.record_header[RECORD_UPDATE_FLAGS] |= 0x04;
}

load_result parse_board_functions(const escd_buffer& block, uint32_t id, board_state& out) {
    load_result result = LOAD_NO_RECORD;
    bool whole = walk_records(block, [&](size_t at, size_t size) {
        // The first record with the id wins; later duplicates are not looked at, whereas
        // rebuild_block replaces every match.
        if (dword_at(&block[at + 4]) != id) return true;
        result = load_record(block, at, at + size, out);
        return false;
    });
    return whole ? result : LOAD_MALFORMED;
}

// Returns the new size with checksum, or 0 on a malformed or overfull block, when `out` is partly
// written. The buffers must be different, because a record that grows would overwrite input not
// yet read. An id that is not found still yields a full copy.
size_t rebuild_block(const escd_buffer& in, uint32_t id, const board_state& state, escd_buffer& out) {
    block_writer w{out};
    w.bytes(in.data(), BLOCK_HEADER_BYTES);
    bool whole = walk_records(in, [&](size_t at, size_t size) {
        if (dword_at(&in[at + 4]) == id)
            build_board_record(w, state);
        else
            w.bytes(&in[at], size);
        return !w.overflow;
    });
    if (!whole || w.overflow) return 0;
    uint16_t size = uint16_t(w.at + 2);
    // The size must be stored before the checksum is taken, since its bytes are part of the sum.
    put_word(out.data(), size);
    put_word(&out[w.at], escd_checksum(size, out.data()));
    return size;
}

// Negates the 16-bit sum of all bytes but the last two, so sum plus checksum is 0 modulo 65536: a
// sum of 0x0123 gives 0xFEDD. The test on n keeps sizes below 2 from wrapping to a huge count.
uint16_t escd_checksum(uint16_t n, const uint8_t* block) {
    uint16_t sum = 0;
    for (size_t i = 0; n >= 2 && i < size_t(n - 2); ++i) sum = uint16_t(sum + block[i]);
    return uint16_t(0x10000 - sum);
}

}  // namespace escdfix
