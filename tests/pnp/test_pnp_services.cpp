// The board's Plug-and-Play services as programs reach them: the INT 2Fh
// look-up, the configuration manager's nodes and conflict query, and the
// configuration data's read, write and persistence across power-ons.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/pcsim/machine_ini.h"
#include "platform/pcsim/power_on.h"
#include "platform/pnp/services.h"
#include "platform/sound/card.h"
#include "tests/fuzz/mutator.h"

namespace {

using namespace pc;

// Calls the board's services the way a real-mode program would: an INT 2Fh look-up gives a far
// entry point, and a far call with a function number in AX and a buffer in ES:DI does the work.
// The helpers share the one guest buffer at BUF, so a result must be copied out before the next
// call overwrites it. Node tests go through read_nodes and card_node, while configuration block
// tests use read_block, write_block and fix_checksum. The last tests leave the services aside and
// check how device text, machine settings and card settings turn into their configuration.
constexpr far_addr BUF = make_far(0x2000, 0x0000);

// AX = 1684h asks for the entry point of the service whose number is in BX, and the answer comes
// back in ES:DI. A zero address means that there is no such service.
far_addr look_up(machine& m, uint16_t id) {
    cpu_regs r;
    r.ax = 0x1684;
    r.bx = id;
    software_int(m, 0x2F, r);
    return make_far(r.es, r.di);
}

// The node count comes back in BX, unlike the other results, which are read from AX. Both services
// are called through here, so the caller picks the entry point that matches fn.
uint16_t call(machine& m, far_addr entry, uint16_t fn, uint16_t bx = 0, far_addr buf = BUF) {
    cpu_regs r;
    r.ax = fn;
    r.bx = bx;
    r.es = far_seg(buf);
    r.di = far_off(buf);
    far_call(m, entry, r);
    return fn == CM_GET_NODE_COUNT ? r.bx : r.ax;
}

struct node_view {
    uint32_t id;
    uint16_t flags;
    uint8_t ld;
    std::vector<io_range> io;
    std::vector<uint8_t> irq, dma;
};

// Asks for the count first, then fetches the nodes by index from 0. Everything is copied into a
// node_view inside the loop because the next CM_GET_DEVICE_INFO reuses BUF. Port bases and lengths
// are 16-bit entries in two parallel arrays, hence the step of 2 * k; IRQs and DMA channels are
// single bytes.
std::vector<node_view> read_nodes(machine& m) {
    far_addr cm = look_up(m, CM_LOOKUP_ID);
    std::vector<node_view> out;
    uint16_t count = call(m, cm, CM_GET_NODE_COUNT);
    for (uint16_t i = 0; i < count; ++i) {
        EXPECT_EQ(call(m, cm, CM_GET_DEVICE_INFO, i), CM_OK);
        node_view v{get_field(m.mem, BUF, DI_DEVICE_ID), uint16_t(get_field(m.mem, BUF, DI_FLAGS)),
                    uint8_t(get_field(m.mem, BUF, DI_LOGICAL_DEVICE)), {}, {}, {}};
        for (uint32_t k = 0; k < get_field(m.mem, BUF, DI_IO_COUNT); ++k)
            v.io.push_back({m.mem.get16(far_add(BUF, DI_IO_BASES + 2 * k)), m.mem.get16(far_add(BUF, DI_IO_LENGTHS + 2 * k))});
        for (uint32_t k = 0; k < get_field(m.mem, BUF, DI_IRQ_COUNT); ++k) v.irq.push_back(m.mem.get8(far_add(BUF, DI_IRQS + k)));
        for (uint32_t k = 0; k < get_field(m.mem, BUF, DI_DMA_COUNT); ++k) v.dma.push_back(m.mem.get8(far_add(BUF, DI_DMAS + k)));
        out.push_back(v);
    }
    return out;
}

// The ID has to match as well as the device number, since a board device such as the serial port
// can also carry logical device 0. The result points into nodes, so that vector must outlive it;
// null means the card has no such node.
const node_view* card_node(const std::vector<node_view>& nodes, int ld) {
    for (const auto& n : nodes)
        if (n.id == CARD_PNP_ID && n.ld == ld) return &n;
    return nullptr;
}

struct chain_probe {
    int calls = 0;
};
// The odd AX value lets the test see that registers changed by the chained handler reach the
// original caller.
void previous_handler(void* ctx, cpu_regs& r) {
    ++static_cast<chain_probe*>(ctx)->calls;
    r.ax = 0xBEEF;
}

TEST(PnpLookup, AnswersBothServicesAndChainsEverythingElse) {
    machine m;
    chain_probe probe;
    // Installed before attach_pnp, so that the services find this handler in the vector and have
    // something to chain to.
    set_vector(m, 0x2F, publish_native(m, &previous_handler, &probe));
    attach_pnp(m, pnp_config{});
    EXPECT_EQ(look_up(m, CM_LOOKUP_ID), m.pnp->cm_entry);
    EXPECT_EQ(look_up(m, ESCD_LOOKUP_ID), m.pnp->escd_entry);
    EXPECT_NE(m.pnp->cm_entry, 0u);
    EXPECT_EQ(probe.calls, 0);
    cpu_regs r;
    r.ax = 0x1600;
    software_int(m, 0x2F, r);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(r.ax, 0xBEEF);
    r.ax = 0x1684;
    r.bx = 0x0001;  // another service's look-up
    software_int(m, 0x2F, r);
    EXPECT_EQ(probe.calls, 2);
}

TEST(PnpLookup, NoManagerAnswersZero) {
    machine m;
    pnp_config c;
    c.manager = false;
    attach_pnp(m, c);
    EXPECT_EQ(look_up(m, CM_LOOKUP_ID), 0u);
    EXPECT_EQ(look_up(m, ESCD_LOOKUP_ID), 0u);
}

TEST(PnpNodes, FreshMachineListsTheCardAtItsDefaultsAndTheModemDisabled) {
    machine m;
    pnp_config c;
    c.other_devices.push_back({SERIAL_PORT_PNP_ID, 0, NODE_CONFIGURED, {{0x3F8, 8}}, {4}, {}});
    attach_pnp(m, c);
    auto nodes = read_nodes(m);
    // One serial port plus the card's six logical devices; the board's own devices come first.
    ASSERT_EQ(nodes.size(), 7u);
    EXPECT_EQ(nodes[0].id, SERIAL_PORT_PNP_ID);
    const node_view* audio = card_node(nodes, 0);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->flags, 3);
    ASSERT_EQ(audio->io.size(), 3u);
    EXPECT_EQ(audio->io[0].base, 0x220);
    EXPECT_EQ(audio->io[0].length, 16);
    EXPECT_EQ(audio->io[2].base, 0x380);
    EXPECT_EQ(audio->io[2].length, 12);
    EXPECT_EQ(audio->irq, std::vector<uint8_t>{5});
    EXPECT_EQ(audio->dma, std::vector<uint8_t>{1});
    const node_view* control = card_node(nodes, 5);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->io[0].base, 0x38D);
    EXPECT_EQ(control->io[0].length, 9);
    EXPECT_TRUE(control->irq.empty());
    const node_view* modem = card_node(nodes, 4);
    ASSERT_NE(modem, nullptr);
    EXPECT_EQ(modem->flags & 3, NODE_DISABLED);
    // A disabled device still gets a node, but that node lists no resources.
    EXPECT_TRUE(modem->io.empty() && modem->irq.empty() && modem->dma.empty());
}

