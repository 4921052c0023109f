// The IDE channel: task-file registers latched by both devices, commands and
// data to the selected one, and INTRQ from the selected device onto the IRQ line.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/core/machine.h"
#include "platform/ide/task_file.h"

namespace pc {

namespace {

// Null when the selected position is empty, which callers have to check.
ata_device* selected(ide_channel& ch) {
    return ch.device[(ch.device_head & DEV_SLAVE) ? 1 : 0].get();
}

// Called when the last byte of a block has crossed the data port, with DRQ already clear; the
// device may start its next block from here.
void pio_done(ata_device& dev) {
    if (dev.cd) atapi_pio_done(*dev.cd);
    else if (dev.disk) disk_pio_done(*dev.disk);
}

uint8_t data_read8(ata_device& dev) {
    // Past the end of a block the data port reads as a floating bus, harmlessly.
    if (dev.pio_to_device || !(dev.status & ST_DRQ) || dev.pio_pos >= dev.pio.size()) return 0xFF;
    // The byte is taken out first because pio_done may replace the buffer. DRQ is cleared before
    // that call for a similar reason: clearing it afterwards would wipe the DRQ of a block the
    // device has just started.
    uint8_t v = dev.pio[dev.pio_pos++];
    if (dev.pio_pos >= dev.pio.size()) {
        dev.status = uint8_t(dev.status & ~ST_DRQ);
        pio_done(dev);
    }
    return v;
}

// Bytes written outside a block the device is waiting for are dropped. The last expected byte
// clears DRQ and then hands the filled buffer to the device, in the same order as for reads.
void data_write8(ata_device& dev, uint8_t v) {
    if (!dev.pio_to_device || !(dev.status & ST_DRQ) || dev.pio_pos >= dev.pio.size()) return;
    dev.pio[dev.pio_pos++] = v;
    if (dev.pio_pos >= dev.pio.size()) {
        dev.status = uint8_t(dev.status & ~ST_DRQ);
        pio_done(dev);
    }
}

// A string of words through the data port, the same as one word access after
// another; whole stretches of the current block are copied at once.
void data_read_block(ata_device& dev, uint16_t* words, size_t count) {
    size_t i = 0;
    while (i < count) {
        // Worked out anew on each pass, since pio_done may have started another block, turned the
        // direction round or ended the transfer.
        bool draining = !dev.pio_to_device && (dev.status & ST_DRQ) && dev.pio_pos < dev.pio.size();
        // Only what is left of the current block is copied at once. With 512 bytes left and 300
        // words wanted, 256 are copied and pio_done runs; the other 44 come from the next block,
        // or read as FFFFh if there is none.
        size_t whole = draining ? std::min((dev.pio.size() - dev.pio_pos) / 2, count - i) : 0;
        // No whole word is left: either no block is being read, or a single odd byte remains. Two
        // byte reads then give the low byte from this block and the high byte from whatever
        // follows it.
        if (whole == 0) {
            uint8_t lo = data_read8(dev);
            uint8_t hi = data_read8(dev);
            words[i++] = uint16_t(lo | (hi << 8));
            continue;
        }
        const uint8_t* from = dev.pio.data() + dev.pio_pos;
        // The buffer holds little-endian words, so a plain copy is right only on a little-endian
        // host.
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(words + i, from, 2 * whole);
        else
            for (size_t k = 0; k < whole; ++k) words[i + k] = uint16_t(from[2 * k] | (from[2 * k + 1] << 8));
        i += whole;
        dev.pio_pos += 2 * whole;
        if (dev.pio_pos >= dev.pio.size()) {
            // DRQ goes before pio_done, as in data_read8, so that a newly started block keeps its
            // own.
            dev.status = uint8_t(dev.status & ~ST_DRQ);
            pio_done(dev);
        }
    }
}

// The mirror of data_read_block: whole words are copied up to the end of the block, and pio_done
// runs before the rest is looked at, so one string write can fill several blocks.
void data_write_block(ata_device& dev, const uint16_t* words, size_t count) {
    size_t i = 0;
    while (i < count) {
        bool filling = dev.pio_to_device && (dev.status & ST_DRQ) && dev.pio_pos < dev.pio.size();
        size_t whole = filling ? std::min((dev.pio.size() - dev.pio_pos) / 2, count - i) : 0;
        // With one byte of room left, the low byte completes the block and the high byte goes to
        // the next block, or is dropped if none was started. Outside a block both bytes are
        // dropped.
        if (whole == 0) {
            data_write8(dev, uint8_t(words[i]));
            data_write8(dev, uint8_t(words[i] >> 8));
            ++i;
            continue;
        }
        uint8_t* to = dev.pio.data() + dev.pio_pos;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(to, words + i, 2 * whole);
        } else {
            for (size_t k = 0; k < whole; ++k) {
                to[2 * k] = uint8_t(words[i + k]);
                to[2 * k + 1] = uint8_t(words[i + k] >> 8);
            }
        }
        i += whole;
        dev.pio_pos += 2 * whole;
        if (dev.pio_pos >= dev.pio.size()) {
            dev.status = uint8_t(dev.status & ~ST_DRQ);
            pio_done(dev);
        }
    }
}

// Word accesses to the data port that change nothing but the data: all of them
// outside a block of the access's direction, else every word but the one that
// ends the block (that one starts the device's next phase).
size_t data_quiet_words(ide_channel& ch, uint16_t offset, bool to_device) {
    if (offset != ATA_DATA) return 0;
    ata_device* dev = selected(ch);
    if (!dev || dev->pio_to_device != to_device || !(dev->status & ST_DRQ) || dev->pio_pos >= dev->pio.size())
        return SIZE_MAX;
    // The word that takes the last byte is left out. With 512 bytes left the result is 255, as the
    // 256th word ends the block; with 3 left it is 1, as the second word would reach the end.
    return (dev->pio.size() - dev->pio_pos - 1) / 2;
}

uint8_t register_read(ide_channel& ch, uint16_t offset) {
    // Answered from the channel's own copy, so the select register reads back even when the
    // selected position is empty.
    if (offset == ATA_DEVICE_HEAD) return ch.device_head;
    ata_device* dev = selected(ch);
    if (!dev) return 0xFF;
    switch (offset) {
    case ATA_DATA: return data_read8(*dev);
    case ATA_ERROR: return dev->error;
    case ATA_SECTOR_COUNT: return dev->sector_count;
    case ATA_SECTOR_NUMBER: return dev->sector_number;
    case ATA_CYLINDER_LOW: return dev->cylinder_low;
    case ATA_CYLINDER_HIGH: return dev->cylinder_high;
    case ATA_STATUS:
        // Reading the status register acknowledges the interrupt, so the line has to be brought up
        // to date as well.
        dev->intrq = false;
        update_interrupt_line(ch);
        return dev->status;
    default: return 0xFF;
    }
}

// Resets both devices, whichever is selected. The pending phase is cancelled before the device's
// own reset, or a step of the aborted command could still run after it.
void soft_reset(ide_channel& ch) {
    for (auto& dev : ch.device) {
        if (!dev) continue;
        dev->intrq = false;
        dev->phase_event.cancel();
        if (dev->cd) atapi_reset(*dev->cd, false);
        else if (dev->disk) disk_reset(*dev->disk);
    }
    update_interrupt_line(ch);
}

void command_write(ide_channel& ch, uint8_t command) {
    ata_device* dev = selected(ch);
    if (!dev) return;
    // A busy device takes no command, but an ATAPI drive can always be reset.
    bool reset = command == ATA_CMD_DEVICE_RESET && dev->kind == ide_device_kind::cdrom;
    if ((dev->status & ST_BSY) && !reset) return;
    // A new command withdraws the previous one's interrupt. This comes before the dispatch so that
    // an interrupt raised by the new command itself is not lost.
    dev->intrq = false;
    update_interrupt_line(ch);
    if (dev->cd) atapi_command(*dev->cd, command);
    else if (dev->disk) disk_command(*dev->disk, command);
}

void register_write(ide_channel& ch, uint16_t offset, uint8_t v) {
    if (offset == ATA_DATA) {
        if (ata_device* dev = selected(ch)) data_write8(*dev, v);
        return;
    }
    if (offset == ATA_COMMAND) {
        command_write(ch, v);
        return;
    }
    // The channel's copy is the one that decides which device is selected; the copies latched
    // below belong to the devices.
    if (offset == ATA_DEVICE_HEAD) ch.device_head = v;
    // Both devices latch every task-file write.
    for (auto& dev : ch.device) {
        if (!dev) continue;
        switch (offset) {
        case ATA_FEATURES: dev->features = v; break;
        case ATA_SECTOR_COUNT: dev->sector_count = v; break;
        case ATA_SECTOR_NUMBER: dev->sector_number = v; break;
        case ATA_CYLINDER_LOW: dev->cylinder_low = v; break;
        case ATA_CYLINDER_HIGH: dev->cylinder_high = v; break;
        case ATA_DEVICE_HEAD: dev->device_head = v; break;
        default: break;
        }
    }
    // The other device may have an interrupt pending, or the old one may have held the line up, so
    // a change of selection can move it.
    if (offset == ATA_DEVICE_HEAD) update_interrupt_line(ch);
}

void control_write(ide_channel& ch, uint8_t v) {
    bool was_reset = ch.device_control & CTL_SRST;
    ch.device_control = v;
    // Only the change of SRST from 0 to 1 resets; writing it again while it is set does nothing
    // more.
    if ((v & CTL_SRST) && !was_reset) soft_reset(ch);
    // The write may also have changed nIEN, which gates the line.
    update_interrupt_line(ch);
}

// Gives the same status as the status register but leaves intrq alone, so polling here does not
// acknowledge an interrupt.
uint8_t control_read(ide_channel& ch) {
    ata_device* dev = selected(ch);
    return dev ? dev->status : 0xFF;
}

}  // namespace

