// A test machine with the sound card on the ISA Plug-and-Play ports, the card
// layers reset, and a record of every Plug-and-Play write with the chip's
// write mode as the byte arrived.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/pnp/isapnp.h"
#include "platform/sound/card.h"
#include "setup/card.h"
#include "setup/chip.h"
#include "setup/nonpnp/isapnp_prog.h"
#include "tests/support/machine_fixture.h"

namespace nonpnp_test {

struct pnp_write {
    uint8_t reg;
    uint8_t value;
    bool write_mode;
};

struct nonpnp_machine {
    kit_test::test_machine tm;
    std::vector<pnp_write> writes;
    pc::port_handle spy;  // over the bus's WRITE_DATA port, handing every byte on

    explicit nonpnp_machine(const pc::sound_card_settings& s = {}) {
        setup::chip = setup::chip_state{};
        setup::card_opts = setup::card_options{};
        setup::card = setup::card_settings{};
        setup::nonpnp::edition = setup::nonpnp::edition_state{};
        pc::attach_sound_card(tm.m, s);
        pc::isa_pnp_bus& bus = pc::attach_isapnp(tm.m);
        pc::isapnp_add_card(bus, pc::sound_card_isapnp_ops(*tm.m.card));
        spy = tm.m.ports.claim(pc::ISAPNP_WRITE_DATA_PORT, 1,
                               pc::port_handlers{nullptr, [this, &bus](uint16_t, uint8_t v) {
                                   writes.push_back({bus.address, v, pc::sound_card_pnp_write_mode(card())});
                                   pc::isapnp_write_data(bus, v);
                               }});
        pc::run_for(tm.m, 10 * pc::NS_PER_MS);
    }
    pc::sound_card& card() { return *tm.m.card; }
    uint8_t reg(int n) { return pc::sound_card_config_register(card(), n); }
    const pc::card_resources& device(int n) { return card().res[size_t(n)]; }
};

}  // namespace nonpnp_test
