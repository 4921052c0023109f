// The sound card model at register level: the sequences the set-up program
// writes, and what the chip answers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/chipset/dma.h"
#include "platform/core/machine.h"
#include "platform/core/pic.h"
#include "platform/sound/card.h"
#include "platform/sound/dskinit.h"
#include "tests/fuzz/mutator.h"

extern "C" {
#include <adplug/nukedopl.h>
}

namespace {

using namespace pc;

// 30Dh OR 0C00h is F0Dh. The added bits lie above the ten that the card decodes, so both addresses
// reach the same block.
constexpr uint16_t MC = 0xF0D;  // control device at 30Dh, reached at base OR 0C00h
constexpr uint16_t SB = 0x220, WSS = 0x530, FM = 0x380;
constexpr int IRQ = 5, DMA = 1;

// A machine with the card and what it needs around it: the interrupt controller, the DMA
// controller and the mixer are attached before the card. The sink keeps a pointer to this object,
// so a fixture must stay where it was built and not be copied.
struct card_fixture {
    machine m;
    std::vector<int16_t> captured;

    explicit card_fixture(sound_card_settings s = {}) {
        attach_pic(m);
        attach_dma(m);
        attach_audio_mixer(m);
        // The mixer passes n stereo frames, which are 2 * n interleaved samples, left first. The
        // sink is in place before time runs, so captured starts at the machine's first frame;
        // synthesise_fm relies on that.
        m.audio->sinks.push_back([this](const int16_t* p, int n) { captured.insert(captured.end(), p, p + 2 * n); });
        attach_sound_card(m, s);
        run_for(m, 10 * NS_PER_MS);  // past the codec's initialisation
    }
    sound_card& card() { return *m.card; }
    uint8_t in(uint16_t p) { return port_in(m, p); }
    void out(uint16_t p, uint8_t v) { port_out(m, p, v); }

    // Registers 0 to 7 have ports of their own; higher ones go through an index at port 7 and data
    // at port 8. For register 10 the number 10 is written to MC + 7 and the value read at MC + 8.
    // The unlock byte is sent twice on that path because each access uses one up.
    uint8_t read_reg(int n) {
        if (n > 7) {
            out(MC + 2, CHIP_UNLOCK_BYTE);
            out(MC + 7, uint8_t(n));
            out(MC + 2, CHIP_UNLOCK_BYTE);
            return in(MC + 8);
        }
        out(MC + 2, CHIP_UNLOCK_BYTE);
        return in(uint16_t(MC + n));
    }
    // Has no indexed path, so n must stay within 0 to 7; a higher number would hit another port.
    void write_reg(int n, uint8_t v) {
        out(MC + 2, CHIP_UNLOCK_BYTE);
        out(uint16_t(MC + n), v);
    }
    // Selects the index without CODEC_MCE, so using this or codec_write also takes the codec out
    // of mode change.
    uint8_t codec_read(int idx) {
        out(WSS + 4, uint8_t(idx | CODEC_TRD));
        return in(WSS + 5);
    }
    void codec_write(int idx, uint8_t v) {
        out(WSS + 4, uint8_t(idx | CODEC_TRD));
        out(WSS + 5, v);
    }
    // The format register takes a value just while mode change is on. The index write turns it on,
    // the data write sets the format, and the last index write turns it off again so that playback
    // can follow.
    void codec_format(uint8_t f) {
        out(WSS + 4, uint8_t(CODEC_FORMAT | CODEC_MCE));
        out(WSS + 5, f);
        out(WSS + 4, 0);
    }
    // Looks at the raw line into the first controller, so the result depends neither on the
    // interrupt mask nor on a handler.
    bool irq_line() { return m.pic->chip[0].lines & (1u << IRQ); }

    // A single-cycle memory-to-device block on channel 1 from 2000:0000.
    void program_dma(const std::vector<uint8_t>& data) {
        // 2000:0000 is linear 20000h, which the channel gets as page 02h and offset 0000h below.
        m.mem.write_block(make_far(0x2000, 0), data);
        // Masks the channel while it is set up, so that no transfer starts with half an address.
        out(0x0A, 0x04 | DMA);
        // Resets the controller's byte pointer; the address and count ports then take the low byte
        // first and the high byte second.
        out(0x0C, 0);
        // Single transfers, rising addresses, no auto-initialise, memory to device. Without
        // auto-initialise the channel masks itself after the last byte, which is what dma_done
        // looks for.
        out(0x0B, 0x48 | DMA);
        out(2 * DMA, 0x00);
        out(2 * DMA, 0x00);
        // The controller counts one less than the length: 100 bytes are written as 63h, 00h. Empty
        // data would wrap to FFFFh and ask for 65536 bytes, so callers pass at least one byte.
        uint16_t count = uint16_t(data.size() - 1);
        out(2 * DMA + 1, uint8_t(count));
        out(2 * DMA + 1, uint8_t(count >> 8));
        out(DMA_PAGE_PORTS[DMA], 0x02);
        // Unmasking comes last, once address, count and page are complete.
        out(0x0A, DMA);
    }
    bool dma_done() { return !dma_channel_ready(m, DMA); }

