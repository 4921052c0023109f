/*
 * Keeps the machine's Plug-and-Play configuration as one checksummed block of bytes and answers
 * real-mode programs from it. At power-on the block is loaded from its file or built from
 * defaults, then parsed into the sound card's resources; these configure the card and, with the
 * other configured devices, become the node list. Programs ask INT 2Fh for two entry points, one
 * for node and conflict queries, one for reading and writing the block. Writing replaces the file
 * and the block, but does not rebuild the nodes or reconfigure the card.
 */
#include "platform/pnp/services.h"

#include <cctype>
#include <iterator>
#include <sstream>

#include "platform/core/state_file.h"
#include "platform/realmode/ide_channels.h"
#include "platform/sound/card.h"

namespace pc {

namespace {

// --- the configuration data's board record of the card ------------------------

void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put_at16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

uint16_t get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(get16(b, at)) | (uint32_t(get16(b, at + 2)) << 16);
}

// Appends one descriptor list; bit 7 of the first byte chains to the next.
template <typename T, typename Emit>
void put_chain(std::vector<uint8_t>& b, const std::vector<T>& items, Emit emit) {
    // The chain bit is set after emit has appended the entry, by offset, since appending may move
    // the vector's storage. Of three items the first two get the bit. An empty list appends
    // nothing, so its information bit must stay clear or the reader would take the following bytes
    // for an entry.
    for (size_t i = 0; i < items.size(); ++i) {
        size_t first = b.size();
        emit(items[i]);
        if (i + 1 < items.size()) b[first] |= ESCD_DESC_MORE;
    }
}

// Appends the card's record: a twelve-byte header, one function per logical device in order, a
// closing function with the mask of disabled devices, and two zero words. Sizes are written as 0
// first and patched once the length is known.
void put_card_record(std::vector<uint8_t>& b, const pnp_card_resources& card) {
    size_t start = b.size();
    put16(b, 0);                          // record size, set below
    b.push_back(ESCD_CARD_SLOT);
    b.push_back(0);
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(CARD_PNP_ID >> (8 * i)));
    for (int i = 0; i < 4; ++i) b.push_back(0);
    uint16_t disabled_mask = 0;
    for (int k = 0; k < PNP_CARD_DEVICES; ++k) {
        const card_device_resources& d = card[size_t(k)];
        size_t fn = b.size();
        put16(b, 0);
        b.push_back(1);  // one selection
        b.push_back(0);  // the selection
        b.push_back(0);  // information byte, set below
        uint8_t info = 0;
        // A disabled device still gets its five-byte function, because parse_card_record numbers
        // the devices by position. With only device 4 off, the mask is 10h.
        if (!d.enabled) {
            disabled_mask = uint16_t(disabled_mask | (1u << k));
        } else {
            if (!d.irq.empty()) info |= ESCD_FN_IRQ;
            if (!d.dma.empty()) info |= ESCD_FN_DMA;
            if (!d.io.empty()) info |= ESCD_FN_IO;
            put_chain(b, d.irq, [&](uint8_t irq) { b.push_back(uint8_t(irq & 0x0F)); b.push_back(0); });
            put_chain(b, d.dma, [&](uint8_t ch) { b.push_back(uint8_t(ch & 0x07)); b.push_back(0); });
            put_chain(b, d.io, [&](io_range r) {
                // The length is stored less one in five bits, so 16 ports become 0Fh and only
                // lengths from 1 to 32 can be represented.
                b.push_back(uint8_t((r.length - 1) & 0x1F));
                put16(b, r.base);
            });
        }
        b[fn + 4] = info;
        // A function's size leaves out its own two bytes: one with a single IRQ takes 5 + 2 = 7
        // bytes and stores 5. A disabled one stores 3, the least the parser accepts.
        put_at16(b, fn, uint16_t(b.size() - fn - 2));
    }
    size_t closing = b.size();
    b.resize(closing + ESCD_CLOSING_BYTES, 0);
    put_at16(b, closing, ESCD_CLOSING_BYTES - 2);
    b[closing + 2] = 1;
    b[closing + 4] = ESCD_FN_FREE_FORM;
    put_at16(b, closing + ESCD_CLOSING_DISABLED_MASK, disabled_mask);
    b.resize(b.size() + 4, 0);            // the two closing zero words
    // Unlike a function's size, the record's size counts its own word and the closing zeros;
    // card_resources_from_escd adds it to the record's start to find the next one.
    put_at16(b, start, uint16_t(b.size() - start));
}

