/*
 * Routes each port access to the handlers of the device range that answers there. ranges_ owns the
 * claims, newest first, and owner_ holds for each port a raw pointer into that list, which works
 * because list nodes do not move when others come and go. claim overwrites the map at its ports,
 * and releasing the handle hands them to the next newest claimant. Wide and block accesses use a
 * device's own handler if it has one and otherwise break down into smaller ones.
 */
#include "platform/core/ports.h"

#include <cstdint>

namespace pc {

bool port_bus::answers(const range& r, uint32_t port) {
    uint16_t p = uint16_t(port & r.decode_mask);
    return p >= r.base && p < uint32_t(r.base) + r.count;
}

template <typename Fn>
void port_bus::for_each_port(const range& r, Fn fn) {
    // Ten decoded bits give a step of 400h and so 64 aliases; a full decode gives 10000h and a
    // single pass.
    uint32_t alias_step = uint32_t(r.decode_mask) + 1;
    for (uint32_t alias = 0; alias < 0x10000; alias += alias_step)
        for (uint32_t i = 0; i < r.count; ++i) {
            uint32_t p = alias + r.base + i;
            // Drops ports that run past the decoded space: base 3FEh with count 4 and ten bits
            // reaches 400h, which masks to 0 and is outside the range.
            if (p < 0x10000 && answers(r, p)) fn(uint16_t(p));
        }
}

port_handle& port_handle::operator=(port_handle&& o) noexcept {
    if (this != &o) {
        release();
        bus_ = o.bus_;
        id_ = o.id_;
        // The source must forget the bus, or its destructor would release the range now held here.
        o.bus_ = nullptr;
    }
    return *this;
}

void port_handle::release() {
    if (bus_) bus_->release(id_);
    bus_ = nullptr;
}

port_handle port_bus::claim(uint16_t base, uint16_t count, port_handlers h, unsigned decode_bits) {
    uint16_t mask = decode_bits >= 16 ? 0xFFFF : uint16_t((1u << decode_bits) - 1);
    uint64_t id = next_id_++;
    ranges_.push_front(range{id, uint16_t(base & mask), count, mask, std::move(h)});
    range* r = &ranges_.front();
    for_each_port(*r, [&](uint16_t p) { (*owner_)[p] = r; });
    return port_handle(this, id);
}

void port_bus::release(uint64_t id) {
    for (auto it = ranges_.begin(); it != ranges_.end(); ++it) {
        if (it->id != id) continue;
        // Taken off the list before refill, so the search cannot pick the departing range again,
        // while its base, count and mask still tell which ports to hand on.
        range gone = std::move(*it);
        ranges_.erase(it);
        refill(gone);
        return;
    }
}

// After a release: each port the range held goes to the newest range still
// answering there, if any.
void port_bus::refill(const range& gone) {
    for_each_port(gone, [&](uint16_t p) {
        range* next = nullptr;
        for (auto& r : ranges_)
            if (answers(r, p)) {
                next = &r;
                break;
            }
        (*owner_)[p] = next;
    });
}

uint8_t port_bus::read8(uint16_t port) {
    range* r = find(port);
    if (!r || !r->handlers.read8) return 0xFF;
    // Handlers see the port without its alias bits: a ten-bit device accessed at 0620h is called
    // with 0220h.
    return r->handlers.read8(uint16_t(port & r->decode_mask));
}

void port_bus::write8(uint16_t port, uint8_t value) {
    range* r = find(port);
    if (r && r->handlers.write8) r->handlers.write8(uint16_t(port & r->decode_mask), value);
}

uint16_t port_bus::read16(uint16_t port) {
    range* r = find(port);
    if (r && r->handlers.read16) return r->handlers.read16(uint16_t(port & r->decode_mask));
    // Each byte is looked up separately, so the high one may come from another device; after port
    // FFFFh follows port 0.
    return uint16_t(read8(port) | (read8(uint16_t(port + 1)) << 8));
}

void port_bus::write16(uint16_t port, uint16_t value) {
    range* r = find(port);
    if (r && r->handlers.write16) {
        r->handlers.write16(uint16_t(port & r->decode_mask), value);
        return;
    }
    write8(port, uint8_t(value));
    write8(uint16_t(port + 1), uint8_t(value >> 8));
}

void port_bus::read_block16(uint16_t port, uint16_t* words, size_t count) {
    range* r = find(port);
    if (r && r->handlers.read_block16) {
        r->handlers.read_block16(uint16_t(port & r->decode_mask), words, count);
        return;
    }
    // The port stays the same for the whole block; only the memory side advances.
    for (size_t i = 0; i < count; ++i) words[i] = read16(port);
}

void port_bus::write_block16(uint16_t port, const uint16_t* words, size_t count) {
    range* r = find(port);
    if (r && r->handlers.write_block16) {
        r->handlers.write_block16(uint16_t(port & r->decode_mask), words, count);
        return;
    }
    for (size_t i = 0; i < count; ++i) write16(port, words[i]);
}

size_t port_bus::quiet_words(uint16_t port, bool to_device) {
    range* r = find(port);
    if (!r) return SIZE_MAX;  // a floating bus: reads FFFFh, writes go nowhere
    // A device that does not say is given 0, so no access to it counts as free of side effects.
    return r->handlers.quiet_words ? r->handlers.quiet_words(uint16_t(port & r->decode_mask), to_device) : 0;
}

}  // namespace pc
