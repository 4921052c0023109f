/*
 * Emulates a VGA adapter with planar 16-colour graphics: its ports, its memory window and the
 * conversion of its planes to RGB. Port writes fill register arrays, which later steer how CPU
 * accesses through the window reach the four planes. A window read loads the latches, and a window
 * write combines those latches with the CPU byte, so the order of reads and writes matters.
 * Rendering takes the planes through the attribute palette and the DAC, while retrace status is
 * worked out from the simulated clock.
 */
#include "platform/vga/vga.h"

#include "platform/core/machine.h"

namespace pc {

namespace {

constexpr int VISIBLE_LINES = VGA_HEIGHT;
constexpr int VRETRACE_FIRST_LINE = 490;
constexpr uint8_t PLANES_ALL = 0x0F;

// Register values of mode 12h, as the BIOS loads them.
constexpr std::array<uint8_t, SEQ_REGISTERS> MODE12_SEQ = {0x03, 0x01, 0x0F, 0x00, 0x06};
constexpr std::array<uint8_t, GC_REGISTERS> MODE12_GC = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF};
constexpr uint8_t MODE12_ATTR_MODE = 0x01;
constexpr uint8_t TEXT_ATTR_MODE = 0x0C;

// Bits leaving at the right come back at the left: 0x81 rotated by 1 gives 0xC0.
uint8_t rotate_right(uint8_t v, unsigned n) {
    n &= 7;
    return n == 0 ? v : uint8_t((v >> n) | (v << (8 - n)));
}

// Spreads one plane's bit of a colour over the eight pixels of a byte: colour 0x05 gives 0xFF for
// plane 2 and 0x00 for plane 1.
uint8_t expand_bit(uint8_t bits, int plane) { return (bits >> plane) & 1 ? 0xFF : 0x00; }

uint8_t apply_function(uint8_t value, uint8_t latch, uint8_t function) {
    switch (function) {
    case 1: return value & latch;
    case 2: return value | latch;
    case 3: return value ^ latch;
    default: return value;
    }
}

// Both modes start from the mode 12h tables, and text mode then overrides the entries that differ.
// The attribute port is set to expect an index and the latches are cleared, so no half-finished
// access carries over a mode change.
void load_registers(vga_adapter& v, bool graphics) {
    v.seq = MODE12_SEQ;
    v.gc = MODE12_GC;
    if (!graphics) {
        v.gc[GC_MODE] = 0x10;
        v.gc[GC_MISC] = 0x0E;
        v.gc[GC_COLOUR_DONT_CARE] = 0x00;
        v.seq[SEQ_MAP_MASK] = 0x03;
        v.seq[SEQ_MEMORY_MODE] = 0x02;
    }
    for (int i = 0; i < 16; ++i) v.attr[size_t(i)] = VGA_DEFAULT_PALETTE[size_t(i)];
    v.attr[ATTR_MODE_CONTROL] = graphics ? MODE12_ATTR_MODE : TEXT_ATTR_MODE;
    v.attr[ATTR_OVERSCAN] = 0;
    v.attr[ATTR_PLANE_ENABLE] = PLANES_ALL;
    v.attr[ATTR_PANNING] = 0;
    v.attr[ATTR_COLOUR_SELECT] = 0;
    for (int i = 0; i < DAC_ENTRIES; ++i) v.dac[size_t(i)] = vga_default_dac(i);
    v.dac_mask = 0xFF;
    v.attr_expect_data = false;
    v.latch = {};
}

uint8_t input_status(vga_adapter& v) {
    sim_ns now = v.m->clock.now;
    sim_ns phase = now % VGA_FRAME_NS;
    sim_ns retrace_start = VRETRACE_FIRST_LINE * VGA_LINE_NS;
    sim_ns retrace_end = retrace_start + VGA_VRETRACE_NS;
    bool retrace = phase >= retrace_start && phase < retrace_end;
    bool blank = phase >= VISIBLE_LINES * VGA_LINE_NS || phase % VGA_LINE_NS >= VGA_LINE_NS - VGA_HBLANK_NS;
    // Keeps one empty event pending at the next moment the retrace bit changes. Once this frame's
    // retrace is over, that is the start of the next frame's retrace, hence the added frame
    // length; now - phase is the start of the current frame.
    if (!v.retrace_edge.pending()) {
        sim_ns edge = phase < retrace_start ? retrace_start : phase < retrace_end ? retrace_end : VGA_FRAME_NS + retrace_start;
        v.retrace_edge = v.m->clock.schedule_at(now - phase + edge, [] {});
    }
    // Reading this port resets the attribute port's index/data toggle. Programs rely on that to
    // know their next write there is taken as an index.
    v.attr_expect_data = false;
    return uint8_t((retrace ? STATUS_VERTICAL_RETRACE : 0) | (blank ? STATUS_DISPLAY_DISABLED : 0));
}

// One port takes index and data in turn, so the toggle flips on each write, even when the index
// names no register and the data is dropped.
void attr_write(vga_adapter& v, uint8_t value) {
    if (!v.attr_expect_data) {
        v.attr_index = value & (ATTR_INDEX_MASK | ATTR_PALETTE_SOURCE);
    } else {
        uint8_t reg = v.attr_index & ATTR_INDEX_MASK;
        if (reg < ATTR_REGISTERS) v.attr[reg] = value;
    }
    v.attr_expect_data = !v.attr_expect_data;
}

// Components arrive as red, green, blue and wait in dac_pending, so the entry changes as a whole
// at the third write. The index then moves on, which lets a program load consecutive entries
// without setting it again.
void dac_data_write(vga_adapter& v, uint8_t value) {
    v.dac_pending[v.dac_component] = value & 0x3F;
    if (++v.dac_component < 3) return;
    v.dac[v.dac_write_index] = {v.dac_pending[0], v.dac_pending[1], v.dac_pending[2]};
    v.dac_component = 0;
    ++v.dac_write_index;
}

// Reads share the component counter with writes. Writing either DAC index sets it back to red, so
// a program must set an index before it changes direction.
uint8_t dac_data_read(vga_adapter& v) {
    const vga_rgb& c = v.dac[v.dac_read_index];
    uint8_t out = v.dac_component == 0 ? c.r : v.dac_component == 1 ? c.g : c.b;
    if (++v.dac_component == 3) {
        v.dac_component = 0;
        ++v.dac_read_index;
    }
    return out;
}

uint8_t port_read(vga_adapter& v, uint16_t port) {
    switch (port) {
    case VGA_ATTR_INDEX: return v.attr_index;
    case VGA_ATTR_READ: {
        // The index also holds the palette source bit, which has to be masked off before it can
        // select a register.
        uint8_t reg = v.attr_index & ATTR_INDEX_MASK;
        return reg < ATTR_REGISTERS ? v.attr[reg] : 0;
    }
    case VGA_SEQ_INDEX: return v.seq_index;
    case VGA_SEQ_DATA: return v.seq_index < SEQ_REGISTERS ? v.seq[v.seq_index] : 0xFF;
    case VGA_DAC_MASK: return v.dac_mask;
    case VGA_DAC_READ_INDEX: return v.dac_reading ? 0x03 : 0x00;
    case VGA_DAC_WRITE_INDEX: return v.dac_write_index;
    case VGA_DAC_DATA: return dac_data_read(v);
    case VGA_MISC_READ: return v.misc_output;
    case VGA_GC_INDEX: return v.gc_index;
    case VGA_GC_DATA: return v.gc_index < GC_REGISTERS ? v.gc[v.gc_index] : 0xFF;
    case VGA_INPUT_STATUS_1: return input_status(v);
    default: return 0xFF;
    }
}

void port_write(vga_adapter& v, uint16_t port, uint8_t value) {
    switch (port) {
    case VGA_ATTR_INDEX: attr_write(v, value); return;
    case VGA_MISC_WRITE: v.misc_output = value; return;
    case VGA_SEQ_INDEX: v.seq_index = value; return;
    case VGA_SEQ_DATA:
        if (v.seq_index < SEQ_REGISTERS) v.seq[v.seq_index] = value;
        return;
    case VGA_DAC_MASK: v.dac_mask = value; return;
    case VGA_DAC_READ_INDEX:
        v.dac_read_index = value;
        v.dac_component = 0;
        v.dac_reading = true;
        return;
    case VGA_DAC_WRITE_INDEX:
        v.dac_write_index = value;
        v.dac_component = 0;
        v.dac_reading = false;
        return;
    case VGA_DAC_DATA: dac_data_write(v, value); return;
    case VGA_GC_INDEX: v.gc_index = value; return;
    case VGA_GC_DATA:
        if (v.gc_index < GC_REGISTERS) v.gc[v.gc_index] = value;
        return;
    default: return;
    }
}

uint8_t window_read(void* device, uint32_t offset) { return vga_cpu_read(*static_cast<vga_adapter*>(device), offset); }

void window_write(void* device, uint32_t offset, uint8_t value) {
    vga_cpu_write(*static_cast<vga_adapter*>(device), offset, value);
}

// The memory window holds a bare pointer to the adapter, so it is cleared before the delete,
// unless the window belongs to another device.
void detach(vga_adapter* v) {
    if (v->m && v->m->mem.window.device == v) v->m->mem.window = memory_window{};
    delete v;
}

}  // namespace

