// A DOS machine whose configuration manager lists the card as a test sets it.
#pragma once
#include "platform/pnp/services.h"
#include "setup/pnp_client.h"
#include "tests/support/machine_fixture.h"

namespace pnp_test {

inline pc::card_device_resources device(std::vector<pc::io_range> io, std::vector<uint8_t> irq = {},
                                        std::vector<uint8_t> dma = {}) {
    return {true, std::move(io), std::move(irq), std::move(dma)};
}

// The card as the client would place it on an empty machine: nothing to move.
inline pc::pnp_card_resources card_at_first_picks() {
    pc::pnp_card_resources r = pc::default_card_resources();
    r[0] = device({{0x220, 16}, {0x130, 8}, {0x380, 12}}, {7}, {1});
    return r;
}

inline pc::pnp_node other(std::vector<pc::io_range> io, std::vector<uint8_t> irq = {}, std::vector<uint8_t> dma = {}) {
    return {0x0000D041, 0, pc::NODE_CONFIGURED, std::move(io), std::move(irq), std::move(dma)};
}

struct pnp_machine {
    explicit pnp_machine(const pc::pnp_config& config = {}) {
        pc::attach_pnp(tm.m, config);
        setup::reset_pnp_client();
    }
    kit_test::test_machine tm;
};

}  // namespace pnp_test