TEST(PnpNodes, AbsentCardOrDeviceHasNoNode) {
    {
        machine m;
        pnp_config c;
        c.card_present = false;
        attach_pnp(m, c);
        EXPECT_TRUE(read_nodes(m).empty());
    }
    {
        machine m;
        pnp_config c;
        // Only the absent device drops out: six card nodes become five, and the rest keep their
        // device numbers.
        c.device_absent[5] = true;
        attach_pnp(m, c);
        auto nodes = read_nodes(m);
        EXPECT_EQ(nodes.size(), 5u);
        EXPECT_EQ(card_node(nodes, 5), nullptr);
    }
}

TEST(PnpNodes, BadNodeIndexAndFunctionAreRefused) {
    machine m;
    attach_pnp(m, pnp_config{});
    // The card's six nodes have indexes 0 to 5, so 6 is the first one out of range.
    EXPECT_EQ(call(m, m.pnp->cm_entry, CM_GET_DEVICE_INFO, 6), CM_BAD_NODE);
    EXPECT_EQ(call(m, m.pnp->cm_entry, 9), CM_BAD_FUNCTION);
}

TEST(PnpConflict, ReportsEveryConfiguredDeviceIncludingTheCardsOwn) {
    machine m;
    pnp_config c;
    c.other_devices.push_back({0x0004D041, 0, NODE_CONFIGURED, {{0x378, 8}}, {7}, {3}});
    c.other_devices.push_back({0x0004D041, 0, NODE_DISABLED, {{0x278, 8}}, {}, {}});
    attach_pnp(m, c);
    // The I/O rows sit on range edges: 220h with 16 ports ends at 22Fh, so 22Fh is taken and 230h
    // is free, while nine ports from 370h just touch the printer's 378h. Ports are compared by
    // their low ten bits, so that, for example, 530h and 130h collide (530h AND 3FFh = 130h).
    struct row {
        const char* name;
        uint32_t type, first, count;
        bool taken;
    } rows[] = {
        {"card's own SB base", CQ_IO, 0x220, 16, true},
        {"overlaps the SB range's last port", CQ_IO, 0x22F, 1, true},
        {"just past the SB range", CQ_IO, 0x230, 16, false},
        {"printer port", CQ_IO, 0x370, 9, true},
        {"ten-bit alias of the codec", CQ_IO, 0x130, 8, true},
        {"disabled node holds nothing", CQ_IO, 0x278, 8, false},
        {"free range", CQ_IO, 0x100, 2, false},
        {"card's IRQ", CQ_IRQ, 5, 1, true},
        {"printer IRQ", CQ_IRQ, 7, 1, true},
        {"free IRQ", CQ_IRQ, 10, 1, false},
        {"card's DMA", CQ_DMA, 1, 1, true},
        {"printer DMA", CQ_DMA, 3, 1, true},
        {"free DMA", CQ_DMA, 0, 1, false},
    };
    for (const row& r : rows) {
        // Clears the previous row's query so that no field carries over.
        m.mem.fill(BUF, 0, 24);
        set_field(m.mem, BUF, CQ_ONE, 1);
        set_field(m.mem, BUF, CQ_TYPE, r.type);
        set_field(m.mem, BUF, CQ_ONE_AGAIN, 1);
        set_field(m.mem, BUF, CQ_FIRST, r.first);
        // The last port is inclusive: 220h + 16 - 1 = 22Fh. For an IRQ or DMA row the count is 1,
        // so first and last are equal.
        set_field(m.mem, BUF, CQ_LAST, r.first + r.count - 1);
        set_field(m.mem, BUF, CQ_COUNT, r.count);
        EXPECT_EQ(call(m, m.pnp->cm_entry, CM_TEST_CONFLICT) != 0, r.taken) << r.name;
    }
}