    void dsp_write(uint8_t v) {
        // Waits while bit 7 says the DSP is busy. The limit of 100 reads keeps a DSP that stays
        // busy from hanging the test; the byte is then written anyway.
        for (int i = 0; i < 100 && (in(SB + 0xC) & 0x80); ++i) {
        }
        out(SB + 0xC, v);
    }
};

// Each step leaves A2h in register 3, so a write that should be lost shows up at the next proper
// read. The write of 11h without the unlock must leave A2h in place.
TEST(CardConfigBlock, AccessNeedsTheUnlockByteRightBefore) {
    card_fixture f;
    f.write_reg(3, 0xA2);
    EXPECT_EQ(f.read_reg(3), 0xA2);
    // Without the unlock byte: reads give FFh, writes are lost.
    EXPECT_EQ(f.in(MC + 3), 0xFF);
    f.out(MC + 3, 0x11);
    EXPECT_EQ(f.read_reg(3), 0xA2);
    // The unlock arms one access only.
    f.out(MC + 2, CHIP_UNLOCK_BYTE);
    // The first read uses up the unlock and gives A2h; the second finds the block locked again and
    // gives FFh.
    EXPECT_EQ(f.in(MC + 3), 0xA2);
    EXPECT_EQ(f.in(MC + 3), 0xFF);
    // Register 2 itself is reached by the access after the unlock.
    f.write_reg(2, 0x08);
    EXPECT_EQ(f.read_reg(2), 0x08);
    // Indexed: register 10 is the card select number.
    EXPECT_EQ(f.read_reg(CFG_REG_CSN), 1);
    // Ten address bits: the same block at 30Dh.
    f.out(0x30D + 2, CHIP_UNLOCK_BYTE);
    // Reads through 30Dh the value written through F0Dh, which shows that the two are one block
    // and not two copies.
    EXPECT_EQ(f.in(0x30D + 3), 0xA2);
}

TEST(CardConfigBlock, ProbeOfTheControlBaseFindsOnlyTheBlock) {
    card_fixture f;
    // The probe first wants three bytes of at least FCh, which a locked block gives, but so does
    // an empty port. It then writes 0 to register 1 and reads it back: the block returns 0, an
    // empty address still FFh. The old value is put back afterwards, and each of the four accesses
    // has its own unlock.
    auto probe = [&](uint16_t base) {
        for (int i = 0; i < 3; ++i)
            if (f.in(uint16_t(base + i)) < 0xFC) return false;
        f.out(base + 2, CHIP_UNLOCK_BYTE);
        uint8_t old = f.in(base + 1);
        f.out(base + 2, CHIP_UNLOCK_BYTE);
        f.out(base + 1, 0);
        f.out(base + 2, CHIP_UNLOCK_BYTE);
        uint8_t test = f.in(base + 1);
        f.out(base + 2, CHIP_UNLOCK_BYTE);
        f.out(base + 1, old);
        return test == 0;
    };
    // Nothing answers at F2Dh, so it passes the first check and fails the second.
    EXPECT_FALSE(probe(0xF2D));
    EXPECT_TRUE(probe(MC));
}

TEST(CardConfigBlock, RegisterFourDoesNotBlockTheCodec) {
    card_fixture f;
    f.write_reg(4, 0xAB);
    // A codec register is written and read back while register 4 holds ABh, and that value must
    // survive the codec access too.
    f.codec_write(CODEC_LEFT_DAC, 0x12);
    EXPECT_EQ(f.codec_read(CODEC_LEFT_DAC), 0x12);
    EXPECT_EQ(f.read_reg(4), 0xAB);
}

TEST(CardConfigBlock, ProbePairAnswersWhileRegisterOneBitFiveIsSet) {
    card_fixture f;
    f.out(0x380, 0x05);
    f.out(0x381, 0x77);
    EXPECT_EQ(f.in(0x381), 0xFF);
    // The pair lies at the FM base, 380h and 381h. With the bit clear the data port reads FFh;
    // with it set the port returns the byte just written; once the bit is cleared again the value
    // is hidden once more.
    f.write_reg(1, CFG1_PROBE_PAIR);
    f.out(0x380, 0x05);
    f.out(0x381, 0x77);
    EXPECT_EQ(f.in(0x381), 0x77);
    f.write_reg(1, 0);
    EXPECT_EQ(f.in(0x381), 0xFF);
}

TEST(CardConfigBlock, PlugAndPlaySideSeesWriteModeAndCsn) {
    card_fixture f;
    EXPECT_FALSE(sound_card_pnp_write_mode(f.card()));
    // The bits beside the write-mode flag are set as well, so the flag has to be picked out of a
    // mixed value.
    f.write_reg(6, CFG6_PNP_WRITE | 0x1A);
    EXPECT_TRUE(sound_card_pnp_write_mode(f.card()));
    // The number is set from the Plug and Play side and read back through the indexed register, so
    // both sides must share one value.
    sound_card_set_csn(f.card(), 3);
    EXPECT_EQ(f.read_reg(CFG_REG_CSN), 3);
}

TEST(CardCodec, IdentityAsTheDetectionSequenceReadsIt) {
    // What the detection steps read for each codec; -1 means that the step is not reached. Index
    // 12 separates most of the rows, but cs4231 and ad1845 both give 8Ah there, and bit 0 of index
    // 16 tells those two apart.
    struct row {
        codec_identity id;
        int index12;      // -1: no codec answers
        int index16_bit0;
    };
    const row rows[] = {
        {codec_identity::ad1848, 0x0A, -1},
        {codec_identity::other, 0x0B, -1},
        {codec_identity::cs4231, 0x8A, 0},
        {codec_identity::ad1845, 0x8A, 1},
        {codec_identity::absent, -1, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.id));
        sound_card_settings s;
        s.codec = r.id;
        card_fixture f(s);
        if (r.index12 < 0) {
            // An absent codec leaves its ports undriven, so there is nothing more to read in this
            // row.
            EXPECT_EQ(f.in(WSS + 4), 0xFF);
            continue;
        }
        uint8_t idx12 = f.codec_read(CODEC_MISC_INFO);
        EXPECT_EQ(idx12, r.index12);
        if (r.index16_bit0 < 0) continue;
        // Index 16 can be reached just in MODE2, so the flag has to be set before the read below.
        f.codec_write(CODEC_MISC_INFO, uint8_t(idx12 | CODEC_MODE2));
        EXPECT_EQ(f.codec_read(CODEC_ALT_FEATURE1) & 1, r.index16_bit0);
        // Without MODE2 index 16 folds onto index 0.
        f.codec_write(CODEC_MISC_INFO, 0);
        // With MODE2 cleared the top index bit is dropped and 16 becomes 0, so the value written
        // to index 0 comes back from index 16.
        f.codec_write(CODEC_LEFT_INPUT, 0x55);
        EXPECT_EQ(f.codec_read(CODEC_ALT_FEATURE1), 0x55);
    }
}

