/*
 * Models a DMA controller from two sides that share one dma_controller. The guest programs
 * addresses, counts, modes and masks through the ports; device models then call the two transfer
 * functions, which check the channel and run the same byte loop in opposite directions. The loop
 * advances the current registers and sets the status and mask that the port side reads back.
 * Because those registers persist between calls, a device can move one programmed block in several
 * pieces.
 */
#include "platform/chipset/dma.h"

#include "platform/core/machine.h"

namespace pc {

namespace {

constexpr uint16_t DMA_PAGE_PORT_FIRST = 0x81;

// Ports 0 to 7 pair up by channel, even for address and odd for count, so port 5 is channel 2's
// count. One flip-flop serves all channels and both directions, so a lone byte access shifts the
// order of the next one until it is cleared.
uint8_t read_controller(dma_controller& d, uint16_t port) {
    if (port < DMA_STATUS_COMMAND) {
        const dma_channel& c = d.channel[port >> 1];
        uint16_t v = (port & 1) ? c.current_count : c.current_address;
        bool high = d.flip_flop_high;
        d.flip_flop_high = !high;
        return uint8_t(high ? v >> 8 : v);
    }
    if (port == DMA_STATUS_COMMAND) {
        uint8_t s = d.status;
        // Reading clears the terminal count bits, so each completion is reported once.
        d.status = 0;
        return s;
    }
    return 0xFF;
}

void write_word_byte(uint16_t& reg, bool high, uint8_t v) {
    // Replaces one half and keeps the other: 1234h with a high byte of 56h becomes 5634h.
    reg = high ? uint16_t((reg & 0x00FF) | (v << 8)) : uint16_t((reg & 0xFF00) | v);
}

void write_controller(dma_controller& d, uint16_t port, uint8_t v) {
    if (port < DMA_STATUS_COMMAND) {
        dma_channel& c = d.channel[port >> 1];
        bool high = d.flip_flop_high;
        d.flip_flop_high = !high;
        // Programming writes the base and the current register together.
        if (port & 1) {
            write_word_byte(c.base_count, high, v);
            c.current_count = c.base_count;
        } else {
            write_word_byte(c.base_address, high, v);
            c.current_address = c.base_address;
        }
        return;
    }
    switch (port) {
    case DMA_STATUS_COMMAND: d.command = v; break;
    case DMA_SINGLE_MASK: d.channel[v & DMA_CHANNEL_BITS].masked = v & DMA_MASK_SET; break;
    case DMA_MODE: d.channel[v & DMA_CHANNEL_BITS].mode = v; break;
    case DMA_CLEAR_FLIP_FLOP: d.flip_flop_high = false; break;
    case DMA_MASTER_CLEAR:
        for (auto& c : d.channel) c.masked = true;
        d.flip_flop_high = false;
        d.status = 0;
        d.command = 0;
        break;
    case DMA_CLEAR_MASKS:
        for (auto& c : d.channel) c.masked = false;
        break;
    case DMA_ALL_MASK:
        // Bit n masks channel n, so 0Eh leaves only channel 0 open.
        for (int n = 0; n < 4; ++n) d.channel[n].masked = v & (1u << n);
        break;
    default: break;  // request register: no software-requested transfers
    }
}

uint8_t& page_latch(dma_controller& d, uint16_t port) { return d.page_ports[port - DMA_PAGE_PORT_FIRST]; }

// The channel a device may use in the given direction, or null.
dma_channel* usable_channel(machine& m, int channel, uint8_t transfer) {
    if (!m.dma || channel < 0 || channel > 3) return nullptr;
    dma_channel& c = m.dma->channel[channel];
    // The mode must match the requested direction exactly; a channel set to another transfer type
    // is refused by both device calls.
    if (c.masked || (c.mode & DMA_MODE_TRANSFER) != transfer) return nullptr;
    return &c;
}

// Moves up to max_bytes, one byte at a time as the 8237 does: the address wraps
// inside its 64 KB page (the page register never carries) and the transfer ends
// when the count passes 0.
template <typename MoveByte>
int transfer(machine& m, int channel, dma_channel& c, int max_bytes, bool* terminal_count, MoveByte move) {
    if (terminal_count) *terminal_count = false;
    uint8_t page = page_latch(*m.dma, DMA_PAGE_PORTS[channel]);
    int moved = 0;
    while (moved < max_bytes) {
        // The page is joined on here and not added into the 16-bit address: page 02h with FFFFh
        // reaches 2FFFFh, and the next incrementing byte is at 20000h.
        move(uint32_t(page) << 16 | c.current_address, moved);
        ++moved;
        c.current_address = uint16_t(c.mode & DMA_MODE_DECREMENT ? c.current_address - 1 : c.current_address + 1);
        // The test sees the count before the decrement, so a programmed count of N moves N + 1
        // bytes, and a count of 0 moves one.
        if (c.current_count-- != 0) continue;
        m.dma->status |= uint8_t(1u << channel);
        if (terminal_count) *terminal_count = true;
        if (c.mode & DMA_MODE_AUTO_INIT) {
            c.current_address = c.base_address;
            c.current_count = c.base_count;
        } else {
            c.masked = true;
        }
        // The call ends here even with auto-init, so a single call does not run on into the
        // reloaded block. The caller may get fewer bytes than it asked for and must call again for
        // more.
        break;
    }
    return moved;
}

}  // namespace

void attach_dma(machine& m) {
    auto* d = new dma_controller;
    d->controller_ports = m.ports.claim(0x00, 0x10, port_handlers{
        [d](uint16_t port) { return read_controller(*d, port); },
        [d](uint16_t port, uint8_t v) { write_controller(*d, port, v); }});
    d->page_port_handle = m.ports.claim(DMA_PAGE_PORT_FIRST, uint16_t(d->page_ports.size()), port_handlers{
        [d](uint16_t port) { return page_latch(*d, port); },
        [d](uint16_t port, uint8_t v) {
            page_latch(*d, port) = v;
        }});
    m.dma = make_owned(d);
}

int dma_transfer_to_device(machine& m, int channel, uint8_t* out, int max_bytes, bool* terminal_count) {
    dma_channel* c = usable_channel(m, channel, DMA_TRANSFER_READ);
    // A refused transfer still writes false to terminal_count, so the caller can read it whatever
    // the result.
    if (!c) {
        if (terminal_count) *terminal_count = false;
        return 0;
    }
    return transfer(m, channel, *c, max_bytes, terminal_count,
                    [&](uint32_t lin, int i) { out[i] = m.mem.rd8(lin); });
}

int dma_transfer_from_device(machine& m, int channel, const uint8_t* in, int max_bytes, bool* terminal_count) {
    dma_channel* c = usable_channel(m, channel, DMA_TRANSFER_WRITE);
    if (!c) {
        if (terminal_count) *terminal_count = false;
        return 0;
    }
    return transfer(m, channel, *c, max_bytes, terminal_count,
                    [&](uint32_t lin, int i) { m.mem.wr8(lin, in[i]); });
}

// Looks at the mask alone; the direction is checked when a transfer is made.
bool dma_channel_ready(const machine& m, int channel) {
    return m.dma && channel >= 0 && channel <= 3 && !m.dma->channel[channel].masked;
}

}  // namespace pc
