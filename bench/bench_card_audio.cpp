// The sound card's rendering: OPL3 notes and the DMA-fed codec DAC together,
// mixed at 44.1 kHz, beside real time. Both report audio_seconds; the rate
// counter of the project run is seconds of audio rendered per host second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/chipset/dma.h"
#include "platform/core/machine.h"
#include "platform/core/pic.h"
#include "platform/sound/card.h"

namespace {

constexpr uint16_t WSS = 0x530, FM = 0x388;
constexpr int DMA = 1;
constexpr uint32_t BLOCK_FRAMES = 16384;  // 16-bit stereo: a 64 KB DMA block
constexpr uint8_t FORMAT_44K_16BIT_STEREO = 0x5B;

void codec(pc::machine& m, int index, uint8_t v) {
    pc::port_out(m, WSS + 4, uint8_t(index));
    pc::port_out(m, WSS + 5, v);
}

void opl(pc::machine& m, uint16_t reg, uint8_t v) {
    pc::port_out(m, reg < 0x100 ? FM : FM + 2, uint8_t(reg));
    pc::port_out(m, FM + 1, v);
}

void start_block(pc::machine& m) {
    pc::port_out(m, 0x0A, 0x04 | DMA);
    pc::port_out(m, 0x0C, 0);
    pc::port_out(m, 0x0B, 0x48 | DMA);
    pc::port_out(m, 2 * DMA, 0);
    pc::port_out(m, 2 * DMA, 0);
    pc::port_out(m, 2 * DMA + 1, 0xFF);
    pc::port_out(m, 2 * DMA + 1, 0xFF);
    pc::port_out(m, pc::DMA_PAGE_PORTS[DMA], 0x02);
    pc::port_out(m, 0x0A, DMA);
    codec(m, 9, 0x00);
    codec(m, 15, uint8_t((BLOCK_FRAMES - 1) & 0xFF));
    codec(m, 14, uint8_t((BLOCK_FRAMES - 1) >> 8));
    codec(m, 9, 0x01);
}

struct card_rig {
    pc::machine m;
    int64_t frames = 0;

    card_rig() {
        pc::attach_pic(m);
        pc::attach_dma(m);
        pc::attach_audio_mixer(m);
        m.audio->sinks.push_back([this](const int16_t*, int n) { frames += n; });
        pc::attach_sound_card(m, {});
        pc::run_for(m, 10 * pc::NS_PER_MS);
        for (uint32_t i = 0; i < 0x10000; ++i) m.mem.wr8(0x20000 + i, uint8_t(i * 7));
        codec(m, 6, 0x00);
        codec(m, 7, 0x00);
        codec(m, 4, 0x08);
        codec(m, 5, 0x08);
        pc::port_out(m, WSS + 4, 8 | 0x40);
        pc::port_out(m, WSS + 5, FORMAT_44K_16BIT_STEREO);
        pc::port_out(m, WSS + 4, 0);
        // Three OPL3 voices held on.
        opl(m, 0x105, 0x01);
        for (uint16_t ch = 0; ch < 3; ++ch) {
            opl(m, uint16_t(0x20 + ch), 0x61);
            opl(m, uint16_t(0x23 + ch), 0x61);
            opl(m, uint16_t(0x40 + ch), 0x10);
            opl(m, uint16_t(0x43 + ch), 0x00);
            opl(m, uint16_t(0x60 + ch), 0xF0);
            opl(m, uint16_t(0x63 + ch), 0xF0);
            opl(m, uint16_t(0xC0 + ch), 0x30);
            opl(m, uint16_t(0xA0 + ch), uint8_t(0x40 + 0x30 * ch));
            opl(m, uint16_t(0xB0 + ch), 0x31);
        }
    }

    // Renders one DMA block's worth of audio; returns its seconds.
    double render_block() {
        int64_t before = frames;
        start_block(m);
        pc::run_for(m, int64_t(BLOCK_FRAMES) * pc::NS_PER_S / 44100 + pc::NS_PER_MS);
        pc::mix_audio_until_now(m);
        return double(frames - before) / pc::MIXER_RATE_HZ;
    }
};

// Audio seconds per second of host wall time (not CPU time: the reference sleeps).
void report_rate(benchmark::State& state, double audio_seconds, std::chrono::steady_clock::time_point start) {
    double host_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["audio_seconds_per_s"] = host_seconds > 0 ? audio_seconds / host_seconds : 0;
}

void card_audio_project(benchmark::State& state) {
    card_rig rig;
    double seconds = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) seconds += rig.render_block();
    report_rate(state, seconds, start);
}

// Real time: each iteration lasts as long as the audio it stands for.
void card_audio_reference(benchmark::State& state) {
    double block_seconds = double(BLOCK_FRAMES) / pc::MIXER_RATE_HZ;
    double seconds = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::duration<double>(block_seconds));
        seconds += block_seconds;
    }
    report_rate(state, seconds, start);
}

BENCHMARK(card_audio_project)->Name("card_audio/project")->Unit(benchmark::kMillisecond);
BENCHMARK(card_audio_reference)->Name("card_audio/reference")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