TEST(CardCodec, InitFallsAndCalibrationRisesThenFallsAfterAModeChange) {
    // Built by hand because card_fixture lets 10 ms pass, and the initialising state would be over
    // before the first read.
    machine m;
    attach_pic(m);
    attach_sound_card(m, {});
    EXPECT_TRUE(port_in(m, WSS + 4) & CODEC_INIT);
    run_for(m, 10 * NS_PER_MS);
    EXPECT_FALSE(port_in(m, WSS + 4) & CODEC_INIT);

    port_out(m, WSS + 4, CODEC_INTERFACE | CODEC_MCE);
    port_out(m, WSS + 5, CODEC_AUTOCAL);
    port_out(m, WSS + 4, 0x00);  // leaving mode change starts the calibration
    // Selects the register that holds the calibrating flag; the data port then shows it on each
    // read of the loop below.
    port_out(m, WSS + 4, CODEC_TEST_INIT);
    EXPECT_TRUE(port_in(m, WSS + 5) & CODEC_CALIBRATING);
    int reads = 0;
    // poll lets simulated time go on between reads. The limit makes a calibration that does not
    // end fail the check after the loop instead of hanging.
    while ((port_in(m, WSS + 5) & CODEC_CALIBRATING) && reads < 65535) {
        poll(m);
        ++reads;
    }
    EXPECT_LT(reads, 65535);
    // Without the auto-calibrate bit a mode change does not calibrate.
    port_out(m, WSS + 4, CODEC_INTERFACE | CODEC_MCE);
    port_out(m, WSS + 5, 0x00);
    port_out(m, WSS + 4, CODEC_TEST_INIT);
    EXPECT_FALSE(port_in(m, WSS + 5) & CODEC_CALIBRATING);
}

TEST(CardCodec, FormatChangesOnlyInModeChange) {
    card_fixture f;
    // Goes through codec_write, which leaves mode change off, so the value must be refused; the
    // same value is accepted through codec_format.
    f.codec_write(CODEC_FORMAT, 0x5B);
    EXPECT_EQ(f.codec_read(CODEC_FORMAT), 0x00);
    f.codec_format(0x5B);
    EXPECT_EQ(f.codec_read(CODEC_FORMAT), 0x5B);
}

TEST(CardCodec, PlaybackTakesCountPlusOneSamplesThenInterrupts) {
    card_fixture f;
    f.program_dma(std::vector<uint8_t>(2, 0x80));
    f.codec_format(0x03);  // 11025 Hz, 8-bit mono
    // The count register holds one less than the number of samples: 1 plays the two bytes set up
    // above.
    f.codec_write(CODEC_LOWER_COUNT, 0x01);
    f.codec_write(CODEC_UPPER_COUNT, 0x00);
    f.codec_write(CODEC_INTERFACE, CODEC_PLAYBACK_ENABLE);
    EXPECT_FALSE(f.irq_line());
    // Two samples at 11025 Hz last about 181 microseconds; the extra 10 give the interrupt room to
    // arrive.
    run_for(f.m, 2 * NS_PER_S / 11025 + 10 * NS_PER_US);
    EXPECT_TRUE(f.irq_line());
    EXPECT_TRUE(f.in(WSS + 6) & CODEC_STATUS_INT);
    EXPECT_TRUE(f.dma_done());
    // A write to the status port acknowledges the interrupt, which drops both the line and the
    // status bit.
    f.out(WSS + 6, 0);
    EXPECT_FALSE(f.irq_line());
    EXPECT_FALSE(f.in(WSS + 6) & CODEC_STATUS_INT);
}

