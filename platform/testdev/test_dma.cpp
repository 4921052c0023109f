/*
 * Simulates a device that pulls a memory block over DMA in timed pieces and signals completion by
 * interrupt. A start command clears the totals and schedules the first piece; each piece adds its
 * bytes to the totals and schedules the next until the DMA controller reports terminal count. The
 * program can wait for the interrupt or poll the status port, then read the sum and count.
 */
#include "platform/testdev/test_dma.h"

#include <memory>

#include "platform/chipset/dma.h"
#include "platform/core/machine.h"

namespace pc {

namespace {

void pull_block(test_dma_device& d) {
    uint8_t block[TEST_DMA_BLOCK_BYTES];
    bool terminal = false;
    int n = dma_transfer_to_device(*d.m, TEST_DMA_CHANNEL, block, TEST_DMA_BLOCK_BYTES, &terminal);
    // The sum wraps at 256: 0xFF plus 0x02 leaves 0x01.
    for (int i = 0; i < n; ++i) d.sum = uint8_t(d.sum + block[i]);
    d.count = uint16_t(d.count + n);
    if (terminal) {
        d.busy = false;
        d.done = true;
        raise_irq(*d.m, TEST_DMA_IRQ);
        return;
    }
    // A masked channel holds the transfer until the program unmasks it.
    d.next_block = d.m->clock.schedule_in(TEST_DMA_BLOCK_NS, [&d] { pull_block(d); });
}

uint8_t read_port(test_dma_device& d, uint16_t port) {
    switch (port) {
    case TEST_DMA_COMMAND: return uint8_t((d.busy ? TEST_DMA_STATUS_BUSY : 0) | (d.done ? TEST_DMA_STATUS_DONE : 0));
    case TEST_DMA_SUM: return d.sum;
    case TEST_DMA_COUNT_LOW: return uint8_t(d.count);
    case TEST_DMA_COUNT_HIGH: return uint8_t(d.count >> 8);
    default: return 0xFF;
    }
}

void write_port(test_dma_device& d, uint16_t port, uint8_t value) {
    if (port != TEST_DMA_COMMAND) return;
    if (value == TEST_DMA_START) {
        d.busy = true;
        d.done = false;
        d.sum = 0;
        d.count = 0;
        d.next_block = d.m->clock.schedule_in(TEST_DMA_BLOCK_NS, [&d] { pull_block(d); });
    } else if (value == TEST_DMA_ACK) {
        // Acknowledging leaves the sum and count readable until the next start.
        d.done = false;
        lower_irq(*d.m, TEST_DMA_IRQ);
    }
}

}  // namespace

void attach_test_dma_device(machine& m) {
    auto d = std::make_shared<test_dma_device>();
    d->m = &m;
    // The handlers and timer events use a plain pointer; the shared pointer stored in the
    // machine's extras keeps the device alive for them.
    test_dma_device* p = d.get();
    port_handlers h;
    h.read8 = [p](uint16_t port) { return read_port(*p, port); };
    h.write8 = [p](uint16_t port, uint8_t v) { write_port(*p, port, v); };
    d->ports = m.ports.claim(TEST_DMA_COMMAND, 4, h);
    m.extras.push_back(d);
}

}  // namespace pc
