/*
 * Turns the raw hand-off bytes into a handoff_record and merges that record into the functions
 * loaded from the card's board record. parse_handoff comes first, because it limits the counts
 * that apply_handoff_resources uses as loop bounds. handoff_is_update then tells whether the
 * record is one to apply.
 */
#include "escdfix/handoff_record.h"

#include <span>

#include "platform/realmode/record_field.h"
#include "setup/handoff_layout.h"

namespace escdfix {

namespace {

namespace hl = setup::handoff_layout;

// Compares in 32 bits before narrowing: with a limit of 6, a count of 256 gives 6, where a plain
// cast would give 0.
uint8_t limited(uint32_t count, int limit) { return uint8_t(count < uint32_t(limit) ? count : uint32_t(limit)); }

}  // namespace

bool parse_handoff(const uint8_t* bytes, size_t n, handoff_record& out) {
    // Extra bytes are ignored; on too few, out stays as it was.
    if (n < HANDOFF_BYTES) return false;
    std::span<const uint8_t> rec(bytes, HANDOFF_BYTES);
    handoff_record r;
    r.signature_1 = uint16_t(pc::get_field(rec, hl::signature_1));
    r.signature_2 = uint16_t(pc::get_field(rec, hl::signature_2));
    r.card_id = pc::get_field(rec, hl::card_id);
    r.mode = uint16_t(pc::get_field(rec, hl::mode));
    // Outside input: the counts never reach past the entries the record holds.
    r.devices = limited(pc::get_field(rec, hl::devices), HANDOFF_DEVICES);
    r.io_count = limited(pc::get_field(rec, hl::io_count), HANDOFF_IO);
    r.irq_count = limited(pc::get_field(rec, hl::irq_count), HANDOFF_IRQS);
    r.dma_count = limited(pc::get_field(rec, hl::dma_count), HANDOFF_DMAS);
    for (int d = 0; d < HANDOFF_DEVICES; ++d) {
        uint16_t e = hl::entry(d);
        handoff_device& dev = r.device[size_t(d)];
        dev.state = uint8_t(pc::get_field(rec, hl::state(e)));
        for (int j = 0; j < HANDOFF_IO; ++j) {
            dev.io_base[size_t(j)] = uint16_t(pc::get_field(rec, hl::io_base(e, j)));
            dev.io_length[size_t(j)] = uint8_t(pc::get_field(rec, hl::io_length(e, j)));
        }
        dev.irq = uint8_t(pc::get_field(rec, hl::irq(e)));
        for (int j = 0; j < HANDOFF_DMAS; ++j) dev.dma[size_t(j)] = uint8_t(pc::get_field(rec, hl::dma(e, j)));
    }
    out = r;
    return true;
}

bool handoff_is_update(const handoff_record& r) {
    return r.signature_1 == HANDOFF_SIGNATURE_1 && r.signature_2 == HANDOFF_SIGNATURE_2 &&
           r.mode == HANDOFF_MODE_UPDATE;
}

void apply_handoff_resources(const handoff_record& r, board_state& b) {
    for (int d = 0; d < r.devices && d < CARD_FUNCTIONS; ++d) {
        const handoff_device& dev = r.device[size_t(d)];
        function_resources& f = b.functions[size_t(d)];
        // Only the counts go to zero. The entry bytes stay, and the masks below keep some of their
        // old bits. port_init is left as loaded.
        f.memory.count = f.irq.count = f.dma.count = f.io.count = 0;
        if (dev.state == 0) {
            set_disabled(b, d, true);
            continue;
        }
        f.selection = uint8_t(dev.state - 1);
        set_disabled(b, d, false);
        for (int j = 0; j < r.irq_count && dev.irq != NO_IRQ; ++j) {
            auto& e = f.irq.entries[f.irq.count++];
            // Bits 7 and 4 stay as loaded: 0x85 with IRQ 10 becomes 0x8A.
            e[0] = uint8_t((e[0] & ~0x6F) | (dev.irq & 0x0F));  // level-triggered and shared off
        }
        // The first NO_IO ends the list, even if a later slot is filled.
        for (int j = 0; j < r.io_count && dev.io_base[size_t(j)] != NO_IO; ++j) {
            auto& e = f.io.entries[f.io.count++];
            // The length is stored less one in five bits, so 16 ports give 0x0F. Bits 7 and 5 stay
            // as loaded.
            e[0] = uint8_t((e[0] & ~0x5F) | ((dev.io_length[size_t(j)] - 1) & 0x1F));
            e[1] = uint8_t(dev.io_base[size_t(j)]);
            e[2] = uint8_t(dev.io_base[size_t(j)] >> 8);
        }
        for (int j = 0; j < r.dma_count && dev.dma[size_t(j)] != NO_DMA; ++j) {
            auto& e = f.dma.entries[f.dma.count++];
            // The channel goes into bits 0 to 2 and bit 6 is cleared; the other bits stay as
            // loaded.
            e[0] = uint8_t((e[0] & ~0x47) | (dev.dma[size_t(j)] & 0x07));
            e[1] = uint8_t(e[1] & ~0x3C);
        }
    }
    b.closing_function[CLOSING_CLEARED_WORD] = 0;
    b.closing_function[CLOSING_CLEARED_WORD + 1] = 0;
}

}  // namespace escdfix