// Measures the rate by timing a block of 1000 samples: the interrupt must be absent at 98 percent
// of the expected time and present at 102. At 11025 Hz the block lasts about 90.7 ms, so it has to
// end between 88.9 and 92.5 ms.
TEST(CardCodec, BlockLengthFollowsTheRateTable) {
    struct row {
        uint8_t format;
        uint32_t rate;
    };
    const row rows[] = {{0x03, 11025}, {0x07, 22050}, {0x0B, 44100}, {0x0C, 48000}, {0x0F, 6615}, {0x5B, 44100}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.format);
        card_fixture f;
        // Four bytes for each sample cover the widest format in the table, 5Bh, which is 16-bit
        // stereo. The 8-bit mono rows use a quarter of the data.
        f.program_dma(std::vector<uint8_t>(4 * 1000, 0x80));
        f.codec_format(r.format);
        // 999 is 3E7h: E7h goes to the lower count and 03h to the upper one.
        f.codec_write(CODEC_LOWER_COUNT, uint8_t(999 & 0xFF));
        f.codec_write(CODEC_UPPER_COUNT, uint8_t(999 >> 8));
        f.codec_write(CODEC_INTERFACE, CODEC_PLAYBACK_ENABLE);
        sim_ns block = 1000 * NS_PER_S / r.rate;
        run_for(f.m, block * 98 / 100);
        EXPECT_FALSE(f.irq_line());
        run_for(f.m, block * 4 / 100);
        EXPECT_TRUE(f.irq_line());
    }
}

TEST(CardDsp, ResetAnswersAaAndTheBusyBitWorks) {
    card_fixture f;
    // Writing 1 and then 0 to the reset port starts the reset. Bit 7 of port Eh tells when a byte
    // is waiting, and taking that byte from port Ah clears the bit again.
    f.out(SB + 6, 1);
    f.out(SB + 6, 0);
    int reads = 0;
    while (!(f.in(SB + 0xE) & 0x80) && reads < 1000) ++reads;
    EXPECT_LT(reads, 1000);
    EXPECT_EQ(f.in(SB + 0xA), DSP_RESET_ANSWER);
    EXPECT_FALSE(f.in(SB + 0xE) & 0x80);
    // A command makes the DSP busy for a short while: bit 7 is set on the read right after it and
    // clear 10 microseconds later.
    f.out(SB + 0xC, DSP_SPEAKER_OFF);
    EXPECT_TRUE(f.in(SB + 0xC) & 0x80);
    run_for(f.m, 10 * NS_PER_US);
    EXPECT_FALSE(f.in(SB + 0xC) & 0x80);
}

TEST(CardDsp, DeadDspNeverAnswersAndStaysBusy) {
    sound_card_settings s;
    s.dsp_dead = true;
    card_fixture f(s);
    // The same reset sequence as for a working DSP, but after a whole millisecond no byte is
    // waiting and the busy bit is still set.
    f.out(SB + 6, 1);
    f.out(SB + 6, 0);
    run_for(f.m, NS_PER_MS);
    EXPECT_FALSE(f.in(SB + 0xE) & 0x80);
    EXPECT_TRUE(f.in(SB + 0xC) & 0x80);
}

TEST(CardDsp, F2RaisesTheIrqAndReadingStatusAcknowledges) {
    card_fixture f;
    f.dsp_write(DSP_RAISE_IRQ);
    run_for(f.m, 100 * NS_PER_US);
    EXPECT_TRUE(f.irq_line());
    // The value does not matter here; the read itself acknowledges the interrupt.
    f.in(SB + 0xE);
    EXPECT_FALSE(f.irq_line());
}

TEST(CardDsp, MissingIrqNeverRaisesTheLine) {
    sound_card_settings s;
    // The DSP still takes the command; just the line to the interrupt controller stays low, as a
    // wrongly set IRQ looks to the program.
    s.irq_missing = true;
    card_fixture f(s);
    f.dsp_write(DSP_RAISE_IRQ);
    run_for(f.m, NS_PER_MS);
    EXPECT_FALSE(f.irq_line());
}

TEST(CardDsp, SingleCycleDmaRunsLengthPlusOneBytesAtTheTimeConstant) {
    card_fixture f;
    f.program_dma(std::vector<uint8_t>(100, 0x80));
    f.dsp_write(DSP_TIME_CONSTANT);
    // A6h is 166, and 1000000 / (256 - 166) gives 11111 Hz.
    f.dsp_write(0xA6);  // 256 - 1000000 / 11025: 11111 Hz
    f.dsp_write(DSP_DMA_8BIT_OUT);
    // The length is sent low byte first and is one less than the number of bytes, so 99, 0 plays
    // all 100.
    f.dsp_write(99);
    f.dsp_write(0);
    sim_ns block = 100 * NS_PER_S / 11111;
    // 100 bytes at 11111 Hz take about 9 ms; the checks at 98 and 102 percent leave 0.18 ms either
    // way.
    run_for(f.m, block * 98 / 100);
    EXPECT_FALSE(f.irq_line());
    EXPECT_FALSE(f.dma_done());
    run_for(f.m, block * 4 / 100);
    EXPECT_TRUE(f.irq_line());
    EXPECT_TRUE(f.dma_done());
    f.in(SB + 0xE);
    EXPECT_FALSE(f.irq_line());
}

TEST(CardDsp, DmaWithoutAProgrammedChannelNeverCompletes) {
    card_fixture f;
    f.dsp_write(DSP_TIME_CONSTANT);
    f.dsp_write(0xA6);
    f.dsp_write(DSP_DMA_8BIT_OUT);
    f.dsp_write(1);
    f.dsp_write(0);
    // Two bytes would take about 0.18 ms, so 10 ms without an interrupt shows that the DSP is
    // waiting for a channel that was not set up.
    run_for(f.m, 10 * NS_PER_MS);
    EXPECT_FALSE(f.irq_line());
}

