/*
 * Emulates a sound card against the machine's simulated clock: port accesses change register
 * state, and samples are worked out only when the mixer asks for them. A DSP command or the
 * codec's enable bit starts a DMA-fed stream; render pulls its frames as their time comes, adds
 * the FM chip and applies the codec's gains. A clock event ends each block, raises the interrupt
 * and, for the codec, starts the next one. Code that changes what is heard calls catch_up_audio
 * first, so that earlier frames keep the old state. The two interrupt sources share one line,
 * which update_irq alone raises.
 */
#include "platform/sound/card.h"

#include <cmath>
#include <cstdlib>

extern "C" {
#include <adplug/nukedopl.h>
}

#include "platform/chipset/dma.h"
#include "platform/core/machine.h"
#include "platform/realmode/ide_channels.h"
#include "platform/sound/fm_idle.h"

namespace pc {

namespace {

constexpr sim_ns CODEC_INIT_NS = 2 * NS_PER_MS;        // INIT after power-on
constexpr sim_ns CODEC_CALIBRATION_NS = 3 * NS_PER_MS;  // auto-calibration after a mode change
constexpr sim_ns DSP_BUSY_NS = 2 * NS_PER_US;          // write port busy after each byte
constexpr sim_ns DSP_RESET_NS = 30 * NS_PER_US;        // reset until AAh is ready
constexpr sim_ns DSP_IRQ_DELAY_NS = 10 * NS_PER_US;    // F2h until the IRQ

constexpr uint8_t CODEC_ID_AD1848 = 0x0A;
constexpr uint8_t CODEC_ID_OTHER = 0x0B;
// For this identity codec_read_reg adds the stored MODE2 bit, so the register reads 8Ah at first
// and CAh once MODE2 is set.
constexpr uint8_t CODEC_ID_MODE2_CAPABLE = 0x8A;
constexpr uint8_t AD1845_FEATURE_BIT = 0x01;
constexpr uint8_t DAC_MUTE = 0x80;
constexpr uint8_t DAC_ATTENUATION = 0x3F;
constexpr uint8_t AUX_GAIN = 0x1F;
constexpr int AUX_ZERO_DB_STEP = 8;
constexpr uint8_t WSS_CONFIG_ID = 0x04;  // version bits the WSS configuration port reads

// Sample rates of the codec's divider select, by clock source (bit 0 of the format).
constexpr std::array<std::array<uint32_t, 8>, 2> CODEC_RATES_HZ = {{
    {8000, 16000, 27420, 32000, 54860, 64000, 48000, 9600},
    {5513, 11025, 18900, 22050, 37800, 44100, 33075, 6615},
}};

// How many parameter bytes follow an opcode. dsp_write collects that many before dsp_execute runs,
// so a new command with parameters needs an entry here as well as a case there.
struct dsp_command_info {
    uint8_t opcode;
    int params;
};
constexpr std::array<dsp_command_info, 5> DSP_COMMANDS = {{
    {DSP_DMA_8BIT_OUT, 2},
    {DSP_TIME_CONSTANT, 1},
    {DSP_SPEAKER_ON, 0},
    {DSP_SPEAKER_OFF, 0},
    {DSP_RAISE_IRQ, 0},
}};

int dsp_params_of(uint8_t opcode) {
    for (const auto& c : DSP_COMMANDS)
        if (c.opcode == opcode) return c.params;
    // An unlisted opcode counts as having no parameters: dsp_execute ignores it, and the next byte
    // is taken as a new command.
    return 0;
}

sim_ns now_of(const sound_card& c) { return c.m->clock.now; }

// Renders up to the present moment. It has to come before a change to anything render reads;
// called afterwards, the new value would also colour frames that belong to the time before the
// change.
void catch_up_audio(sound_card& c) { mix_audio_until_now(*c.m); }

// ---- IRQ line ---------------------------------------------------------------

void update_irq(sound_card& c) {
    // The line is a level shared by both sources: it falls only when neither the DSP nor the codec
    // has an interrupt pending.
    bool want = (c.dsp.irq_pending || c.codec.interrupt) && !c.settings.irq_missing;
    int line = c.res[LD_AUDIO].irq;
    if (want == c.irq_raised) return;
    c.irq_raised = want;
    // With no IRQ assigned, irq_raised still follows the sources. When the device is later given a
    // line, sound_card_configure can then raise a pending interrupt there.
    if (line == 0) return;
    if (want)
        raise_irq(*c.m, line);
    else
        lower_irq(*c.m, line);
}

// ---- DAC streams --------------------------------------------------------------

int stream_frame_bytes(const dac_stream& s) { return (s.stereo ? 2 : 1) * (s.sixteen_bit ? 2 : 1); }

// Fetches one sample frame over the playback channel into the held left and right values. The
// channel is looked up for each frame, so a reconfigured DMA channel takes effect in the middle of
// a block.
void pull_frame(sound_card& c, dac_stream& s) {
    std::array<uint8_t, 4> b{};
    int want = stream_frame_bytes(s);
    int got = dma_transfer_to_device(*c.m, c.res[LD_AUDIO].dma[0], b.data(), want);
    // Counted even when the transfer falls short, so the loops that pull up to a target always
    // end.
    ++s.frames_pulled;
    if (got < want) {  // no data from the controller: the DAC sounds nothing
        // One short frame marks the whole block: the flag stays set until the next start_stream,
        // and stream_ended then raises no interrupt.
        s.starved = true;
        s.left = s.right = 0;
        return;
    }
    auto sample = [&](int i) -> int16_t {
        if (s.sixteen_bit) return int16_t(b[size_t(2 * i)] | (b[size_t(2 * i + 1)] << 8));
        // Eight-bit samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and
        // 255 becomes 32512.
        return int16_t((int(b[size_t(i)]) - 128) * 256);
    };
    s.left = sample(0);
    s.right = s.stereo ? sample(1) : s.left;
}

// Pulls every frame the stream has consumed by time t.
void advance_stream(sound_card& c, dac_stream& s, sim_ns t) {
    if (!s.running || t < s.start_ns) return;
    // The first frame is due at the start itself, hence the + 1. At 8000 Hz, 125 microseconds
    // after the start, 1 + 1 = 2 frames are due.
    int64_t due = (t - s.start_ns) * int64_t(s.rate_hz) / NS_PER_S + 1;
    if (due > s.frames_total) due = s.frames_total;
    while (s.frames_pulled < due) pull_frame(c, s);
}

// Declared ahead because the two call each other in turn: start_stream schedules stream_ended,
// which may start the codec's next block.
void stream_ended(sound_card& c, dac_stream& s);

void start_stream(sound_card& c, dac_stream& s, uint32_t rate_hz, uint32_t frames, bool stereo, bool sixteen) {
    // Must run before the fields below are overwritten, since rendering the time up to now still
    // reads the stream's previous block.
    catch_up_audio(c);
    s.running = true;
    s.start_ns = now_of(c);
    // Keeps the divisions by the rate, here and in advance_stream, away from zero.
    s.rate_hz = rate_hz ? rate_hz : 1;
    s.frames_total = frames;
    s.frames_pulled = 0;
    s.starved = false;
    s.stereo = stereo;
    s.sixteen_bit = sixteen;
    s.left = s.right = 0;
    // Rounded up, so the end never comes before the block's full playing time: one frame at 11025
    // Hz lasts 90702.9 ns and is given 90703.
    sim_ns length = (int64_t(frames) * NS_PER_S + s.rate_hz - 1) / s.rate_hz;
    // The event keeps references to the card and to one of its own streams, so the card must stay
    // at the same address while the event is pending.
    s.end = c.m->clock.schedule_in(length, [&c, &s] { stream_ended(c, s); });
}

// Ends a block early. Frames due by now are still pulled and heard, then the output drops to zero;
// cancelling the end event means no interrupt follows.
void stop_stream(sound_card& c, dac_stream& s) {
    if (!s.running) return;
    catch_up_audio(c);
    s.running = false;
    s.left = s.right = 0;
    s.end.cancel();
}

// Bit 0 picks the clock row and bits 3-1 the column. Format 5Bh has bit 0 set and (5Bh >> 1) & 7 =
// 5, which gives 44100 Hz; its bits 4 and 6 make that 16-bit stereo.
uint32_t codec_rate_hz(uint8_t format) { return CODEC_RATES_HZ[format & 1][(format >> 1) & 7]; }

void start_codec_block(sound_card& c) {
    const auto& r = c.codec.reg;
    // The count registers hold the number of frames less one: 07h and FFh give 07FFh + 1 = 2048
    // frames.
    uint32_t frames = uint32_t((r[CODEC_UPPER_COUNT] << 8) | r[CODEC_LOWER_COUNT]) + 1;
    uint8_t f = r[CODEC_FORMAT];
    start_stream(c, c.codec_stream, codec_rate_hz(f), frames, f & CODEC_FMT_STEREO, f & CODEC_FMT_16BIT);
}

// Runs from the clock at the end of a block. Frames the mixer has not reached are pulled at once,
// so the DMA count is complete before the interrupt tells the program so. An enabled codec then
// starts its next block from the registers as they stand, which is when a changed count or format
// takes effect.
void stream_ended(sound_card& c, dac_stream& s) {
    catch_up_audio(c);
    while (s.frames_pulled < s.frames_total) pull_frame(c, s);  // the controller sees the whole block
    s.running = false;
    s.left = s.right = 0;
    // A starved block neither interrupts nor restarts. The codec's enable bit stays set, so
    // playback resumes only after it is cleared and set again.
    if (s.starved) return;  // waiting for a DMA request that is never answered
    if (&s == &c.dsp_stream) {
        c.dsp.irq_pending = true;
    } else {
        c.codec.interrupt = true;
        // The codec keeps requesting until playback is disabled.
        if (c.codec.reg[CODEC_INTERFACE] & CODEC_PLAYBACK_ENABLE) start_codec_block(c);
    }
    update_irq(c);
}

// ---- rendering ----------------------------------------------------------------

double db_to_gain(double db) { return std::pow(10.0, db / 20.0); }

// Each step takes off 1.5 dB: 0 is full level and 63 is -94.5 dB. Bit 7 silences the output
// whatever the other bits say.
double dac_gain(uint8_t reg) { return (reg & DAC_MUTE) ? 0.0 : db_to_gain(-1.5 * (reg & DAC_ATTENUATION)); }

// Step 8 is 0 dB, so lower steps amplify: 0 gives +12 dB and 31 gives -34.5 dB.
double aux_gain(uint8_t reg) {
    return (reg & DAC_MUTE) ? 0.0 : db_to_gain(1.5 * (AUX_ZERO_DB_STEP - (reg & AUX_GAIN)));
}

// Limits before rounding, so a sum beyond 16 bits saturates instead of wrapping to the opposite
// sign.
int16_t clamp16(double v) { return int16_t(std::lround(std::fmax(-32768.0, std::fmin(32767.0, v)))); }

// Held values and the FM chip standing still: every frame is the same.
void render_still(sound_card& c, int frames, const int16_t fm[2], double dac_l, double dac_r, double fm_l,
                  double fm_r, std::vector<int16_t>& out) {
    double l = c.codec_stream.left, rr = c.codec_stream.right;
    if (c.dsp.speaker_on) {
        l += c.dsp_stream.left;
        rr += c.dsp_stream.right;
    }
    const int16_t left = clamp16(l * dac_l + fm[0] * fm_l), right = clamp16(rr * dac_r + fm[1] * fm_r);
    // Appends after what the loop in render has already written for the same call.
    size_t at = out.size();
    out.resize(at + size_t(frames) * 2);
    for (size_t i = at; i < out.size(); i += 2) {
        out[i] = left;
        out[i + 1] = right;
    }
}

// Appends `frames` stereo pairs. The loop works frame by frame until both streams are held and the
// FM chip is idle; from there the rest is one repeated pair, and no more DMA or per-frame FM work
// is done.
void render(sound_card& c, int frames, std::vector<int16_t>& out) {
    const auto& r = c.codec.reg;
    double dac_l = dac_gain(r[CODEC_LEFT_DAC]), dac_r = dac_gain(r[CODEC_RIGHT_DAC]);
    double fm_l = aux_gain(r[CODEC_LEFT_AUX2]), fm_r = aux_gain(r[CODEC_RIGHT_AUX2]);
    out.reserve(out.size() + size_t(frames) * 2);
    // Streams start and end only at a catch-up, so within one call they either
    // run throughout or hold their values throughout.
    const bool streams_held = !c.dsp_stream.running && !c.codec_stream.running;
    int i = 0;
    for (; i < frames && !(streams_held && c.fm_idle.idle); ++i) {
        // Time comes from the running frame count, not from the clock, which may already be past
        // this frame. Dividing the total each time keeps rounding errors from adding up.
        sim_ns t = (c.frames_rendered + i) * NS_PER_S / MIXER_RATE_HZ;
        advance_stream(c, c.dsp_stream, t);
        advance_stream(c, c.codec_stream, t);
        double l = c.codec_stream.left, rr = c.codec_stream.right;
        // The speaker switch only gates the sum. advance_stream has already pulled the frame, so
        // DMA and the end-of-block interrupt go on with the speaker off.
        if (c.dsp.speaker_on) {
            l += c.dsp_stream.left;
            rr += c.dsp_stream.right;
        }
        int16_t fm[2] = {0, 0};
        fm_render_frame(*c.opl, c.fm_idle, fm);
        out.push_back(clamp16(l * dac_l + fm[0] * fm_l));
        out.push_back(clamp16(rr * dac_r + fm[1] * fm_r));
    }
    int16_t fm[2];
    if (i < frames && fm_render_still(*c.opl, c.fm_idle, frames - i, fm))
        render_still(c, frames - i, fm, dac_l, dac_r, fm_l, fm_r, out);
    c.frames_rendered += frames;
}

// ---- configuration block ----------------------------------------------------------

uint8_t config_read(sound_card& c, uint16_t off) {
    auto& b = c.config;
    if (!b.armed) return 0xFF;
    // A read uses up the unlock just as a write does, so each register access needs its own unlock
    // byte.
    b.armed = false;
    // To read register 10: unlock, write 10 to CFG_INDEX, unlock again, then read CFG_DATA. An
    // index of 16 or more reads FFh.
    if (off == CFG_DATA) return b.reg[CFG_INDEX] < CFG_REGISTERS ? b.reg[b.reg[CFG_INDEX]] : 0xFF;
    return b.reg[off];
}

void config_write(sound_card& c, uint16_t off, uint8_t v) {
    auto& b = c.config;
    if (!b.armed) {
        // While locked, only this byte at this port has an effect. Sent twice in a row, the second
        // one is an ordinary armed write: it lands in register 2 and leaves the block locked
        // again.
        if (off == CFG_UNLOCK && v == CHIP_UNLOCK_BYTE) b.armed = true;
        return;
    }
    b.armed = false;
    if (off == CFG_DATA) {
        if (b.reg[CFG_INDEX] < CFG_REGISTERS) b.reg[b.reg[CFG_INDEX]] = v;
        return;
    }
    b.reg[off] = v;
}

// ---- codec ----------------------------------------------------------------------

bool codec_has_mode2(const sound_card& c) {
    return c.settings.codec == codec_identity::cs4231 || c.settings.codec == codec_identity::ad1845;
}

// The register a data access reaches. Outside MODE2 bit 4 of the index is dropped, so index 19h
// selects register 9; the MCE and TRD bits are masked off in both cases.
int codec_index(const sound_card& c) {
    bool mode2 = codec_has_mode2(c) && (c.codec.reg[CODEC_MISC_INFO] & CODEC_MODE2);
    return c.codec.index & (mode2 ? 0x1F : 0x0F);
}

uint8_t codec_read_reg(sound_card& c, int idx) {
    const auto& k = c.codec;
    switch (idx) {
    case CODEC_TEST_INIT:
        // The calibration bit comes from the clock at the time of the read; a value written to
        // that bit is not seen.
        return uint8_t((k.reg[idx] & ~CODEC_CALIBRATING) | (now_of(c) < k.calibrate_until ? CODEC_CALIBRATING : 0));
    case CODEC_MISC_INFO:
        switch (c.settings.codec) {
        case codec_identity::ad1848: return CODEC_ID_AD1848;
        case codec_identity::other: return CODEC_ID_OTHER;
        default: return uint8_t(CODEC_ID_MODE2_CAPABLE | (k.reg[idx] & CODEC_MODE2));
        }
    case CODEC_ALT_FEATURE1:
        return uint8_t(k.reg[idx] | (c.settings.codec == codec_identity::ad1845 ? AD1845_FEATURE_BIT : 0));
    default:
        return k.reg[size_t(idx)];
    }
}

void codec_write_reg(sound_card& c, int idx, uint8_t v) {
    auto& k = c.codec;
    // Taken from the last index write, so software must keep MCE set in the index it uses to reach
    // a protected register.
    bool mce = k.index & CODEC_MCE;
    switch (idx) {
    case CODEC_FORMAT:
        if (mce) k.reg[idx] = v;
        return;
    case CODEC_INTERFACE: {
        uint8_t old = k.reg[idx];
        // Without MCE only bits 1-0 change. Playback can thus be switched while the other bits
        // keep their values.
        k.reg[idx] = mce ? v : uint8_t((old & ~0x03) | (v & 0x03));
        // Only a change of the enable bit acts. Writing it again while playback runs does not
        // restart the block.
        bool was = old & CODEC_PLAYBACK_ENABLE, is = k.reg[idx] & CODEC_PLAYBACK_ENABLE;
        if (!was && is) start_codec_block(c);
        if (was && !is) stop_stream(c, c.codec_stream);
        return;
    }
    case CODEC_MISC_INFO:
        if (codec_has_mode2(c)) k.reg[idx] = uint8_t(v & CODEC_MODE2);
        return;
    case CODEC_LEFT_AUX2:
    case CODEC_RIGHT_AUX2:
    case CODEC_LEFT_DAC:
    case CODEC_RIGHT_DAC:
        // The gains are read once per render call, so frames before this moment must be rendered
        // before the register changes.
        catch_up_audio(c);
        k.reg[size_t(idx)] = v;
        return;
    default:
        k.reg[size_t(idx)] = v;
    }
}

uint8_t wss_read(sound_card& c, uint16_t off) {
    auto& k = c.codec;
    switch (off) {
    case WSS_CODEC_INDEX:
        return uint8_t((now_of(c) < k.init_until ? CODEC_INIT : 0) | (k.index & 0x7F));
    case WSS_CODEC_DATA:
        return codec_read_reg(c, codec_index(c));
    case WSS_CODEC_STATUS:
        return k.interrupt ? CODEC_STATUS_INT : 0;
    case WSS_CONFIG:
        return WSS_CONFIG_ID;
    default:
        return 0xFF;
    }
}

void wss_write(sound_card& c, uint16_t off, uint8_t v) {
    auto& k = c.codec;
    switch (off) {
    case WSS_CODEC_INDEX: {
        // Worked out before the index is overwritten, since it compares the old MCE bit with the
        // new one.
        bool leaving_mce = (k.index & CODEC_MCE) && !(v & CODEC_MCE);
        k.index = uint8_t(v & 0x7F);
        if (leaving_mce && (k.reg[CODEC_INTERFACE] & CODEC_AUTOCAL)) {
            k.calibrate_until = now_of(c) + CODEC_CALIBRATION_NS;
            // The event's callback is empty: the busy bit ends because the clock passes
            // calibrate_until, not because the event clears anything.
            k.calibration_done = c.m->clock.schedule_at(k.calibrate_until, [] {});
        }
        return;
    }
    case WSS_CODEC_DATA:
        codec_write_reg(c, codec_index(c), v);
        return;
    case WSS_CODEC_STATUS:
        // Any value acknowledges the codec. The line stays up if the DSP still has an interrupt
        // pending.
        k.interrupt = false;
        update_irq(c);
        return;
    default:
        return;
    }
}

// Needs c.m set, as it reads the clock. The analogue inputs and DACs start muted, and MCE and
// auto-calibrate start set, so the first index write without MCE begins a calibration.
void codec_power_on(sound_card& c) {
    auto& k = c.codec;
    k.reg.fill(0);
    for (int i : {CODEC_LEFT_AUX1, CODEC_RIGHT_AUX1, CODEC_LEFT_AUX2, CODEC_RIGHT_AUX2, CODEC_LEFT_DAC, CODEC_RIGHT_DAC})
        k.reg[size_t(i)] = DAC_MUTE;
    k.reg[CODEC_INTERFACE] = CODEC_AUTOCAL;
    k.index = CODEC_MCE;
    k.init_until = now_of(c) + CODEC_INIT_NS;
    k.calibration_done = c.m->clock.schedule_at(k.init_until, [] {});
}

// ---- Sound Blaster DSP and mixer ------------------------------------------------------

void dsp_execute(sound_card& c) {
    auto& d = c.dsp;
    switch (d.command) {
    case DSP_DMA_8BIT_OUT: {
        // The parameters give the length less one, low byte first: FFh, 07h is 2048 bytes. The
        // stream is mono and 8-bit, so bytes equal frames.
        uint32_t length = uint32_t(d.params[0] | (d.params[1] << 8)) + 1;
        // A time constant of 165 gives 1000000 / 91 = 10989 Hz. The constant is a byte, so the
        // divisor is at least 1. The rate is fixed here, and a later constant applies from the
        // next block.
        uint32_t rate = 1000000u / uint32_t(256 - d.time_constant);
        start_stream(c, c.dsp_stream, rate, length, false, false);
        break;
    }
    case DSP_TIME_CONSTANT:
        d.time_constant = d.params[0];
        break;
    case DSP_SPEAKER_ON:
    case DSP_SPEAKER_OFF:
        catch_up_audio(c);
        d.speaker_on = d.command == DSP_SPEAKER_ON;
        break;
    case DSP_RAISE_IRQ:
        d.irq_event = c.m->clock.schedule_in(DSP_IRQ_DELAY_NS, [&c] {
            c.dsp.irq_pending = true;
            update_irq(c);
        });
        break;
    default:
        break;
    }
}

void dsp_write(sound_card& c, uint8_t v) {
    auto& d = c.dsp;
    if (c.settings.dsp_dead || d.in_reset) return;
    // Busy time shows only in the write port's status; a byte written during it is still accepted.
    d.busy_until = now_of(c) + DSP_BUSY_NS;
    // While parameters are outstanding every byte is one, even if it equals an opcode. After the
    // last, params_got equals params_needed, so the next byte is a command again.
    if (d.params_got < d.params_needed) {
        d.params[size_t(d.params_got++)] = v;
        if (d.params_got == d.params_needed) dsp_execute(c);
        return;
    }
    d.command = v;
    d.params_needed = dsp_params_of(v);
    d.params_got = 0;
    if (d.params_needed == 0) dsp_execute(c);
}

void dsp_reset_line(sound_card& c, uint8_t v) {
    auto& d = c.dsp;
    if (c.settings.dsp_dead) return;
    // Bit 0 set holds the DSP in reset, with playback stopped, its answer queue emptied and any
    // half-received command dropped. Cancelling reset_done keeps an earlier reset's answer from
    // arriving during this one.
    if (v & 1) {
        stop_stream(c, c.dsp_stream);
        d.in_reset = true;
        d.answer_count = 0;
        d.params_needed = d.params_got = 0;
        d.speaker_on = false;
        d.reset_done.cancel();
        return;
    }
    // Only the fall from 1 to 0 completes a reset; a 0 without a 1 before it has no effect.
    if (!d.in_reset) return;
    d.in_reset = false;
    d.reset_done = c.m->clock.schedule_in(DSP_RESET_NS, [&c] {
        c.dsp.answer[0] = DSP_RESET_ANSWER;
        c.dsp.answer_count = 1;
    });
}

// These registers are stored and read back only. render takes its gains from the codec, so mixer
// writes need no catch-up.
void sb_mixer_reset(sound_card& c) {
    c.sb_mixer.fill(0);
    c.sb_mixer[0x04] = 0x99;  // voice
    c.sb_mixer[0x22] = 0x99;  // master
    c.sb_mixer[0x26] = 0x99;  // FM
}

uint8_t sb_read(sound_card& c, uint16_t off) {
    auto& d = c.dsp;
    bool dead = c.settings.dsp_dead;
    switch (off) {
    case SB_MIXER_DATA:
        return c.sb_mixer[c.sb_mixer_index];
    case SB_DSP_READ: {
        if (d.answer_count == 0) return 0xFF;
        uint8_t v = d.answer[0];
        // Moves the remaining bytes down, so the oldest answer is always at index 0.
        for (int i = 1; i < d.answer_count; ++i) d.answer[size_t(i - 1)] = d.answer[size_t(i)];
        --d.answer_count;
        return v;
    }
    case SB_DSP_WRITE:
        return (dead || now_of(c) < d.busy_until) ? 0xFF : 0x7F;
    case SB_DSP_STATUS:
        if (dead) return 0x7F;
        // The read has a side effect: it acknowledges the DSP's interrupt, and the shared line
        // drops unless the codec still holds it.
        if (d.irq_pending) {
            d.irq_pending = false;
            update_irq(c);
        }
        return d.answer_count ? 0xFF : 0x7F;
    default:
        return 0xFF;
    }
}

void sb_write(sound_card& c, uint16_t off, uint8_t v) {
    switch (off) {
    case SB_MIXER_INDEX:
        c.sb_mixer_index = v;
        return;
    case SB_MIXER_DATA:
        // With index 0 selected, a write of any value resets the mixer.
        if (c.sb_mixer_index == 0)
            sb_mixer_reset(c);
        else
            c.sb_mixer[c.sb_mixer_index] = v;
        return;
    case SB_DSP_RESET:
        dsp_reset_line(c, v);
        return;
    case SB_DSP_WRITE:
        dsp_write(c, v);
        return;
    default:
        return;
    }
}

// ---- OPL3 and the probe pair ---------------------------------------------------------------

uint8_t fm_read(sound_card&, uint16_t off) { return off == FM_INDEX0 ? 0x00 : 0xFF; }

// The index ports latch a 9-bit address whose bit 8 is the bank: 05h at FM_INDEX1 latches 105h.
// Both data ports write to the latched address, so the last index write decides the bank.
void fm_write(sound_card& c, uint16_t off, uint8_t v) {
    switch (off) {
    case FM_INDEX0: c.opl_latch = v; return;
    case FM_INDEX1: c.opl_latch = uint16_t(0x100 | v); return;
    default:
        catch_up_audio(c);
        OPL3_WriteReg(c.opl.get(), c.opl_latch, v);
        // Tells the idle tracking about the write, since render stops stepping the chip frame by
        // frame while fm_idle reports idle.
        fm_register_written(c.fm_idle);
    }
}

bool probe_pair_on(const sound_card& c) { return c.config.reg[CFG_REG1] & CFG1_PROBE_PAIR; }

uint8_t probe_read(sound_card& c, uint16_t off) {
    if (!probe_pair_on(c)) return 0xFF;
    return off == PROBE_PAIR_PORT ? c.probe_index : c.probe_pair[c.probe_index];
}

void probe_write(sound_card& c, uint16_t off, uint8_t v) {
    if (!probe_pair_on(c)) return;
    if (off == PROBE_PAIR_PORT)
        c.probe_index = v;
    else
        c.probe_pair[c.probe_index] = v;
}

// ---- ports ------------------------------------------------------------------------

using reader = uint8_t (*)(sound_card&, uint16_t);
using writer = void (*)(sound_card&, uint16_t, uint8_t);

port_handle claim(sound_card& c, uint16_t base, uint16_t count, reader rd, writer wr) {
    // Keeps the low ten address bits, so a base of 530h is claimed as 130h. Handlers receive
    // offsets from this masked base.
    uint16_t b = uint16_t(base & 0x3FF);
    return c.m->ports.claim(b, count,
                            port_handlers{[&c, rd, b](uint16_t p) { return rd(c, uint16_t(p - b)); },
                                          [&c, wr, b](uint16_t p, uint8_t v) { wr(c, uint16_t(p - b), v); }},
                            10);
}

// claim passes offsets from the claimed base, while the handlers compare with their own port
// constants, so these wrappers add the start back. With FM at 380h the claim begins at 388h; port
// 38Ah arrives as 2 and becomes 0Ah, FM_INDEX1.
uint8_t probe_read_abs(sound_card& c, uint16_t off) { return probe_read(c, uint16_t(PROBE_PAIR_PORT + off)); }
void probe_write_abs(sound_card& c, uint16_t off, uint8_t v) { probe_write(c, uint16_t(PROBE_PAIR_PORT + off), v); }
uint8_t fm_read_off(sound_card& c, uint16_t off) { return fm_read(c, uint16_t(off + FM_INDEX0)); }
void fm_write_off(sound_card& c, uint16_t off, uint8_t v) { fm_write(c, uint16_t(off + FM_INDEX0), v); }

// Rebuilds the audio port claims from the current resources. Everything is released first, so the
// card stops answering at its old ports, also when the device has become inactive. A base of 0
// leaves that part unclaimed.
void claim_audio(sound_card& c) {
    const card_resources& a = c.res[LD_AUDIO];
    c.sb_ports.release();
    c.wss_ports.release();
    c.fm_ports.release();
    c.probe_ports.release();
    if (!a.active) return;
    if (a.io[0]) c.sb_ports = claim(c, a.io[0], SB_PORT_COUNT, sb_read, sb_write);
    if (a.io[1] && c.settings.codec != codec_identity::absent)
        c.wss_ports = claim(c, a.io[1], WSS_PORT_COUNT, wss_read, wss_write);
    if (a.io[2]) c.fm_ports = claim(c, uint16_t(a.io[2] + FM_INDEX0), 4, fm_read_off, fm_write_off);
    // Claimed whether or not the pair is enabled: the enable bit is tested on each access, so
    // changing it needs no new claim.
    c.probe_ports = claim(c, PROBE_PAIR_PORT, 2, probe_read_abs, probe_write_abs);
}

void claim_control(sound_card& c) {
    const card_resources& r = c.res[LD_CONTROL];
    c.config.ports.release();
    if (r.active && r.io[0]) c.config.ports = claim(c, r.io[0], CFG_PORT_COUNT, config_read, config_write);
}

bool parse_number(const std::string& s, int base, int max, int& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, base);
    // The whole string must be a number in range, with nothing after it. `out` is untouched on
    // failure, and a value too large for strtol comes back as the largest long and fails the range
    // test.
    if (*end != '\0' || v < 0 || v > max) return false;
    out = int(v);
    return true;
}

}  // namespace

