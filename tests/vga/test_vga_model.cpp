// The mode 12h adapter: write and read modes against known byte patterns, the
// palette and DAC through ports and INT 10h, retrace timing, the A0000h window
// and rendering to RGB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios/bios.h"
#include "platform/bios/video.h"
#include "platform/core/machine.h"
#include "platform/vga/vga.h"
#include "tests/support/soft_int.h"

namespace {

using namespace pc;

// The linear address of A000:0000, so WINDOW + n is byte n of each plane.
constexpr uint32_t WINDOW = 0xA0000;

// Returns the registers as the BIOS left them, so a call can set something or query it.
cpu_regs int10(machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0) {
    return kit_test::soft_int(m, 0x10, ax, bx, cx, dx, es);
}

// Each test gets a new machine already in mode 12h, with the mode set's default registers, palette
// and cleared planes as its starting point.
struct vga_fixture : ::testing::Test {
    machine m;
    void SetUp() override {
        attach_pc_chipset_and_bios(m, bios_settings{});
        int10(m, 0x0012);
    }
    vga_adapter& vga() { return *m.vga; }
    void seq(uint8_t index, uint8_t value) {
        port_out(m, VGA_SEQ_INDEX, index);
        port_out(m, VGA_SEQ_DATA, value);
    }
    void gc(uint8_t index, uint8_t value) {
        port_out(m, VGA_GC_INDEX, index);
        port_out(m, VGA_GC_DATA, value);
    }
    void attr(uint8_t index, uint8_t value) {
        // Index and data go to the same port and a flip-flop decides which is meant. Without this
        // read the index could be taken as data.
        port_in(m, VGA_INPUT_STATUS_1);  // the flip-flop to "index"
        port_out(m, VGA_ATTR_INDEX, index);
        port_out(m, VGA_ATTR_INDEX, value);
    }
    // Goes straight to the planes, past the map mask and write modes, and leaves the latches as
    // they were; a test that needs them loaded must read through the window.
    void set_planes(uint32_t offset, std::array<uint8_t, 4> bytes) {
        for (size_t p = 0; p < 4; ++p) vga().planes[p][offset] = bytes[p];
    }
    std::array<uint8_t, 4> planes_at(uint32_t offset) {
        return {vga().planes[0][offset], vga().planes[1][offset], vga().planes[2][offset], vga().planes[3][offset]};
    }
};

struct write_case {
    const char* name;
    // `rotate` is the whole data rotate register: the count in bits 0-2 and the function in bits
    // 3-4, so 08h is AND, 10h OR and 18h XOR.
    uint8_t write_mode, map_mask, set_reset, enable_set_reset, rotate, bit_mask;
    uint8_t cpu_byte;
    std::array<uint8_t, 4> before;  // the planes, loaded into the latches by a read
    std::array<uint8_t, 4> after;
};

TEST_F(vga_fixture, WriteModesCombineCpuByteSetResetLatchesAndBitMask) {
    const std::array<uint8_t, 4> B = {0x0F, 0xF0, 0x33, 0xCC};
    // In the mode 2 colour case, colour 9 sets planes 0 and 3 and clears 1 and 2, but only in the
    // bits of mask 3Ch: 0Fh becomes 3Fh, F0h C0h, 33h 03h and CCh FCh. In mode 3 the rotated CPU
    // byte is ANDed with the bit mask, and set/reset supplies the colour even with its enable
    // register at 0.
    const write_case cases[] = {
        {"mode 0 plain", 0, 0x0F, 0, 0, 0x00, 0xFF, 0xA5, B, {0xA5, 0xA5, 0xA5, 0xA5}},
        {"mode 0 map mask", 0, 0x05, 0, 0, 0x00, 0xFF, 0xA5, B, {0xA5, 0xF0, 0xA5, 0xCC}},
        {"mode 0 bit mask keeps latches", 0, 0x0F, 0, 0, 0x00, 0xF0, 0x00, B, {0x0F, 0x00, 0x03, 0x0C}},
        {"mode 0 set/reset", 0, 0x0F, 0x05, 0x0F, 0x00, 0xFF, 0x12, B, {0xFF, 0x00, 0xFF, 0x00}},
        {"mode 0 set/reset on two planes", 0, 0x0F, 0x01, 0x03, 0x00, 0xFF, 0x12, B, {0xFF, 0x00, 0x12, 0x12}},
        {"mode 0 rotate 4", 0, 0x0F, 0, 0, 0x04, 0xFF, 0x1E, B, {0xE1, 0xE1, 0xE1, 0xE1}},
        {"mode 0 AND", 0, 0x0F, 0, 0, 0x08, 0xFF, 0x3C, B, {0x0C, 0x30, 0x30, 0x0C}},
        {"mode 0 OR", 0, 0x0F, 0, 0, 0x10, 0xFF, 0x81, B, {0x8F, 0xF1, 0xB3, 0xCD}},
        {"mode 0 XOR under bit mask", 0, 0x0F, 0, 0, 0x18, 0x0F, 0xFF, B, {0x00, 0xFF, 0x3C, 0xC3}},
        {"mode 1 copies latches", 1, 0x0F, 0, 0, 0x00, 0x00, 0x00, B, B},
        {"mode 2 colour per plane", 2, 0x0F, 0, 0, 0x00, 0x3C, 0x09, B, {0x3F, 0xC0, 0x03, 0xFC}},
        {"mode 2 XOR", 2, 0x0F, 0, 0, 0x18, 0xFF, 0x01, B, {0xF0, 0xF0, 0x33, 0xCC}},
        {"mode 3 CPU byte masks set/reset", 3, 0x0F, 0x0A, 0x00, 0x00, 0xF0, 0xFF, B, {0x0F, 0xF0, 0x03, 0xFC}},
        {"mode 3 rotated byte", 3, 0x0F, 0x0F, 0x00, 0x04, 0xFF, 0x0F, B, {0xFF, 0xF0, 0xF3, 0xFC}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_planes(100, c.before);
        // Every register a case depends on is written each time, so that no case inherits a
        // setting from the one before.
        seq(SEQ_MAP_MASK, c.map_mask);
        gc(GC_SET_RESET, c.set_reset);
        gc(GC_ENABLE_SET_RESET, c.enable_set_reset);
        gc(GC_DATA_ROTATE, c.rotate);
        gc(GC_MODE, c.write_mode);
        gc(GC_BIT_MASK, c.bit_mask);
        // The value is dropped; the read is there to load the four latches, from which the write
        // takes the bits it must keep.
        m.mem.rd8(WINDOW + 100);
        m.mem.wr8(WINDOW + 100, c.cpu_byte);
        EXPECT_EQ(planes_at(100), c.after);
    }
}

TEST_F(vga_fixture, ReadModesSelectAPlaneOrCompareColours) {
    // Pixels 0-7 of the byte hold the colours 0, 1, 2, ..., 7 (plane 0 = bit 0).
    set_planes(7, {0x55, 0x33, 0x0F, 0x00});
    // Read mode 0 is still in force from the mode set, so the read returns the selected plane's
    // byte as it is.
    for (uint8_t plane = 0; plane < 4; ++plane) {
        gc(GC_READ_MAP_SELECT, plane);
        EXPECT_EQ(m.mem.rd8(WINDOW + 7), planes_at(7)[plane]) << "plane " << int(plane);
    }
    gc(GC_MODE, GC_READ_MODE_1);
    gc(GC_COLOUR_COMPARE, 0x05);
    gc(GC_COLOUR_DONT_CARE, 0x0F);
    // Pixel 0 is bit 7, so pixel 5 is bit 2, or 04h.
    EXPECT_EQ(m.mem.rd8(WINDOW + 7), 0x04) << "only pixel 5 has colour 5";
    // A set bit in this register means that the plane takes part in the comparison. With 01h only
    // plane 0 counts, and with 00h no plane can differ, so all pixels match.
    gc(GC_COLOUR_DONT_CARE, 0x01);
    EXPECT_EQ(m.mem.rd8(WINDOW + 7), 0x55) << "odd colours, plane 0 compared alone";
    gc(GC_COLOUR_DONT_CARE, 0x00);
    EXPECT_EQ(m.mem.rd8(WINDOW + 7), 0xFF);
}

TEST_F(vga_fixture, DacRoundTripThroughPortsAndInt10) {
    port_out(m, VGA_DAC_WRITE_INDEX, 20);
    // Six values fill entries 20 and 21, since the index moves on after three. 41h has a bit above
    // the six the DAC keeps and reads back as 01h.
    for (uint8_t v : {0x3F, 0x41, 0x12, 0x01, 0x02, 0x03}) port_out(m, VGA_DAC_DATA, v);
    port_out(m, VGA_DAC_READ_INDEX, 20);
    EXPECT_EQ(port_in(m, VGA_DAC_READ_INDEX), 0x03) << "DAC in read mode";
    std::vector<uint8_t> back;
    for (int i = 0; i < 6; ++i) back.push_back(port_in(m, VGA_DAC_DATA));
    EXPECT_EQ(back, (std::vector<uint8_t>{0x3F, 0x01, 0x12, 0x01, 0x02, 0x03})) << "6 bits each, auto-increment";

    int10(m, 0x1010, 200, 0x0A0B, 0x0C00);  // red DH, green CH, blue CL
    cpu_regs r = int10(m, 0x1015, 200);
    EXPECT_EQ(r.dh(), 0x0C);
    EXPECT_EQ(r.ch(), 0x0A);
    EXPECT_EQ(r.cl(), 0x0B);

    const uint8_t block[6] = {1, 2, 3, 4, 5, 6};
    m.mem.write_block(make_far(0x3000, 0), block);
    // Function 12h loads CX = 2 entries from BX = 30 out of ES:DX, and 17h stores them at offset
    // 10h, clear of the source, so that the comparison cannot just see the input again.
    int10(m, 0x1012, 30, 2, 0, 0x3000);
    int10(m, 0x1017, 30, 2, 0x10, 0x3000);
    uint8_t out[6] = {};
    m.mem.read_block(make_far(0x3000, 0x10), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>(block, block + 6));
}

TEST_F(vga_fixture, AttributePaletteThroughPortsAndInt10) {
    attr(3, 0x2A);
    // The two writes in attr left the flip-flop at "index" again, so this one selects register 3
    // without another status read.
    port_out(m, VGA_ATTR_INDEX, 3);
    EXPECT_EQ(port_in(m, VGA_ATTR_READ), 0x2A);
    EXPECT_EQ(int10(m, 0x1007, 3).bh(), 0x2A);
    // BL is the register and BH its value: 3Fh into register 5.
    int10(m, 0x1000, 0x3F05);
    EXPECT_EQ(vga().attr[5], 0x3F);
    cpu_regs r = int10(m, 0x1007, 6);
    EXPECT_EQ(r.bh(), 0x14) << "mode 12h's default palette: colour 6 is brown";

    uint8_t table[17];
    for (int i = 0; i < 17; ++i) table[i] = uint8_t(0x3F - i);
    m.mem.write_block(make_far(0x3000, 0), table);
    int10(m, 0x1002, 0, 0, 0, 0x3000);
    int10(m, 0x1009, 0, 0, 0x20, 0x3000);
    uint8_t back[17] = {};
    m.mem.read_block(make_far(0x3000, 0x20), back);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 17), std::vector<uint8_t>(table, table + 17))
        << "16 palette registers and the overscan colour";
    // The table's last byte, 3Fh - 16 = 2Fh, goes to the overscan register.
    EXPECT_EQ(vga().attr[ATTR_OVERSCAN], 0x2F);
}