TEST(CardSbMixer, RegistersHoldTheirValues) {
    card_fixture f;
    for (uint8_t idx : {0x04, 0x22, 0x26}) {
        f.out(SB + 4, idx);
        f.out(SB + 5, 0xAA);
        // Selects the index again before reading, so the value must come from the register and not
        // from the last byte on the data port.
        f.out(SB + 4, idx);
        EXPECT_EQ(f.in(SB + 5), 0xAA) << int(idx);
    }
}

TEST(CardOpl, IndexPortsLatchNineBitsAndEitherDataPortWritesThem) {
    card_fixture f;
    // The index port chooses the bank, and the latched index keeps it as a ninth bit. Port Ah with
    // 05h latches 105h, so the data byte reaches bank 1 even though it goes through port 9.
    f.out(FM + 0xA, 0x05);  // bank 1 through the bank-0 data port
    f.out(FM + 9, 0x01);
    EXPECT_EQ(f.card().opl->newm, 1);
    f.out(FM + 8, 0xA0);    // bank 0 through the bank-1 data port
    f.out(FM + 0xB, 0x44);
    f.out(FM + 0xA, 0xA0);
    f.out(FM + 9, 0x55);
    // Both writes used index A0h. Latched in bank 0 it belongs to channel 0, in bank 1 to channel
    // 9, so a lost bank bit would show as 55h in the wrong channel.
    EXPECT_EQ(f.card().opl->channel[0].f_num & 0xFF, 0x44);
    EXPECT_EQ(f.card().opl->channel[9].f_num & 0xFF, 0x55);
    EXPECT_EQ(f.in(FM + 8), 0x00);  // status: no timer flags
}

// Sums the squares of a captured channel.
double energy(const std::vector<int16_t>& stereo, int channel, size_t from = 0) {
    double e = 0;
    // from counts frames, so it is doubled to find the sample, and the channel (0 left, 1 right)
    // is added. The products are taken in double, where squares of 16-bit samples cannot overflow
    // the sum.
    for (size_t i = from * 2 + size_t(channel); i < stereo.size(); i += 2) e += double(stereo[i]) * stereo[i];
    return e;
}

// FM register writes and pauses, played on a card (which takes the idle
// shortcut) and on a chip that synthesises every frame: the outputs must agree
// sample for sample.
struct fm_step {
    uint16_t reg;   // 9-bit register; WAIT: a pause
    uint16_t value; // the byte, or the pause in milliseconds
};
constexpr uint16_t WAIT = 0xFFFF;

// A two-operator voice on channel ch (0-8 of the first bank).
std::vector<fm_step> voice(uint16_t ch, uint8_t op_flags, uint8_t block_fnum_high, bool key) {
    // Operators come in groups of three, eight registers apart: channel 2 gives 2, channel 3 gives
    // 8 and channel 8 gives 18. The channel's second operator lies 3 higher, hence the 23h, 43h,
    // 63h and 83h registers.
    const uint16_t op = uint16_t(ch % 3 + 8 * (ch / 3));  // the channel's first operator
    // The frequency's high bits and the key bit 20h go last, so the voice is complete before it
    // starts to sound. The low frequency byte differs by channel, which keeps the voices from
    // having the same pitch.
    return {{uint16_t(0x20 + op), op_flags}, {uint16_t(0x23 + op), op_flags}, {uint16_t(0x40 + op), 0x10},
            {uint16_t(0x43 + op), 0x00},     {uint16_t(0x60 + op), 0xF2},     {uint16_t(0x63 + op), 0xF2},
            {uint16_t(0x80 + op), 0x2F},     {uint16_t(0x83 + op), 0x2F},     {uint16_t(0xC0 + ch), 0x36},
            {uint16_t(0xA0 + ch), uint8_t(0x41 + 0x25 * ch)},
            {uint16_t(0xB0 + ch), uint8_t(block_fnum_high | (key ? 0x20 : 0))}};
}

std::vector<fm_step> operator+(std::vector<fm_step> a, const std::vector<fm_step>& b) {
    // The left side is taken by value and extended, so lists can be chained with + and the
    // originals stay as they were.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<fm_step> notes(uint8_t op_flags) {
    // Three voices are started with no pause between them and then held for 120 ms.
    return voice(0, op_flags, 0x11, true) + voice(1, op_flags, 0x0D, true) + voice(2, op_flags, 0x15, true) +
           std::vector<fm_step>{{WAIT, 120}};
}

// Keys off and clears every frequency, as a program's all-notes-off does.
std::vector<fm_step> all_off() {
    std::vector<fm_step> v;
    // The key bit goes first, then the low frequency byte. Clearing the frequencies matters for
    // the idle shortcut: the case that keeps them is not expected to reach it.
    for (uint16_t ch = 0; ch < 9; ++ch) v = v + std::vector<fm_step>{{uint16_t(0xB0 + ch), 0}, {uint16_t(0xA0 + ch), 0}};
    return v;
}

// A register write and the output frame it comes before.
struct fm_write_at {
    int64_t frame;
    uint16_t reg;
    uint8_t value;
};