// Reads one descriptor chain of `size`-byte entries at `at`, inside `end`.
bool read_chain(const std::vector<uint8_t>& b, size_t& at, size_t end, size_t size,
                std::vector<std::vector<uint8_t>>& out) {
    // `at` is advanced past the chain for the caller's next kind. The bound is checked before each
    // entry is copied, and a chain whose 65th entry still asks for more is refused.
    for (;;) {
        if (at + size > end) return false;
        out.emplace_back(b.begin() + long(at), b.begin() + long(at + size));
        at += size;
        if (!(out.back()[0] & ESCD_DESC_MORE)) return true;
        if (out.size() > 64) return false;
    }
}

// Reads one function's descriptors into `d`. The caller has checked that the size is at least 3,
// which keeps the information byte at offset 4 inside the block.
bool parse_function(const std::vector<uint8_t>& b, size_t at, size_t end, card_device_resources& d) {
    uint8_t info = b[at + 4];
    at += 5;
    if (info & ESCD_FN_TYPE) at += 2;
    struct kind {
        uint8_t bit;
        size_t size;
    };
    // The chains lie one after another with no lengths of their own, so this order is part of the
    // format. Memory entries are read just to step over them and reach the IRQ, DMA and I/O ones.
    constexpr kind KINDS[] = {{ESCD_FN_MEMORY, 7}, {ESCD_FN_IRQ, 2}, {ESCD_FN_DMA, 2}, {ESCD_FN_IO, 3},
                              {ESCD_FN_PORT_INIT, 3}};
    for (const kind& k : KINDS) {
        if (!(info & k.bit)) continue;
        std::vector<std::vector<uint8_t>> items;
        if (!read_chain(b, at, end, k.size, items)) return false;
        for (const auto& e : items) {
            if (k.bit == ESCD_FN_IRQ) d.irq.push_back(uint8_t(e[0] & 0x0F));
            if (k.bit == ESCD_FN_DMA) d.dma.push_back(uint8_t(e[0] & 0x07));
            if (k.bit == ESCD_FN_IO) d.io.push_back({uint16_t(e[1] | (e[2] << 8)), uint16_t((e[0] & 0x1F) + 1)});
        }
    }
    // Extra entries are dropped down to what one logical device of the card can hold: three I/O
    // ranges, one IRQ and two DMA channels.
    if (d.io.size() > 3) d.io.resize(3);
    if (d.irq.size() > 1) d.irq.resize(1);
    if (d.dma.size() > 2) d.dma.resize(2);
    return true;
}

bool parse_card_record(const std::vector<uint8_t>& b, size_t at, size_t end, pnp_card_resources& out) {
    // Parsing fills a local copy, so `out` is unchanged when the record proves malformed.
    pnp_card_resources found{};
    uint16_t disabled_mask = 0;
    int k = 0;
    at += ESCD_RECORD_HEADER_BYTES;
    for (;;) {
        if (at + 2 > end) return false;
        uint16_t size = get16(b, at);
        if (size == 0) break;
        // The size is checked before the information byte is read. It also guarantees progress, as
        // each pass moves on by at least five bytes.
        if (size < 3 || at + 2 + size > end) return false;
        if (b[at + 4] & ESCD_FN_FREE_FORM) {
            if (at + ESCD_CLOSING_BYTES > end) return false;
            disabled_mask = get16(b, at + ESCD_CLOSING_DISABLED_MASK);
            break;
        }
        // Functions past the card's last logical device are still checked for size and stepped
        // over, so that the closing function behind them is found.
        if (k < PNP_CARD_DEVICES) {
            card_device_resources& d = found[size_t(k)];
            if (!parse_function(b, at, at + 2 + size, d)) return false;
            d.enabled = true;
        }
        ++k;
        at += 2 + size;
    }
    // The mask comes last in the record, so devices are first taken as enabled and cleared here: a
    // mask of 10h resets device 4 with whatever resources it listed.
    for (int i = 0; i < PNP_CARD_DEVICES; ++i) {
        if (disabled_mask & (1u << i)) found[size_t(i)] = card_device_resources{};
    }
    out = found;
    return true;
}

// --- device nodes and the conflict query --------------------------------------

