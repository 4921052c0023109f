// The ATAPI packet protocol on the IDE task file: the task-file image, sending
// the packet, the wait for the drive's interrupt and the data-phase rules.
#include <array>
#include <bit>
#include <cstring>

#include "cddriver/drive_side.h"

namespace cddriver {

// ---- registers and waits --------------------------------------------------------------------

uint8_t read_status(driver& d) { return dos::inp(d.current_drive->port_status_command); }
// The answer names the phase the drive is in. Callers compare it with the IR_ values before they
// move any data.
uint8_t read_reason(driver& d) { return dos::inp(d.current_drive->port_reason); }

// In a data phase the drive puts the size of the coming block here, so 08h and 00h mean 2048
// bytes.
uint16_t read_byte_count(driver& d) {
    uint8_t high = dos::inp(d.current_drive->port_byte_count_high);
    uint8_t low = dos::inp(d.current_drive->port_byte_count_low);
    return uint16_t((high << 8) | low);
}

// Tests the status before the timeout, so a status that is already right succeeds even with a wait
// of no length. The timeout lives in the driver and is shared by the waits here, so one wait must
// not be started inside another.
bool poll_status(driver& d, uint8_t mask, uint8_t want, uint32_t ticks) {
    start_timeout(d, ticks);
    for (;;) {
        if ((read_status(d) & mask) == want) return true;
        if (timeout_expired(d)) return false;
        dos::idle();
    }
}

void fixed_wait(driver& d, uint32_t ticks) {
    start_timeout(d, ticks);
    while (!timeout_expired(d)) dos::idle();
}

// Returns 0 when the drive's base port belongs to no known channel.
uint8_t channel_irq(const driver& d) {
    int ch = channel_index(d, d.current_drive->base_port);
    return ch < 0 ? 0 : d.channels[size_t(ch)].irq;
}

bool take_bios_disk_flag() {
    far_addr flag = dos::MK_FP(dos::BDA_SEGMENT, dos::BDA_DISK_INT_FLAG);
    uint8_t v = dos::peekb(flag);
    if (!(v & dos::DISK_INT_FLAG_DONE)) return false;
    // Clears only the done bit and keeps the rest of the byte. Without this the next wait would
    // take the same interrupt for a new one.
    dos::pokeb(flag, uint8_t(v & ~dos::DISK_INT_FLAG_DONE));
    return true;
}

void unpack_words(const uint16_t* words, uint8_t* bytes, uint32_t byte_count) {
    // The drive sends each word's low byte first, which is how a little-endian machine already
    // stores it, so a plain copy will do. Elsewhere the bytes are split by hand: the word 1234h
    // gives 34h, then 12h. For an odd count the last byte is the low half of the last word.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, words, byte_count);
        return;
    }
    uint32_t whole = byte_count / 2;
    for (uint32_t i = 0; i < whole; ++i) {
        bytes[2 * i] = uint8_t(words[i]);
        bytes[2 * i + 1] = uint8_t(words[i] >> 8);
    }
    if (byte_count & 1) bytes[byte_count - 1] = uint8_t(words[whole]);
}

namespace {

// The bytes of words read from the data port in port order (each word's low
// byte first), in place: the sector is copied only into its buffer.
const uint8_t* port_order_bytes(uint16_t* words, uint32_t word_count) {
    // After the swap the array holds bytes in port order and its elements no longer have their
    // values as numbers.
    if constexpr (std::endian::native == std::endian::big)
        for (uint32_t i = 0; i < word_count; ++i) words[i] = uint16_t((words[i] >> 8) | (words[i] << 8));
    return reinterpret_cast<const uint8_t*>(words);
}

}  // namespace

// ---- data transfers ------------------------------------------------------------------------------

// One string input of n words from the data register.
void read_block_plain(driver& d, uint16_t* words, uint32_t n) { dos::insw(d.current_drive->base_port, words, n); }