TEST_F(vga_fixture, ModeSetReportsAndRemapsTheWindow) {
    EXPECT_EQ(int10(m, 0x0F00).al(), VIDEO_MODE_VGA_640X480);
    cpu_regs r = int10(m, 0x1A00);
    EXPECT_EQ(r.al(), 0x1A);
    // AL = 1Ah says that the function is supported, and BL = 08h names a VGA with a colour
    // display.
    EXPECT_EQ(r.bl(), 0x08);

    // The mode set leaves all planes writable, so one write reaches plane 3 too.
    m.mem.wr8(WINDOW + 5, 0xFF);
    EXPECT_EQ(vga().planes[3][5], 0xFF) << "A000h reaches the planes in mode 12h";
    EXPECT_EQ(m.mem.bytes[WINDOW + 5], 0) << "and not the flat memory";

    int10(m, 0x0080 | 0x0012);
    EXPECT_EQ(vga().planes[3][5], 0xFF) << "AL bit 7 keeps the screen";
    int10(m, 0x0012);
    EXPECT_EQ(vga().planes[3][5], 0x00);

    int10(m, 0x0003);
    EXPECT_FALSE(vga().graphics);
    m.mem.wr8(WINDOW + 5, 0x77);
    EXPECT_EQ(m.mem.bytes[WINDOW + 5], 0x77) << "text mode leaves A0000h to plain memory";
}

