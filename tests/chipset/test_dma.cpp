// The 8237: a program's port sequence, then a device moving bytes through it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/chipset/dma.h"
#include "platform/core/machine.h"

namespace {

using namespace pc;

// Programs the DMA controller through its ports and then plays the device, pulling bytes out of
// memory or pushing them in. Each test calls program() to set up a channel and then asks for
// transfers, checking how many bytes moved, where they went and whether terminal count was
// reached. The machine and its controller are new for each test, so masks and counts do not carry
// over.
struct dma_fixture : ::testing::Test {
    machine m;
    void SetUp() override { attach_dma(m); }

    // What a sound program writes: mask, clear flip-flop, mode, address, count, page, unmask.
    void program(int ch, uint8_t mode, uint32_t linear, uint16_t bytes) {
        // Masked first, so that no transfer can start from a half-written address or count.
        port_out(m, DMA_SINGLE_MASK, uint8_t(DMA_MASK_SET | ch));
        // Address and count share 8-bit ports, and this flip-flop decides which half is next.
        // Clearing it makes the low byte come first.
        port_out(m, DMA_CLEAR_FLIP_FLOP, 0);
        port_out(m, DMA_MODE, uint8_t(mode | ch));
        // Channel 3, for example, has its address at port 6 and its count at port 7.
        uint16_t address_port = uint16_t(2 * ch);
        port_out(m, address_port, uint8_t(linear));
        port_out(m, address_port, uint8_t(linear >> 8));
        // The chip takes the count less one, so 6 bytes are written as 5. Zero bytes would wrap to
        // 0xFFFF, the longest transfer.
        port_out(m, uint16_t(address_port + 1), uint8_t(bytes - 1));
        port_out(m, uint16_t(address_port + 1), uint8_t((bytes - 1) >> 8));
        port_out(m, DMA_PAGE_PORTS[ch], uint8_t(linear >> 16));
        port_out(m, DMA_SINGLE_MASK, uint8_t(ch));
    }
};

// The two lowest bits stay clear because program() puts the channel number there.
constexpr uint8_t PLAY_MODE = 0x48;     // single, increment, no auto-init, memory to device
constexpr uint8_t CAPTURE_MODE = 0x44;  // the same, device to memory

TEST_F(dma_fixture, PlaybackStopsAtTerminalCountAndMasksTheChannel) {
    for (int i = 0; i < 10; ++i) m.mem.wr8(0x23456 + i, uint8_t(0xA0 + i));
    program(1, PLAY_MODE, 0x23456, 6);
    ASSERT_TRUE(dma_channel_ready(m, 1));

    uint8_t out[16] = {};
    // Starts as true so that the first, partial transfer has to clear it.
    bool tc = true;
    EXPECT_EQ(dma_transfer_to_device(m, 1, out, 4, &tc), 4);
    EXPECT_FALSE(tc);
    EXPECT_EQ(dma_transfer_to_device(m, 1, out + 4, 10, &tc), 2) << "stops at the programmed count";
    EXPECT_TRUE(tc);
    // The seventh byte must still be zero, which shows that nothing was written past the
    // programmed count.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 7), (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0}));
    EXPECT_FALSE(dma_channel_ready(m, 1));
    EXPECT_EQ(dma_transfer_to_device(m, 1, out, 4, &tc), 0);

    // The low half of the status has one terminal-count bit per channel, and channel 1 is bit 1.
    EXPECT_EQ(port_in(m, DMA_STATUS_COMMAND) & 0x0F, 0x02);
    EXPECT_EQ(port_in(m, DMA_STATUS_COMMAND) & 0x0F, 0x00) << "reading the status clears TC";
}

TEST_F(dma_fixture, CaptureWritesMemoryAndCurrentRegistersReadBack) {
    program(3, CAPTURE_MODE, 0x31000, 8);
    const uint8_t in[3] = {1, 2, 3};
    EXPECT_EQ(dma_transfer_from_device(m, 3, in, 3), 3);
    EXPECT_EQ(m.mem.rd8(0x31000), 1);
    EXPECT_EQ(m.mem.rd8(0x31002), 3);

    port_out(m, DMA_CLEAR_FLIP_FLOP, 0);
    uint16_t address = port_in(m, 6);
    address = uint16_t(address | port_in(m, 6) << 8);
    uint16_t count = port_in(m, 7);
    count = uint16_t(count | port_in(m, 7) << 8);
    // 0x1000 advanced by 3. The page, 3, is held in a separate register and does not show here.
    EXPECT_EQ(address, 0x1003);
    EXPECT_EQ(count, 4) << "8 - 1 programmed, 3 moved";
}

TEST_F(dma_fixture, AutoInitReloadsAndStaysUnmasked) {
    for (int i = 0; i < 4; ++i) m.mem.wr8(0x5000 + i, uint8_t(i + 1));
    program(0, PLAY_MODE | DMA_MODE_AUTO_INIT, 0x5000, 4);
    uint8_t out[6] = {};
    bool tc = false;
    // Six bytes are wanted but a transfer ends at terminal count, even on a channel that reloads
    // itself. The device has to ask again for the rest.
    EXPECT_EQ(dma_transfer_to_device(m, 0, out, 6, &tc), 4);
    EXPECT_TRUE(tc);
    EXPECT_TRUE(dma_channel_ready(m, 0));
    EXPECT_EQ(dma_transfer_to_device(m, 0, out + 4, 2, &tc), 2);
    EXPECT_EQ(out[4], 1) << "restarts from the base address";
}

TEST_F(dma_fixture, AddressMovesInsideItsPageEitherWay) {
    m.mem.wr8(0x2FFFF, 0x11);
    m.mem.wr8(0x20000, 0x22);
    m.mem.wr8(0x30000, 0x33);
    // The 16-bit offset goes from 0xFFFF to 0x0000 while the page stays 2. The second byte
    // therefore comes from 0x20000, and the 0x33 at 0x30000 must not appear.
    program(1, PLAY_MODE, 0x2FFFF, 2);
    uint8_t out[2] = {};
    EXPECT_EQ(dma_transfer_to_device(m, 1, out, 2), 2);
    EXPECT_EQ(out[1], 0x22) << "the page register does not carry";

    program(1, PLAY_MODE | DMA_MODE_DECREMENT, 0x20000, 2);
    EXPECT_EQ(dma_transfer_to_device(m, 1, out, 2), 2);
    EXPECT_EQ(out[0], 0x22);
    EXPECT_EQ(out[1], 0x11) << "decrementing wraps to the page's top";
}

TEST_F(dma_fixture, NothingMovesWhenMaskedOrProgrammedTheOtherWay) {
    uint8_t buf[4] = {9, 9, 9, 9};
    program(1, CAPTURE_MODE, 0x6000, 4);
    EXPECT_EQ(dma_transfer_to_device(m, 1, buf, 4), 0);
    port_out(m, DMA_ALL_MASK, 0x0F);
    EXPECT_EQ(dma_transfer_from_device(m, 1, buf, 4), 0);
    port_out(m, DMA_CLEAR_MASKS, 0);
    // The channel is not programmed again: the refused requests left its address and count as they
    // were.
    EXPECT_EQ(dma_transfer_from_device(m, 1, buf, 4), 4);
    // A master clear masks all channels, so the channel is no longer ready.
    port_out(m, DMA_MASTER_CLEAR, 0);
    EXPECT_FALSE(dma_channel_ready(m, 1));
    EXPECT_EQ(dma_transfer_from_device(m, 7, buf, 4), 0);
}

}  // namespace