// The card's capture of the steps; with the FM at 0 dB and nothing else
// sounding, that is the FM chip's output as the card renders it.
std::vector<int16_t> play_fm(const std::vector<fm_step>& steps, bool* went_idle, std::vector<fm_write_at>& writes) {
    // Plays the steps on the card and notes beside each write the output frame it falls before,
    // which synthesise_fm needs to repeat them exactly. writes is appended to, so the caller
    // passes an empty list.
    card_fixture f;
    f.codec_write(CODEC_LEFT_AUX2, 0x08);
    f.codec_write(CODEC_RIGHT_AUX2, 0x08);
    for (const fm_step& st : steps) {
        if (st.reg == WAIT) {
            run_for(f.m, st.value * NS_PER_MS);
            // Renders up to the present before the idle flag is looked at; otherwise the flag
            // could belong to an earlier moment. It is sampled at the end of each pause and stays
            // true once seen.
            mix_audio_until_now(f.m);
            if (went_idle && f.card().fm_idle.idle) *went_idle = true;
            continue;
        }
        // Bit 8 of the register picks the index port, Ah or 8, and the low byte is the index.
        // Register 105h becomes 05h at FM + Ah.
        f.out(uint16_t(FM + (st.reg & 0x100 ? 0xA : 8)), uint8_t(st.reg));
        f.out(uint16_t(FM + 9), uint8_t(st.value));
        // The frame count is taken after the write, so any frames the card renders while handling
        // it are already included.
        writes.push_back({f.card().frames_rendered, st.reg, uint8_t(st.value)});
    }
    // A tail of 50 ms, so that the last writes have output to be compared.
    run_for(f.m, 50 * NS_PER_MS);
    mix_audio_until_now(f.m);
    return f.captured;
}

// The reference: a chip of its own that synthesises every frame, given the
// same writes before the same frames.
std::vector<int16_t> synthesise_fm(const std::vector<fm_write_at>& writes, size_t frames) {
    auto chip = std::make_unique<opl3_chip>();
    // Runs at the mixer's rate, so one generated frame matches one captured frame.
    OPL3_Reset(chip.get(), MIXER_RATE_HZ);
    std::vector<int16_t> out;
    size_t next = 0;
    for (size_t i = 0; i < frames; ++i) {
        // Applies each write that falls at or before frame i ahead of generating it. Writes that
        // share a frame go in their original order, and the order of frames in the list must not
        // fall.
        for (; next < writes.size() && writes[next].frame <= int64_t(i); ++next)
            OPL3_WriteReg(chip.get(), writes[next].reg, writes[next].value);
        int16_t frame[2];
        OPL3_GenerateResampled(chip.get(), frame);
        out.push_back(frame[0]);
        out.push_back(frame[1]);
    }
    return out;
}

// Each case is played on the card, its writes are replayed on the reference chip and the two
// outputs compared. The cases resume from silence in different ways, because state that went on
// changing while the chip was taken as still would show in the notes that follow.
TEST(CardOpl, IdleShortcutLeavesTheOutputUnchanged) {
    const std::vector<fm_step> silence = {{WAIT, 700}};
    struct fm_case {
        const char* name;
        std::vector<fm_step> steps;
        bool idles;  // the shortcut must have been taken
    };
    const fm_case cases[] = {
        {"notes, silence, notes", notes(0x21) + all_off() + silence + notes(0x21), true},
        {"deep tremolo and vibrato across the silence",
         std::vector<fm_step>{{0xBD, 0xC0}} + notes(0xE1) + all_off() + silence + notes(0xE1), true},
        {"keyed off with frequencies kept: never still", notes(0x21) + voice(0, 0x21, 0x11, false) +
                                                            voice(1, 0x21, 0x0D, false) + voice(2, 0x21, 0x15, false) +
                                                            silence + notes(0x21),
         false},
        {"the rhythm section after silence",
         silence + voice(6, 0x01, 0x09, false) + voice(7, 0x01, 0x0A, false) + voice(8, 0x01, 0x0B, false) +
             std::vector<fm_step>{{0xBD, 0x3F}, {WAIT, 150}, {0xBD, 0x20}, {WAIT, 80}},
         true},
        {"four operators in OPL3 mode after silence",
         silence + std::vector<fm_step>{{0x105, 0x01}, {0x104, 0x07}} + voice(3, 0x61, 0x11, false) +
             voice(4, 0x61, 0x11, false) + voice(5, 0x61, 0x11, false) + notes(0x61) +
             std::vector<fm_step>{{0x1B0, 0x31}, {0x1A0, 0x80}, {WAIT, 60}},
         true},
        {"a note right after power-on", notes(0x21), false},
    };
    for (const fm_case& c : cases) {
        bool idled = false;
        std::vector<fm_write_at> writes;
        std::vector<int16_t> with = play_fm(c.steps, &idled, writes);
        // The capture holds two samples for each frame, so half its size is the number of frames
        // to generate.
        std::vector<int16_t> without = synthesise_fm(writes, with.size() / 2);
        ASSERT_EQ(with.size(), without.size()) << c.name;
        size_t first_difference = with.size();
        // Stops at the first difference. Ending with the full size means that none was found, and
        // otherwise the failure message shows the sample's index.
        for (size_t i = 0; i < with.size() && first_difference == with.size(); ++i)
            if (with[i] != without[i]) first_difference = i;
        EXPECT_EQ(first_difference, with.size()) << c.name << ": first different sample";
        // Two silent outputs would agree as well, so the reference must contain sound.
        EXPECT_GT(energy(without, 0), 0.0) << c.name << ": the notes sound";
        // The flag is required just where the case says so; a false in the table is not checked
        // the other way.
        if (c.idles) {
            EXPECT_TRUE(idled) << c.name << ": the chip was taken as still";
        }
    }
}