// Constructor and destructor are defined here because the header only declares the FM chip's type,
// and unique_ptr needs the complete type to create and delete it.
sound_card::sound_card() : opl(std::make_unique<_opl3_chip>()) {}
sound_card::~sound_card() = default;

std::array<card_resources, CARD_LOGICAL_DEVICES> sound_card_settings::default_devices() {
    std::array<card_resources, CARD_LOGICAL_DEVICES> d{};
    // Ports in the order Sound Blaster, WSS, FM, then IRQ, then playback and capture DMA. The FM
    // registers begin 8 above their base, at 388h.
    d[LD_AUDIO] = {true, {0x220, 0x530, 0x380}, 5, {1, 0}};
    d[LD_GAME] = {true, {0x201, 0, 0}, 0, {NO_DMA, NO_DMA}};
    d[LD_MPU] = {true, {0x330, 0, 0}, 9, {NO_DMA, NO_DMA}};
    d[LD_CDROM] = {false, {CARD_CDROM_CONTROL_PORT, CARD_CDROM_COMMAND_PORT, 0}, CARD_CDROM_IRQ, {NO_DMA, NO_DMA}};
    d[LD_MODEM] = {false, {0x3E8, 0, 0}, 4, {NO_DMA, NO_DMA}};
    d[LD_CONTROL] = {true, {0x30D, 0, 0}, 0, {NO_DMA, NO_DMA}};
    return d;
}