// Sector data by the method chosen at load time; above 2 acts as 2.
void pio_read_words(driver& d, uint16_t* words, uint32_t n) {
    switch (d.pio_method) {
    case 0:
        // Method 0 keeps interrupts off for the whole transfer, so no handler can run between its
        // words; method 1 makes the same transfer with interrupts left as they are.
        dos::disable();
        read_block_plain(d, words, n);
        dos::enable();
        break;
    case 1: read_block_plain(d, words, n); break;
    default: {
        uint16_t data = d.current_drive->base_port;
        for (uint32_t i = 0; i < n; ++i) {
            words[i] = dos::inpw(data);
            // Reading this port gives the alternate status, which, unlike the main status
            // register, does not acknowledge a pending interrupt.
            dos::inp(d.current_drive->port_device_control);  // the pause after each word
        }
        break;
    }
    }
}

// ---- the packet ----------------------------------------------------------------------------------

void build_packet_task_file(driver& d) {
    // The seven values are in register order from the features register up to the command.
    // expected_bytes must be set before this; it goes in as two bytes, so 2048 becomes 00h and
    // 08h.
    d.task_file_image = {0, 0, 0, uint8_t(d.expected_bytes), uint8_t(d.expected_bytes >> 8),
                         d.current_drive->drive_select, ATA_CMD_PACKET};
}

void write_task_file(driver& d) {
    drive_unit& u = *d.current_drive;
    // The registers are written in ascending order, so the command byte goes last. Writing it
    // starts the drive, and the other values must be in place by then.
    for (size_t i = 0; i < d.task_file_image.size(); ++i)
        dos::outp(uint16_t(u.base_port + pc::ATA_FEATURES + i), d.task_file_image[i]);
}

namespace {

bool wait_packet_ready(driver& d) {
    // The other status bits mean nothing while BSY is set, so the wait for DRQ begins only once
    // BSY has cleared.
    if (!poll_status(d, ST_BSY, 0, WAIT_BSY_AFTER_PACKET_COMMAND)) return false;
    return poll_status(d, ST_BSY | ST_DRQ, ST_DRQ, WAIT_DRQ_FOR_PACKET);
}

}  // namespace

send_outcome send_packet(driver& d) {
    drive_unit& u = *d.current_drive;
    if (!poll_status(d, ST_BSY, 0, WAIT_BSY_BEFORE_TASK_FILE)) return send_outcome::timeout;

    // Interrupts stay off from selecting the drive to writing the command, so no handler can
    // select the other drive or change a register in between.
    dos::disable();
    dos::outp(u.port_drive_select, u.drive_select);
    write_task_file(d);
    dos::enable();

    // Some drives raise an interrupt when they are ready for the packet and others only show it in
    // the status. Waiting in the wrong way would run into the timeout or leave an interrupt over
    // for the next wait.
    if (u.interrupt_drq) {
        if (!wait_drive_interrupt(d)) return send_outcome::timeout;
        if (read_reason(d) != IR_PACKET || !(read_status(d) & ST_DRQ)) return send_outcome::refused;
    } else if (!wait_packet_ready(d)) {
        return send_outcome::timeout;
    }
    // The status already showed the drive ready; a drive that turns busy here
    // still gets only a short wait.
    if (!poll_status(d, ST_BSY, 0, WAIT_BSY_BEFORE_PACKET_WORDS)) return send_outcome::timeout;

    dos::disable();
    // Packet bytes go out in pairs, the first in the low half of the word, so 28h and 00h are sent
    // as 0028h.
    for (size_t i = 0; i < d.packet.size(); i += 2)
        dos::outpw(u.base_port, uint16_t(d.packet[i] | (d.packet[i + 1] << 8)));
    dos::enable();
    return send_outcome::sent;
}