void build_nodes(pnp_services& s) {
    // Starts from the other devices, so they take the lowest node numbers and the card's follow. A
    // node's number is its index here; an absent logical device leaves no gap in it, but
    // logical_device keeps the card's own number.
    s.nodes = s.config.other_devices;
    if (!s.config.card_present) return;
    for (int k = 0; k < PNP_CARD_DEVICES; ++k) {
        if (s.config.device_absent[size_t(k)]) continue;
        const card_device_resources& d = s.card[size_t(k)];
        pnp_node n;
        n.device_id = CARD_PNP_ID;
        n.logical_device = uint8_t(k);
        n.flags = d.enabled ? NODE_CONFIGURED : NODE_DISABLED;
        if (d.enabled) {
            n.io = d.io;
            n.irq = d.irq;
            n.dma = d.dma;
        }
        s.nodes.push_back(n);
    }
}

// I/O range lengths of each logical device: audio SB, codec and FM; game port;
// MPU-401; IDE control and command blocks; modem; control block.
constexpr uint16_t DEVICE_IO_LENGTHS[PNP_CARD_DEVICES][3] = {
    {16, 8, 12}, {2, 0, 0}, {2, 0, 0}, {ATA_CONTROL_BLOCK_PORTS, ATA_COMMAND_BLOCK_PORTS, 0}, {8, 0, 0}, {9, 0, 0}};

card_resources to_card_model(const card_device_resources& d) {
    card_resources r;
    r.active = d.enabled;
    for (size_t i = 0; i < d.io.size() && i < r.io.size(); ++i) r.io[i] = d.io[i].base;
    // IRQ 0 stands for no interrupt, which is also how pnp_resources_from_card reads the card.
    r.irq = d.irq.empty() ? 0 : d.irq[0];
    for (size_t i = 0; i < d.dma.size() && i < r.dma.size(); ++i) r.dma[i] = d.dma[i];
    return r;
}

// The ISA bus decodes ten address bits.
constexpr uint16_t ISA_PORT_MASK = 0x03FF;

// Tells whether a configured node already uses the resource. Ports are compared after masking, so
// 620h collides with a range at 220h; ranges that merely touch do not, as 220h with length 16 ends
// before 230h. For IRQ and DMA only `first` counts, and an unknown type reports no conflict.
bool resource_taken(const pnp_services& s, uint32_t type, uint32_t first, uint32_t count) {
    for (const pnp_node& n : s.nodes) {
        if ((n.flags & 3) != NODE_CONFIGURED) continue;
        if (type == CQ_IO) {
            uint32_t lo = first & ISA_PORT_MASK;
            for (const io_range& r : n.io) {
                uint32_t base = r.base & ISA_PORT_MASK;
                if (r.length == 0 || count == 0) continue;
                if (base + r.length > lo && base < lo + count) return true;
            }
        } else if (type == CQ_IRQ) {
            for (uint8_t irq : n.irq)
                if (irq == first) return true;
        } else if (type == CQ_DMA) {
            for (uint8_t ch : n.dma)
                if (ch == first) return true;
        }
    }
    return false;
}

void fill_device_info(memory& mem, far_addr rec, const pnp_node& n) {
    // Clearing the record first makes unused array slots read as zero. The counts below are
    // clipped to the array sizes, so a node with more resources cannot write over the neighbouring
    // fields.
    mem.fill(rec, 0, DEVICE_INFO_BYTES);
    set_field(mem, rec, DI_DEVICE_ID, n.device_id);
    set_field(mem, rec, DI_FLAGS, n.flags);
    set_field(mem, rec, DI_LOGICAL_DEVICE, n.logical_device);
    size_t io = std::min<size_t>(n.io.size(), DI_MAX_IO);
    set_field(mem, rec, DI_IO_COUNT, uint32_t(io));
    for (size_t i = 0; i < io; ++i) {
        mem.put16(far_add(rec, DI_IO_BASES + 2 * i), n.io[i].base);
        mem.put16(far_add(rec, DI_IO_LENGTHS + 2 * i), n.io[i].length);
    }
    size_t irqs = std::min<size_t>(n.irq.size(), DI_MAX_IRQ);
    set_field(mem, rec, DI_IRQ_COUNT, uint32_t(irqs));
    for (size_t i = 0; i < irqs; ++i) mem.put8(far_add(rec, DI_IRQS + i), n.irq[i]);
    size_t dmas = std::min<size_t>(n.dma.size(), DI_MAX_DMA);
    set_field(mem, rec, DI_DMA_COUNT, uint32_t(dmas));
    for (size_t i = 0; i < dmas; ++i) mem.put8(far_add(rec, DI_DMAS + i), n.dma[i]);
}