// The line is derived from the selection, that device's intrq and nIEN, so a change to one of them
// must be followed by this call. The IRQ controller hears only of real changes of level, which
// ch.line remembers.
void update_interrupt_line(ide_channel& ch) {
    ata_device* dev = selected(ch);
    bool level = dev && dev->intrq && !(ch.device_control & CTL_NIEN);
    if (level == ch.line) return;
    ch.line = level;
    if (level) raise_irq(*ch.m, ch.irq);
    else lower_irq(*ch.m, ch.irq);
}

void device_interrupt(ata_device& dev) {
    if (dev.faults.never_interrupts) return;
    // If the device is not selected, the request stays pending in intrq and reaches the line once
    // the host selects it.
    dev.intrq = true;
    update_interrupt_line(*dev.channel);
}

// Raises no interrupt; that is a separate call to device_interrupt. The block needs at least one
// byte, because DRQ is cleared only when the last byte is read.
void device_start_pio_in(ata_device& dev, std::vector<uint8_t> block) {
    dev.pio = std::move(block);
    dev.pio_pos = 0;
    dev.pio_to_device = false;
    dev.status = uint8_t((dev.status & ~ST_BSY) | ST_DRQ);
}

void device_start_pio_out(ata_device& dev, size_t bytes) {
    dev.pio.assign(bytes, 0);
    dev.pio_pos = 0;
    dev.pio_to_device = true;
    dev.status = uint8_t((dev.status & ~ST_BSY) | ST_DRQ);
}

