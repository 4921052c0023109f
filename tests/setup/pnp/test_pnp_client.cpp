// The configuration manager's client against scripted node tables: reading the
// card's devices, the getters' edges, the conflict rules, the search orders
// with blocked candidates and the start-up decision.
#include <gtest/gtest.h>

#include "tests/setup/pnp/pnp_machine.h"

namespace {

using namespace setup;
using pnp_test::device;
using pnp_test::other;
using pnp_test::pnp_machine;

TEST(PnpClient, WithoutManagerEverythingFails) {
    pc::pnp_config c;
    c.manager = false;
    pnp_machine pm(c);
    int base = 0, flag = 0, out1 = 0, out2 = 0, out3 = 0;
    EXPECT_EQ(find_config_manager(), 0u);
    EXPECT_EQ(pnp_device_status(0, &flag), -1);
    EXPECT_EQ(get_device_io(0, 0, base, nullptr), -1);
    EXPECT_EQ(get_device_irq(0, 0, base), -1);
    EXPECT_EQ(cm_io_conflict(0x220, 16), -1);
    EXPECT_EQ(assign_audio(), 0);
    EXPECT_EQ(assign_mpu401(), 0);
    set_device_io(1, 0, 0x208, 2);
    EXPECT_EQ(proposed_devices[1].io_base[0], PNP_NO_IO);
    setup_settings s;
    init_settings_defaults(s);
    EXPECT_EQ(pnp_startup(0, s, out1, out2, out3), PNP_START_NO_MANAGER);
}

TEST(PnpClient, ReadsTheCardsNodesIntoBothTablesWithTheirStates) {
    struct row {
        const char* name;
        int d;
        pc::card_device_resources res;
        uint8_t state;
    } rows[] = {
        {"audio at its defaults", 0, device({{0x220, 16}, {0x530, 8}, {0x380, 12}}, {5}, {1}), 1},
        {"audio with a capture channel", 0, device({{0x220, 16}, {0x530, 8}, {0x380, 12}}, {5}, {1, 0}), 2},
        {"audio on IRQ 9", 0, device({{0x220, 16}, {0x530, 8}, {0x380, 12}}, {9}, {1}), 2},
        {"audio FM moved", 0, device({{0x220, 16}, {0x530, 8}, {0x390, 12}}, {5}, {1}), 2},
        {"game port at 200h", 1, device({{0x200, 2}}), 1},
        {"game port elsewhere", 1, device({{0x208, 2}}), 2},
        {"IDE ranges at 376h and 170h", 3, device({{0x376, 2}, {0x170, 8}}, {15}), 1},
        {"IDE ranges elsewhere", 3, device({{0x100, 2}, {0x110, 8}}, {15}), 2},
        {"modem at 3F8h", 4, device({{0x3F8, 8}}, {4}), 1},
        {"modem at 2E8h", 4, device({{0x2E8, 8}}, {3}), 2},
        {"modem at 100h", 4, device({{0x100, 8}}, {3}), 3},
        {"control without IRQ", 5, device({{0x38D, 9}}), 1},
        {"control given an IRQ", 5, device({{0x38D, 9}}, {10}), 2},
    };
    for (const row& r : rows) {
        pc::pnp_config c;
        c.card_defaults[size_t(r.d)] = r.res;
        pnp_machine pm(c);
        ASSERT_NE(find_config_manager(), 0u) << r.name;
        const auto& cur = current_devices[size_t(r.d)];
        EXPECT_EQ(cur.present, 3) << r.name;
        EXPECT_EQ(cur.state, r.state) << r.name;
        EXPECT_EQ(cur.io_base[0], r.res.io[0].base) << r.name;
        EXPECT_EQ(cur.io_length[0], r.res.io[0].length) << r.name;
        EXPECT_EQ(cur.irq, r.res.irq.empty() ? PNP_NONE : r.res.irq[0]) << r.name;
        EXPECT_EQ(cur.dma[1], r.res.dma.size() > 1 ? r.res.dma[1] : PNP_NONE) << r.name;
        EXPECT_EQ(proposed_devices[size_t(r.d)].state, cur.state) << r.name;
        EXPECT_EQ(proposed_devices[size_t(r.d)].io_base, cur.io_base) << r.name;
    }
}

TEST(PnpClient, DisabledNodesAndForeignNodesAreReadAsTheManagerSaysNothingMore) {
    pc::pnp_config c;
    c.card_defaults[2].enabled = false;
    c.other_devices.push_back({pc::CARD_PNP_ID, 6, pc::NODE_CONFIGURED, {{0x300, 2}}, {}, {}});  // no such device
    pnp_machine pm(c);
    pm.tm.m.pnp->nodes.push_back({pc::CARD_PNP_ID, 4, 2, {{0x2F8, 8}}, {3}, {}});  // flags 2 for the modem
    int flag = -5;
    EXPECT_EQ(pnp_device_status(2, &flag), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(current_devices[2].state, 0);
    EXPECT_EQ(current_devices[2].io_base[0], PNP_NO_IO);
    EXPECT_EQ(pnp_device_status(4, &flag), 2);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(current_devices[4].io_base[0], PNP_NO_IO);
    EXPECT_EQ(pnp_device_status(0, &flag), 0);
    EXPECT_EQ(flag, 0);
    release_audio();
    EXPECT_EQ(pnp_device_status(0, &flag), 0);
    EXPECT_EQ(flag, 1);  // disabled in the proposed table
}

TEST(PnpClient, AbsentDeviceStatusIsNotPresent) {
    pc::pnp_config c;
    c.device_absent[3] = true;
    pnp_machine pm(c);
    int flag = 0;
    EXPECT_EQ(pnp_device_status(3, &flag), 3);
    EXPECT_EQ(flag, 3);
}

TEST(PnpClient, GettersGiveCurrentAndProposedAndRefuseRangesPastTheTable) {
    pnp_machine pm;
    int base = 0, length = 0, irq = 0, ch = 0;
    set_device_io(0, 0, 0x240, 16);
    EXPECT_EQ(get_device_io(0, 0, base, &length), 0x220);
    EXPECT_EQ(base, 0x240);
    EXPECT_EQ(length, 16);
    EXPECT_EQ(get_device_io(0, 3, base, &length), -1);
    EXPECT_EQ(base, 0xFFFF);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(get_device_irq(0, 0, irq), 5);
    EXPECT_EQ(get_device_irq(0, 1, irq), -1);
    EXPECT_EQ(irq, -1);
    EXPECT_EQ(get_device_irq(5, 0, irq), -1);  // none: FFh widened
    EXPECT_EQ(irq, -1);
    EXPECT_EQ(get_device_dma(0, 0, ch), 1);
    EXPECT_EQ(get_device_dma(0, 1, ch), -1);
    EXPECT_EQ(get_device_dma(0, 2, ch), -1);
    EXPECT_EQ(ch, -1);
}

TEST(PnpClient, CardsOwnCurrentResourcesAreFreeUnlessProposedElsewhere) {
    pc::pnp_config c;
    c.other_devices.push_back(other({{0x300, 8}}, {10}, {3}));
    pnp_machine pm(c);
    ASSERT_NE(find_config_manager(), 0u);
    release_audio();
    release_gameport();
    EXPECT_NE(cm_io_conflict(0x220, 16), 0);
    EXPECT_EQ(io_range_taken(1, 0, 0x220, 2), 0);   // the manager's conflict is the card's own present range
    EXPECT_EQ(io_range_taken(1, 0, 0x304, 2), IO_TAKEN);  // another device owns it
    EXPECT_EQ(io_range_taken(1, 0, 0x100, 2), 0);
    EXPECT_EQ(io_range_taken(1, 0, 0xE20, 2), 0);   // ten bits decide
    set_device_io(0, 0, 0x220, 16);
    EXPECT_EQ(io_range_taken(1, 0, 0x22E, 2), IO_TAKEN);  // now proposed for the audio device
    EXPECT_EQ(io_range_taken(0, 0, 0x220, 16), 0);        // its own proposed range
    set_device_io(2, 0, 0x100, 2);
    EXPECT_EQ(io_range_taken(1, 0, 0x101, 2), IO_TAKEN);  // free for the manager, proposed for the MPU

    EXPECT_EQ(irq_taken(1, 0, 5), 0);  // the audio device's current IRQ, no longer proposed
    EXPECT_EQ(irq_taken(1, 0, 10), IRQ_TAKEN);
    set_device_irq(2, 0, 5);
    EXPECT_EQ(irq_taken(1, 0, 5), IRQ_TAKEN);
    EXPECT_EQ(irq_taken(2, 0, 5), 0);
    EXPECT_EQ(dma_taken(1, 0, 1), 0);
    EXPECT_EQ(dma_taken(1, 0, 3), DMA_TAKEN);
    set_device_dma(0, 1, 0);
    EXPECT_EQ(dma_taken(1, 0, 0), DMA_TAKEN);  // free for the manager, proposed as capture
}

// The card decodes ten address bits: its current codec at 530h holds 130h,
// and a range running past 3FFh wraps to 0.
TEST(PnpClient, RangesCompareInTheCardsTenBitDecode) {
    pnp_machine pm;  // the card's codec at 530h
    ASSERT_NE(find_config_manager(), 0u);
    ASSERT_EQ(current_devices[0].io_base[1], 0x530);
    release_audio();
    ASSERT_NE(cm_io_conflict(0x130, 8), 0);
    set_device_io(2, 0, 0x3FE, 8);  // proposed for the MPU: 3FEh-3FFh and 000h-005h
    struct taken_case {
        const char* what;
        int d, n;
        uint16_t base, length;
        int result;
    } cases[] = {
        {"the card's own current codec range", 0, 1, 0x130, 8, 0},
        {"inside it", 1, 0, 0x134, 2, 0},
        {"asked at its full address", 0, 1, 0x530, 8, 0},
        {"a proposed range wrapping past 3FFh", 1, 0, 0x002, 2, IO_TAKEN},
        {"just past the wrapped range", 1, 0, 0x006, 2, 0},
    };
    for (const taken_case& c : cases) EXPECT_EQ(io_range_taken(c.d, c.n, c.base, c.length), c.result) << c.what;
    set_device_io(0, 1, 0x530, 8);
    EXPECT_EQ(io_range_taken(0, 1, 0x130, 8), 0) << "its own proposed range, written at its full address";
    EXPECT_EQ(io_range_taken(1, 0, 0x132, 2), IO_TAKEN) << "proposed for the codec";
}

// Each search runs from a released device on a machine whose other devices
// block the first candidates.
TEST(PnpClient, SearchOrdersSkipBlockedCandidates) {
    struct row {
        const char* name;
        std::vector<pc::pnp_node> blockers;
        int (*assign)();
        void (*release)();
        int d;
        int result;
        std::vector<uint16_t> io;
        uint8_t irq;
        std::vector<uint8_t> dma;
    };
    const std::vector<row> rows = {
        {"game port default", {}, assign_gameport, release_gameport, 1, 1, {0x200}, PNP_NONE, {}},
        {"game port moved", {other({{0x200, 1}})}, assign_gameport, release_gameport, 1, 2, {0x100}, PNP_NONE, {}},
        {"game port nowhere", {other({{0x100, 0x300}})}, assign_gameport, release_gameport, 1, 0, {PNP_NO_IO}, PNP_NONE, {}},
        {"MPU-401 third port, second IRQ", {other({{0x320, 0x12}}, {9})}, assign_mpu401, release_mpu401, 2, 1, {0x300}, 5, {}},
        {"MPU-401 no IRQ", {other({}, {9, 5, 7, 10})}, assign_mpu401, release_mpu401, 2, 0, {PNP_NO_IO}, PNP_NONE, {}},
        {"IDE standard", {}, assign_ide_cdrom, release_ide_cdrom, 3, 1, {0x376, 0x170}, 15, {}},
        {"IDE moved", {other({{0x376, 1}})}, assign_ide_cdrom, release_ide_cdrom, 3, 2, {0x100, 0x110}, 15, {}},
        {"IDE without IRQ 15", {other({}, {15})}, assign_ide_cdrom, release_ide_cdrom, 3, 0, {PNP_NO_IO}, PNP_NONE, {}},
        {"modem first pair", {other({{0x3E8, 8}}, {3})}, assign_modem, release_modem, 4, 1, {0x3F8}, 4, {}},
        {"modem second pair", {other({{0x3E8, 0x18}}, {3, 4})}, assign_modem, release_modem, 4, 2, {0x2E8}, 10, {}},
        {"modem anywhere", {other({{0x2E8, 0x118}}, {3, 4, 10, 11, 9})}, assign_modem, release_modem, 4, 3, {0x100}, 5, {}},
        {"control default", {}, assign_control_ports, release_control_ports, 5, 1, {0x38D}, PNP_NONE, {}},
        {"control moved", {other({{0x38D, 1}, {0x30D, 1}})}, assign_control_ports, release_control_ports, 5, 1, {0x32D}, PNP_NONE, {}},
        {"audio defaults", {}, assign_audio, release_audio, 0, 1, {0x220, 0x130, 0x380}, 7, {1, PNP_NONE}},
        {"audio all moved",
         {other({{0x220, 1}, {0x380, 1}, {0x130, 1}}, {7, 5, 10}, {1})},
         assign_audio, release_audio, 0, 2, {0x240, 0x140, 0x390}, 9, {3, PNP_NONE}},
        {"audio no DMA", {other({}, {}, {1, 3, 0})}, assign_audio, release_audio, 0, 0, {PNP_NO_IO}, PNP_NONE, {PNP_NONE}},
    };
    for (const row& r : rows) {
        pc::pnp_config c;
        c.other_devices = r.blockers;
        for (auto& d : c.card_defaults) d = {};  // the card holds nothing of its own
        pnp_machine pm(c);
        ASSERT_NE(find_config_manager(), 0u);
        r.release();
        EXPECT_EQ(r.assign(), r.result) << r.name;
        const auto& p = proposed_devices[size_t(r.d)];
        EXPECT_EQ(p.state, r.result == 0 ? 0 : r.d == 2 ? 1 : r.result) << r.name;
        for (size_t n = 0; n < r.io.size(); ++n) EXPECT_EQ(p.io_base[n], r.io[n]) << r.name << " range " << n;
        EXPECT_EQ(p.irq, r.irq) << r.name;
        for (size_t n = 0; n < r.dma.size(); ++n) EXPECT_EQ(p.dma[n], r.dma[n]) << r.name << " dma " << n;
    }
}

TEST(PnpClient, AssignmentsKeepAPlacedDeviceAndFixTheirStates) {
    pc::pnp_config c;
    c.card_defaults[0] = device({{0x220, 16}, {0x530, 8}, {0x380, 12}}, {11}, {1, 0});
    c.card_defaults[5] = device({{0x38D, 9}}, {10});
    pnp_machine pm(c);
    ASSERT_NE(find_config_manager(), 0u);
    EXPECT_EQ(proposed_devices[0].state, 2);
    EXPECT_EQ(assign_audio(), 1);  // IRQ 11 moves to 7, the capture channel goes
    EXPECT_EQ(proposed_devices[0].irq, 7);
    EXPECT_EQ(proposed_devices[0].dma[1], PNP_NONE);
    EXPECT_EQ(assign_control_ports(), 1);  // the manager's IRQ is dropped
    EXPECT_EQ(proposed_devices[5].irq, PNP_NONE);
    EXPECT_EQ(assign_gameport(), 1);       // already placed: unchanged
    EXPECT_EQ(proposed_devices[1].io_base[0], 0x200);
}

struct startup_case {
    const char* name;
    bool manager = true;
    bool card = true;
    int pnp_value = 1;
    bool modem_on = false;
    bool audio_disabled = false;
    bool control_disabled = false;
    bool control_absent = false;
    bool card_at_first_picks = false;
    std::vector<pc::pnp_node> blockers;
    int result;
};

TEST(PnpClient, StartupOutcomes) {
    const std::vector<startup_case> rows = {
        {.name = "no manager", .manager = false, .result = -1},
        {.name = "card absent", .card = false, .result = 3},
        {.name = "placed earlier, all well", .result = 0},
        {.name = "placed earlier, audio disabled", .audio_disabled = true, .result = 2},
        {.name = "placed earlier, control disabled", .control_disabled = true, .result = 2},
        {.name = "placed earlier, control absent", .control_absent = true, .result = 3},
        {.name = "first start, same places", .pnp_value = 0, .card_at_first_picks = true, .result = 0},
        {.name = "first start, codec moves", .pnp_value = 0, .result = 1},
        {.name = "first start, modem placed", .pnp_value = 0, .modem_on = true, .card_at_first_picks = true, .result = 0},
        {.name = "first start, audio was disabled", .pnp_value = 0, .audio_disabled = true, .result = 4},
        {.name = "first start, control nowhere",
         .pnp_value = 0,
         .control_disabled = true,
         .blockers = {other({{0x30D, 0xE9}})},
         .result = 4},
        {.name = "first start, audio nowhere",
         .pnp_value = 0,
         .audio_disabled = true,
         .blockers = {other({{0x220, 0x30}})},
         .result = 2},
    };
    for (const auto& r : rows) {
        pc::pnp_config c;
        c.manager = r.manager;
        c.card_present = r.card;
        c.other_devices = r.blockers;
        if (r.card_at_first_picks) c.card_defaults = pnp_test::card_at_first_picks();
        if (r.audio_disabled) c.card_defaults[0].enabled = false;
        if (r.control_disabled) c.card_defaults[5].enabled = false;
        c.device_absent[5] = r.control_absent;
        pnp_machine pm(c);
        setup_settings s;
        init_settings_defaults(s);
        s.table[ROW_PNP].current = r.pnp_value;
        s.table[ROW_COMM].current = r.modem_on;
        int control = -7, fm = -7, codec = -7;
        EXPECT_EQ(pnp_startup(0, s, control, fm, codec), r.result) << r.name;
        if (r.result == 0 || r.result == 1) {
            EXPECT_EQ(control, 0xF8D) << r.name;  // 38Dh OR 0C00h
            EXPECT_EQ(fm, 0x380) << r.name;
        }
        if (r.modem_on) {
            EXPECT_EQ(proposed_devices[4].state, 1) << r.name;
        }
    }
}

TEST(PnpClient, StartupReportsTheCurrentBasesWhenResourcesChange) {
    pnp_machine pm;
    setup_settings s;
    init_settings_defaults(s);
    s.table[ROW_PNP].current = 0;
    int control = 0, fm = 0, codec = 0;
    EXPECT_EQ(pnp_startup(1, s, control, fm, codec), PNP_START_CHANGED);
    EXPECT_EQ(codec, 0x530);                        // current, not the proposed one
    EXPECT_EQ(proposed_devices[0].io_base[1], 0x130);  // the codec's own 530h in its ten-bit decode
    EXPECT_EQ(proposed_devices[4].state, 0);        // modem setting off: released
}

}  // namespace