// Maps the 16 attribute colours to DAC entries. Colour 6 goes to 0x14 instead of 0x06, which makes
// it brown, and colours 8 to 15 go to 0x38 to 0x3F, the bright ones.
const std::array<uint8_t, 16> VGA_DEFAULT_PALETTE = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                     0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// The first 64 entries hold the EGA's colours: bits 0-2 two thirds of blue,
// green and red, bits 3-5 one third of each; the rest start black.
vga_rgb vga_default_dac(int entry) {
    // Entry 0x14 has bits 2 and 4 set, so red is 42, green 21 and blue 0 on the DAC's scale of 0
    // to 63.
    if (entry < 0 || entry >= 64) return {};
    auto level = [entry](int strong, int weak) {
        return uint8_t(((entry >> strong) & 1) * 42 + ((entry >> weak) & 1) * 21);
    };
    return {level(2, 5), level(1, 4), level(0, 3)};
}

uint8_t vga_cpu_read(vga_adapter& v, uint32_t offset) {
    offset &= VGA_PLANE_BYTES - 1;
    // All four latches are loaded in either read mode, because a following write may merge with
    // them or copy them.
    for (int p = 0; p < VGA_PLANES; ++p) v.latch[size_t(p)] = v.planes[size_t(p)][offset];
    if (!(v.gc[GC_MODE] & GC_READ_MODE_1)) return v.latch[v.gc[GC_READ_MAP_SELECT] & 0x03];
    // Read mode 1 returns a 1 for each pixel that equals the compare colour in the planes selected
    // for comparison. A plane with latch 0xF0 and compare bit 1 keeps the upper four pixels. With
    // no plane selected, the result stays 0xFF.
    uint8_t match = 0xFF;
    for (int p = 0; p < VGA_PLANES; ++p) {
        if (!((v.gc[GC_COLOUR_DONT_CARE] >> p) & 1)) continue;
        match &= uint8_t(~(v.latch[size_t(p)] ^ expand_bit(v.gc[GC_COLOUR_COMPARE], p)));
    }
    return match;
}