pnp_services& services_of(void* p) { return *static_cast<pnp_services*>(p); }

// The function number arrives in AX and the result goes back in AX. ES:DI points to the caller's
// record, which is filled for device information and only read for a conflict test.
void config_manager_call(void* p, cpu_regs& r) {
    pnp_services& s = services_of(p);
    memory& mem = s.owner->mem;
    far_addr buf = make_far(r.es, r.di);
    switch (r.ax) {
    case CM_GET_NODE_COUNT:
        r.bx = uint16_t(s.nodes.size());
        r.ax = CM_OK;
        return;
    case CM_GET_DEVICE_INFO:
        if (r.bx >= s.nodes.size()) {
            r.ax = CM_BAD_NODE;
            return;
        }
        fill_device_info(mem, buf, s.nodes[r.bx]);
        r.ax = CM_OK;
        return;
    case CM_TEST_CONFLICT: {
        uint32_t type = get_field(mem, buf, CQ_TYPE);
        uint32_t first = get_field(mem, buf, CQ_FIRST);
        uint32_t count = get_field(mem, buf, CQ_COUNT);
        r.ax = resource_taken(s, type, first, count) ? CM_CONFLICT : CM_OK;
        return;
    }
    default:
        r.ax = CM_BAD_FUNCTION;
    }
}

void escd_call(void* p, cpu_regs& r) {
    pnp_services& s = services_of(p);
    memory& mem = s.owner->mem;
    far_addr buf = make_far(r.es, r.di);
    if (r.ax == ESCD_READ) {
        size_t n = std::min<size_t>(s.escd.size(), ESCD_MAX_BYTES);
        mem.write_block(buf, std::span<const uint8_t>(s.escd.data(), n));
        r.ax = ESCD_OK;
        return;
    }
    if (r.ax != ESCD_WRITE) {
        r.ax = CM_BAD_FUNCTION;
        return;
    }
    // The block's first word gives its own length, which must be checked before it sizes the copy.
    // The least is a header plus the two checksum bytes.
    uint16_t size = mem.get16(buf);
    if (size < ESCD_HEADER_BYTES + 2 || size > ESCD_MAX_BYTES) {
        r.ax = ESCD_BAD_SIZE;
        return;
    }
    std::vector<uint8_t> block(size);
    mem.read_block(buf, block);
    if (!escd_block_valid(block)) {
        r.ax = ESCD_BAD_CHECKSUM;
        return;
    }
    // The file is written before the block in memory is replaced, so after ESCD_NOT_KEPT a read
    // still returns the old data. Without a path the block lives in memory only.
    if (!s.config.escd_path.empty() && !save_escd_file(s.config.escd_path, block)) {
        r.ax = ESCD_NOT_KEPT;
        return;
    }
    s.escd = std::move(block);
    r.ax = ESCD_OK;
}

void int2f_hook(void* p, cpu_regs& r) {
    pnp_services& s = services_of(p);
    if (r.ax == 0x1684 && (r.bx == CM_LOOKUP_ID || r.bx == ESCD_LOOKUP_ID)) {
        // With the manager turned off the caller gets a zero entry point and the call is not
        // passed on. Every other INT 2Fh call goes to the previous handler.
        far_addr entry = 0;
        if (s.config.manager) entry = r.bx == CM_LOOKUP_ID ? s.cm_entry : s.escd_entry;
        r.es = far_seg(entry);
        r.di = far_off(entry);
        return;
    }
    far_call(*s.owner, s.previous_int2f, r);
}

// Packs three letters of five bits and four hex digits. PNP0A03 gives letters 41D0h and product
// 0A03h, returned as 030AD041h. When `ok` comes back false the value means nothing.
uint32_t compress_eisa_id(const std::string& text, bool& ok) {
    ok = text.size() == 7;
    if (!ok) return 0;
    uint32_t letters = 0;
    for (int i = 0; i < 3; ++i) {
        char ch = char(std::toupper(uint8_t(text[size_t(i)])));
        if (ch < 'A' || ch > 'Z') ok = false;
        letters = (letters << 5) | uint32_t((ch - '@') & 0x1F);
    }
    uint32_t product = 0;
    for (int i = 3; i < 7; ++i) {
        char ch = text[size_t(i)];
        if (!std::isxdigit(uint8_t(ch))) ok = false;
        product = (product << 4) | uint32_t(std::isdigit(uint8_t(ch)) ? ch - '0' : (std::tolower(uint8_t(ch)) - 'a' + 10) & 0xF);
    }
    // Stored big-endian, read as a little-endian dword.
    return ((letters >> 8) & 0xFF) | ((letters & 0xFF) << 8) | (((product >> 8) & 0xFF) << 16) |
           ((product & 0xFF) << 24);
}