std::vector<uint8_t> read_block(machine& m) {
    EXPECT_EQ(call(m, m.pnp->escd_entry, ESCD_READ), ESCD_OK);
    // The block's first word is its total length, checksum included, and tells how much of the
    // buffer to copy.
    std::vector<uint8_t> b(m.mem.get16(BUF));
    m.mem.read_block(BUF, b);
    return b;
}

// No length is passed in a register, so the block's own first word has to be right. The old
// contents of BUF are lost.
uint16_t write_block(machine& m, const std::vector<uint8_t>& b) {
    m.mem.write_block(BUF, b);
    return call(m, m.pnp->escd_entry, ESCD_WRITE);
}

// The sum covers everything but the last two bytes, where it is stored low byte first. Call it
// after the last edit, the length word included, and only on a block of at least two bytes.
void fix_checksum(std::vector<uint8_t>& b) {
    uint16_t sum = escd_checksum_of(b.data(), b.size() - 2);
    b[b.size() - 2] = uint8_t(sum);
    b[b.size() - 1] = uint8_t(sum >> 8);
}

TEST(PnpEscd, FreshBlockIsValidAndHoldsTheCardsRecord) {
    auto b = build_default_escd(default_card_resources(), true);
    EXPECT_TRUE(escd_block_valid(b));
    EXPECT_EQ(b[ESCD_HEADER_BOARD_COUNT], 1);
    // The card's ID is stored low byte first. The top byte is widened to unsigned before the shift
    // so that it cannot run into an int's sign bit.
    EXPECT_EQ(b[ESCD_HEADER_BYTES + 4] | (b[ESCD_HEADER_BYTES + 5] << 8) | (b[ESCD_HEADER_BYTES + 6] << 16) |
                  (uint32_t(b[ESCD_HEADER_BYTES + 7]) << 24),
              CARD_PNP_ID);
    pnp_card_resources back;
    ASSERT_TRUE(card_resources_from_escd(b, back));
    auto want = default_card_resources();
    for (int k = 0; k < PNP_CARD_DEVICES; ++k) {
        EXPECT_EQ(back[k].enabled, want[k].enabled) << k;
        ASSERT_EQ(back[k].io.size(), want[k].io.size()) << k;
        for (size_t i = 0; i < want[k].io.size(); ++i) {
            EXPECT_EQ(back[k].io[i].base, want[k].io[i].base);
            EXPECT_EQ(back[k].io[i].length, want[k].io[i].length);
        }
        EXPECT_EQ(back[k].irq, want[k].irq) << k;
        EXPECT_EQ(back[k].dma, want[k].dma) << k;
    }
    auto empty = build_default_escd(default_card_resources(), false);
    EXPECT_TRUE(escd_block_valid(empty));
    // A valid block may lack the card's record, so the reader reports that apart from validity.
    EXPECT_FALSE(card_resources_from_escd(empty, back));
}