// Writes one CPU byte to the planes enabled in the map mask. The old data comes from the latches
// and not from the addressed byte, so a program that wants to keep pixels must first read the same
// address.
void vga_cpu_write(vga_adapter& v, uint32_t offset, uint8_t value) {
    offset &= VGA_PLANE_BYTES - 1;
    uint8_t mode = v.gc[GC_MODE] & GC_WRITE_MODE_MASK;
    uint8_t function = (v.gc[GC_DATA_ROTATE] >> GC_FUNCTION_SHIFT) & GC_FUNCTION_MASK;
    uint8_t rotated = rotate_right(value, v.gc[GC_DATA_ROTATE] & GC_ROTATE_COUNT);
    uint8_t bit_mask = v.gc[GC_BIT_MASK];
    // In write mode 3 the CPU byte picks the pixels instead of the data, and the colour comes from
    // the set/reset register.
    if (mode == 3) bit_mask &= rotated;
    for (int p = 0; p < VGA_PLANES; ++p) {
        if (!((v.seq[SEQ_MAP_MASK] >> p) & 1)) continue;
        uint8_t latch = v.latch[size_t(p)];
        uint8_t out;
        switch (mode) {
        // Mode 1 copies the latches unchanged, past both the logic function and the bit mask. One
        // read and one write thus move eight pixels in all enabled planes.
        case 1: out = latch; break;
        case 2: out = apply_function(expand_bit(value, p), latch, function); break;
        case 3: out = apply_function(expand_bit(v.gc[GC_SET_RESET], p), latch, function); break;
        default: {
            // In mode 0 each plane chooses its own source: its set/reset bit where that is
            // enabled, otherwise the rotated CPU byte.
            uint8_t data = (v.gc[GC_ENABLE_SET_RESET] >> p) & 1 ? expand_bit(v.gc[GC_SET_RESET], p) : rotated;
            out = apply_function(data, latch, function);
            break;
        }
        }
        // Bits outside the mask keep the latch value: with mask 0x80, data 0xFF and latch 0x00 the
        // byte becomes 0x80, changing the leftmost pixel alone.
        if (mode != 1) out = uint8_t((out & bit_mask) | (latch & ~bit_mask));
        v.planes[size_t(p)][offset] = out;
    }
}