namespace {

constexpr uint8_t IRQ12_BIT = 0x10;

// A mouse IRQ left in service would block the channel's IRQ behind it.
void clear_stuck_irq12() {
    dos::disable();
    dos::outp(dos::PIC2_COMMAND, dos::PIC_READ_ISR);
    // The second interrupt controller serves IRQ 8 to 15, so IRQ 12 is its bit 4. It is chained
    // through the first controller, which is why both need an end of interrupt.
    if (dos::inp(dos::PIC2_COMMAND) & IRQ12_BIT) {
        dos::outp(dos::PIC2_COMMAND, dos::PIC_EOI);
        dos::outp(dos::PIC1_COMMAND, dos::PIC_EOI);
    }
    dos::enable();
}

void stop_waiting(driver& d) {
    dos::disable();
    // The line is masked and the flag cleared with interrupts off, so a handler cannot see one
    // change without the other.
    mask_channel_irq(d);
    d.waiting_for_interrupt = 0;
    dos::enable();
}

}  // namespace

bool wait_drive_interrupt(driver& d) {
    // The flag and the mask change together for the same reason as in stop_waiting. Both ways out
    // of the loop call stop_waiting, so the channel's IRQ is open only while something waits for
    // it.
    dos::disable();
    unmask_channel_irq(d);
    d.waiting_for_interrupt = 1;
    dos::enable();

    start_timeout(d, WAIT_DRIVE_INTERRUPT);
    d.poll_count = 0;
    // The BIOS disk flag is consulted only for a drive on the first channel's IRQ, since it says
    // nothing about the others.
    bool first_channel_irq = channel_irq(d) == STANDARD_CHANNELS[0].irq;
    for (;;) {
        // The count restarts after each check, so a stuck IRQ 12 is looked for once every
        // POLLS_PER_STUCK_IRQ12_CHECK turns for as long as the wait lasts.
        if (++d.poll_count == POLLS_PER_STUCK_IRQ12_CHECK) {
            clear_stuck_irq12();
            d.poll_count = 0;
        }
        if (timeout_expired(d)) {
            stop_waiting(d);
            return false;
        }
        if (d.interrupt_done) break;
        // The BIOS's IRQ 14 handler may have taken the interrupt for us.
        if (first_channel_irq && take_bios_disk_flag()) break;
        dos::idle();
    }
    // Uses up the interrupt; left set, it would end the next wait before the drive had answered.
    d.interrupt_done = 0;
    stop_waiting(d);
    return true;
}

// ---- data-phase rules ---------------------------------------------------------------------------

drive_result run_no_data(driver& d) {
    // Sends the task-file image as it stands. Unlike the data commands below it does not build
    // one, so the caller must have done that.
    switch (send_packet(d)) {
    case send_outcome::timeout: return failure(DS_TIMEOUT);
    case send_outcome::refused: return failure(DS_NOT_READY);
    case send_outcome::sent: break;
    }
    if (!wait_drive_interrupt(d)) return failure(DS_TIMEOUT);
    // The reason is read before the status because reading the status register acknowledges the
    // drive's interrupt. The other phases keep the same order: wait, reason, status.
    if (read_reason(d) != IR_STATUS) return unexpected_phase(d);
    if (read_status(d) & ST_ERR) return decode_sense_status(d);
    return success();
}

