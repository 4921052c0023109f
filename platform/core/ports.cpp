#include "platform/core/ports.h"

namespace pc {

port_handle& port_handle::operator=(port_handle&& o) noexcept {
    if (this != &o) {
        release();
        bus_ = o.bus_;
        id_ = o.id_;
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
    uint64_t id = next_id++;
    ranges.push_front(range{id, uint16_t(base & mask), count, mask, std::move(h)});
    return port_handle(this, id);
}

void port_bus::release(uint64_t id) {
    ranges.remove_if([id](const range& r) { return r.id == id; });
}

port_bus::range* port_bus::find(uint16_t port) {
    for (auto& r : ranges) {
        uint16_t p = uint16_t(port & r.decode_mask);
        if (p >= r.base && p < uint32_t(r.base) + r.count) return &r;
    }
    return nullptr;
}

uint8_t port_bus::read8(uint16_t port) {
    range* r = find(port);
    if (!r || !r->handlers.read8) return 0xFF;
    return r->handlers.read8(uint16_t(port & r->decode_mask));
}

void port_bus::write8(uint16_t port, uint8_t value) {
    range* r = find(port);
    if (r && r->handlers.write8) r->handlers.write8(uint16_t(port & r->decode_mask), value);
}

uint16_t port_bus::read16(uint16_t port) {
    range* r = find(port);
    if (r && r->handlers.read16) return r->handlers.read16(uint16_t(port & r->decode_mask));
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

}  // namespace pc
