// A test host for the IDE models: a lean machine (8259 pair and the channels)
// and the task-file sequences a driver would send, through the port bus.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/core/pic.h"
#include "platform/ide/atapi.h"
#include "platform/ide/ide.h"
#include "platform/ide/task_file.h"
#include "tests/cdrom/scratch_dir.h"

namespace ide_test {

using namespace pc;
using disc_test::scratch_dir;

// Sets up a small machine with the configured IDE devices and plays the driver's part on one of
// its channels, while a native interrupt handler counts the IRQs on the side. A test builds the
// settings, constructs the host from them, and then works the registers by hand or hands a whole
// command to packet(). Waiting goes through the alternate status, so it leaves a pending interrupt
// for the handler. The helpers for sense data and power-on settling are packets too, and therefore
// change the drive's state as any command would.
struct packet_result {
    bool sent = false;            // the drive took the packet
    uint8_t status = 0;           // at the status phase
    uint8_t error = 0;
    std::vector<uint8_t> data;    // every data-in byte
    std::vector<size_t> blocks;   // byte count of each data block
    int interrupts = 0;           // IRQs seen during the command
    // A default result has status 0, so sent is tested as well; otherwise a packet the drive never
    // asked for would pass as a success.
    bool ok() const { return sent && !(status & ST_ERR); }
    // The key sits in the high nibble of the error register: 0x64 gives 6.
    uint8_t sense_key() const { return uint8_t(error >> 4); }
};

struct irq_counter {
    int count = 0;
    machine* m = nullptr;
    uint16_t status_port = 0;  // read to acknowledge, as a driver's handler does; 0: left alone
};

// ctx must be the irq_counter registered with the vector, with m already set. The status read
// comes before the EOIs so that the device has dropped its request by the time the 8259s can
// deliver again.
inline void count_irq(void* ctx, cpu_regs&) {
    auto* c = static_cast<irq_counter*>(ctx);
    ++c->count;
    if (c->status_port) port_in(*c->m, c->status_port);
    port_out(*c->m, 0xA0, OCW2_EOI);
    port_out(*c->m, 0x20, OCW2_EOI);
}

// The handler keeps the addresses of m and irqs inside this object, so build a host in place and
// don't copy it: a copy's interrupts would still count in the original.
class ide_host {
public:
    machine m;
    irq_counter irqs;
    uint16_t base = 0x1F0;

    explicit ide_host(const ide_settings& s, int channel = 0) {
        attach_pic(m);
        ide_attach_result r = attach_ide(m, s);
        EXPECT_TRUE(r.ok) << r.error;
        base = IDE_CHANNEL_BASES[size_t(channel)];
        irqs.m = &m;
        irqs.status_port = uint16_t(base + ATA_STATUS);
        // A negative setting means the channel's default line, which is IRQ 14 for channel 0.
        int irq = s.channel[size_t(channel)].irq >= 0 ? s.channel[size_t(channel)].irq : IDE_DEFAULT_IRQS[size_t(channel)];
        // The two 8259s have separate vector ranges: IRQ 5 becomes 0x0D and IRQ 14 becomes 0x76.
        set_vector(m, uint8_t(irq < 8 ? 0x08 + irq : 0x70 + irq - 8), publish_native(m, &count_irq, &irqs));
        // Open the channel's line at the 8259s.
        if (irq >= 8) {
            port_out(m, 0xA1, uint8_t(port_in(m, 0xA1) & ~(1u << (irq - 8))));
            port_out(m, 0x21, uint8_t(port_in(m, 0x21) & ~0x04u));
        } else {
            port_out(m, 0x21, uint8_t(port_in(m, 0x21) & ~(1u << irq)));
        }
    }

    static ide_settings one_cdrom(const std::string& image, int channel = 0, int position = IDE_MASTER) {
        ide_settings s;
        auto& p = s.channel[size_t(channel)].position[size_t(position)];
        p.kind = ide_device_kind::cdrom;
        p.image = image;
        return s;
    }

    // Reading ATA_STATUS this way acknowledges the interrupt; use alt_status() just to look.
    uint8_t in(uint16_t reg) { return port_in(m, uint16_t(base + reg)); }
    void out(uint16_t reg, uint8_t v) { port_out(m, uint16_t(base + reg), v); }
    uint8_t alt_status() { return port_in(m, uint16_t(base + ATA_CONTROL_OFFSET)); }
    void select(int position) { out(ATA_DEVICE_HEAD, uint8_t(0xA0 | (position ? DEV_SLAVE : 0))); }
    // The position must hold a CD-ROM, since the result is dereferenced unchecked.
    atapi_drive& drive(int channel = 0, int position = IDE_MASTER) { return *ide_cdrom(m, channel, position); }