bool parse_number(const std::string& text, int radix, uint32_t limit, uint32_t& out) {
    // Eight digits fit 32 bits in either radix, and the digit check refuses signs and prefixes
    // that stoul would accept, so stoul has nothing left to throw on.
    if (text.empty() || text.size() > 8) return false;
    for (char ch : text)
        if (radix == 16 ? !std::isxdigit(uint8_t(ch)) : !std::isdigit(uint8_t(ch))) return false;
    out = uint32_t(std::stoul(text, nullptr, radix));
    return out <= limit;
}

}  // namespace

// The index is the logical device number, and the audio ranges follow the column order of
// DEVICE_IO_LENGTHS.
pnp_card_resources default_card_resources() {
    pnp_card_resources r{};
    r[0] = {true, {{0x220, 16}, {0x530, 8}, {0x380, 12}}, {5}, {1}};  // audio: SB, codec, FM
    r[1] = {true, {{0x200, 2}}, {}, {}};                             // game port
    r[2] = {true, {{0x330, 2}}, {9}, {}};                            // MPU-401
    r[3] = {true,                                                    // IDE CD-ROM interface
            {{CARD_CDROM_CONTROL_PORT, ATA_CONTROL_BLOCK_PORTS}, {CARD_CDROM_COMMAND_PORT, ATA_COMMAND_BLOCK_PORTS}},
            {CARD_CDROM_IRQ},
            {}};
    r[4] = {};                                                       // modem: off until chosen
    r[5] = {true, {{0x38D, 9}}, {}, {}};                             // chip control
    return r;
}

// The card keeps only port bases, so each length comes from DEVICE_IO_LENGTHS by device and slot:
// base 220h in slot 0 of device 0 becomes 16 ports. Zero bases, IRQ 0 and NO_DMA are left out.
pnp_card_resources pnp_resources_from_card(const std::array<card_resources, PNP_CARD_DEVICES>& devices) {
    pnp_card_resources out{};
    for (size_t k = 0; k < devices.size(); ++k) {
        const card_resources& c = devices[k];
        card_device_resources& d = out[k];
        d.enabled = c.active;
        if (!d.enabled) continue;
        for (size_t i = 0; i < c.io.size(); ++i)
            if (DEVICE_IO_LENGTHS[k][i] != 0 && c.io[i] != 0) d.io.push_back({c.io[i], DEVICE_IO_LENGTHS[k][i]});
        if (c.irq != 0) d.irq.push_back(c.irq);
        for (uint8_t ch : c.dma)
            if (ch != NO_DMA) d.dma.push_back(ch);
    }
    return out;
}

uint16_t escd_checksum_of(const uint8_t* bytes, size_t n) {
    uint16_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum = uint16_t(sum + bytes[i]);
    // The checksum is the negated byte sum modulo 65536, so adding it to the sum gives zero: the
    // bytes 41h 43h 46h 47h sum to 111h and yield FEEFh.
    return uint16_t(0x10000 - sum);
}

std::vector<uint8_t> build_default_escd(const pnp_card_resources& card, bool card_present) {
    std::vector<uint8_t> b(ESCD_HEADER_BYTES, 0);
    b[2] = 'A';
    b[3] = 'C';
    b[4] = 'F';
    b[5] = 'G';
    b[6] = 1;  // version 2.1
    b[7] = 2;
    if (card_present) {
        put_card_record(b, card);
        b[ESCD_HEADER_BOARD_COUNT] = 1;
    }
    // The length counts the two checksum bytes still to come. It and the board count must be in
    // place before the sum is taken, since the checksum covers them.
    put_at16(b, 0, uint16_t(b.size() + 2));
    put16(b, escd_checksum_of(b.data(), b.size()));
    return b;
}

