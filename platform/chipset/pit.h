// The 8254 programmable interval timer (40h-43h) and the speaker control port
// 61h. Counter 0 drives IRQ 0; counter 2's gate and output are at port 61h.
#pragma once
#include <array>
#include <cstdint>

#include "platform/core/clock.h"
#include "platform/core/ports.h"

namespace pc {

struct machine;

enum pit_port : uint16_t {
    PIT_COUNTER0 = 0x40,  // r/w, count as the counter's access mode says
    PIT_COUNTER1 = 0x41,
    PIT_COUNTER2 = 0x42,
    PIT_CONTROL = 0x43,   // w: bits 6-7 counter, 4-5 access (0 = latch), 1-3 mode, 0 BCD
    SYSTEM_PORT_B = 0x61, // r/w: bit 0 counter 2 gate, bit 1 speaker data; r: bit 4 refresh, bit 5 counter 2 output
};

constexpr uint32_t PIT_INPUT_HZ = 1193182;
constexpr uint8_t PIT_ACCESS_LATCH = 0;
constexpr uint8_t PIT_ACCESS_LSB = 1;
constexpr uint8_t PIT_ACCESS_MSB = 2;
constexpr uint8_t PIT_ACCESS_WORD = 3;
constexpr uint8_t PORT_B_GATE2 = 0x01;
constexpr uint8_t PORT_B_SPEAKER_DATA = 0x02;
constexpr uint8_t PORT_B_REFRESH = 0x10;
constexpr uint8_t PORT_B_OUT2 = 0x20;
constexpr sim_ns REFRESH_TOGGLE_NS = 15085;  // the DRAM refresh request toggles every 15 us

struct pit_counter {
    uint8_t mode = 3;          // 0, 2, 3 as programmed; 1, 4 and 5 count as 2
    uint8_t access = PIT_ACCESS_WORD;
    uint32_t reload = 65536;   // a count of 0 means 65536
    bool loaded = false;       // a count was written after the last control word
    bool gate = true;          // only counter 2's gate is wired (port 61h bit 0)
    sim_ns start_ns = 0;       // when counting from reload began
    uint16_t frozen = 0;       // the count shown while not counting
    // Programming and reading, each through a low/high byte toggle.
    bool write_high_next = false;
    uint8_t write_low = 0;
    bool read_high_next = false;
    bool latched = false;
    uint16_t latch = 0;
};

struct pit_timer {
    std::array<pit_counter, 3> counter;
    uint8_t port_b = 0;         // the writable bits of port 61h
    uint64_t irq0_periods = 0;  // periods of counter 0 since its count was loaded
    event_handle irq0_event;
    port_handle timer_ports;
    port_handle port_b_handle;
};

// Attaches the timer as the BIOS leaves it: counter 0 in mode 3 with a count of
// 65536 (18.2 IRQ 0 a second), counter 2 stopped.
void attach_pit(machine& m);

// The count counter n would show now (for tests and the port reads).
uint16_t pit_read_count(const machine& m, int n);

}  // namespace pc