namespace {

// Ties a port key to a logical device and the slot in its io array.
struct io_key {
    const char* name;
    int device;
    int index;
};
constexpr io_key IO_KEYS[] = {{"sb_port", LD_AUDIO, 0},  {"wss_port", LD_AUDIO, 1},     {"fm_port", LD_AUDIO, 2},
                              {"game_port", LD_GAME, 0}, {"mpu_port", LD_MPU, 0},       {"modem_port", LD_MODEM, 0},
                              {"control_port", LD_CONTROL, 0}};
struct irq_key {
    const char* name;
    int device;
};
constexpr irq_key IRQ_KEYS[] = {{"audio_irq", LD_AUDIO}, {"mpu_irq", LD_MPU}, {"modem_irq", LD_MODEM}};
// The DMA limit is 4, not 3, so that NO_DMA can be given.
constexpr int MAX_PORT = 0xFFFF, MAX_IRQ = 15, MAX_DMA = 4;

}  // namespace

// Uses the same key tables as sound_card_settings_from_ini; a key added there outside the tables
// needs its text added here too.
const char* sound_card_ini_expects(const std::string& key) {
    for (const auto& k : IO_KEYS)
        if (key == k.name) return "a hex port from 0 to FFFF";
    for (const auto& k : IRQ_KEYS)
        if (key == k.name) return "a number from 0 to 15";
    if (key == "dma" || key == "capture_dma") return "a number from 0 to 4";
    if (key == "codec") return "ad1848, ad1845, cs4231, other or none";
    if (key == "dsp") return "ok or dead";
    if (key == "irq") return "ok or missing";
    return nullptr;
}

