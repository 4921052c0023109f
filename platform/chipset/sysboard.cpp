/*
 * Backs an index/data port pair with a system_board owned by the machine: writing the index
 * selects which register the data port then reads or writes.
 */
#include "platform/chipset/sysboard.h"

#include "platform/core/machine.h"

namespace pc {

void attach_sysboard(machine& m) {
    auto* b = new system_board;
    b->ports = m.ports.claim(SYSBOARD_INDEX, 2, port_handlers{
        [b](uint16_t port) -> uint8_t { return port == SYSBOARD_DATA ? b->regs[b->index] : 0xFF; },
        [b](uint16_t port, uint8_t v) {
            b->log.push_back({port, v});
            if (port == SYSBOARD_INDEX) b->index = v;
            else b->regs[b->index] = v;
        }});
    m.sysboard = make_owned(b);
}

}  // namespace pc