uint8_t vga_pixel_value(const vga_adapter& v, int x, int y) {
    if (x < 0 || y < 0 || x >= VGA_WIDTH || y >= VGA_HEIGHT) return 0;
    uint32_t at = uint32_t(y) * VGA_BYTES_PER_LINE + uint32_t(x) / 8;
    unsigned bit = 7 - unsigned(x) % 8;
    uint8_t value = 0;
    for (int p = 0; p < VGA_PLANES; ++p) value |= uint8_t(((v.planes[size_t(p)][at] >> bit) & 1) << p);
    return value;
}

// Follows a pixel through the plane enable mask, the attribute palette and the DAC. With the
// default registers, value 6 selects palette entry 0x14, whose levels 42, 21, 0 widen to 170, 85,
// 0.
vga_rgb vga_pixel_rgb8(const vga_adapter& v, uint8_t value) {
    uint8_t palette = v.attr[value & v.attr[ATTR_PLANE_ENABLE] & 0x0F];
    uint8_t select = v.attr[ATTR_COLOUR_SELECT];
    // The palette gives six bits, or four when colour select replaces bits 4 and 5. Colour select
    // bits 2 and 3 become bits 6 and 7 of the DAC index in both cases.
    uint8_t entry = v.attr[ATTR_MODE_CONTROL] & ATTR_MODE_P54_SELECT
                        ? uint8_t((palette & 0x0F) | ((select & 0x03) << 4))
                        : uint8_t(palette & 0x3F);
    entry = uint8_t((entry | ((select & 0x0C) << 4)) & v.dac_mask);
    const vga_rgb& c = v.dac[entry];
    // Repeating the top two bits at the bottom stretches the range fully, so 63 becomes 255 and
    // not 252.
    auto widen = [](uint8_t six) { return uint8_t((six << 2) | (six >> 4)); };
    return {widen(c.r), widen(c.g), widen(c.b)};
}

std::vector<uint8_t> vga_render_rgb(const vga_adapter& v) {
    std::array<vga_rgb, 16> colours;
    // A pixel has 16 possible values, so the colours are resolved once and the pixel loop just
    // looks them up. The current registers therefore apply to the whole picture.
    for (int i = 0; i < 16; ++i) colours[size_t(i)] = vga_pixel_rgb8(v, uint8_t(i));
    std::vector<uint8_t> out(size_t(VGA_WIDTH) * VGA_HEIGHT * 3);
    size_t at = 0;
    for (int y = 0; y < VGA_HEIGHT; ++y) {
        for (int x = 0; x < VGA_WIDTH; ++x) {
            const vga_rgb& c = colours[vga_pixel_value(v, x, y)];
            out[at++] = c.r;
            out[at++] = c.g;
            out[at++] = c.b;
        }
    }
    return out;
}

// Registers are reloaded on each call, even when the mode stays the same, while the planes are
// cleared solely on entering graphics without keep_memory.
void vga_set_graphics_mode(machine& m, bool graphics, bool keep_memory) {
    if (!m.vga) return;
    vga_adapter& v = *m.vga;
    v.graphics = graphics;
    load_registers(v, graphics);
    if (graphics && !keep_memory)
        for (auto& plane : v.planes) std::fill(plane.begin(), plane.end(), uint8_t(0));
    // Text mode keeps B800h in ordinary memory; only mode 12h decodes A0000h.
    if (graphics) {
        m.mem.window.first = VGA_WINDOW_LINEAR;
        m.mem.window.size = VGA_WINDOW_BYTES;
        m.mem.window.device = &v;
        m.mem.window.read = &window_read;
        m.mem.window.write = &window_write;
    } else if (m.mem.window.device == &v) {
        m.mem.window = memory_window{};
    }
}

void attach_vga(machine& m) {
    auto* v = new vga_adapter;
    v->m = &m;
    for (auto& plane : v->planes) plane.assign(VGA_PLANE_BYTES, 0);
    // The adapter starts in text mode, so the memory window stays unclaimed until a graphics mode
    // is set.
    load_registers(*v, false);
    port_handlers h;
    h.read8 = [v](uint16_t port) { return port_read(*v, port); };
    h.write8 = [v](uint16_t port, uint8_t value) { port_write(*v, port, value); };
    v->ports = m.ports.claim(VGA_ATTR_INDEX, VGA_INPUT_STATUS_1 - VGA_ATTR_INDEX + 1, h, 10);
    // The machine takes ownership here, and detach runs as the deleter. The port handlers hold the
    // same plain pointer.
    m.vga = owned<vga_adapter>(v, slot_deleter<vga_adapter>{&detach});
}

}  // namespace pc