bool sound_card_settings_from_ini(const std::string& key, const std::string& value, sound_card_settings& out,
                                  std::string& error) {
    auto& d = out.devices;
    int n = 0;
    for (const auto& k : IO_KEYS) {
        if (key != k.name) continue;
        // A bad number leaves the loop, matches none of the branches below and ends at the shared
        // error. `out` changes only when a value is accepted.
        if (!parse_number(value, 16, MAX_PORT, n)) break;
        d[size_t(k.device)].io[size_t(k.index)] = uint16_t(n);
        return true;
    }
    for (const auto& k : IRQ_KEYS) {
        if (key != k.name) continue;
        if (!parse_number(value, 10, MAX_IRQ, n)) break;
        d[size_t(k.device)].irq = uint8_t(n);
        return true;
    }
    if ((key == "dma" || key == "capture_dma") && parse_number(value, 10, MAX_DMA, n)) {
        d[LD_AUDIO].dma[key == "dma" ? 0 : 1] = uint8_t(n);
        return true;
    }
    if (key == "codec") {
        static const std::pair<const char*, codec_identity> NAMES[] = {
            {"ad1848", codec_identity::ad1848}, {"ad1845", codec_identity::ad1845}, {"cs4231", codec_identity::cs4231},
            {"other", codec_identity::other},   {"none", codec_identity::absent}};
        for (const auto& [name, id] : NAMES)
            if (value == name) {
                out.codec = id;
                return true;
            }
    }
    if (key == "dsp" && (value == "ok" || value == "dead")) {
        out.dsp_dead = value == "dead";
        return true;
    }
    if (key == "irq" && (value == "ok" || value == "missing")) {
        out.irq_missing = value == "missing";
        return true;
    }
    error = "machine.ini: [card] " + key + " = " + value + " is not understood";
    return false;
}

