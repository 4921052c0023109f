// The ISA Plug-and-Play port logic with the sound card on it: the chip's write
// mode gating every write, Wake by select number, and logical devices that
// answer at their new resources once configured.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/chipset/dma.h"
#include "platform/core/machine.h"
#include "platform/core/pic.h"
#include "platform/pnp/isapnp.h"
#include "platform/sound/card.h"

namespace {

using namespace pc;

// Drives a simulated machine through its I/O ports and checks what the sound card's logical
// devices end up holding. A bus_fixture builds the machine and supplies the port sequences; the
// tests then look at the card's resource table, its select number, or whether a DSP answers at a
// base. Programming has a fixed order: write mode on through the control block, wake by number,
// select a logical device, then write its registers. The card keeps that state between port
// writes, so a test that skips or undoes a step expects the later writes to be lost.
constexpr uint16_t MC = 0xF0D;  // the control device's 30Dh, reached at base OR 0C00h

struct bus_fixture {
    machine m;

    // The card has to be attached before the last attach step, which dereferences m.card to get
    // its Plug-and-Play operations. Ten simulated milliseconds then pass before a test touches a
    // port.
    explicit bus_fixture(sound_card_settings s = {}) {
        attach_pic(m);
        attach_dma(m);
        attach_audio_mixer(m);
        attach_sound_card(m, s);
        isapnp_add_card(attach_isapnp(m), sound_card_isapnp_ops(*m.card));
        run_for(m, 10 * NS_PER_MS);
    }
    sound_card& card() { return *m.card; }
    void pnp(uint8_t reg, uint8_t v) {
        port_out(m, ISAPNP_ADDRESS_PORT, reg);
        port_out(m, ISAPNP_WRITE_DATA_PORT, v);
    }
    // The unlock byte goes to offset 2 right before the access, so callers need not track the
    // lock. Offsets count from mc, which lets a test address the block after it has moved.
    void config_write(uint16_t mc, int n, uint8_t v) {
        port_out(m, uint16_t(mc + 2), CHIP_UNLOCK_BYTE);
        port_out(m, uint16_t(mc + n), v);
    }
    uint8_t config_read(uint16_t mc, int n) {
        port_out(m, uint16_t(mc + 2), CHIP_UNLOCK_BYTE);
        return port_in(m, uint16_t(mc + n));
    }
    void write_mode(bool on) { config_write(MC, CFG_REG6, on ? CFG6_PNP_WRITE : 0); }
    // Wake the card and select a device, as a programming sequence starts.
    void open_device(uint8_t csn, uint8_t device) {
        pnp(PNP_REG_WAKE, csn);
        pnp(PNP_REG_LOGICAL_DEVICE, device);
    }
    // Descriptor k has two registers, high byte first: port 2E8h for k = 0 sends 02h to the first
    // and E8h to the next.
    void set_io(int k, uint16_t port) {
        pnp(uint8_t(PNP_REG_IO_BASE_HIGH0 + 2 * k), uint8_t(port >> 8));
        pnp(uint8_t(PNP_REG_IO_BASE_HIGH0 + 2 * k + 1), uint8_t(port));
    }
    // Pulses the DSP reset, gives it a millisecond, then wants status bit 7 (byte waiting) and the
    // reset answer. The status bit alone is not enough: a port nobody claims can read FFh, which
    // has bit 7 set too.
    bool dsp_answers_at(uint16_t base) {
        port_out(m, uint16_t(base + SB_DSP_RESET), 1);
        port_out(m, uint16_t(base + SB_DSP_RESET), 0);
        run_for(m, NS_PER_MS);
        return (port_in(m, uint16_t(base + SB_DSP_STATUS)) & 0x80) && port_in(m, uint16_t(base + SB_DSP_READ)) == DSP_RESET_ANSWER;
    }
};

TEST(IsaPnp, WritesWithoutTheChipsWriteModeChangeNothing) {
    bus_fixture f;
    f.open_device(1, LD_MPU);
    f.set_io(0, 0x300);
    f.pnp(PNP_REG_ACTIVATE, 0);
    EXPECT_TRUE(f.card().res[LD_MPU].active);
    EXPECT_EQ(f.card().res[LD_MPU].io[0], 0x330);
}

TEST(IsaPnp, DeviceTakesEveryResourceRegisterInWriteMode) {
    bus_fixture f;
    f.write_mode(true);
    f.open_device(1, LD_MODEM);
    f.set_io(0, 0x2E8);
    f.pnp(PNP_REG_IRQ0, 3);
    // Channel 4 is the cascade channel, which Plug-and-Play uses to mean no DMA, hence NO_DMA
    // below.
    f.pnp(PNP_REG_DMA0 + 1, 4);
    f.pnp(PNP_REG_ACTIVATE, 1);
    const card_resources& r = f.card().res[LD_MODEM];
    EXPECT_TRUE(r.active);
    EXPECT_EQ(r.io[0], 0x2E8);
    EXPECT_EQ(r.irq, 3);
    EXPECT_EQ(r.dma[1], NO_DMA);
    f.pnp(PNP_REG_ACTIVATE, 0);
    EXPECT_FALSE(f.card().res[LD_MODEM].active);
}

TEST(IsaPnp, AudioDeviceAnswersAtItsNewBaseOnly) {
    bus_fixture f;
    ASSERT_TRUE(f.dsp_answers_at(0x220));
    f.write_mode(true);
    f.open_device(1, LD_AUDIO);
    f.set_io(0, 0x240);
    f.pnp(PNP_REG_IRQ0, 7);
    f.pnp(PNP_REG_DMA0, 3);
    f.pnp(PNP_REG_ACTIVATE, 1);
    EXPECT_TRUE(f.dsp_answers_at(0x240));
    EXPECT_FALSE(f.dsp_answers_at(0x220));
    EXPECT_EQ(f.card().res[LD_AUDIO].irq, 7);
    EXPECT_EQ(f.card().res[LD_AUDIO].dma[0], 3);
}

TEST(IsaPnp, ControlBlockMovesAsSoonAsItsBaseIsWritten) {
    bus_fixture f;
    f.write_mode(true);
    f.open_device(1, LD_CONTROL);
    // The new base is reached at 32Dh OR 0C00h = F2Dh.
    f.set_io(0, 0x32D);
    // Still in write mode at the new place, and gone from the old one.
    EXPECT_EQ(f.config_read(0xF2D, CFG_REG6), CFG6_PNP_WRITE);
    EXPECT_EQ(f.config_read(MC, CFG_REG6), 0xFF);
}

TEST(IsaPnp, WakeSelectsByCardSelectNumber) {
    struct row {
        const char* name;
        uint8_t card_csn;
        uint8_t wake;
        bool reached;
    };
    const row rows[] = {
        {"own number", 1, 1, true},
        {"another number", 2, 1, false},
        {"no number yet answers any wake", 0, 1, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        sound_card_settings s;
        s.csn = r.card_csn;
        bus_fixture f(s);
        f.write_mode(true);
        f.open_device(r.wake, LD_GAME);
        f.pnp(PNP_REG_ACTIVATE, 0);
        // The game device starts out active, so finding it inactive proves that the write got
        // through.
        EXPECT_EQ(f.card().res[LD_GAME].active, !r.reached);
    }
}

TEST(IsaPnp, CardSelectNumberIsTakenInConfigStateOnly) {
    sound_card_settings s;
    s.csn = 0;
    bus_fixture f(s);
    f.write_mode(true);
    f.pnp(PNP_REG_CSN, 1);  // still waiting for a wake
    EXPECT_EQ(sound_card_csn(f.card()), 0);
    f.pnp(PNP_REG_WAKE, 1);
    f.pnp(PNP_REG_CSN, 1);
    EXPECT_EQ(sound_card_csn(f.card()), 1);
    // From now on a wake for another number puts the card to sleep.
    f.pnp(PNP_REG_WAKE, 2);
    f.pnp(PNP_REG_CSN, 5);
    EXPECT_EQ(sound_card_csn(f.card()), 1);
}

TEST(IsaPnp, WaitForKeyAndWriteModeOffEachEndASequence) {
    for (bool by_wait_for_key : {true, false}) {
        SCOPED_TRACE(by_wait_for_key ? "wait for key" : "write mode off");
        bus_fixture f;
        f.write_mode(true);
        f.open_device(1, LD_GAME);
        if (by_wait_for_key) f.pnp(PNP_REG_CONFIG_CONTROL, PNP_CONFIG_WAIT_FOR_KEY);
        else f.write_mode(false);
        f.pnp(PNP_REG_ACTIVATE, 0);
        EXPECT_TRUE(f.card().res[LD_GAME].active);
    }
}

TEST(IsaPnp, RegistersOfAMissingDeviceOrDescriptorAreIgnored) {
    bus_fixture f;
    f.write_mode(true);
    // Device numbers run from 0 to CARD_LOGICAL_DEVICES - 1, so this selects one past the last.
    f.open_device(1, CARD_LOGICAL_DEVICES);
    f.pnp(PNP_REG_ACTIVATE, 0);
    f.open_device(1, LD_GAME);
    f.set_io(3, 0x208);  // a fourth I/O descriptor the card does not have
    f.pnp(PNP_REG_DMA0 + 2, 1);
    // The CD-ROM and modem devices start inactive, so this is the untouched default pattern.
    for (int d = 0; d < CARD_LOGICAL_DEVICES; ++d) EXPECT_EQ(f.card().res[size_t(d)].active, d != LD_CDROM && d != LD_MODEM) << d;
    EXPECT_EQ(f.card().res[LD_GAME].io[0], 0x201);
}

TEST(IsaPnp, TwoMachinesKeepTheirOwnBus) {
    bus_fixture a, b;
    a.write_mode(true);
    a.open_device(1, LD_GAME);
    a.pnp(PNP_REG_ACTIVATE, 0);
    EXPECT_FALSE(a.card().res[LD_GAME].active);
    EXPECT_TRUE(b.card().res[LD_GAME].active);
}

}  // namespace