namespace {

drive_result status_phase(driver& d, bool inquiry) {
    if (!wait_drive_interrupt(d)) return failure(DS_TIMEOUT);
    if (read_reason(d) != IR_STATUS) {
        // After INQUIRY a wrong reason is let through as long as DRQ is clear, meaning the drive
        // has no more data to move. The error bit is still tested afterwards.
        bool accepted = inquiry && !(read_status(d) & ST_DRQ);
        if (!accepted) return unexpected_phase(d);
    }
    if (read_status(d) & ST_ERR) return decode_sense_status(d);
    return success();
}

drive_result send_result(send_outcome o) {
    // For the two outcomes where the packet was not sent; callers deal with sent before they come
    // here.
    return failure(o == send_outcome::timeout ? DS_TIMEOUT : DS_NOT_READY);
}

// Reads n bytes of a block (n / 2 words, rounded as the rule says) into the
// destination at the current offset.
void read_into(driver& d, std::span<uint8_t> into, uint32_t offset, uint32_t words) {
    constexpr size_t CHUNK_WORDS = 1024;
    std::array<uint16_t, CHUNK_WORDS> buf{};
    uint32_t done = 0;
    while (done < words) {
        uint32_t now = words - done < buf.size() ? words - done : uint32_t(buf.size());
        read_block_plain(d, buf.data(), now);
        std::array<uint8_t, 2 * CHUNK_WORDS> bytes{};  // the chunk's words, two bytes each
        unpack_words(buf.data(), bytes.data(), now * 2);
        uint32_t at = offset + done * 2;
        // An empty span sends the bytes to the driver's current destination through store_bytes.
        // With a span, bytes past its end are dropped, but their words are still read so that the
        // drive can finish its block.
        if (!into.empty()) {
            for (uint32_t i = 0; i < now * 2 && at + i < into.size(); ++i) into[at + i] = bytes[i];
        } else {
            store_bytes(d, at, bytes.data(), now * 2);
        }
        done += now;
    }
}

}  // namespace

drive_result run_small_data_in(driver& d, std::span<uint8_t> into, bool inquiry) {
    build_packet_task_file(d);
    send_outcome o = send_packet(d);
    if (o != send_outcome::sent) return send_result(o);
    // The drive may split the answer into blocks of its own choosing, each with its own interrupt
    // and byte count. transferred_bytes must be 0 on entry, as it is both the destination offset
    // and the end test. An expected size of 0 goes straight to the status phase.
    while (d.transferred_bytes != d.expected_bytes) {
        if (!wait_drive_interrupt(d)) return failure(DS_TIMEOUT);
        if (read_reason(d) != IR_DATA_IN) return unexpected_phase(d);
        if (read_status(d) & ST_ERR) return decode_sense_status(d);
        uint16_t n = read_byte_count(d);
        uint32_t offset = d.transferred_bytes;
        // Tested before any word is read, so a block that would pass the expected size is not
        // stored at all.
        if (offset + n > d.expected_bytes) return failure(DS_TIMEOUT);
        d.transferred_bytes = uint16_t(offset + n);
        read_into(d, into, offset, n / 2u);
    }
    return status_phase(d, inquiry);
}

// READ TOC: the answer's own length decides how much comes. Every block is
// bounded by the destination, so a drive that claims more cannot overrun it.
drive_result run_answer_length_data_in(driver& d, uint32_t capacity) {
    build_packet_task_file(d);
    send_outcome o = send_packet(d);
    if (o != send_outcome::sent) return send_result(o);

    // First block
    if (!wait_drive_interrupt(d)) return failure(DS_TIMEOUT);
    if (read_reason(d) != IR_DATA_IN) return unexpected_phase(d);
    if (read_status(d) & ST_ERR) return decode_sense_status(d);
    uint32_t n = read_byte_count(d);
    if (n > d.expected_bytes || (n == 0 && d.expected_bytes != 0)) return decode_sense_status(d);
    // The port moves whole words, so an odd count is rounded up, 5 to 6, and the limit is tested
    // against the rounded size.
    n += n & 1;
    if (n > capacity) return failure(DS_TIMEOUT);
    d.transferred_bytes = uint16_t(n);
    // The first word is read on its own because it holds the answer's length, which the later
    // blocks are measured against. The rest of this block follows from offset 2, hence one word
    // less.
    uint16_t first = dos::inpw(d.current_drive->base_port);
    uint8_t head[2] = {uint8_t(first), uint8_t(first >> 8)};
    store_bytes(d, 0, head, 2);
    // The length is stored high byte first and leaves out its own two bytes: 00h and 12h give 18 +
    // 2 = 20 bytes in all.
    uint32_t length = ((uint32_t(head[0]) << 8) | head[1]) + 2;
    length += length & 1;
    read_into(d, {}, 2, n / 2 - 1);

    // Further blocks until the answer's length is reached
    while (d.transferred_bytes != length) {
        if (!wait_drive_interrupt(d)) return failure(DS_TIMEOUT);
        // The loop ends only on the exact length. A drive that stops short, or whose blocks pass
        // the length, shows another reason here and ends in unexpected_phase.
        if (read_reason(d) != IR_DATA_IN) return unexpected_phase(d);
        if (read_status(d) & ST_ERR) return decode_sense_status(d);
        uint32_t more = read_byte_count(d);
        more += more & 1;
        uint32_t offset = d.transferred_bytes;
        if (offset + more > capacity) return failure(DS_TIMEOUT);
        d.transferred_bytes = uint16_t(offset + more);
        read_into(d, {}, offset, more / 2);
    }
    if (!wait_drive_interrupt(d)) return failure(DS_TIMEOUT);
    if (read_reason(d) != IR_STATUS) return unexpected_phase(d);
    if (read_status(d) & ST_ERR) return decode_sense_status(d);
    return success();
}