TEST(PnpEscd, WriteRefusesBadBlocksAndKeepsTheOldOne) {
    machine m;
    attach_pnp(m, pnp_config{});
    auto good = read_block(m);
    ASSERT_TRUE(escd_block_valid(good));

    // One flipped bit with the old checksum left in place.
    auto bad_sum = good;
    bad_sum[20] ^= 1;
    EXPECT_NE(write_block(m, bad_sum), ESCD_OK);
    // Length word and checksum are both made right here, so that size alone is the ground for
    // refusal.
    std::vector<uint8_t> too_big(ESCD_MAX_BYTES + 2, 0);
    too_big[0] = uint8_t(too_big.size());
    too_big[1] = uint8_t(too_big.size() >> 8);
    fix_checksum(too_big);
    EXPECT_NE(write_block(m, too_big), ESCD_OK);
    std::vector<uint8_t> tiny = {4, 0, 0, 0};
    EXPECT_NE(write_block(m, tiny), ESCD_OK);
    EXPECT_EQ(m.pnp->escd, good);

    auto changed = good;
    changed[10] = 0x55;  // a header byte the service carries
    fix_checksum(changed);
    EXPECT_EQ(write_block(m, changed), ESCD_OK);
    EXPECT_EQ(read_block(m), changed);
}

