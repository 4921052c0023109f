// The BIOS side of the first hard disk: INT 13h for drive 80h driving the
// primary channel's master through the task file, and the BIOS's IRQ 14
// handler that flags the disk interrupt at 0040:008Eh.
#include <algorithm>

#include "platform/bios/bios.h"
#include "platform/core/machine.h"
#include "platform/core/pic.h"
#include "platform/ide/task_file.h"
#include "platform/realmode/ide_channels.h"

namespace pc {

namespace {

// INT 13h calls are carried out the way a real BIOS does it: the task file is written through the
// ports, and the code then waits in simulated time for the disk interrupt. The two halves meet in
// the flag at BDA_DISK_INT_FLAG, which bios_irq14 sets and wait_disk_interrupt consumes.
// connect_ide_to_bios installs both, and int13_first_hard_disk turns each result into AH, carry
// and the stored status byte.
constexpr uint16_t PRIMARY = IDE_CHANNEL_BASES[IDE_PRIMARY];
constexpr uint8_t FIRST_HARD_DISK = 0x80;
constexpr uint32_t BDA_HARD_DISK_STATUS = 0x474;
constexpr uint32_t BDA_HARD_DISK_COUNT = 0x475;
constexpr uint8_t IRQ14_VECTOR = 0x76;
constexpr sim_ns DISK_WAIT_NS = 5 * NS_PER_S;
constexpr uint16_t HEADS = 16;
constexpr uint16_t SECTORS_PER_TRACK = 63;
constexpr uint16_t WORDS_PER_SECTOR = 256;

// INT 13h status codes beyond the BIOS's own.
constexpr uint8_t DISK_BAD_SECTOR = 0x04;
constexpr uint8_t DISK_CONTROLLER_FAILED = 0x20;
constexpr uint8_t DISK_TYPE_FIXED = 0x03;

machine& machine_of(void* context) { return *static_cast<machine*>(context); }

void bios_irq14(void* context, cpu_regs&) {
    machine& m = machine_of(context);
    port_in(m, PRIMARY + ATA_STATUS);  // acknowledges the device
    m.mem.wr8(BDA_DISK_INT_FLAG, uint8_t(m.mem.rd8(BDA_DISK_INT_FLAG) | bda::DISK_INT_DONE));
    // IRQ 14 arrives through the second controller, cascaded into the first, so both need an end
    // of interrupt.
    port_out(m, PIC2_COMMAND, PIC_EOI);
    port_out(m, PIC1_COMMAND, PIC_EOI);
}

// Waits, with interrupts on as the BIOS has them here, for the IRQ 14 flag.
bool wait_disk_interrupt(machine& m) {
    bool saved_if = m.interrupts_enabled;
    // The flag is set by an interrupt handler, so with interrupts off this loop could only time
    // out. The caller's setting is put back on success and on timeout alike.
    m.interrupts_enabled = true;
    sim_ns deadline = m.clock.now + DISK_WAIT_NS;
    bool arrived = false;
    while (m.clock.now < deadline) {
        uint8_t flag = m.mem.rd8(BDA_DISK_INT_FLAG);
        if (flag & bda::DISK_INT_DONE) {
            // Clearing the flag uses up this interrupt, so the wait for the next sector needs a
            // new one.
            m.mem.wr8(BDA_DISK_INT_FLAG, uint8_t(flag & ~bda::DISK_INT_DONE));
            arrived = true;
            break;
        }
        poll(m);
    }
    m.interrupts_enabled = saved_if;
    return arrived;
}

bool wait_not_busy(machine& m) {
    sim_ns deadline = m.clock.now + DISK_WAIT_NS;
    while (port_in(m, PRIMARY + ATA_STATUS) & ST_BSY) {
        if (m.clock.now >= deadline) return false;
        poll(m);
    }
    return true;
}

// Writes the task file for the master with a CHS address and issues the command.
bool issue(machine& m, uint8_t command, uint8_t count, uint16_t cylinder, uint8_t head, uint8_t sector) {
    if (!wait_not_busy(m)) return false;
    port_out(m, PRIMARY + ATA_DEVICE_HEAD, uint8_t(DEV_FIXED | (head & DEV_HEAD_MASK)));
    port_out(m, PRIMARY + ATA_SECTOR_COUNT, count);
    port_out(m, PRIMARY + ATA_SECTOR_NUMBER, sector);
    port_out(m, PRIMARY + ATA_CYLINDER_LOW, uint8_t(cylinder));
    port_out(m, PRIMARY + ATA_CYLINDER_HIGH, uint8_t(cylinder >> 8));
    // Writing the command register starts the command, so it must come after the other registers.
    port_out(m, PRIMARY + ATA_COMMAND, command);
    return true;
}

uint8_t status_code(machine& m) {
    uint8_t st = port_in(m, PRIMARY + ATA_STATUS);
    // An aborted command is reported as a bad command, any other error as a bad sector.
    if (st & ST_ERR) return (port_in(m, PRIMARY + ATA_ERROR) & ER_ABORTED) ? DISK_BAD_COMMAND : DISK_BAD_SECTOR;
    return DISK_OK;
}

// A command whose end is one interrupt.
uint8_t simple_command(machine& m, uint8_t command, uint8_t count, uint16_t cylinder, uint8_t head, uint8_t sector) {
    if (!issue(m, command, count, cylinder, head, sector) || !wait_disk_interrupt(m)) return DISK_NOT_READY;
    return status_code(m);
}

uint8_t transfer(machine& m, cpu_regs& r, bool write) {
    uint8_t count = r.al();
    // CH holds the low 8 bits of the cylinder and the top bits of CL the other two: CH = FF and CL
    // = C1 mean cylinder 1023, sector 1.
    uint16_t cylinder = uint16_t(r.ch() | ((r.cl() & 0xC0) << 2));
    uint8_t sector = r.cl() & 0x3F;
    far_addr buffer = make_far(r.es, r.bx);
    if (!issue(m, write ? ATA_CMD_WRITE_SECTORS : ATA_CMD_READ_SECTORS, count, cylinder, r.dh(), sector))
        return DISK_NOT_READY;
    // A count of 0 means 256 sectors to the drive, so the loop must run as often.
    unsigned sectors = count ? count : 256;
    for (unsigned n = 0; n < sectors; ++n) {
        if (write) {
            sim_ns deadline = m.clock.now + DISK_WAIT_NS;
            // The drive raises no interrupt before the first block of a write, so DRQ is polled.
            // For reads, an interrupt announces each sector.
            while (!(port_in(m, PRIMARY + ATA_STATUS) & ST_DRQ)) {
                if ((port_in(m, PRIMARY + ATA_STATUS) & ST_ERR) || m.clock.now >= deadline) return status_code(m);
                poll(m);
            }
        } else if (!wait_disk_interrupt(m)) {
            return DISK_NOT_READY;
        }
        if (port_in(m, PRIMARY + ATA_STATUS) & ST_ERR) return status_code(m);
        for (uint16_t w = 0; w < WORDS_PER_SECTOR; ++w) {
            if (write) port_outw(m, PRIMARY, m.mem.get16(buffer));
            else m.mem.put16(buffer, port_inw(m, PRIMARY));
            buffer = far_add(buffer, 2);
        }
        // After a sector is written, the interrupt says the drive has taken it; waiting here also
        // keeps the flag from being left set for the next sector.
        if (write && !wait_disk_interrupt(m)) return DISK_NOT_READY;
    }
    return status_code(m);
}

void int13_first_hard_disk(machine& m, cpu_regs& r) {
    if (r.dl() != FIRST_HARD_DISK) {
        r.set_ah(DISK_BAD_COMMAND);
        r.set_carry(true);
        return;
    }
    ata_disk* disk = ide_disk(m, 0, IDE_MASTER);
    if (!disk) {
        r.set_ah(DISK_NOT_READY);
        r.set_carry(true);
        return;
    }
    uint8_t status = DISK_OK;
    switch (r.ah()) {
    case 0x00:  // reset
    case 0x0D:  // alternate reset
    case 0x11:  // recalibrate
        status = simple_command(m, ATA_CMD_RECALIBRATE, 0, 0, 0, 1);
        break;
    // Hands back the status of the previous call; the common end below then stores the same value
    // again and sets carry if it was an error.
    case 0x01: status = m.mem.rd8(BDA_HARD_DISK_STATUS); break;
    case 0x02: status = transfer(m, r, false); break;
    case 0x03: status = transfer(m, r, true); break;
    case 0x04:
        status = simple_command(m, ATA_CMD_READ_VERIFY, r.al(), uint16_t(r.ch() | ((r.cl() & 0xC0) << 2)), r.dh(),
                                r.cl() & 0x3F);
        break;
    case 0x08: {
        // CHS calls cannot reach past 1024 cylinders, so larger disks are reported at that size.
        // 1032192 sectors / 1008 = 1024 cylinders, so the last is 1023 and both CH and CL become
        // FF.
        uint32_t cylinders = std::min<uint32_t>(ata_disk_sectors(*disk) / (HEADS * SECTORS_PER_TRACK), 1024);
        uint16_t last = uint16_t(cylinders - 1);
        r.set_ch(uint8_t(last));
        r.set_cl(uint8_t(((last >> 2) & 0xC0) | SECTORS_PER_TRACK));
        r.set_dh(HEADS - 1);
        r.set_dl(1);
        break;
    }
    case 0x0C: status = simple_command(m, ATA_CMD_SEEK, 0, uint16_t(r.ch() | ((r.cl() & 0xC0) << 2)), r.dh(), 1); break;
    case 0x10: status = (port_in(m, PRIMARY + ATA_STATUS) & ST_DRDY) ? DISK_OK : DISK_NOT_READY; break;
    case 0x15: {
        uint32_t sectors = ata_disk_sectors(*disk);
        r.set_ah(DISK_TYPE_FIXED);
        r.cx = uint16_t(sectors >> 16);
        r.dx = uint16_t(sectors);
        r.set_carry(false);
        // Returns at once because AH holds the drive type here, which the common end would
        // overwrite with a status.
        return;
    }
    default: status = DISK_BAD_COMMAND; break;
    }
    // A device fault turns an apparent success into a controller failure, but does not replace a
    // more specific error.
    if (status == DISK_OK && (port_in(m, PRIMARY + ATA_STATUS) & ST_DF)) status = DISK_CONTROLLER_FAILED;
    m.mem.wr8(BDA_HARD_DISK_STATUS, status);
    r.set_ah(status);
    r.set_carry(status != DISK_OK);
}

}  // namespace

void connect_ide_to_bios(machine& m) {
    if (!m.ide) return;
    bool primary = std::any_of(m.ide->channels.begin(), m.ide->channels.end(),
                               [](const auto& ch) { return ch->base == PRIMARY; });
    if (!primary) return;
    // The interrupt handler is installed even without a BIOS or a master disk; the INT 13h hook
    // and the disk count need both.
    set_vector(m, IRQ14_VECTOR, publish_native(m, &bios_irq14, &m));
    if (!m.bios || !ide_disk(m, 0, IDE_MASTER)) return;
    m.mem.wr8(BDA_HARD_DISK_COUNT, 1);
    m.bios->hard_disk = [&m](cpu_regs& r) { int13_first_hard_disk(m, r); };
}

}  // namespace pc