namespace {

uint16_t sector_bytes(const driver& d) { return d.raw_mode ? CD_RAW_SECTOR_BYTES : CD_COOKED_SECTOR_BYTES; }

// One sector's block. A far buffer that crosses its 64 KB segment continues at
// offset 0 of the segment 1000h higher.
void read_sector_data(driver& d) {
    uint16_t size = sector_bytes(d);
    std::array<uint16_t, CD_RAW_SECTOR_BYTES / 2> words;
    // With a destination of the driver's own, a sector's place follows from the number already
    // done, so the third sector starts at 2 x size. The far buffer is not used.
    if (!d.params.own.empty()) {
        pio_read_words(d, words.data(), size / 2u);
        store_bytes(d, uint32_t(d.sectors_done) * size, port_order_bytes(words.data(), size / 2u), size);
        return;
    }
    far_addr at = d.params.buffer;
    uint32_t offset = dos::FP_OFF(at);
    // At offset F900h a 2048-byte sector has 700h = 1792 bytes left in the segment; the other 256
    // go to offset 0 of the next one.
    uint32_t first = offset + size > 0x10000 ? 0x10000 - offset : size;
    // Rounded up because an odd split falls inside a word. The sector is gathered whole in words
    // first, so the far copies can be cut at any byte.
    uint32_t first_words = (first + 1) / 2;
    pio_read_words(d, words.data(), first_words);
    if (first_words * 2 < size) pio_read_words(d, words.data() + first_words, size / 2u - first_words);
    const uint8_t* bytes = port_order_bytes(words.data(), size / 2u);
    dos::far_write(at, bytes, first);
    if (first < size) dos::far_write(dos::MK_FP(uint16_t(dos::FP_SEG(at) + 0x1000), 0), bytes + first, size - first);
}

// Moves the buffer and the address on by one sector; false when the address wraps.
bool advance_transfer(driver& d, uint16_t size) {
    uint32_t offset = uint32_t(dos::FP_OFF(d.params.buffer)) + size;
    uint16_t seg = dos::FP_SEG(d.params.buffer);
    // From F900h a step of 2048 gives 10100h, so the segment rises by 1000h and the offset becomes
    // 0100h. An end at exactly 10000h also moves on, to offset 0.
    if (offset > 0xFFFF) seg = uint16_t(seg + 0x1000);
    d.params.buffer = dos::MK_FP(seg, uint16_t(offset));
    return ++d.params.address != 0;
}

}  // namespace