TEST(CardAudio, CodecDacSoundsTheDmaDataThroughItsAttenuation) {
    card_fixture f;
    // One second at 11025 Hz. A 441 Hz sine has exactly 25 samples to the cycle and swings 100
    // steps around 128, the zero level of unsigned 8-bit sound.
    std::vector<uint8_t> wave(11025);
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = uint8_t(128 + 100 * std::sin(2 * M_PI * 441.0 * double(i) / 11025.0));
    f.program_dma(wave);
    f.codec_write(CODEC_LEFT_DAC, 0x00);   // 0 dB
    f.codec_write(CODEC_RIGHT_DAC, 0x80);  // muted
    f.codec_format(0x03);
    f.codec_write(CODEC_LOWER_COUNT, uint8_t((wave.size() - 1) & 0xFF));
    f.codec_write(CODEC_UPPER_COUNT, uint8_t((wave.size() - 1) >> 8));
    // The frame where playback begins, so that the silence before it does not lower the average.
    size_t start = f.captured.size() / 2;
    f.codec_write(CODEC_INTERFACE, CODEC_PLAYBACK_ENABLE);
    // 10 ms longer than the block. This much silence lowers the result by about half a percent,
    // well inside the tolerance.
    run_for(f.m, NS_PER_S + 10 * NS_PER_MS);
    mix_audio_until_now(f.m);
    double left = energy(f.captured, 0, start), right = energy(f.captured, 1, start);
    size_t frames = f.captured.size() / 2 - start;
    double rms = std::sqrt(left / double(frames));
    // 8-bit steps become 16-bit by a factor of 256, so the peak is 25600 and a sine's effective
    // value is that over the root of 2, about 18102. The tolerance is 5 percent of the peak, 1280.
    EXPECT_NEAR(rms, 100 * 256 / std::sqrt(2.0), 100 * 256 * 0.05);
    EXPECT_EQ(right, 0.0);
}

TEST(CardAudio, DspOutputIsSilentWithTheSpeakerOff) {
    for (bool speaker : {false, true}) {
        card_fixture f;
        std::vector<uint8_t> wave(2000);
        // A square wave, ten samples low and ten high, which at 11111 Hz is a tone of about 556
        // Hz.
        for (size_t i = 0; i < wave.size(); ++i) wave[i] = (i / 10) % 2 ? 0xC0 : 0x40;
        f.program_dma(wave);
        f.codec_write(CODEC_LEFT_DAC, 0x00);
        f.codec_write(CODEC_RIGHT_DAC, 0x00);
        f.dsp_write(speaker ? DSP_SPEAKER_ON : DSP_SPEAKER_OFF);
        f.dsp_write(DSP_TIME_CONSTANT);
        f.dsp_write(0xA6);
        size_t start = f.captured.size() / 2;
        f.dsp_write(DSP_DMA_8BIT_OUT);
        f.dsp_write(uint8_t((wave.size() - 1) & 0xFF));
        f.dsp_write(uint8_t((wave.size() - 1) >> 8));
        // 2000 bytes at 11111 Hz last 180 ms, so the whole block has been played in both runs and
        // just the speaker command differs.
        run_for(f.m, 200 * NS_PER_MS);
        mix_audio_until_now(f.m);
        EXPECT_EQ(energy(f.captured, 0, start) > 0, speaker);
    }
}

TEST(CardResources, ConfiguredDeviceAnswersAtItsNewPortsOnly) {
    card_fixture f;
    // Starts from a copy of the current resources and changes one port, so the device's other
    // settings are handed back unchanged.
    card_resources audio = f.card().res[LD_AUDIO];
    audio.io[0] = 0x240;
    sound_card_configure(f.card(), LD_AUDIO, audio);
    f.out(0x240 + 4, 0x22);
    f.out(0x240 + 5, 0x5A);
    f.out(0x240 + 4, 0x22);
    EXPECT_EQ(f.in(0x240 + 5), 0x5A);
    // The old base must read as an empty port, or the device would answer at two places.
    EXPECT_EQ(f.in(SB + 0xC), 0xFF);

    card_resources control = f.card().res[LD_CONTROL];
    control.io[0] = 0x32D;
    sound_card_configure(f.card(), LD_CONTROL, control);
    // 32Dh is reached as F2Dh, in the same way as MC above. The block has to answer there after an
    // unlock, while the same sequence at the old base reads FFh.
    f.out(0xF2D + 2, CHIP_UNLOCK_BYTE);
    EXPECT_EQ(f.in(0xF2D + CFG_REG6), 0x00);
    f.out(MC + 2, CHIP_UNLOCK_BYTE);
    EXPECT_EQ(f.in(MC + CFG_REG6), 0xFF);
}