TEST(PnpEscd, WrittenBlockSurvivesPowerOffAndSetsTheCardsResources) {
    // The process ID in the name keeps test runs going on at the same time out of each other's
    // files.
    auto dir = std::filesystem::temp_directory_path() / ("pnp_escd_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    pnp_config c;
    c.escd_path = (dir / "escd.bin").string();
    std::filesystem::remove(c.escd_path);
    pnp_card_resources moved = default_card_resources();
    moved[0].io[0].base = 0x240;
    moved[0].irq = {10};
    // Switching a device off goes with emptying its resource lists, the same form
    // pnp_resources_from_card gives an inactive device.
    moved[2].enabled = false;
    moved[2].io.clear();
    moved[2].irq.clear();
    {
        machine m;
        attach_pnp(m, c);
        EXPECT_TRUE(std::filesystem::exists(c.escd_path));  // a fresh machine gets its block at once
        EXPECT_EQ(write_block(m, build_default_escd(moved, true)), ESCD_OK);
        // The manager only reports: nothing moves before the next power-on.
        auto nodes = read_nodes(m);
        EXPECT_EQ(card_node(nodes, 0)->io[0].base, 0x220);
    }
    {
        // A second machine on the same path stands for the next power-on; the first is already
        // destroyed, so the file is all that links them.
        machine m;
        attach_pnp(m, c);
        auto nodes = read_nodes(m);
        EXPECT_EQ(card_node(nodes, 0)->io[0].base, 0x240);
        EXPECT_EQ(card_node(nodes, 0)->irq, std::vector<uint8_t>{10});
        EXPECT_EQ(card_node(nodes, 2)->flags & 3, NODE_DISABLED);
        EXPECT_EQ(m.pnp->card[0].io[0].base, 0x240);
    }
    std::filesystem::remove_all(dir);
}

TEST(PnpEscd, BlockWithoutTheCardsRecordGivesTheDefaults) {
    auto path = std::filesystem::temp_directory_path() / ("pnp_norecord_" + std::to_string(::getpid()) + ".bin");
    // A valid file that has no card record, written before power-on so that attach_pnp loads it
    // instead of creating a fresh one.
    ASSERT_TRUE(save_escd_file(path.string(), build_default_escd(default_card_resources(), false)));
    machine m;
    pnp_config c;
    c.escd_path = path.string();
    attach_pnp(m, c);
    EXPECT_EQ(m.pnp->escd[ESCD_HEADER_BOARD_COUNT], 0);  // the block is kept as it was
    auto nodes = read_nodes(m);
    const node_view* audio = card_node(nodes, 0);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->io[0].base, 0x220);
    std::filesystem::remove(path);
}

TEST(PnpEscd, MangledBlocksNeverReadOutside) {
    auto seed = build_default_escd(default_card_resources(), true);
    fuzz::run({seed}, 4000, [](const fuzz::bytes& b) {
        auto block = b;
        // Mutated blocks of a plausible size get a correct length and checksum, so they are not
        // turned away early and the damage reaches the record parsing. Other sizes go in as they
        // are.
        if (block.size() >= ESCD_HEADER_BYTES + 2 && block.size() <= ESCD_MAX_BYTES) {
            block[0] = uint8_t(block.size());
            block[1] = uint8_t(block.size() >> 8);
            fix_checksum(block);
        }
        pnp_card_resources r;
        if (card_resources_from_escd(block, r)) {
            // Three I/O ranges is what the audio device has, and a damaged record must not yield
            // more.
            for (const auto& d : r) EXPECT_LE(d.io.size(), 3u);
        }
    });
}