// A device has one phase_event, so it can keep hold of one pending step at a time. Negative delays
// count as zero before the fault's extra time is added.
void device_schedule(ata_device& dev, sim_ns delay, std::function<void()> fn) {
    dev.phase_event = dev.channel->m->clock.schedule_in(std::max<sim_ns>(0, delay) + dev.faults.slow_phase_ns,
                                                        std::move(fn));
}

void put_identify_word(std::vector<uint8_t>& id, int word, uint16_t v) {
    id[size_t(word * 2)] = uint8_t(v);
    id[size_t(word * 2 + 1)] = uint8_t(v >> 8);
}

// The i ^ 1 swaps the bytes of each pair: for "AB" at word 27, A lands in byte 55 and B in byte
// 54. Text beyond the field is cut off.
void put_identify_string(std::vector<uint8_t>& id, int first_word, int words, const std::string& text) {
    for (int i = 0; i < words * 2; ++i) {
        char c = size_t(i) < text.size() ? text[size_t(i)] : ' ';
        id[size_t(first_word * 2 + (i ^ 1))] = uint8_t(c);
    }
}

ide_attach_result attach_ide(machine& m, const ide_settings& settings) {
    // The old set goes before the new one is built, so when a drive fails to open the machine is
    // left with no IDE at all.
    m.ide.reset();
    auto bus = std::make_unique<ide_bus>();
    for (int c = 0; c < IDE_CHANNEL_COUNT; ++c) {
        const ide_channel_settings& cs = settings.channel[size_t(c)];
        // A channel without devices is not built and claims no ports.
        if (cs.position[0].kind == ide_device_kind::none && cs.position[1].kind == ide_device_kind::none) continue;
        auto ch = std::make_unique<ide_channel>();
        ch->m = &m;
        ch->index = c;
        ch->base = IDE_CHANNEL_BASES[size_t(c)];
        ch->irq = cs.irq >= 0 ? cs.irq : IDE_DEFAULT_IRQS[size_t(c)];
        for (int p = 0; p < 2; ++p) {
            const ide_position_settings& ps = cs.position[size_t(p)];
            if (ps.kind == ide_device_kind::none) continue;
            auto dev = std::make_unique<ata_device>();
            dev->channel = ch.get();
            dev->position = p;
            dev->kind = ps.kind;
            dev->faults = ps.faults;
            if (ps.kind == ide_device_kind::cdrom) {
                std::string error;
                atapi_drive* d = make_atapi_drive(m, *dev, ps, error);
                if (!d) {
                    static const char* const names[] = {"primary", "secondary", "tertiary", "quaternary"};
                    // The message starts with the position, such as "secondary_slave: " for
                    // channel 1, position 1.
                    return ide_attach_result{false, std::string(names[c]) + (p ? "_slave" : "_master") + ": " + error};
                }
                dev->cd = {d, [](atapi_drive* x) { delete_atapi_drive(x); }};
            } else {
                dev->disk = {make_ata_disk(m, *dev, ps), [](ata_disk* x) { delete_ata_disk(x); }};
            }
            ch->device[size_t(p)] = std::move(dev);
        }
        // The handlers keep this raw pointer. Moving the unique_ptr into the bus later does not
        // move the channel itself, so it stays valid.
        ide_channel* raw = ch.get();
        ch->command_ports = m.ports.claim(
            ch->base, 8,
            port_handlers{
                [raw](uint16_t port) { return register_read(*raw, uint16_t((port - raw->base) & 7)); },
                [raw](uint16_t port, uint8_t v) { register_write(*raw, uint16_t((port - raw->base) & 7), v); },
                [raw](uint16_t port) -> uint16_t {
                    // Only the data port is 16 bits wide; a word read of another register gives
                    // its byte with FFh above it.
                    if (((port - raw->base) & 7) != ATA_DATA) return uint16_t(register_read(*raw, uint16_t((port - raw->base) & 7)) | 0xFF00);
                    ata_device* dev = selected(*raw);
                    if (!dev) return 0xFFFF;
                    uint8_t lo = data_read8(*dev);
                    uint8_t hi = data_read8(*dev);
                    return uint16_t(lo | (hi << 8));
                },
                [raw](uint16_t port, uint16_t v) {
                    if (((port - raw->base) & 7) != ATA_DATA) {
                        register_write(*raw, uint16_t((port - raw->base) & 7), uint8_t(v));
                        return;
                    }
                    if (ata_device* dev = selected(*raw)) {
                        data_write8(*dev, uint8_t(v));
                        data_write8(*dev, uint8_t(v >> 8));
                    }
                },
                [raw](uint16_t port, uint16_t* words, size_t count) {
                    uint16_t offset = uint16_t((port - raw->base) & 7);
                    if (offset != ATA_DATA) {
                        // Each word is a register read of its own, so the side effects of a single
                        // read, such as the status acknowledge, apply here too.
                        for (size_t i = 0; i < count; ++i) words[i] = uint16_t(register_read(*raw, offset) | 0xFF00);
                        return;
                    }
                    if (ata_device* dev = selected(*raw)) data_read_block(*dev, words, count);
                    else std::fill(words, words + count, uint16_t(0xFFFF));
                },
                [raw](uint16_t port, const uint16_t* words, size_t count) {
                    uint16_t offset = uint16_t((port - raw->base) & 7);
                    if (offset != ATA_DATA) {
                        for (size_t i = 0; i < count; ++i) register_write(*raw, offset, uint8_t(words[i]));
                        return;
                    }
                    if (ata_device* dev = selected(*raw)) data_write_block(*dev, words, count);
                },
                [raw](uint16_t port, bool to_device) {
                    return data_quiet_words(*raw, uint16_t((port - raw->base) & 7), to_device);
                }},
            10);
        ch->control_port = m.ports.claim(
            uint16_t(ch->base + ATA_CONTROL_OFFSET), 1,
            port_handlers{[raw](uint16_t) { return control_read(*raw); },
                          [raw](uint16_t, uint8_t v) { control_write(*raw, v); }},
            10);
        bus->channels.push_back(std::move(ch));
    }
    // The bus is installed first because connect_ide_to_bios is given only the machine to find the
    // channels through.
    m.ide = make_owned(bus.release());
    connect_ide_to_bios(m);
    return {};
}

namespace {

ata_device* device_at(machine& m, int channel, int position) {
    if (!m.ide || position < 0 || position > 1) return nullptr;
    // Channels without devices are not in the list, so the search goes by index and not by place:
    // a lone secondary channel sits at place 0.
    for (auto& ch : m.ide->channels)
        if (ch->index == channel) return ch->device[size_t(position)].get();
    return nullptr;
}

}  // namespace

// Null for an empty position and also for one that holds a hard disk.
atapi_drive* ide_cdrom(machine& m, int channel, int position) {
    ata_device* dev = device_at(m, channel, position);
    return dev ? dev->cd.get() : nullptr;
}

ata_disk* ide_disk(machine& m, int channel, int position) {
    ata_device* dev = device_at(m, channel, position);
    return dev ? dev->disk.get() : nullptr;
}

}  // namespace pc
