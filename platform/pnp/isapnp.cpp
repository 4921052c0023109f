/*
 * Turns bytes written to the two Plug-and-Play ports into configuration calls on the cards of the
 * bus. One port latches a register number; the other sends its byte to that register of each card,
 * and the card's state decides whether it listens. The bus keeps the latch and each card's state,
 * while the resource values stay with the card and are reached through its callbacks.
 */
#include "platform/pnp/isapnp.h"

#include "platform/core/machine.h"

namespace pc {

namespace {

constexpr int IO_DESCRIPTORS = 3;  // what a card's device record holds
constexpr int DMA_DESCRIPTORS = 2;
constexpr uint8_t IRQ_MASK = 0x0F;
constexpr uint8_t DMA_MASK = 0x07;

bool in_range(uint8_t reg, uint8_t first, int count) { return reg >= first && reg < first + count; }

// A register of the selected logical device; false when `reg` names none the card keeps.
bool write_device_register(card_resources& r, uint8_t reg, uint8_t v) {
    if (reg == PNP_REG_ACTIVATE) {
        r.active = v & PNP_ACTIVATE_ON;
    } else if (in_range(reg, PNP_REG_IO_BASE_HIGH0, 2 * IO_DESCRIPTORS)) {
        // The registers pair up as high byte then low byte: 63h gives (63h - 60h) / 2 = 1 and is
        // odd, so it sets the low byte of io[1] and keeps the high one.
        uint16_t& io = r.io[size_t((reg - PNP_REG_IO_BASE_HIGH0) / 2)];
        bool high = (reg - PNP_REG_IO_BASE_HIGH0) % 2 == 0;
        io = high ? uint16_t((io & 0x00FF) | (v << 8)) : uint16_t((io & 0xFF00) | v);
    } else if (reg == PNP_REG_IRQ0) {
        r.irq = uint8_t(v & IRQ_MASK);
    } else if (in_range(reg, PNP_REG_DMA0, DMA_DESCRIPTORS)) {
        r.dma[size_t(reg - PNP_REG_DMA0)] = uint8_t(v & DMA_MASK);
    } else {
        return false;
    }
    return true;
}

void write_card(isapnp_card& c, uint8_t reg, uint8_t v) {
    if (!c.ops.accepts_writes()) return;
    switch (reg) {
    case PNP_REG_CONFIG_CONTROL:
        if (v & PNP_CONFIG_WAIT_FOR_KEY) c.state = isapnp_card_state::wait_for_key;
        return;
    case PNP_REG_WAKE: {
        // Without isolation a card that has no number yet can only be reached this way.
        uint8_t csn = c.ops.csn();
        c.state = v == csn || csn == 0 ? isapnp_card_state::config : isapnp_card_state::sleep;
        return;
    }
    default: break;
    }
    // Wait for Key and Wake are handled above this test because they change the state; behind it,
    // a sleeping card could not be woken.
    if (c.state != isapnp_card_state::config) return;
    if (reg == PNP_REG_CSN) {
        c.ops.set_csn(v);
        return;
    }
    if (reg == PNP_REG_LOGICAL_DEVICE) {
        c.logical_device = v;
        return;
    }
    if (c.logical_device >= c.ops.logical_devices) return;
    // Each byte is a read-modify-write of the whole device, so the card is configured after every
    // half of a port base: moving 0220h to 0330h high byte first passes through 0320h.
    card_resources r = c.ops.resources(c.logical_device);
    if (write_device_register(r, reg, v)) c.ops.configure(c.logical_device, r);
}

}  // namespace

isa_pnp_bus& attach_isapnp(machine& m) {
    m.isapnp = make_owned(new isa_pnp_bus);
    isa_pnp_bus& bus = *m.isapnp;
    bus.m = &m;
    bus.address_port = m.ports.claim(ISAPNP_ADDRESS_PORT, 1,
                                     port_handlers{nullptr, [&bus](uint16_t, uint8_t v) { bus.address = v; }});
    bus.write_data_port = m.ports.claim(
        ISAPNP_WRITE_DATA_PORT, 1, port_handlers{nullptr, [&bus](uint16_t, uint8_t v) { isapnp_write_data(bus, v); }});
    return bus;
}

void isapnp_write_data(isa_pnp_bus& bus, uint8_t value) {
    for (auto& c : bus.cards) write_card(c, bus.address, value);
}

void isapnp_add_card(isa_pnp_bus& bus, const isapnp_card_ops& ops) { bus.cards.push_back(isapnp_card{ops}); }

isapnp_card_ops sound_card_isapnp_ops(sound_card& card) {
    isapnp_card_ops ops;
    ops.accepts_writes = [&card] { return sound_card_pnp_write_mode(card); };
    ops.csn = [&card] { return sound_card_csn(card); };
    ops.set_csn = [&card](uint8_t csn) { sound_card_set_csn(card, csn); };
    ops.logical_devices = CARD_LOGICAL_DEVICES;
    ops.resources = [&card](int n) { return card.res[size_t(n)]; };
    ops.configure = [&card](int n, const card_resources& r) { sound_card_configure(card, n, r); };
    return ops;
}

}  // namespace pc
