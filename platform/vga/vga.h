// The VGA adapter in its 640x480 16-colour planar mode (12h): four planes of
// 38400 bytes behind the A0000h window, the sequencer's map mask, the graphics
// controller's write and read modes, the attribute palette, the DAC and the
// input status register with its retrace timing.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/ports.h"

namespace pc {

struct machine;

enum vga_port : uint16_t {
    VGA_ATTR_INDEX = 0x3C0,     // w: index (bit 5 = palette address source), then data, by flip-flop
    VGA_ATTR_READ = 0x3C1,      // r: data of the selected attribute register
    VGA_MISC_WRITE = 0x3C2,     // w: miscellaneous output
    VGA_SEQ_INDEX = 0x3C4,      // r/w
    VGA_SEQ_DATA = 0x3C5,       // r/w
    VGA_DAC_MASK = 0x3C6,       // r/w: pixel mask
    VGA_DAC_READ_INDEX = 0x3C7, // w: entry to read; r: DAC state (0 write mode, 3 read mode)
    VGA_DAC_WRITE_INDEX = 0x3C8,// r/w: entry to write
    VGA_DAC_DATA = 0x3C9,       // r/w: red, green, blue in turn, 6 bits each
    VGA_MISC_READ = 0x3CC,      // r: miscellaneous output
    VGA_GC_INDEX = 0x3CE,       // r/w
    VGA_GC_DATA = 0x3CF,        // r/w
    VGA_INPUT_STATUS_1 = 0x3DA, // r: bit 0 display disabled, bit 3 vertical retrace; resets the flip-flop
};

enum vga_seq_register : uint8_t {
    SEQ_RESET = 0x00,
    SEQ_CLOCKING_MODE = 0x01,
    SEQ_MAP_MASK = 0x02,        // planes a CPU write reaches, bits 0-3
    SEQ_CHARACTER_MAP = 0x03,
    SEQ_MEMORY_MODE = 0x04,
    SEQ_REGISTERS = 5,
};

enum vga_gc_register : uint8_t {
    GC_SET_RESET = 0x00,        // bits 0-3: the value per plane
    GC_ENABLE_SET_RESET = 0x01, // bits 0-3: planes that take set/reset in write mode 0
    GC_COLOUR_COMPARE = 0x02,   // bits 0-3: read mode 1's colour
    GC_DATA_ROTATE = 0x03,      // bits 0-2 rotate count, bits 3-4 function
    GC_READ_MAP_SELECT = 0x04,  // bits 0-1: plane read mode 0 returns
    GC_MODE = 0x05,             // bits 0-1 write mode, bit 3 read mode
    GC_MISC = 0x06,
    GC_COLOUR_DONT_CARE = 0x07, // bits 0-3: planes read mode 1 compares
    GC_BIT_MASK = 0x08,         // bits a write may change; the rest come from the latches
    GC_REGISTERS = 9,
};

constexpr uint8_t GC_ROTATE_COUNT = 0x07;
constexpr uint8_t GC_FUNCTION_SHIFT = 3;
constexpr uint8_t GC_FUNCTION_MASK = 0x03;  // 0 replace, 1 AND, 2 OR, 3 XOR
constexpr uint8_t GC_WRITE_MODE_MASK = 0x03;
constexpr uint8_t GC_READ_MODE_1 = 0x08;

enum vga_attr_register : uint8_t {
    ATTR_PALETTE_0 = 0x00,      // 00h-0Fh: DAC entry of each pixel value, 6 bits
    ATTR_MODE_CONTROL = 0x10,   // bit 7: palette bits 5-4 from the colour select register
    ATTR_OVERSCAN = 0x11,
    ATTR_PLANE_ENABLE = 0x12,   // bits 0-3: planes that reach the palette
    ATTR_PANNING = 0x13,
    ATTR_COLOUR_SELECT = 0x14,  // bits 2-3: DAC bits 7-6; bits 0-1: bits 5-4 with mode bit 7
    ATTR_REGISTERS = 0x15,
};

constexpr uint8_t ATTR_INDEX_MASK = 0x1F;
constexpr uint8_t ATTR_PALETTE_SOURCE = 0x20;
constexpr uint8_t ATTR_MODE_P54_SELECT = 0x80;
constexpr uint8_t STATUS_DISPLAY_DISABLED = 0x01;
constexpr uint8_t STATUS_VERTICAL_RETRACE = 0x08;

constexpr int VGA_WIDTH = 640;
constexpr int VGA_HEIGHT = 480;
constexpr int VGA_PLANES = 4;
constexpr uint32_t VGA_PLANE_BYTES = 0x10000;       // what each plane holds
constexpr uint32_t VGA_BYTES_PER_LINE = VGA_WIDTH / 8;
constexpr uint32_t VGA_SCREEN_BYTES = VGA_BYTES_PER_LINE * VGA_HEIGHT;  // 38400 per plane
constexpr uint32_t VGA_WINDOW_LINEAR = 0xA0000;
constexpr uint32_t VGA_WINDOW_BYTES = 0x10000;
constexpr int DAC_ENTRIES = 256;

// 640x480 at 60 Hz: 525 lines of 800 dots at 25.175 MHz.
constexpr sim_ns VGA_LINE_NS = 31778;
constexpr sim_ns VGA_FRAME_NS = VGA_LINE_NS * 525;
constexpr sim_ns VGA_VRETRACE_NS = VGA_LINE_NS * 2;
constexpr sim_ns VGA_HBLANK_NS = 6356;   // 160 dots of each line are not shown
constexpr sim_ns VGA_VBLANK_LINES = 45;  // lines below the picture, retrace included

struct vga_rgb {
    uint8_t r = 0, g = 0, b = 0;  // 6 bits each, as the DAC holds them
};

struct vga_adapter {
    machine* m = nullptr;