    // Polls the alternate status until pred holds; false after a bounded wait.
    template <typename Pred>
    bool wait_for(Pred pred, int rounds = 200000) {
        // The status is looked at before the machine is polled, so a condition that already holds
        // costs no poll. The bound counts rounds, not simulated time.
        for (int i = 0; i < rounds; ++i) {
            if (pred(alt_status())) return true;
            poll(m);
        }
        return false;
    }
    bool wait_not_busy() { return wait_for([](uint8_t s) { return !(s & ST_BSY); }); }

    // The whole PACKET sequence, polled, reading every data block.
    packet_result packet(std::vector<uint8_t> cdb, uint16_t byte_limit = 0xFFFE,
                         const std::vector<uint8_t>& data_out = {}) {
        // The packet is six words whatever the command's own length, so a lone opcode gets eleven
        // zero bytes after it.
        cdb.resize(12, 0);
        packet_result r;
        // Taken before the command is written, so that an interrupt asking for the packet counts
        // as well.
        int irq_before = irqs.count;
        EXPECT_TRUE(wait_not_busy());
        out(ATA_FEATURES, 0);
        out(ATA_SECTOR_COUNT, 0);
        // The limit goes out in the registers where the drive later puts the size of each block:
        // 0x0800 is 00 low, 08 high.
        out(ATA_CYLINDER_LOW, uint8_t(byte_limit));
        out(ATA_CYLINDER_HIGH, uint8_t(byte_limit >> 8));
        // The command register comes last because writing it starts the command with the values
        // set above.
        out(ATA_COMMAND, ATA_CMD_PACKET);
        if (!wait_for([](uint8_t s) { return (s & (ST_BSY | ST_DRQ)) == ST_DRQ; })) return r;
        if (in(ATA_SECTOR_COUNT) != IR_PACKET) return r;
        // The lower-numbered byte travels in the low half of the word.
        for (int i = 0; i < 12; i += 2) port_outw(m, base, uint16_t(cdb[size_t(i)] | (cdb[size_t(i + 1)] << 8)));
        r.sent = true;
        size_t out_pos = 0;
        // One turn per data block; a turn that finds DRQ clear is the status phase and ends the
        // loop.
        for (int phase = 0; phase < 100000; ++phase) {
            if (!wait_for([](uint8_t s) { return !(s & ST_BSY); })) break;
            uint8_t reason = in(ATA_SECTOR_COUNT);
            if (!(alt_status() & ST_DRQ)) {
                EXPECT_EQ(reason, IR_STATUS);
                break;
            }
            size_t n = size_t(in(ATA_CYLINDER_LOW) | (in(ATA_CYLINDER_HIGH) << 8));
            r.blocks.push_back(n);
            if (reason == IR_DATA_OUT) {
                for (size_t i = 0; i < n; i += 2) {
                    // A drive that asks for more than data_out holds is fed zeros, so the phase
                    // still completes.
                    uint8_t lo = out_pos < data_out.size() ? data_out[out_pos] : 0;
                    uint8_t hi = out_pos + 1 < data_out.size() ? data_out[out_pos + 1] : 0;
                    port_outw(m, base, uint16_t(lo | (hi << 8)));
                    out_pos += 2;
                }
                continue;
            }
            for (size_t i = 0; i < n; i += 2) {
                uint16_t w = port_inw(m, base);
                r.data.push_back(uint8_t(w));
                // With an odd count the last word's high byte is padding and is dropped: 5 bytes
                // take three words.
                if (i + 1 < n) r.data.push_back(uint8_t(w >> 8));
            }
        }
        r.error = in(ATA_ERROR);
        r.status = in(ATA_STATUS);
        r.interrupts = irqs.count - irq_before;
        return r;
    }

    // REQUEST SENSE: key, ASC, ASCQ.
    sense_data sense() {
        packet_result r = packet({REQUEST_SENSE, 0, 0, 0, 18});
        // The key and both codes end at byte 13, so fewer than 14 bytes is no answer. A real key
        // is masked to 4 bits, so the 0xFF key can't be mistaken for one.
        if (r.data.size() < 14) return sense_data{0xFF, 0xFF, 0xFF};
        return sense_data{uint8_t(r.data[2] & 0x0F), r.data[12], r.data[13]};
    }

    // Lets the drive finish spinning up and takes the power-on unit attention.
    void settle() {
        run_for(m, 3 * NS_PER_S);
        // This command is expected to fail with the attention, so its result is ignored. A test
        // about the power-on attention must not call settle().
        packet({TEST_UNIT_READY});
    }
};

// Address and count go high byte first. Nine bytes are enough, as packet() pads the rest: LBA 100,
// count 3 ends in 64 00 00 03.
inline std::vector<uint8_t> read10(uint32_t lba, uint16_t count) {
    return {READ_10, 0, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8), uint8_t(lba), 0,
            uint8_t(count >> 8), uint8_t(count)};
}

}  // namespace ide_test
