// The IDE channels' interrupts: masking a channel at the two 8259s, one handler
// per channel, and the INT 13h hook that lends the first channel to the BIOS.
#include "cddriver/drive_side.h"

namespace cddriver {

namespace {

constexpr uint8_t INT13 = 0x13;

const ide_channel* current_channel(const driver& d) {
    if (!d.current_drive) return nullptr;
    int ch = channel_index(d, d.current_drive->base_port);
    return ch < 0 ? nullptr : &d.channels[size_t(ch)];
}

// Read both masks, change the bits, write master then slave. Interrupts are
// disabled by the caller.
void change_masks(uint8_t set_master, uint8_t set_slave, uint8_t clear_master, uint8_t clear_slave) {
    uint8_t slave = dos::inp(dos::PIC2_MASK);
    uint8_t master = dos::inp(dos::PIC1_MASK);
    master = uint8_t((master | set_master) & ~clear_master);
    slave = uint8_t((slave | set_slave) & ~clear_slave);
    dos::outp(dos::PIC1_MASK, master);
    dos::outp(dos::PIC2_MASK, slave);
}

uint8_t irq_bit_master(uint8_t irq) { return irq < 8 ? uint8_t(1u << irq) : 0; }
uint8_t irq_bit_slave(uint8_t irq) { return irq >= 8 ? uint8_t(1u << (irq - 8)) : 0; }

// What the packet protocol reads next from the drive: the interrupt reason
// and the byte count it posted. Both devices of a channel latch every
// task-file write, so the BIOS's commands to the other device overwrite them.
struct posted_phase {
    bool held = false;  // the drive had posted a phase and waits for the host
    uint8_t reason = 0, count_low = 0, count_high = 0;
};

// Read while the drive is still selected; the alternate status leaves its
// interrupt pending. A busy drive has posted nothing yet: it writes its own
// values when it does, after the BIOS's writes.
posted_phase keep_posted_phase(const drive_unit& u) {
    posted_phase p;
    p.held = !(dos::inp(u.port_device_control) & ST_BSY);
    if (!p.held) return p;
    p.reason = dos::inp(u.port_reason);
    p.count_low = dos::inp(u.port_byte_count_low);
    p.count_high = dos::inp(u.port_byte_count_high);
    return p;
}

// With the drive selected again: a drive that waited for the host cannot have
// moved on, so what it posted goes back over the BIOS's values.
void give_back_posted_phase(const drive_unit& u, const posted_phase& p) {
    if (!p.held) return;
    dos::outp(u.port_reason, p.reason);
    dos::outp(u.port_byte_count_low, p.count_low);
    dos::outp(u.port_byte_count_high, p.count_high);
}

}  // namespace

uint8_t irq_vector(uint8_t irq) { return irq < 8 ? uint8_t(0x08 + irq) : uint8_t(0x70 + irq - 8); }

int channel_index(const driver& d, uint16_t base_port) {
    for (size_t i = 0; i < d.channels.size(); ++i)
        if (d.channels[i].base_port == base_port) return int(i);
    return -1;
}

void mask_channel_irq(driver& d) {
    const ide_channel* c = current_channel(d);
    if (!c) return;
    change_masks(irq_bit_master(c->irq), irq_bit_slave(c->irq), 0, 0);
}

void unmask_channel_irq(driver& d) {
    const ide_channel* c = current_channel(d);
    if (!c) return;
    // The line's own bit and, for the slave's, the cascade's.
    uint16_t open = irq_mask_word(c->irq);
    change_masks(0, 0, uint8_t(open), uint8_t(open >> 8));
}

void restore_channel_mask(driver& d) {
    const ide_channel* c = current_channel(d);
    if (!c) return;
    uint8_t lo = uint8_t(c->mask_word), hi = uint8_t(c->mask_word >> 8);
    uint8_t slave = dos::inp(dos::PIC2_MASK);
    uint8_t master = dos::inp(dos::PIC1_MASK);
    master = uint8_t((master & ~lo) | (d.saved_pic_masks[0] & lo));
    slave = uint8_t((slave & ~hi) | (d.saved_pic_masks[1] & hi));
    dos::outp(dos::PIC1_MASK, master);
    dos::outp(dos::PIC2_MASK, slave);
}

void save_channel_select(driver& d) {
    if (d.current_drive) d.saved_select = dos::inp(d.current_drive->port_drive_select);
}

void restore_channel_select(driver& d) {
    if (!d.current_drive) return;
    int ch = channel_index(d, d.current_drive->base_port);
    if (ch >= 0 && d.channel_device_count[size_t(ch)] == 2)
        dos::outp(d.current_drive->port_drive_select, d.saved_select);
}

// Takes the interrupt only for a drive function busy on this handler's own
// channel; everything else goes on to the vector's previous owner.
void irq_handler(driver& d, int channel, dos::regs& r) {
    bool ours = d.function_busy == 1 && d.current_drive &&
                channel_index(d, d.current_drive->base_port) == channel;
    if (!ours) {
        dos::chain_intr(d.saved_irq_vectors[size_t(channel)], r);
        return;
    }
    d.interrupt_done = 1;
    dos::inp(d.current_drive->port_status_command);  // acknowledges the drive
    if (channel_irq(d) >= 8) dos::outp(dos::PIC2_COMMAND, dos::PIC_EOI);
    dos::outp(dos::PIC1_COMMAND, dos::PIC_EOI);
}

void int13_hook(driver& d, dos::regs& r) {
    dos::disable();
    if (r.dl() < 0x80) {
        dos::chain_intr(d.saved_int13, r);
        return;
    }
    bool lend = d.function_busy == 1 && d.current_drive &&
                d.current_drive->base_port == STANDARD_CHANNELS[0].base_port;
    if (!lend) {
        dos::chain_intr(d.saved_int13, r);
        dos::disable();
        take_bios_disk_flag();
        save_channel_select(d);
        return;
    }
    posted_phase posted = keep_posted_phase(*d.current_drive);
    restore_channel_select(d);
    bool flag_was_set = take_bios_disk_flag();
    d.int13_entry_time = dos::bios_ticks();
    d.function_busy = 0;
    if (flag_was_set) d.interrupt_done = 1;  // counts as the drive's interrupt
    unmask_channel_irq(d);
    dos::chain_intr(d.saved_int13, r);

    dos::disable();
    take_bios_disk_flag();
    save_channel_select(d);
    d.function_busy = 1;
    dos::outp(d.current_drive->port_drive_select, d.current_drive->drive_select);
    give_back_posted_phase(*d.current_drive, posted);
    extend_timeout(d);
    if (!d.waiting_for_interrupt) mask_channel_irq(d);
}

void hook_channel_irq(driver& d, int channel, dos::isr handler) {
    uint8_t vector = irq_vector(d.channels[size_t(channel)].irq);
    d.saved_irq_vectors[size_t(channel)] = dos::getvect(vector);
    dos::setvect(vector, handler);
    d.channel_hooked[size_t(channel)] = 1;
}

void unhook_channel_irq(driver& d, int channel) {
    uint8_t vector = irq_vector(d.channels[size_t(channel)].irq);
    dos::setvect_addr(vector, d.saved_irq_vectors[size_t(channel)]);
    d.channel_hooked[size_t(channel)] = 0;
}

void install_int13_hook(driver& d, dos::isr hook) {
    if (d.rev->int13_hook_direct) {
        far_addr entry = dos::MK_FP(0, uint16_t(INT13 * 4));
        d.saved_int13 = dos::peekl(entry);
        dos::pokel(entry, dos::entry_address(hook));
    } else {
        d.saved_int13 = dos::getvect(INT13);
        dos::setvect(INT13, hook);
    }
    d.int13_hooked = 1;
}

}  // namespace cddriver