bool escd_block_valid(const std::vector<uint8_t>& block) {
    if (block.size() < ESCD_HEADER_BYTES + 2 || block.size() > ESCD_MAX_BYTES) return false;
    uint16_t size = get16(block, 0);
    if (size != block.size()) return false;
    return escd_checksum_of(block.data(), size - 2) == get16(block, size - 2);
}

bool card_resources_from_escd(const std::vector<uint8_t>& block, pnp_card_resources& out) {
    if (!escd_block_valid(block)) return false;
    // The checksum is kept out of the range, so no record can extend into it. Other boards'
    // records are skipped by their size until the card's identifier matches; if none does, the
    // caller falls back on its defaults.
    size_t end = block.size() - 2;
    size_t at = ESCD_HEADER_BYTES;
    for (int i = 0; i < block[ESCD_HEADER_BOARD_COUNT]; ++i) {
        if (at + ESCD_RECORD_HEADER_BYTES > end) return false;
        uint16_t size = get16(block, at);
        if (size < ESCD_RECORD_HEADER_BYTES || at + size > end) return false;
        if (get32(block, at + 4) == CARD_PNP_ID) return parse_card_record(block, at, at + size, out);
        at += size;
    }
    return false;
}

bool load_escd_file(const std::string& path, std::vector<uint8_t>& block) {
    std::vector<uint8_t> bytes;
    if (!read_state_file(path, ESCD_MAX_BYTES, bytes) || !escd_block_valid(bytes)) return false;
    block = std::move(bytes);
    return true;
}

bool save_escd_file(const std::string& path, const std::vector<uint8_t>& block) {
    return write_state_file(path, block.data(), block.size());
}

// Parses a device line such as "PNP0501 3F8/8 irq4": an identifier, then resources in any order
// and letter case. IRQ and DMA numbers are decimal, but port base and length are both hexadecimal,
// so 330/10 means 16 ports. `out` is written only on success.
bool parse_pnp_device(const std::string& text, pnp_node& out) {
    std::istringstream in(text);
    std::string word;
    if (!(in >> word)) return false;
    bool ok = false;
    pnp_node n;
    n.device_id = compress_eisa_id(word, ok);
    if (!ok) return false;
    while (in >> word) {
        for (char& ch : word) ch = char(std::tolower(uint8_t(ch)));
        uint32_t a = 0, b = 0;
        if (word.rfind("irq", 0) == 0) {
            if (!parse_number(word.substr(3), 10, 15, a)) return false;
            n.irq.push_back(uint8_t(a));
        } else if (word.rfind("dma", 0) == 0) {
            if (!parse_number(word.substr(3), 10, 7, a)) return false;
            n.dma.push_back(uint8_t(a));
        } else {
            size_t slash = word.find('/');
            if (slash == std::string::npos || !parse_number(word.substr(0, slash), 16, 0xFFFF, a) ||
                !parse_number(word.substr(slash + 1), 16, 0xFFFF, b) || b == 0)
                return false;
            n.io.push_back({uint16_t(a), uint16_t(b)});
        }
    }
    out = n;
    return true;
}

pnp_services& attach_pnp(machine& m, const pnp_config& config) {
    m.pnp = make_owned(new pnp_services);
    pnp_services& s = *m.pnp;
    s.owner = &m;
    s.config = config;
    // A missing or invalid file is replaced by the default block; if that cannot be saved, the run
    // goes on with the block in memory and escd_unsaved is set.
    if (config.escd_path.empty() || !load_escd_file(config.escd_path, s.escd)) {
        s.escd = build_default_escd(config.card_defaults, config.card_present);
        if (!config.escd_path.empty()) s.escd_unsaved = !save_escd_file(config.escd_path, s.escd);
    }
    if (!card_resources_from_escd(s.escd, s.card)) s.card = config.card_defaults;
    build_nodes(s);
    if (m.card && config.card_present)
        for (int k = 0; k < PNP_CARD_DEVICES; ++k) sound_card_configure(*m.card, k, to_card_model(s.card[size_t(k)]));
    s.cm_entry = publish_native(m, &config_manager_call, &s);
    s.escd_entry = publish_native(m, &escd_call, &s);
    // The old vector must be read before the hook is installed, or int2f_hook would pass calls on
    // to itself. Both entry points are published earlier, so they are ready when the hook first
    // hands them out.
    s.previous_int2f = get_vector(m, 0x2F);
    set_vector(m, 0x2F, publish_native(m, &int2f_hook, &s));
    return s;
}

}  // namespace pc
