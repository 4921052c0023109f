/*
 * Answers guest accesses to 128 stored bytes through an index and a data port, and keeps those
 * bytes in a host file. A write to the index port selects the register that the following data
 * accesses use, and the selection holds until the next index write. The time of day is not stored
 * as registers: each read of one works it out from the power-on date and the machine's simulated
 * clock. Loading and saving need attach_cmos to have run first and return false otherwise.
 */
#include "platform/chipset/cmos.h"

#include <iterator>
#include <vector>

#include "platform/core/state_file.h"
#include "platform/core/machine.h"
#include "platform/realmode/cd_address.h"  // BCD

namespace pc {

namespace {

constexpr uint8_t STATUS_A_DEFAULT = 0x26;  // 32.768 kHz time base, 1024 Hz rate
constexpr int64_t SECONDS_PER_DAY = 86400;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t days_from_civil(int y, unsigned m, unsigned d) {
    // Counting years from March puts the leap day at the year's end, so month lengths need no leap
    // test. 1996-01-01 becomes year 1995 with era 4, yoe 395, doy 306 and doe 144576, which gives
    // day 9496.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void civil_from_days(int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Undoes days_from_civil: the corrections take out the leap days before dividing by 365, so
    // the last day of a leap year does not spill into the next. January and February belong to the
    // previous March-based year, hence the year added back at the end.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int(yoe + era * 400) + (m <= 2);
}

// What the power-on self test writes: the memory it found, the battery state.
void write_power_on_values(cmos_ram& c) {
    c.bytes[CMOS_STATUS_D] = CMOS_STATUS_D_BATTERY_GOOD;
    c.bytes[CMOS_EXTENDED_KB_LOW] = uint8_t(c.extended_kb);
    c.bytes[CMOS_EXTENDED_KB_HIGH] = uint8_t(c.extended_kb >> 8);
}

uint8_t clock_register(const machine& m, const cmos_ram& c, uint8_t reg) {
    rtc_date_time t = rtc_now(m);
    unsigned v = 0;
    switch (reg) {
    case CMOS_SECONDS: v = t.second; break;
    case CMOS_MINUTES: v = t.minute; break;
    case CMOS_HOURS: v = t.hour; break;
    // Day 0 was a Thursday, hence the 4. For 1996-01-01, (9496 + 4) % 7 + 1 is 2, a Monday.
    case CMOS_DAY_OF_WEEK: v = unsigned((days_from_civil(t.year, t.month, t.day) + 4) % 7 + 1); break;
    case CMOS_DAY: v = t.day; break;
    case CMOS_MONTH: v = t.month; break;
    case CMOS_YEAR: v = t.year % 100; break;
    case CMOS_CENTURY: v = t.year / 100; break;
    default: return c.bytes[reg];
    }
    // Status B is consulted on each read, so a guest can switch format at any time: minute 45
    // reads as 45h in BCD and 2Dh in binary.
    return c.bytes[CMOS_STATUS_B] & CMOS_STATUS_B_BINARY ? uint8_t(v) : uint8_t(to_bcd(int(v)));
}

// The range also covers the odd registers 01h, 03h and 05h. They have no case in clock_register,
// so they read back the stored byte, and writes to them are dropped.
bool is_clock_register(uint8_t reg) { return reg <= CMOS_YEAR || reg == CMOS_CENTURY; }

uint8_t read_data(const machine& m, cmos_ram& c) {
    uint8_t reg = c.index;
    if (is_clock_register(reg)) return clock_register(m, c, reg);
    uint8_t v = c.bytes[reg];
    if (reg == CMOS_STATUS_C) c.bytes[reg] = 0;
    return v;
}

// The clock runs from the power-on setting; writes to its registers and to the
// read-only status registers are not kept.
void write_data(cmos_ram& c, uint8_t v) {
    uint8_t reg = c.index;
    if (is_clock_register(reg) || reg == CMOS_STATUS_C || reg == CMOS_STATUS_D) return;
    c.bytes[reg] = v;
}

}  // namespace


uint32_t rtc_seconds_of_day(const rtc_date_time& t) { return uint32_t(t.hour) * 3600 + t.minute * 60u + t.second; }

rtc_date_time rtc_now(const machine& m) {
    rtc_date_time start = m.cmos ? m.cmos->power_on : rtc_date_time{};
    // Adding everything up in seconds lets a carry run through day, month and year: a start at
    // 08:00:00 plus 57600 simulated seconds gives 00:00:00 of the next day.
    int64_t total = days_from_civil(start.year, start.month, start.day) * SECONDS_PER_DAY +
                    rtc_seconds_of_day(start) + m.clock.now / NS_PER_S;
    int64_t days = total / SECONDS_PER_DAY;
    int64_t secs = total % SECONDS_PER_DAY;
    int y;
    unsigned mo, d;
    civil_from_days(days, y, mo, d);
    rtc_date_time t;
    t.year = uint16_t(y);
    t.month = uint8_t(mo);
    t.day = uint8_t(d);
    t.hour = uint8_t(secs / 3600);
    t.minute = uint8_t(secs / 60 % 60);
    t.second = uint8_t(secs % 60);
    return t;
}

void attach_cmos(machine& m, uint16_t extended_kb, const rtc_date_time& power_on) {
    auto* c = new cmos_ram;
    c->extended_kb = extended_kb;
    c->power_on = power_on;
    c->bytes[CMOS_STATUS_A] = STATUS_A_DEFAULT;
    c->bytes[CMOS_STATUS_B] = CMOS_STATUS_B_24_HOUR;
    write_power_on_values(*c);
    // The handlers hold the address of c and a reference to m, so neither object may move while
    // the ports are claimed.
    c->ports = m.ports.claim(CMOS_INDEX, 2, port_handlers{
        [c, &m](uint16_t port) -> uint8_t { return port == CMOS_DATA ? read_data(m, *c) : 0xFF; },
        [c](uint16_t port, uint8_t v) {
            if (port == CMOS_INDEX) c->index = v & CMOS_INDEX_BITS;
            else write_data(*c, v);
        }});
    m.cmos = make_owned(c);
}

namespace {

uint16_t checksum_of(const uint8_t* bytes) {
    unsigned sum = 0;
    // Thirty bytes of at most 255 sum to 7650, so the 16-bit result cannot overflow.
    for (unsigned i = CMOS_CHECKSUM_FIRST; i <= CMOS_CHECKSUM_LAST; ++i) sum += bytes[i];
    return uint16_t(sum);
}

}  // namespace

bool cmos_load(machine& m, const std::string& path) {
    if (!m.cmos) return false;
    std::vector<uint8_t> data;
    // The size test must come before the checksum, which indexes into data.
    bool ok = read_state_file(path, CMOS_BYTES, data) && data.size() == CMOS_BYTES &&
              checksum_of(data.data()) == (data[CMOS_CHECKSUM_HIGH] << 8 | data[CMOS_CHECKSUM_LOW]);
    if (ok)
        for (size_t i = 0; i < CMOS_BYTES; ++i) m.cmos->bytes[i] = data[i];
    // The memory size bytes lie outside the checksummed range, so rewriting them leaves a loaded
    // checksum valid.
    write_power_on_values(*m.cmos);
    return ok;
}

bool cmos_save(const machine& m, const std::string& path) {
    if (!m.cmos) return false;
    // The checksum goes into a copy, so saving leaves the machine's own bytes untouched.
    std::array<uint8_t, CMOS_BYTES> bytes = m.cmos->bytes;
    uint16_t sum = checksum_of(bytes.data());
    bytes[CMOS_CHECKSUM_HIGH] = uint8_t(sum >> 8);
    bytes[CMOS_CHECKSUM_LOW] = uint8_t(sum);
    return write_state_file(path, bytes.data(), CMOS_BYTES);
}

}  // namespace pc
