// The hand-off record and file, and what happens when escdfix cannot run.
#include <gtest/gtest.h>

#include "setup/handoff.h"
#include "tests/setup_pnp/pnp_machine.h"

namespace {

using namespace setup;

TEST(Handoff, RecordCarriesTheProposedTableByteForByte) {
    pnp_device_table t{};
    t[0].state = 1;
    t[0].io_base = {0x220, 0x530, 0x380};
    t[0].io_length = {16, 8, 12};
    t[0].irq = 5;
    t[0].dma = {1, PNP_NONE};  // a single DMA channel
    t[3].state = 2;
    t[3].io_base = {0x100, 0x110, PNP_NO_IO};
    t[3].io_length = {2, 8, 0};
    t[3].irq = 15;
    // the others released: state 0, no ranges, no IRQ, no DMA
    pnp_update_record r = build_pnp_update_record(t);
    std::vector<uint8_t> want = {0x50, 0x43, 0x20, 0x57, 0x69, 0x94, 0x06, 0x17, 0x10, 0x00, 6, 3, 1, 2};
    auto entry = [&](std::initializer_list<uint8_t> e) { want.insert(want.end(), e); };
    entry({1, 0x20, 0x02, 0x30, 0x05, 0x80, 0x03, 16, 8, 12, 5, 1, 0xFF});
    entry({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF});
    entry({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF});
    entry({2, 0x00, 0x01, 0x10, 0x01, 0xFF, 0xFF, 2, 8, 0, 15, 0xFF, 0xFF});
    entry({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF});
    entry({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(want.size(), PNP_UPDATE_RECORD_BYTES);
    EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.end()), want);
}

}  // namespace
