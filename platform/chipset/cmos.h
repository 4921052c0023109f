// The CMOS RAM and real-time clock at 70h (index, bit 7 = NMI off) / 71h (data):
// 128 bytes kept across power-offs in a file beside the machine's configuration.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/core/ports.h"

namespace pc {

struct machine;

enum cmos_port : uint16_t {
    CMOS_INDEX = 0x70,  // w: register index in bits 0-6
    CMOS_DATA = 0x71,   // r/w: the indexed register
};

// Registers.
enum cmos_register : uint8_t {
    CMOS_SECONDS = 0x00,        // r: RTC, BCD unless status B says binary
    CMOS_MINUTES = 0x02,
    CMOS_HOURS = 0x04,          // 24-hour
    CMOS_DAY_OF_WEEK = 0x06,    // 1 = Sunday
    CMOS_DAY = 0x07,
    CMOS_MONTH = 0x08,
    CMOS_YEAR = 0x09,           // two digits
    CMOS_STATUS_A = 0x0A,       // r/w: bit 7 update in progress (never set here)
    CMOS_STATUS_B = 0x0B,       // r/w: bit 2 binary mode, bit 1 24-hour
    CMOS_STATUS_C = 0x0C,       // r: interrupt flags, cleared by the read
    CMOS_STATUS_D = 0x0D,       // r: bit 7 battery good
    CMOS_CHECKSUM_FIRST = 0x10,   // the bytes the checksum covers: 10h-2Dh
    CMOS_CHECKSUM_LAST = 0x2D,
    CMOS_CHECKSUM_HIGH = 0x2E,    // their sum, high byte first
    CMOS_CHECKSUM_LOW = 0x2F,
    CMOS_EXTENDED_KB_LOW = 0x30,  // r: extended memory in KB found at power-on
    CMOS_EXTENDED_KB_HIGH = 0x31,
    CMOS_CENTURY = 0x32,        // r: BCD
};

constexpr uint8_t CMOS_INDEX_BITS = 0x7F;
constexpr uint8_t CMOS_STATUS_B_BINARY = 0x04;
constexpr uint8_t CMOS_STATUS_B_24_HOUR = 0x02;
constexpr uint8_t CMOS_STATUS_D_BATTERY_GOOD = 0x80;
constexpr size_t CMOS_BYTES = 128;

struct rtc_date_time {
    uint16_t year = 1996;
    uint8_t month = 1, day = 1;
    uint8_t hour = 8, minute = 0, second = 0;
};

struct cmos_ram {
    std::array<uint8_t, CMOS_BYTES> bytes{};
    uint8_t index = 0;
    uint16_t extended_kb = 0;  // what the power-on memory test finds
    rtc_date_time power_on;    // the RTC's date and time at simulated time 0
    port_handle ports;
};

// Attaches the CMOS with the power-on defaults, the memory size in 30h/31h and
// the clock running from power_on.
void attach_cmos(machine& m, uint16_t extended_kb, const rtc_date_time& power_on);

// NVRAM persistence: the 128 bytes as a host file, saved with the checksum of
// 10h-2Dh in 2Eh/2Fh as a BIOS keeps it. Loading keeps the defaults and returns
// false when the file is missing, not 128 bytes long or fails its checksum;
// either way 30h/31h then hold the memory found at power-on, as the BIOS
// rewrites them.
bool cmos_load(machine& m, const std::string& path);
bool cmos_save(const machine& m, const std::string& path);

// The RTC's date and time now.
rtc_date_time rtc_now(const machine& m);
// Seconds since midnight of the RTC now (the BIOS sets its tick counter from it).
uint32_t rtc_seconds_of_day(const rtc_date_time& t);

}  // namespace pc
