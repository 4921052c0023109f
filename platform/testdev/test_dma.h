// A device for the platform's own tests ([test] dma_device = yes): it takes a
// block from memory on DMA channel 1 and raises IRQ 5 at terminal count, so a
// program can check DMA and interrupt delivery end to end.
#pragma once
#include <cstdint>

#include "platform/core/clock.h"
#include "platform/core/ports.h"

namespace pc {

struct machine;

enum test_dma_port : uint16_t {
    TEST_DMA_COMMAND = 0x2E0,  // w: 01h start pulling, 02h acknowledge (lowers IRQ 5); r: status
    TEST_DMA_SUM = 0x2E1,      // r: low byte of the sum of the bytes received
    TEST_DMA_COUNT_LOW = 0x2E2,  // r: bytes received, low byte
    TEST_DMA_COUNT_HIGH = 0x2E3, // r: bytes received, high byte
};
constexpr uint8_t TEST_DMA_START = 0x01;
constexpr uint8_t TEST_DMA_ACK = 0x02;
constexpr uint8_t TEST_DMA_STATUS_BUSY = 0x01;
constexpr uint8_t TEST_DMA_STATUS_DONE = 0x02;
constexpr int TEST_DMA_CHANNEL = 1;
constexpr int TEST_DMA_IRQ = 5;
constexpr int TEST_DMA_BLOCK_BYTES = 64;
constexpr sim_ns TEST_DMA_BLOCK_NS = 100 * NS_PER_US;

struct test_dma_device {
    machine* m = nullptr;
    bool busy = false;
    bool done = false;
    uint8_t sum = 0;
    uint16_t count = 0;
    event_handle next_block;
    port_handle ports;
};

void attach_test_dma_device(machine& m);

}  // namespace pc