TEST(CardSettings, IniKeysMapToTheSettings) {
    // All the keys go into the same settings, so the checks below also show that a later key
    // leaves the earlier ones alone.
    sound_card_settings s;
    std::string error;
    EXPECT_TRUE(sound_card_settings_from_ini("codec", "ad1848", s, error));
    EXPECT_TRUE(sound_card_settings_from_ini("dsp", "dead", s, error));
    EXPECT_TRUE(sound_card_settings_from_ini("irq", "missing", s, error));
    EXPECT_TRUE(sound_card_settings_from_ini("sb_port", "240", s, error));
    EXPECT_TRUE(sound_card_settings_from_ini("audio_irq", "7", s, error));
    EXPECT_TRUE(sound_card_settings_from_ini("dma", "3", s, error));
    EXPECT_EQ(s.codec, codec_identity::ad1848);
    EXPECT_TRUE(s.dsp_dead && s.irq_missing);
    // The port text is read as hexadecimal: "240" means 240h.
    EXPECT_EQ(s.devices[LD_AUDIO].io[0], 0x240);
    EXPECT_EQ(s.devices[LD_AUDIO].irq, 7);
    EXPECT_EQ(s.devices[LD_AUDIO].dma[0], 3);
    // A refused value must return false and name its key in the error text.
    EXPECT_FALSE(sound_card_settings_from_ini("dma", "9", s, error));
    EXPECT_NE(error.find("dma"), std::string::npos);
    EXPECT_FALSE(sound_card_settings_from_ini("codec", "sb16", s, error));
}

// Register 1 packs three switches, as the rows show. The port is in bits 6 and 7, the IRQ in bits
// 2 to 4 and the DMA channel in bits 0 and 1. /P:320 /I:10 /D:1 gives C0h, 14h and 02h, together
// D6h; /P:330 /I:5 /D:3 gives 40h, 04h and 00h, together 44h.
TEST(Dskinit, SwitchesSetRegistersZeroAndOne) {
    struct row {
        const char* line;
        uint8_t reg0_kind;
        uint8_t reg1;
    };
    const row rows[] = {
        {"C:\\KEX16\\dskinit.sys /T:I /P:340 /I:X /D:X\r\n", 4, 0x03},
        {"dskinit.sys /T:S /P:330 /I:5 /D:3", 1, 0x44},
        {"dskinit.sys /T:P /P:360 /I:11 /D:0", 2, 0x99},
        {"dskinit.sys /T:M /P:320 /I:10 /D:1", 3, 0xD6},
        {"dskinit.sys /T:M /P:320 /I:9 /D:1", 3, 0xD2},
        {"dskinit.sys /t:s /p:330 /i:7 /d:x", 1, 0x4B},
        {"dskinit.sys /T:X", 0, 0x20},  // the other fields keep the earlier value
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        card_fixture f;
        // Bit 5 is set beforehand and expected in each result, because the switches must leave
        // alone a bit that is not theirs.
        f.write_reg(1, 0x20);
        apply_dskinit_switches(f.m, decode_dskinit_switches(r.line, int(std::strlen(r.line))));
        // The kind from /T lies in bits 1 to 3 of register 0.
        EXPECT_EQ((f.read_reg(0) >> 1) & 7, r.reg0_kind);
        EXPECT_EQ(f.read_reg(1), uint8_t(r.reg1 | 0x20));
    }
}

TEST(Dskinit, LineEndsAtItsLengthAndUnknownValuesChangeNothing) {
    // There is no terminating zero, so the length is the one thing that marks the end of the line.
    const char text[] = {'/', 'T', ':', 'I', ' ', '/', 'P', ':', '3', '3', '0'};
    // Four characters cover "/T:I" alone. The port switch that follows is beyond the length, so no
    // bit of register 1 may be claimed.
    auto bits = decode_dskinit_switches(text, 4);
    EXPECT_TRUE(bits.kind_given);
    EXPECT_EQ(bits.reg1_mask, 0);
    // None of these values or switches is known to the decoder, so both the kind and the register
    // 1 mask stay empty.
    bits = decode_dskinit_switches("/P:2F0 /I:4 /D:2 /Q:1", 21);
    EXPECT_FALSE(bits.kind_given);
    EXPECT_EQ(bits.reg1_mask, 0);
}

TEST(Dskinit, FuzzedLinesStayInsideTheirLengthAndTheFields) {
    std::vector<fuzz::bytes> seeds = {fuzz::from_string("C:\\KEX16\\dskinit.sys /T:I /P:340 /I:X /D:X\r\n"),
                                      fuzz::from_string("dskinit.sys /T:S /P:330 /I:5 /D:3"),
                                      fuzz::from_string("dskinit.sys /T:X")};
    fuzz::run(seeds, 3000, [](const fuzz::bytes& b) {
        std::vector<char> line(b.begin(), b.end());  // exactly its length: a read past it is a finding
        auto bits = decode_dskinit_switches(line.data(), int(line.size()));
        EXPECT_LE(bits.kind, 4);
        // A value bit outside its mask would change a field that the line did not give. The next
        // check keeps bit 5, which switches the probe pair, out of the mask for any input.
        EXPECT_EQ(bits.reg1 & ~bits.reg1_mask, 0);
        EXPECT_EQ(bits.reg1_mask & 0x20, 0);
    });
}

TEST(CardMachines, TwoMachinesKeepTheirOwnCards) {
    // Both cards are alive at once and are written before either is read, so state shared between
    // them would give 22h for both.
    card_fixture a, b;
    a.write_reg(3, 0x11);
    b.write_reg(3, 0x22);
    EXPECT_EQ(a.read_reg(3), 0x11);
    EXPECT_EQ(b.read_reg(3), 0x22);
}

}  // namespace