    // Display memory and the CPU's view of it.
    std::array<std::vector<uint8_t>, VGA_PLANES> planes;
    std::array<uint8_t, VGA_PLANES> latch{};

    // Sequencer and graphics controller.
    uint8_t seq_index = 0;
    std::array<uint8_t, SEQ_REGISTERS> seq{};
    uint8_t gc_index = 0;
    std::array<uint8_t, GC_REGISTERS> gc{};
    uint8_t misc_output = 0xE3;

    // Attribute controller: the flip-flop picks index or data for the next 3C0h write.
    bool attr_expect_data = false;
    uint8_t attr_index = 0;
    std::array<uint8_t, ATTR_REGISTERS> attr{};

    // DAC.
    std::array<vga_rgb, DAC_ENTRIES> dac{};
    uint8_t dac_mask = 0xFF;
    uint8_t dac_read_index = 0;
    uint8_t dac_write_index = 0;
    uint8_t dac_component = 0;  // 0 red, 1 green, 2 blue of the entry being read or written
    bool dac_reading = false;   // the last index written was the read index
    std::array<uint8_t, 3> dac_pending{};

    bool graphics = false;      // mode 12h shown (else the text screen)
    event_handle retrace_edge;  // lets a polling program's idle land on the next retrace edge
    port_handle ports;
};

// The adapter, its ports and the A0000h window; starts in text mode.
void attach_vga(machine& m);

// INT 10h's mode set: loads the mode's register and palette defaults; mode 12h
// also clears the planes unless `keep_memory` (AL bit 7), and decodes A0000h.
// Any other mode shows text again.
void vga_set_graphics_mode(machine& m, bool graphics, bool keep_memory = false);

// CPU access to the window, offset 0-FFFFh from A000:0000, through the
// graphics controller as the programs' own reads and writes go.
uint8_t vga_cpu_read(vga_adapter& v, uint32_t offset);
void vga_cpu_write(vga_adapter& v, uint32_t offset, uint8_t value);

// The 4-bit value of pixel (x, y) in the planes, and its colour through the
// attribute palette and the DAC, scaled to 8 bits.
uint8_t vga_pixel_value(const vga_adapter& v, int x, int y);
vga_rgb vga_pixel_rgb8(const vga_adapter& v, uint8_t value);

// The screen as 640x480 RGB bytes, 3 a pixel (graphics mode only).
std::vector<uint8_t> vga_render_rgb(const vga_adapter& v);

// The default 64-colour attribute palette of the 16-colour modes, and the
// DAC's power-on colours of its first 64 entries.
extern const std::array<uint8_t, 16> VGA_DEFAULT_PALETTE;
vga_rgb vga_default_dac(int entry);

}  // namespace pc