void attach_sound_card(machine& m, const sound_card_settings& settings) {
    m.card = make_owned(new sound_card);
    sound_card& c = *m.card;
    // Comes before the power-on and claim steps, which reach the clock and the ports through it;
    // the resources must likewise be in place before the claims.
    c.m = &m;
    c.settings = settings;
    c.res = settings.devices;
    c.config.reg[CFG_REG_CSN] = settings.csn;
    OPL3_Reset(c.opl.get(), MIXER_RATE_HZ);
    codec_power_on(c);
    sb_mixer_reset(c);
    claim_audio(c);
    claim_control(c);
    c.audio = add_audio_source(m, audio_source{"sound card", [&c](int frames, std::vector<int16_t>& out) {
                                                   render(c, frames, out);
                                               }});
    // Starts the card's frame count at the mixer's position. From zero, render would compute times
    // long past for a card attached later, and streams would appear not to have started.
    c.frames_rendered = m.audio->frames_done;
}

void sound_card_configure(sound_card& card, int logical_device, const card_resources& res) {
    if (logical_device < 0 || logical_device >= CARD_LOGICAL_DEVICES) return;
    if (logical_device == LD_AUDIO) {
        // Moves a raised interrupt along with its line. Going from IRQ 5 to 7 with one pending,
        // the old line is lowered, the flag cleared and the resources replaced; update_irq then
        // sees a difference and raises 7.
        bool was = card.irq_raised;
        if (was) {  // the line moves: drop it where it was
            card.irq_raised = false;
            if (card.res[LD_AUDIO].irq) lower_irq(*card.m, card.res[LD_AUDIO].irq);
        }
        card.res[LD_AUDIO] = res;
        update_irq(card);
        claim_audio(card);
        return;
    }
    // For the other devices the resources are only recorded; of these, just the control device has
    // ports claimed here.
    card.res[size_t(logical_device)] = res;
    if (logical_device == LD_CONTROL) claim_control(card);
}

bool sound_card_pnp_write_mode(const sound_card& card) { return card.config.reg[CFG_REG6] & CFG6_PNP_WRITE; }

uint8_t sound_card_csn(const sound_card& card) { return card.config.reg[CFG_REG_CSN]; }

void sound_card_set_csn(sound_card& card, uint8_t csn) { card.config.reg[CFG_REG_CSN] = csn; }

void sound_card_set_cdrom_interface(sound_card& card, uint8_t kind, uint8_t reg1) {
    auto& r = card.config.reg;
    // Replaces bits 3-1 and keeps the rest: kind 2 sets them to 04h.
    r[CFG_REG0] = uint8_t((r[CFG_REG0] & ~0x0E) | ((kind & 7) << 1));
    // The probe pair bit keeps its current value whatever reg1 holds, so setting the CD-ROM
    // interface cannot switch the pair on or off.
    r[CFG_REG1] = uint8_t((r[CFG_REG1] & CFG1_PROBE_PAIR) | (reg1 & ~CFG1_PROBE_PAIR));
}

uint8_t sound_card_config_register(const sound_card& card, int n) {
    return n >= 0 && n < CFG_REGISTERS ? card.config.reg[size_t(n)] : 0xFF;
}

}  // namespace pc