// An ID packs three letters into five bits each, then four hex digits. PNP gives 10000 01110
// 10000, the bytes 41h D0h; 0400 adds 04h 00h, and read low byte first that is 0004D041h. Refused
// are a port without a length or with length 0, IRQ 16, DMA 9, a short number, a leading digit and
// empty text.
TEST(PnpDeviceList, ParsesMachineEntries) {
    struct row {
        const char* text;
        bool ok;
        uint32_t id;
        size_t io, irq, dma;
    } rows[] = {
        {"PNP0400 378/8 irq7 dma3", true, 0x0004D041, 1, 1, 1},
        {"pnp0501 3f8/8 IRQ4", true, 0x0105D041, 1, 1, 0},
        {"ZLT0617 220/10 388/4", true, CARD_PNP_ID, 2, 0, 0},
        {"PNP0400 378", false, 0, 0, 0, 0},
        {"PNP0400 378/0", false, 0, 0, 0, 0},
        {"PNP0400 irq16", false, 0, 0, 0, 0},
        {"PNP0400 dma9", false, 0, 0, 0, 0},
        {"PNP04 378/8", false, 0, 0, 0, 0},
        {"1NP0400", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const row& r : rows) {
        pnp_node n;
        ASSERT_EQ(parse_pnp_device(r.text, n), r.ok) << r.text;
        if (!r.ok) continue;
        EXPECT_EQ(n.device_id, r.id) << r.text;
        EXPECT_EQ(n.io.size(), r.io) << r.text;
        EXPECT_EQ(n.irq.size(), r.irq) << r.text;
        EXPECT_EQ(n.dma.size(), r.dma) << r.text;
    }
}

}  // namespace

namespace {

TEST(PnpMachineConfig, ListsTheBoardsChannelsSerialPortsAndIniDevices) {
    pc::machine_config mc;
    mc.dir = "/tmp/somewhere";
    mc.pnp_manager = true;
    mc.card_present = true;
    // Drives are numbered two to a channel, so index 2 is the second channel's master and index 4
    // the third's.
    mc.ide[2].device = pc::ide_device::cdrom;  // secondary master: the card's own interface
    mc.ide[4].device = pc::ide_device::disk;   // tertiary master
    mc.other["pnp_devices"]["printer"] = "PNP0400 378/8 irq7";
    mc.other["pnp_devices"]["broken"] = "PNP0400 378";
    pc::pnp_config c = pc::pnp_config_from_machine(mc);
    EXPECT_EQ(c.escd_path, "/tmp/somewhere/escd.bin");
    std::vector<uint16_t> first_ports;
    for (const auto& n : c.other_devices) first_ports.push_back(n.io.at(0).base);
    // IDE channels come first, then the serial ports, then the ini devices. The second channel's
    // 170h is left out because the card provides it, and the broken entry is dropped without
    // stopping the others.
    EXPECT_EQ(first_ports, (std::vector<uint16_t>{0x1F0, 0x1E8, 0x3F8, 0x2F8, 0x378}));

    // Two independent switches: the card flag brings back the 170h channel, the manager flag
    // empties the path.
    mc.card_present = false;
    mc.pnp_manager = false;
    c = pc::pnp_config_from_machine(mc);
    EXPECT_EQ(c.other_devices[1].io.at(0).base, 0x170);  // without the card the board has the channel
    EXPECT_EQ(c.escd_path, "");                          // no services, no configuration data
}

}  // namespace

namespace {

TEST(PnpMachineConfig, CardSettingsBecomeTheFirmwaresDefaults) {
    auto devices = pc::sound_card_settings::default_devices();
    devices[pc::LD_MPU].active = false;
    // The card's settings supply the port bases, while the range lengths come from the conversion:
    // 16, 8 and 12 ports for audio, 9 for control. Turning the MPU off shows up as entry 2,
    // disabled and without ports.
    pc::pnp_card_resources r = pc::pnp_resources_from_card(devices);
    ASSERT_EQ(r[0].io.size(), 3u);
    EXPECT_EQ(r[0].io[0].length, 16);
    EXPECT_EQ(r[0].io[1].length, 8);
    EXPECT_EQ(r[0].io[2].length, 12);
    EXPECT_EQ(r[0].io[1].base, devices[pc::LD_AUDIO].io[1]);
    EXPECT_EQ(r[0].irq, std::vector<uint8_t>{devices[pc::LD_AUDIO].irq});
    EXPECT_FALSE(r[2].enabled);
    EXPECT_TRUE(r[2].io.empty());
    EXPECT_EQ(r[5].io.size(), 1u);
    EXPECT_EQ(r[5].io[0].length, 9);
    EXPECT_TRUE(r[5].dma.empty());  // no DMA select
}

}  // namespace
