// The decisions of the hardware and modem screens of the edition without a
// configuration manager: list indexes from values, what a choice changes,
// the clash test, and the Tab jump each screen leaves for the key handler.
#include <gtest/gtest.h>

#include <array>

#include "setup/nonpnp/hardware_screen.h"
#include "setup/nonpnp/modem_screen.h"
#include "setup/run_state.h"

namespace {

using namespace setup::nonpnp;
using setup::card_resources;
using setup::CODEC_AD1848;

// The values the tests of this file start from. Both modes use IRQ 5, the codec plays on DMA 1 and
// captures on DMA 0, and the MPU-401 is on at IRQ 9, so nothing clashes until a table row makes
// it. gameport_off is left to its initialiser, and the tables expect that to show as list index 0.
card_resources kit_defaults() {
    card_resources v;
    v.mode = 0;
    v.sb_port = 0x220;
    v.sb_irq = 5;
    v.sb_dma = 1;
    v.wss_port = 0x530;
    v.wss_irq = 5;
    v.wss_play_dma = 1;
    v.wss_capture_dma = 0;
    v.mpu_on = 1;
    v.mpu_port = 0x330;
    v.mpu_irq = 9;
    return v;
}

// settings_to_list_indexes turns stored values into list positions and works out the Tab jump in
// the same call. The MPU-401 switch lists "on" first, so mpu_on = 0 gives index 1. In the codec's
// DMA list playback 1 with capture 0 is item 4, but on an AD1848 the same values give item 1.
TEST(HardwareIndexes, FromValues) {
    struct row {
        const char* name;
        // A plain function pointer, so the lambdas in the table must capture nothing.
        void (*change)(card_resources&);
        uint16_t codec;
        hardware_indexes want;
        tab_jump want_tab;
    };
    const row rows[] = {
        {"kit defaults, capture apart on a two-channel codec", [](card_resources&) {}, 2,
         {0, 0, 0, 1, 0, 0, 4, 0, 0, 0, 0}, {0, 0}},
        {"the AD1848 shows the playback channel alone", [](card_resources&) {}, CODEC_AD1848,
         {0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0}, {0, 0}},
        {"MPU-401 off jumps from its switch to CHANGE OPTIONS",
         [](card_resources& v) { v.mpu_on = 0; }, 2, {0, 0, 0, 1, 0, 0, 4, 0, 1, 0, 0}, {6, 9}},
        {"every list's last item",
         [](card_resources& v) {
             // The assignment replaces the whole record, kit defaults included. Playback and
             // capture both on 3 give codec DMA index 2, the item for one channel, even though the
             // codec has two.
             v = {.mode = 1, .sb_port = 0x240, .sb_irq = 10, .sb_dma = 3, .wss_port = 0x604, .wss_irq = 10,
                  .wss_play_dma = 3, .wss_capture_dma = 3, .mpu_on = 1, .mpu_port = 0x320, .mpu_irq = 7,
                  .gameport_off = 1};
         },
         2, {1, 1, 2, 2, 3, 2, 2, 1, 0, 2, 2}, {0, 0}},
        {"a Sound Blaster port other than 220h shows 240",
         [](card_resources& v) { v.sb_port = 0x260; }, 2, {0, 1, 0, 1, 0, 0, 4, 0, 0, 0, 0}, {0, 0}},
    };
    for (const row& r : rows) {
        card_resources v = kit_defaults();
        r.change(v);
        hardware_indexes ix;
        // Filled with a jump beforehand, so that a `to` of 0 afterwards shows the call cleared it
        // and did not merely leave it untouched.
        tab_jump t{3, 3};
        settings_to_list_indexes(v, r.codec, ix, t);
        const hardware_indexes& w = r.want;
        // The indexes are compared as one array, in the order of the `want` initialisers, so a
        // failure prints all eleven side by side.
        EXPECT_EQ((std::array<int16_t, 11>{ix.mode, ix.sb_port, ix.sb_irq, ix.sb_dma, ix.wss_port, ix.wss_irq,
                                            ix.wss_dma, ix.gameport, ix.mpu_on, ix.mpu_port, ix.mpu_irq}),
                  (std::array<int16_t, 11>{w.mode, w.sb_port, w.sb_irq, w.sb_dma, w.wss_port, w.wss_irq, w.wss_dma,
                                           w.gameport, w.mpu_on, w.mpu_port, w.mpu_irq}))
            << r.name;
        EXPECT_EQ(t.to, r.want_tab.to) << r.name;
        // A `to` of 0 means no jump, and `from` then has no meaning, so it is compared just for
        // rows that expect one.
        if (r.want_tab.to) {
            EXPECT_EQ(t.from, r.want_tab.from) << r.name;
        }
    }
}

// A value that no list item matches leaves the index as it was. The Sound Blaster port is the
// exception and is not checked here: the table above shows 260h moving it to index 1.
TEST(HardwareIndexes, ValuesOutsideTheListsKeepTheShownItem) {
    card_resources v = kit_defaults();
    v.wss_port = 0x999;
    v.sb_irq = 11;
    v.wss_irq = 9;
    v.sb_dma = 2;
    v.wss_play_dma = 5;
    v.mpu_port = 0x310;
    v.mpu_irq = 3;
    // The seven indexes checked below start away from 0, so a fallback to the first item would
    // show. Port 999h must keep 3 and playback channel 5 must keep 5.
    hardware_indexes ix{1, 1, 2, 2, 3, 1, 5, 1, 1, 2, 1};
    tab_jump t;
    settings_to_list_indexes(v, 2, ix, t);
    EXPECT_EQ(ix.wss_port, 3);
    EXPECT_EQ(ix.sb_irq, 2);
    EXPECT_EQ(ix.wss_irq, 1);
    EXPECT_EQ(ix.sb_dma, 2);
    EXPECT_EQ(ix.wss_dma, 5);
    EXPECT_EQ(ix.mpu_port, 2);
    EXPECT_EQ(ix.mpu_irq, 1);
}

// choose_hardware_item writes the picked item into the values and carries it over to whatever has
// to agree with it. One position can mean different lists: HW_PORT item 1 in mode 0 is Sound
// Blaster port 240h, while item 2 in mode 1 is WSS port F40h.
TEST(HardwareChoice, WhatAChoiceChanges) {
    struct row {
        const char* name;
        uint8_t mode;
        int position, sel;
        card_resources want;
    };
    card_resources d = kit_defaults();
    // Builds an expected record from the kit defaults plus one change, so each row names just the
    // fields the choice may touch.
    auto with = [&](void (*f)(card_resources&)) {
        card_resources v = kit_defaults();
        f(v);
        return v;
    };
    // The DMA rows show the coupling. Item 2 in mode 0 is channel 3, and the codec follows with
    // playback and capture both 3. Item 1 is channel 1, where the codec already plays, so its
    // capture channel stays 0. Item 5 in mode 1 is the pair 3/0, which pulls the Sound Blaster
    // channel to 3.
    const row rows[] = {
        {"an IRQ picked in either column sets both modes'", 1, HW_IRQ, 2,
         with([](card_resources& v) { v.mode = 1; v.sb_irq = v.wss_irq = 10; })},
        {"a Sound Blaster DMA channel moves the codec to it for both directions", 0, HW_DMA, 2,
         with([](card_resources& v) { v.sb_dma = v.wss_play_dma = v.wss_capture_dma = 3; })},
        {"the codec's playback channel already chosen keeps its capture channel", 0, HW_DMA, 1, d},
        {"a codec pair sets the Sound Blaster channel to its playback", 1, HW_DMA, 5,
         with([](card_resources& v) { v.mode = 1; v.sb_dma = 3; v.wss_play_dma = 3; v.wss_capture_dma = 0; })},
        {"the port list belongs to the active mode", 1, HW_PORT, 2,
         with([](card_resources& v) { v.mode = 1; v.wss_port = 0xF40; })},
        {"Sound Blaster port", 0, HW_PORT, 1, with([](card_resources& v) { v.sb_port = 0x240; })},
        {"game port off", 0, HW_GAMEPORT, 1, with([](card_resources& v) { v.gameport_off = 1; })},
        {"MPU-401 off", 0, HW_MPU_ON, 1, with([](card_resources& v) { v.mpu_on = 0; })},
        {"MPU-401 IRQ 2/9 is 9", 0, HW_MPU_IRQ, 0, d},
        {"MPU-401 port", 0, HW_MPU_PORT, 2, with([](card_resources& v) { v.mpu_port = 0x320; })},
    };
    for (const row& r : rows) {
        card_resources v = kit_defaults();
        v.mode = r.mode;
        hardware_indexes ix;
        tab_jump t;
        ASSERT_TRUE(choose_hardware_item(r.position, r.sel, v, ix, t)) << r.name;
        const card_resources& w = r.want;
        // All twelve values are compared, so a choice that also disturbs an unrelated field fails.
        // The indexes and the Tab jump are left to the tests that follow.
        EXPECT_EQ((std::array<int, 12>{v.mode, v.sb_port, v.sb_irq, v.sb_dma, v.wss_port, v.wss_irq, v.wss_play_dma,
                                       v.wss_capture_dma, v.gameport_off, v.mpu_on, v.mpu_port, v.mpu_irq}),
                  (std::array<int, 12>{w.mode, w.sb_port, w.sb_irq, w.sb_dma, w.wss_port, w.wss_irq, w.wss_play_dma,
                                       w.wss_capture_dma, w.gameport_off, w.mpu_on, w.mpu_port, w.mpu_irq}))
            << r.name;
    }
}

// The same record passes through both calls. The first leaves it at Sound Blaster 1 and codec 1/0,
// so the second has to move both columns, to index 2 for channel 3 and index 5 for 3/0.
TEST(HardwareChoice, DmaIndexesFollowBothColumns) {
    card_resources v = kit_defaults();
    hardware_indexes ix;
    tab_jump t;
    ASSERT_TRUE(choose_hardware_item(HW_DMA, 1, v, ix, t));
    EXPECT_EQ(ix.sb_dma, 1);
    EXPECT_EQ(ix.wss_dma, 4) << "1/0: the capture channel stays apart";
    v.mode = 1;
    ASSERT_TRUE(choose_hardware_item(HW_DMA, 5, v, ix, t));
    EXPECT_EQ(ix.wss_dma, 5);
    EXPECT_EQ(ix.sb_dma, 2);
}

// List index and stored value run opposite ways for this switch: item 1 stores mpu_on = 0 and sets
// the jump, item 0 stores 1 and clears `to` again.
TEST(HardwareChoice, MpuSwitchSetsAndClearsTheTabJump) {
    card_resources v = kit_defaults();
    hardware_indexes ix;
    tab_jump t;
    ASSERT_TRUE(choose_hardware_item(HW_MPU_ON, 1, v, ix, t));
    EXPECT_EQ(t.from, HW_MPU_ON);
    EXPECT_EQ(t.to, HW_CHANGE_OPTIONS);
    EXPECT_EQ(ix.mpu_on, 1);
    ASSERT_TRUE(choose_hardware_item(HW_MPU_ON, 0, v, ix, t));
    EXPECT_EQ(v.mpu_on, 1);
    EXPECT_EQ(t.to, 0);
}

TEST(HardwareChoice, ItemsPastTheListChangeNothing) {
    struct row {
        uint8_t mode;
        int position, sel;
    };
    // The rows sit one past the end of a list, which also records the lengths: two Sound Blaster
    // ports, four WSS ports, three IRQs, three single DMA channels, six codec DMA items. HW_MODEM
    // and HW_ACCEPT have no list to choose from, and -1 lies below the first item.
    const row rows[] = {{0, HW_PORT, 2}, {1, HW_PORT, 4}, {0, HW_IRQ, 3}, {0, HW_DMA, 3}, {1, HW_DMA, 6},
                        {0, HW_MPU_IRQ, 3}, {0, HW_MODE, 2}, {0, HW_MODEM, 0}, {0, HW_ACCEPT, 0}, {0, HW_IRQ, -1}};
    for (const row& r : rows) {
        card_resources v = kit_defaults();
        v.mode = r.mode;
        const card_resources before = v;
        hardware_indexes ix;
        tab_jump t;
        EXPECT_FALSE(choose_hardware_item(r.position, r.sel, v, ix, t)) << r.position << "/" << r.sel;
        EXPECT_EQ(v.sb_port, before.sb_port);
        EXPECT_EQ(v.wss_port, before.wss_port);
        EXPECT_EQ(v.sb_irq, before.sb_irq);
        EXPECT_EQ(v.sb_dma, before.sb_dma);
    }
}

// The CD-ROM choices are list indexes in the order port, IRQ, DMA, with 0 for none: IRQ index 2 is
// 5, DMA index 2 is channel 1, port index 2 is 330h. The modem is given as switch, port and IRQ
// values. The Sound Blaster and codec sharing an IRQ or channel is normal and must not count as a
// clash.
TEST(ClashTest, ByTable) {
    struct row {
        const char* name;
        cdrom_choices cd;
        switched_device modem;
        void (*change)(card_resources&);
        int want;
    };
    auto none = [](card_resources&) {};
    // With IRQ index 2 and DMA index 2 both checks would hit, and the IRQ result has to win. The
    // codec's IRQ counts even in Sound Blaster mode: the row with wss_irq = 7 keeps mode 0 and
    // sb_irq 5.
    const row rows[] = {
        {"nothing shared", {0, 0, 0}, {0, 0, 0}, none, CLASH_NONE},
        {"CD-ROM IRQ 5 is the audio IRQ", {0, 2, 0}, {0, 0, 0}, none, CLASH_IRQ},
        {"CD-ROM IRQ 10 is the MPU-401's", {0, 1, 0}, {0, 0, 0}, [](card_resources& v) { v.mpu_irq = 10; },
         CLASH_IRQ},
        {"... unless the MPU-401 is off", {0, 1, 0}, {0, 0, 0},
         [](card_resources& v) { v.mpu_irq = 10; v.mpu_on = 0; }, CLASH_NONE},
        {"CD-ROM IRQ 11 is the modem's", {0, 5, 0}, {1, 0x2F8, 11}, none, CLASH_IRQ},
        {"... unless the modem is off", {0, 5, 0}, {0, 0x2F8, 11}, none, CLASH_NONE},
        {"CD-ROM DMA 1 is the Sound Blaster's", {0, 0, 2}, {0, 0, 0}, none, CLASH_DMA},
        {"CD-ROM DMA 0 is the codec's capture channel", {0, 0, 1}, {0, 0, 0}, none, CLASH_DMA},
        {"the IRQ clash is reported before the DMA clash", {0, 2, 2}, {0, 0, 0}, none, CLASH_IRQ},
        {"CD-ROM port 330h is the MPU-401's", {2, 0, 0}, {0, 0, 0}, none, CLASH_PORT},
        {"... not while the MPU-401 is off", {2, 0, 0}, {0, 0, 0}, [](card_resources& v) { v.mpu_on = 0; },
         CLASH_NONE},
        {"CD-ROM port 320h is not the MPU-401's 330h", {1, 0, 0}, {0, 0, 0}, none, CLASH_NONE},
        {"MPU-401 IRQ is the audio IRQ", {0, 0, 0}, {0, 0, 0}, [](card_resources& v) { v.mpu_irq = 5; }, CLASH_IRQ},
        {"modem IRQ is the MPU-401's", {0, 0, 0}, {1, 0x3F8, 9}, none, CLASH_IRQ},
        {"modem IRQ is the codec's", {0, 0, 0}, {1, 0x3F8, 7}, [](card_resources& v) { v.wss_irq = 7; },
         CLASH_IRQ},
        {"a modem that is off clashes with nothing", {0, 0, 0}, {0, 0x3F8, 5}, none, CLASH_NONE},
        {"a CD-ROM choice past the table is none", {3, 6, 4}, {0, 0, 0}, none, CLASH_NONE},
    };
    for (const row& r : rows) {
        card_resources v = kit_defaults();
        r.change(v);
        EXPECT_EQ(irq_in_use(v, r.cd, r.modem), r.want) << r.name;
    }
    // The page numbers do not follow the order in which clashes are reported, since the port
    // notice comes first at 27.
    EXPECT_EQ(clash_page(CLASH_IRQ), 28);
    EXPECT_EQ(clash_page(CLASH_DMA), 29);
    EXPECT_EQ(clash_page(CLASH_PORT), 27);
}

// Index 0 of the switch is on. A modem that is off with port 123h and IRQ 12 ends at 0 and 0
// although 9 was preset, so these indexes are rewritten where the hardware screen would keep the
// old ones.
TEST(ModemIndexes, FromValues) {
    struct row {
        switched_device m;
        int16_t on, port, irq;
    };
    const row rows[] = {
        {{1, 0x2E8, 3}, 0, 0, 0},  {{1, 0x3E8, 4}, 0, 1, 1}, {{1, 0x2F8, 7}, 0, 2, 3},
        {{1, 0x3F8, 11}, 0, 3, 6}, {{0, 0x123, 12}, 1, 0, 0},
    };
    for (const row& r : rows) {
        modem_indexes ix{9, 9, 9};
        tab_jump t;
        modem_settings_to_indexes(r.m, ix, t);
        EXPECT_EQ(ix.on, r.on);
        EXPECT_EQ(ix.port, r.port) << std::hex << r.m.port;
        EXPECT_EQ(ix.irq, r.irq) << r.m.irq;
    }
}

// One modem record, index set and jump run through all the calls, so the order matters: the switch
// goes off and on again before port item 2 (2F8h) and IRQ item 6 (11) are picked.
TEST(ModemChoice, InterfaceSwitchJumpsTabToOk) {
    switched_device m{1, 0x3E8, 4};
    modem_indexes ix;
    tab_jump t;
    modem_settings_to_indexes(m, ix, t);
    EXPECT_EQ(t.to, 0);
    ASSERT_TRUE(choose_modem_item(MODEM_INTERFACE, 1, m, ix, t));
    EXPECT_EQ(m.on, 0);
    EXPECT_EQ(t.from, MODEM_INTERFACE);
    EXPECT_EQ(t.to, MODEM_OK);
    ASSERT_TRUE(choose_modem_item(MODEM_INTERFACE, 0, m, ix, t));
    EXPECT_EQ(m.on, 1);
    EXPECT_EQ(t.to, 0);
    ASSERT_TRUE(choose_modem_item(MODEM_PORT, 2, m, ix, t));
    ASSERT_TRUE(choose_modem_item(MODEM_IRQ, 6, m, ix, t));
    EXPECT_EQ(m.port, 0x2F8);
    EXPECT_EQ(m.irq, 11);
    // Item 7 is past the IRQ list and OK has no list, so both calls are refused and the IRQ stays
    // 11.
    EXPECT_FALSE(choose_modem_item(MODEM_IRQ, 7, m, ix, t));
    EXPECT_FALSE(choose_modem_item(MODEM_OK, 0, m, ix, t));
    EXPECT_EQ(m.irq, 11);
}

// DEFAULT: the settings' first values, whatever the screen or the current values hold.
TEST(HardwareDefaults, DefaultReloadsTheFirstValues) {
    using setup::run;
    // `hardware` and `tab` are shared by the whole program, so the screens are reset here and once
    // more at the end, to keep these values away from other tests in the process.
    reset_edition_screens();
    struct row_value {
        int row, first, current;
    };
    // First and current value differ in every row but ROW_DRQ3, so reading the wrong column would
    // show at once in the values compared below.
    const row_value rows[] = {
        {setup::ROW_PORT1, 0x240, 0x220}, {setup::ROW_IRQ1, 7, 5},     {setup::ROW_DRQ1, 3, 1},
        {setup::ROW_PORT2, 0xF40, 0x530}, {setup::ROW_IRQ2, 7, 5},     {setup::ROW_DRQ2, 3, 1},
        {setup::ROW_DRQ3, 0, 0},          {setup::ROW_GAMEPORT, 1, 0}, {setup::ROW_MODE, 1, 0},
        {setup::ROW_PORT3, 0x300, 0x330}, {setup::ROW_IRQ3, 5, 9},     {setup::ROW_MPU401, 0, 1},
    };
    for (const row_value& r : rows) run.settings.table[r.row] = {r.first, r.current};
    // With a two-channel codec the capture channel counts, and 3/0 becomes DMA index 5. An AD1848
    // would show playback channel 3 alone.
    hardware.codec_type = 2;
    load_dialog_settings();
    const card_resources& v = hardware.values;
    EXPECT_EQ((std::array<int, 12>{v.sb_port, v.sb_irq, v.sb_dma, v.wss_port, v.wss_irq, v.wss_play_dma,
                                   v.wss_capture_dma, v.gameport_off, v.mode, v.mpu_port, v.mpu_irq, v.mpu_on}),
              (std::array<int, 12>{0x240, 7, 3, 0xF40, 7, 3, 0, 1, 1, 0x300, 5, 0}));
    const hardware_indexes& ix = hardware.indexes;
    EXPECT_EQ(ix.mode, 1);
    EXPECT_EQ(ix.wss_port, 2);
    EXPECT_EQ(ix.wss_dma, 5) << "3/0";
    EXPECT_EQ(ix.mpu_on, 1);
    EXPECT_EQ(tab.to, HW_CHANGE_OPTIONS) << "the MPU-401 off: Tab passes its lists";
    EXPECT_EQ(run.settings.table[setup::ROW_PORT1].current, 0x220) << "the settings stay";
    reset_edition_screens();
}

}  // namespace
