/*
 * Installs native handlers for the BIOS interrupts and fills the data area they work on. The
 * handlers get the machine as their context pointer and share the tick count, midnight flag and
 * diskette state: the timer advances the count that INT 1Ah reads and sets. Diskette changes come
 * in from the host side and show up in the next verify. Attaching the whole PC puts the chips in
 * place first and this BIOS last, since its tick count starts from the CMOS clock.
 */
#include "platform/bios/bios.h"

#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "platform/chipset/dma.h"
#include "platform/chipset/pit.h"
#include "platform/realmode/cd_address.h"  // BCD
#include "platform/chipset/sysboard.h"
#include "platform/core/machine.h"
#include "platform/core/pic.h"
#include "platform/vga/vga.h"

namespace pc {

namespace {

constexpr uint8_t FIRST_HARD_DISK = 0x80;
constexpr uint16_t EQUIPMENT_DISKETTES = 0x0001;
constexpr uint16_t EQUIPMENT_VIDEO_80X25_COLOUR = 0x0020;
constexpr int EQUIPMENT_DISKETTE_COUNT_SHIFT = 6;

machine& machine_of(void* context) { return *static_cast<machine*>(context); }

void int08_timer(void* context, cpu_regs&) {
    machine& m = machine_of(context);
    uint32_t ticks = m.mem.rd32(BDA_TICK_COUNT) + 1;
    // The test is >= because INT 1Ah can set a count beyond the day's end; the next tick then
    // brings it back to 0 too.
    if (ticks >= TICKS_PER_DAY) {
        ticks = 0;
        m.mem.wr8(BDA_MIDNIGHT_FLAG, 1);
    }
    m.mem.wr32(BDA_TICK_COUNT, ticks);
    // The user hook gets scratch registers, so nothing it leaves in them reaches the interrupted
    // program.
    cpu_regs user;
    software_int(m, 0x1C, user);
    // Until this EOI the PIC holds back further timer interrupts and those of lower priority.
    port_out(m, PIC1_COMMAND, PIC_EOI);
}

void int11_equipment(void* context, cpu_regs& r) { r.ax = machine_of(context).mem.rd16(BDA_EQUIPMENT); }

void int12_memory(void* context, cpu_regs& r) { r.ax = machine_of(context).mem.rd16(BDA_MEMORY_KB); }

// An empty drive answers before the change line is looked at, so the change stays pending until a
// diskette is in. Then one verify gives DISK_CHANGED and the next DISK_OK.
uint8_t verify_diskette(floppy_drive& d) {
    if (!d.present || !d.inserted) return DISK_NOT_READY;
    if (d.changed) {
        d.changed = false;  // the seek that follows resets the line
        return DISK_CHANGED;
    }
    return DISK_OK;
}

void int13_disk(void* context, cpu_regs& r) {
    machine& m = machine_of(context);
    uint8_t drive = r.dl();
    // Hard disk calls return from this branch, so they leave the diskette status byte alone.
    if (drive >= FIRST_HARD_DISK) {
        if (m.bios && m.bios->hard_disk) {
            m.bios->hard_disk(r);
            return;
        }
        uint8_t status = drive == FIRST_HARD_DISK ? DISK_OK : DISK_BAD_COMMAND;
        r.set_ah(status);
        r.set_carry(status != DISK_OK);
        return;
    }
    uint8_t status = DISK_BAD_COMMAND;
    switch (r.ah()) {
    case 0x00: status = DISK_OK; break;  // reset
    case 0x04:                           // verify AL sectors
        // The drive number is checked before it indexes the two-entry array; 2 to 7Fh answer
        // DISK_NOT_READY.
        status = m.bios && drive < 2 ? verify_diskette(m.bios->floppy[drive]) : DISK_NOT_READY;
        // AL returns the number of sectors verified, none on failure.
        if (status != DISK_OK) r.set_al(0);
        break;
    default: break;
    }
    m.mem.wr8(BDA_DISKETTE_STATUS, status);
    r.set_ah(status);
    r.set_carry(status != DISK_OK);
}

// The exception leaves the running program altogether instead of returning to it.
void int19_bootstrap(void*, cpu_regs&) { throw machine_reboot{}; }

void int1a_time(void* context, cpu_regs& r) {
    machine& m = machine_of(context);
    r.set_carry(false);
    switch (r.ah()) {
    case 0x00: {
        uint32_t ticks = m.mem.rd32(BDA_TICK_COUNT);
        r.cx = uint16_t(ticks >> 16);
        r.dx = uint16_t(ticks);
        r.set_al(m.mem.rd8(BDA_MIDNIGHT_FLAG));
        // Reading the time clears the flag, so only the first caller after midnight learns that
        // the day has changed.
        m.mem.wr8(BDA_MIDNIGHT_FLAG, 0);
        return;
    }
    case 0x01:
        m.mem.wr32(BDA_TICK_COUNT, uint32_t(r.cx) << 16 | r.dx);
        m.mem.wr8(BDA_MIDNIGHT_FLAG, 0);
        return;
    case 0x02:
    case 0x04: {
        // Without a clock, the break leads to the carry set at the end, the same answer an unknown
        // function gets.
        if (!m.cmos) break;
        rtc_date_time t = rtc_now(m);
        if (r.ah() == 0x02) {
            // BCD puts the decimal digits in the hex digits: 23:59 gives CX = 2359h.
            r.cx = uint16_t(to_bcd(int(t.hour)) << 8 | to_bcd(int(t.minute)));
            r.dx = uint16_t(to_bcd(int(t.second)) << 8);  // DL = 0: no daylight saving
        } else {
            r.cx = uint16_t(to_bcd(int(t.year / 100)) << 8 | to_bcd(int(t.year % 100)));
            r.dx = uint16_t(to_bcd(int(t.month)) << 8 | to_bcd(int(t.day)));
        }
        return;
    }
    default: break;
    }
    r.set_carry(true);
}

// The count field holds the number of drives less one: two drives give 20h + 1 + 40h = 61h.
uint16_t equipment_word(int floppy_drives) {
    uint16_t w = EQUIPMENT_VIDEO_80X25_COLOUR;
    if (floppy_drives > 0)
        w |= EQUIPMENT_DISKETTES | uint16_t((floppy_drives - 1) << EQUIPMENT_DISKETTE_COUNT_SHIFT);
    return w;
}

}  // namespace

void attach_bios(machine& m, const bios_settings& s) {
    auto* b = new bios_state;
    // Limited to the two entries of the floppy array.
    int floppies = s.floppy_drives < 0 ? 0 : s.floppy_drives > 2 ? 2 : s.floppy_drives;
    for (int n = 0; n < floppies; ++n) b->floppy[n].present = true;
    m.bios = make_owned(b);

    m.mem.wr16(BDA_EQUIPMENT, equipment_word(floppies));
    m.mem.wr16(BDA_MEMORY_KB, s.conventional_kb);
    // The tick counter starts at the RTC's time of day, as the BIOS sets it at boot.
    uint64_t secs = rtc_seconds_of_day(m.cmos ? rtc_now(m) : s.start);
    // Ticks are 65536 input clocks long. The product needs 64 bits: at about 1.19 MHz it passes 32
    // bits after one hour, which comes to some 65543 ticks.
    m.mem.wr32(BDA_TICK_COUNT, uint32_t(secs * PIT_INPUT_HZ / 65536));
    m.mem.wr8(BDA_MIDNIGHT_FLAG, 0);

    // The handlers keep using &m, so the machine must not move or go away while these vectors can
    // be called.
    set_vector(m, 0x08, publish_native(m, &int08_timer, &m));
    set_vector(m, 0x11, publish_native(m, &int11_equipment, &m));
    set_vector(m, 0x12, publish_native(m, &int12_memory, &m));
    set_vector(m, 0x13, publish_native(m, &int13_disk, &m));
    set_vector(m, 0x19, publish_native(m, &int19_bootstrap, &m));
    set_vector(m, 0x1A, publish_native(m, &int1a_time, &m));
}

void attach_pc_chipset_and_bios(machine& m, const bios_settings& s) {
    if (!m.pic) attach_pic(m);
    attach_dma(m);
    attach_pit(m);
    attach_cmos(m, s.extended_kb, s.start);
    attach_sysboard(m);
    attach_keyboard(m);
    attach_vga(m);
    attach_video(m);
    attach_bios(m, s);
}

void bios_floppy_insert(machine& m, int drive, bool inserted) {
    if (!m.bios || drive < 0 || drive > 1) return;
    floppy_drive& d = m.bios->floppy[drive];
    d.inserted = inserted;
    d.changed = true;
}

}  // namespace pc