TEST_F(vga_fixture, VerticalRetraceTogglesOnTheClockAndAPollingLoopFindsIt) {
    int retrace_edges = 0;
    bool last = port_in(m, VGA_INPUT_STATUS_1) & STATUS_VERTICAL_RETRACE;
    sim_ns start = m.clock.now;
    // The limit of 100 polls ends the loop if the retrace bit never changes.
    for (int i = 0; i < 100 && retrace_edges < 4; ++i) {
        poll(m);
        bool now = port_in(m, VGA_INPUT_STATUS_1) & STATUS_VERTICAL_RETRACE;
        if (now != last) ++retrace_edges;
        last = now;
    }
    EXPECT_EQ(retrace_edges, 4) << "each poll lands on the next retrace edge";
    sim_ns elapsed = m.clock.now - start;
    // Two edges make a frame. Four edges are one whole frame, one more interval between edges, and
    // whatever part of an interval was left at the start, hence more than one frame and less than
    // three.
    EXPECT_GT(elapsed, VGA_FRAME_NS);
    EXPECT_LT(elapsed, 3 * VGA_FRAME_NS);
}

TEST_F(vga_fixture, RenderedColoursFollowPaletteAndDac) {
    gc(GC_MODE, 2);
    gc(GC_BIT_MASK, 0xF0);
    // Loads the latches from the cleared screen, so that pixels 4-7, outside the bit mask, are
    // written back as 0.
    m.mem.rd8(WINDOW);
    m.mem.wr8(WINDOW, 14);  // pixels 0-3 of the first line in colour 14
    EXPECT_EQ(vga_pixel_value(vga(), 0, 0), 14);
    EXPECT_EQ(vga_pixel_value(vga(), 4, 0), 0);

    std::vector<uint8_t> rgb = vga_render_rgb(vga());
    ASSERT_EQ(rgb.size(), size_t(VGA_WIDTH * VGA_HEIGHT * 3));
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3), (std::vector<uint8_t>{0xFF, 0xFF, 0x55}))
        << "default colour 14 is yellow";
    // A pixel goes through two tables: colour 14 picks palette register 14, whose 3Eh picks the
    // DAC entry. Changing that entry alone recolours the pixel, and the 6-bit 3Fh comes out as
    // FFh.
    int10(m, 0x1010, 0x3E, 0x0000, 0x3F00);  // colour 14's DAC entry 3Eh to pure red
    rgb = vga_render_rgb(vga());
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3), (std::vector<uint8_t>{0xFF, 0x00, 0x00}));
    int10(m, 0x1000, 0x010E);  // colour 14 to hardware colour 1 (blue)
    rgb = vga_render_rgb(vga());
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3), (std::vector<uint8_t>{0x00, 0x00, 0xAA}));
    // Bytes 12 to 14 are pixel 4, three bytes a pixel, which the bit mask left in colour 0.
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin() + 12, rgb.begin() + 15), (std::vector<uint8_t>{0, 0, 0}));
}

// Both machines are set to mode 12h before the write, so adapter state shared between them would
// show up in b's plane.
TEST(vga_machines, TwoMachinesKeepTheirOwnScreens) {
    machine a, b;
    attach_pc_chipset_and_bios(a, bios_settings{});
    attach_pc_chipset_and_bios(b, bios_settings{});
    int10(a, 0x0012);
    int10(b, 0x0012);
    a.mem.wr8(WINDOW + 9, 0x81);
    EXPECT_EQ(a.vga->planes[0][9], 0x81);
    EXPECT_EQ(b.vga->planes[0][9], 0x00);
}

}  // namespace