drive_result run_sector_read(driver& d) {
    uint16_t size = sector_bytes(d);
    d.expected_bytes = uint16_t(uint32_t(d.sector_count) * size);
    build_packet_task_file(d);
    send_outcome o = send_packet(d);
    if (o != send_outcome::sent) return send_result(o);

    for (;;) {
        if (!wait_drive_interrupt(d)) return failure(DS_TIMEOUT);
        uint8_t reason = read_reason(d);
        if (reason == IR_STATUS) break;  // ended early, or nothing to send
        if (reason != IR_DATA_IN) return unexpected_phase(d);
        if (read_status(d) & ST_ERR) return decode_sense_status(d);
        // Each data interrupt must bring exactly one sector, since read_sector_data always takes a
        // whole one from the port.
        if (read_byte_count(d) != size) return failure(DS_TIMEOUT);
        read_sector_data(d);
        ++d.sectors_done;
        if (d.sectors_done < d.sector_count) {
            // Moved on only between sectors: after the last one there is nothing more to address,
            // so a read ending at the highest address does not fail.
            if (!advance_transfer(d, size)) return failure(DS_ILLEGAL_REQUEST);
            continue;
        }
        // The drive interrupts once more after the last sector to report its status; left unread,
        // that interrupt would be taken for the next command's.
        if (!wait_drive_interrupt(d)) return failure(DS_TIMEOUT);
        if (read_reason(d) != IR_STATUS) return unexpected_phase(d);
        break;
    }
    if (read_status(d) & ST_ERR) return decode_sense_status(d);
    // A cooked read that ended early without an error bit is still a failure, while a raw one is
    // accepted. A read of 0 sectors passes, as both counts are 0.
    if (!d.raw_mode && d.sectors_done != d.sector_count) return failure(DS_UNEXPECTED_PHASE);
    return success();
}

// MODE SELECT's parameter list, block by block; a drive that asks for more than
// the list holds is a protocol failure.
drive_result run_data_out(driver& d, uint16_t list_bytes) {
    build_packet_task_file(d);
    send_outcome o = send_packet(d);
    if (o != send_outcome::sent) return send_result(o);
    // The list must already be in mode_select_buffer. The drive sets the size of each block, and
    // at least one data block is expected even for an empty list.
    do {
        if (!wait_drive_interrupt(d)) return failure(DS_TIMEOUT);
        if (read_reason(d) != IR_DATA_OUT) return unexpected_phase(d);
        if (read_status(d) & ST_ERR) return decode_sense_status(d);
        uint16_t n = read_byte_count(d);
        uint32_t offset = d.transferred_bytes;
        if (offset + n > list_bytes) return failure(DS_TIMEOUT);
        d.transferred_bytes = uint16_t(offset + n);
        for (uint32_t i = offset; i + 1 < offset + n; i += 2)
            dos::outpw(d.current_drive->base_port,
                       uint16_t(d.mode_select_buffer[i] | (d.mode_select_buffer[i + 1] << 8)));
    } while (d.transferred_bytes < list_bytes);
    return status_phase(d, false);
}

drive_result run_reset_sequence(driver& d) {
    drive_unit& u = *d.current_drive;
    // Sent without first waiting for BSY to clear, because ATAPI drives accept this command while
    // busy and a hung drive might not clear it.
    d.task_file_image = {0, 0, 0, 0, 0, u.drive_select, ATA_CMD_DEVICE_RESET};
    write_task_file(d);
    if (d.rev->reset_settle_wait) fixed_wait(d, WAIT_RESET_SETTLE);
    start_timeout(d, WAIT_RESET_DONE);
    for (;;) {
        if (timeout_expired(d)) return failure(DS_TIMEOUT);
        // The drive is selected again before each reading, so that the status is this drive's and
        // not its neighbour's.
        dos::outp(u.port_drive_select, u.drive_select);
        uint8_t st = read_status(d);
        if (st & ST_ERR) {
            // A device that answers the reset with an error is marked as not being ATAPI; the
            // caller sees a timeout.
            d.non_atapi_device = 1;
            return failure(DS_TIMEOUT);
        }
        // The reset is over when the upper four status bits, BSY among them, are all clear.
        if ((st & 0xF0) == 0) return success();
        dos::idle();
    }
}

}  // namespace cddriver
