// The BIOS of the simulated PC: its data area, the timer tick (INT 08h), the
// equipment and memory calls (11h, 12h), the disk service (13h), the bootstrap
// (19h) and the time of day (1Ah). The keyboard and video services are in
// keyboard.h and video.h. Every service is a native handler in the vector
// table, so programs hook and chain them as on a real PC.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "platform/chipset/cmos.h"
#include "platform/realmode/cpu.h"

namespace pc {

struct machine;

// BIOS data area fields (linear addresses).
constexpr uint32_t BDA_EQUIPMENT = 0x410;      // word, as INT 11h returns it
constexpr uint32_t BDA_MEMORY_KB = 0x413;      // word, as INT 12h returns it
constexpr uint32_t BDA_DISKETTE_STATUS = 0x441; // byte, status of the last diskette call

// INT 13h status codes (AH).
constexpr uint8_t DISK_OK = 0x00;
constexpr uint8_t DISK_BAD_COMMAND = 0x01;
constexpr uint8_t DISK_CHANGED = 0x06;
constexpr uint8_t DISK_NOT_READY = 0x80;  // time-out: no diskette, or no such drive

struct bios_settings {
    uint16_t conventional_kb = 640;
    uint16_t extended_kb = 3072;
    rtc_date_time start;        // the RTC's date and time at power-on
    int floppy_drives = 2;      // A: and B:
};

struct floppy_drive {
    bool present = false;
    bool inserted = false;
    bool changed = false;  // the change line: set when a diskette goes in or out
};

struct bios_state {
    std::array<floppy_drive, 2> floppy;
    // INT 13h calls for drive 80h and up. Unset, drive 80h accepts every call
    // (AH = 0, carry clear) and the others answer "bad command".
    std::function<void(cpu_regs&)> hard_disk;
};

// The BIOS services above, the data area's memory and equipment words and the
// tick counter at the RTC's time of day. Needs the CMOS for the time.
//
// INT 08h counts every call it receives: a program that runs counter 0 faster
// and chains to it must chain at the 18.2 Hz pace itself (every fifth of its own
// ticks at a count of 13107). After 1800AFh the counter returns to 0 and the
// midnight flag at 0040:0070h is set. It then calls INT 1Ch and ends with an EOI.
void attach_bios(machine& m, const bios_settings& s);

// Everything a PC has on its board: the 8259 pair (unless attached already),
// DMA, timer, CMOS, system-board ports, keyboard, VGA, video and the BIOS.
void attach_pc_chipset_and_bios(machine& m, const bios_settings& s);

// A diskette goes into (inserted) or out of diskette drive 0 (A:) or 1 (B:);
// either way the change line is set, and the next verify answers DISK_CHANGED.
void bios_floppy_insert(machine& m, int drive, bool inserted);

}  // namespace pc
