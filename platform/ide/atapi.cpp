// The ATAPI drive's packet protocol: PACKET, the packet block, data blocks with
// byte counts and interrupt reasons, the status phase; IDENTIFY PACKET DEVICE,
// DEVICE RESET and refused ATA commands; tray and disc controls.
#include "platform/ide/atapi.h"

#include <algorithm>

#include "platform/core/machine.h"
#include "platform/ide/mechanics.h"

namespace pc {

namespace {

constexpr sim_ns PACKET_READY_NS = 20 * NS_PER_US;   // PACKET to DRQ for the packet
constexpr sim_ns BLOCK_GAP_NS = 20 * NS_PER_US;      // between blocks, and to the status phase
constexpr sim_ns ABORT_NS = 20 * NS_PER_US;
constexpr size_t PACKET_BYTES = 12;
constexpr size_t IDENTIFY_BYTES = 512;
// IDENTIFY PACKET DEVICE word 0: ATAPI, CD-ROM, removable, 12-byte packets.
constexpr uint16_t IDENTIFY_WORD0_POLLED = 0x8580;
// The interrupt-DRQ form (bits 6-5 = 01) as the drive presents it, byte-swapped.
constexpr uint16_t IDENTIFY_WORD0_INTERRUPT_DRQ = 0xA085;
constexpr uint8_t DIAGNOSTIC_PASSED = 0x01;
constexpr uint32_t READ_BUFFER_SECTORS = 32;  // the most one host read takes ahead

const char* const DEFAULT_MODEL = "PCSIM CD-ROM 4X";
const char* const DEFAULT_REVISION = "1.00";

// The register values that tell a driver it has found a packet device instead of an ATA disk.
void write_signature(ata_device& dev) {
    dev.sector_count = 1;
    dev.sector_number = 1;
    dev.cylinder_low = ATAPI_SIGNATURE_LOW;
    dev.cylinder_high = ATAPI_SIGNATURE_HIGH;
}

// In the packet protocol the cylinder registers carry the block's byte count: 2048 (0800h) puts
// 00h in the low one and 08h in the high one.
void set_byte_count(ata_device& dev, size_t n) {
    dev.cylinder_low = uint8_t(n);
    dev.cylinder_high = uint8_t(n >> 8);
}

// The status of a drive that is not busy and offers no data; DSC follows seek_complete.
uint8_t idle_status(const atapi_drive& d) { return uint8_t(ST_DRDY | (d.seek_complete ? ST_DSC : 0)); }

// The last step of a packet command, good or bad. The sense is kept in d.last, while the error
// register shows only its key in the high four bits: key 5 reads as 50h.
void enter_status(atapi_drive& d, sense_data sense) {
    ata_device& dev = *d.dev;
    d.phase = pio_phase::none;
    d.read.active = false;
    d.last = sense;
    dev.sector_count = IR_STATUS;
    dev.error = uint8_t(sense.key << 4);
    dev.status = uint8_t(idle_status(d) | (sense.key != SK_NO_SENSE ? ST_ERR : 0));
    device_interrupt(dev);
}

// The sense is copied into the event, so the caller's value need not live until then; leaving it
// out means success.
void schedule_status(atapi_drive& d, sim_ns delay, sense_data sense = {}) {
    device_schedule(*d.dev, delay, [&d, sense] { enter_status(d, sense); });
}

// A data-in block: its byte count, interrupt reason 2, DRQ and the interrupt.
void offer_data_block(atapi_drive& d, pio_phase phase, std::vector<uint8_t> block) {
    ata_device& dev = *d.dev;
    d.phase = phase;
    // The size has to be read before the block is moved away below.
    set_byte_count(dev, block.size());
    dev.sector_count = IR_DATA_IN;
    dev.status = idle_status(d);
    device_start_pio_in(dev, std::move(block));
    device_interrupt(dev);
}

// Sends the next part of d.answer; atapi_pio_done schedules this again until answer_sent reaches
// the end. With a limit of 15, a 36-byte answer goes out as 14, 14 and 8 bytes.
void send_answer_block(atapi_drive& d) {
    size_t remaining = d.answer.size() - d.answer_sent;
    // A limit of 0 or FFFFh means "as much as fits"; blocks that stop short are even.
    size_t limit = (d.byte_limit == 0 || d.byte_limit == 0xFFFF) ? 0xFFFE : d.byte_limit;
    size_t n = remaining <= limit ? remaining : (limit & ~size_t(1));
    // A limit of 1 rounds down to 0, which would never make progress, so two bytes are sent
    // instead.
    if (n == 0) n = std::min<size_t>(remaining, 2);
    std::vector<uint8_t> block(d.answer.begin() + long(d.answer_sent), d.answer.begin() + long(d.answer_sent + n));
    d.answer_sent += n;
    offer_data_block(d, pio_phase::answer, std::move(block));
}

// The next sector (its user data, or the raw sector for READ CD) from the
// drive's buffer, which takes a run of the transfer from the disc in one host
// read; empty when there is no stored run there or the host read failed.
std::span<const uint8_t> buffered_sector(atapi_drive& d) {
    sector_read_state& r = d.read;
    // The first test keeps the unsigned subtraction from wrapping. With 32 sectors buffered from
    // LBA 100, LBA 131 is served from the buffer and LBA 132 starts a new run. An empty buffer
    // fails the test for any LBA, so a failed host read is tried again for the next sector.
    if (r.lba < r.buffer_lba || r.lba - r.buffer_lba >= r.buffer_sectors) {
        r.buffer_lba = r.lba;
        r.buffer_sectors = read_sector_run(*d.disc, r.lba, std::min(r.remaining, READ_BUFFER_SECTORS), !r.cooked, d.read_buffer);
    }
    if (r.buffer_sectors == 0) return {};
    size_t size = r.cooked ? CD_COOKED_SECTOR_BYTES : CD_RAW_SECTOR_BYTES;
    return std::span<const uint8_t>(d.read_buffer).subspan(size_t(r.lba - r.buffer_lba) * size, size);
}

// The next sector's block; false: the host could not read the image there.
bool read_next_sector(atapi_drive& d, std::vector<uint8_t>& block) {
    const sector_read_state& r = d.read;
    std::span<const uint8_t> sector = buffered_sector(d);
    if (!r.cooked) {
        // Without a buffered run the sector is fetched from the disc by itself, so one failed or
        // unstored run does not fail the whole transfer.
        if (sector.empty()) return read_cd_payload(*d.disc, r.lba, r.read_cd_fields, block);
        read_cd_fields(*d.disc, r.lba, r.read_cd_fields, sector, block);
        return true;
    }
    block.resize(CD_COOKED_SECTOR_BYTES);
    if (sector.empty()) {
        // The block may be reused storage, so it is zeroed first to keep an earlier sector's bytes
        // from showing through. Statuses other than read_error count as delivered.
        std::fill(block.begin(), block.end(), 0);
        return read_cooked_sector(*d.disc, r.lba, block) != sector_status::read_error;
    }
    std::copy(sector.begin(), sector.end(), block.begin());
    return true;
}

// Offers the sector at d.read.lba, or ends the command with an error. The disc is checked again
// for every sector because the tray can open or the disc can go between blocks.
void deliver_sector(atapi_drive& d) {
    ata_device& dev = *d.dev;
    if (!medium_present(d)) {  // the disc went away in the middle of the read
        enter_status(d, medium_sense(d));
        return;
    }
    const auto& bad = dev.faults.unreadable_sectors;
    if (std::find(bad.begin(), bad.end(), d.read.lba) != bad.end()) {
        enter_status(d, sense_data{SK_MEDIUM_ERROR, ASC_UNRECOVERED_READ_ERROR, 0});
        return;
    }
    std::vector<uint8_t> block = std::move(dev.pio);  // the spent block's storage, reused
    if (!read_next_sector(d, block)) {  // the image could not be read there: the disc's own read error
        enter_status(d, sense_data{SK_MEDIUM_ERROR, ASC_UNRECOVERED_READ_ERROR, 0});
        return;
    }
    // One whole sector per block, whatever the byte-count limit.
    long announced = std::max(0L, long(block.size()) + dev.faults.sector_block_bytes_delta);
    // The fault setting changes both the announced count and the data: a delta of -2 turns 2048
    // bytes into 2046, and a positive one pads with zeros.
    block.resize(size_t(announced), 0);
    d.head_lba = d.read.lba + 1;
    offer_data_block(d, pio_phase::sector, std::move(block));
}

// Runs after the host has taken a sector block, and either schedules the next sector or ends the
// read.
void sector_block_done(atapi_drive& d) {
    sector_read_state& r = d.read;
    ++r.lba;
    ++r.done;
    --r.remaining;
    // A fault setting: once `done` reaches it the read ends early with good status, though sectors
    // remain. A negative value turns it off.
    int stop_after = d.dev->faults.read_stops_after;
    if (r.remaining == 0 || (stop_after >= 0 && r.done >= uint32_t(stop_after))) {
        schedule_status(d, BLOCK_GAP_NS);
        return;
    }
    d.dev->status = ST_BSY;
    // The disc's pace is counted from the previous due time and not from now, so a slow host does
    // not shift later sectors. If the next sector is due at 15 ms, a host finishing at 12 ms gets
    // it at 15 ms, and one finishing at 17 ms gets it after just the 20 us block gap.
    r.next_ready += r.sector_ns;
    sim_ns at = std::max(d.m->clock.now + BLOCK_GAP_NS, r.next_ready);
    device_schedule(*d.dev, at - d.m->clock.now, [&d] { deliver_sector(d); });
}

// Turns a command's result into the first scheduled step of its data or status phase. The drive
// stays busy until that step runs.
void begin_outcome(atapi_drive& d, command_outcome o) {
    ata_device& dev = *d.dev;
    sim_ns delay = d.mech.command_ns + o.delay_ns;
    switch (o.what) {
    case command_outcome::status:
        schedule_status(d, delay, o.sense);
        return;
    case command_outcome::data_in:
        d.answer = std::move(o.data);
        if (dev.faults.answer_extra_bytes > 0) d.answer.resize(d.answer.size() + size_t(dev.faults.answer_extra_bytes), 0);
        d.answer_sent = 0;
        // An answer cut to nothing, as by an allocation length of 0, has no data phase and goes
        // straight to status.
        if (d.answer.empty()) {
            schedule_status(d, delay);
            return;
        }
        device_schedule(dev, delay, [&d] { send_answer_block(d); });
        return;
    case command_outcome::data_out:
        // The length is captured by value because `o` is gone when the event runs. The list itself
        // is handled in atapi_pio_done.
        device_schedule(dev, delay, [&d, n = o.out_bytes + size_t(std::max(0, dev.faults.parameter_list_extra_bytes))] {
            ata_device& v = *d.dev;
            d.phase = pio_phase::parameter_list;
            // The whole list in one block, whatever the byte-count limit.
            set_byte_count(v, n);
            v.sector_count = IR_DATA_OUT;
            v.status = idle_status(d);
            device_start_pio_out(v, n);
            device_interrupt(v);
        });
        return;
    case command_outcome::sector_read:
        // d.read must be completely set up by now; the first sector is timed by its next_ready,
        // and `delay` is not used.
        d.read.active = true;
        device_schedule(dev, d.read.next_ready - d.m->clock.now, [&d] { deliver_sector(d); });
        return;
    }
}

// The one pre-check before any command: known opcode, pending unit attention, medium.
bool precheck(atapi_drive& d, const command_info* info, command_outcome& refused) {
    if (!info) {
        refused = illegal_request(ASC_INVALID_OPCODE);
        return false;
    }
    // This fault repeats the attention on each such command and never clears it, unlike the real
    // one below.
    if (d.dev->faults.endless_unit_attention && !(info->flags & CMD_KEEPS_ATTENTION)) {
        refused = check_condition(SK_UNIT_ATTENTION, ASC_MEDIUM_CHANGED);
        return false;
    }
    if (d.unit_attention && !(info->flags & CMD_KEEPS_ATTENTION)) {
        // An attention is reported once: the command that meets it fails without running, and the
        // host's retry gets through.
        d.unit_attention = false;
        refused = check_condition(d.attention.key, d.attention.asc, d.attention.ascq);
        return false;
    }
    // Checked after the attention, so a host first learns that the disc changed and only then
    // whether the medium is usable.
    sense_data why = medium_sense(d);
    if ((info->flags & CMD_NEEDS_MEDIUM) && why.key != SK_NO_SENSE) {
        refused = check_condition(why.key, why.asc, why.ascq);
        return false;
    }
    return true;
}

// Looks the command up by the packet's first byte. An unknown opcode gives a null `info`, which
// precheck refuses, so `run` is not reached through it.
void execute_packet(atapi_drive& d) {
    d.dev->status = ST_BSY;
    const command_info* info = find_command(d.packet[0]);
    command_outcome o;
    if (precheck(d, info, o)) o = info->run(d);
    begin_outcome(d, std::move(o));
}

// Word 0 has to agree with atapi_command, which raises an interrupt for the packet request only
// when interrupt_drq is set.
std::vector<uint8_t> identify_packet_data(const atapi_drive& d) {
    std::vector<uint8_t> id(IDENTIFY_BYTES, 0);
    put_identify_word(id, 0, d.interrupt_drq ? IDENTIFY_WORD0_INTERRUPT_DRQ : IDENTIFY_WORD0_POLLED);
    put_identify_string(id, 10, 10, "PCSIM0001");
    put_identify_string(id, 23, 4, d.revision);
    put_identify_string(id, 27, 20, d.model);
    put_identify_word(id, 49, IDENTIFY_CAP_LBA);
    return id;
}

void start_spin(atapi_drive& d) {
    d.spinning = true;
    d.ready_at = d.m->clock.now + d.mech.spin_up_ns;
}

// Buffered sectors must go, or a read at the same LBA would return the old disc's data. With the
// tray open or no disc, nothing spins up and no attention is raised; closing the tray over a disc
// calls this again.
void medium_changed(atapi_drive& d) {
    d.head_lba = 0;
    d.read.buffer_sectors = 0;
    if (!medium_present(d)) return;
    start_spin(d);
    d.unit_attention = true;
    d.attention = sense_data{SK_UNIT_ATTENTION, ASC_MEDIUM_CHANGED, 0};
}

}  // namespace

command_outcome check_condition(uint8_t key, uint8_t asc, uint8_t ascq) {
    command_outcome o;
    o.sense = sense_data{key, asc, ascq};
    return o;
}

command_outcome not_ready(uint8_t asc, uint8_t ascq) { return check_condition(SK_NOT_READY, asc, ascq); }

command_outcome illegal_request(uint8_t asc) { return check_condition(SK_ILLEGAL_REQUEST, asc, 0); }

// The allocation length only shortens: 36 bytes with an allocation of 18 become 18, while an
// answer shorter than its allocation is not padded.
command_outcome answer(std::vector<uint8_t> full, uint32_t allocation) {
    command_outcome o;
    o.what = command_outcome::data_in;
    if (full.size() > allocation) full.resize(allocation);
    o.data = std::move(full);
    return o;
}

// The delay comes on top of the drive's usual command time, which begin_outcome adds.
command_outcome success(sim_ns delay_ns) {
    command_outcome o;
    o.delay_ns = delay_ns;
    return o;
}

bool medium_present(const atapi_drive& d) { return !d.tray_open && d.disc != nullptr; }

// Gives the first reason the medium cannot be used, or no sense when it can. An open tray hides
// whatever lies in it. An unreadable disc is refused here although medium_present counts it as
// present.
sense_data medium_sense(const atapi_drive& d) {
    if (d.tray_open) return sense_data{SK_NOT_READY, ASC_MEDIUM_NOT_PRESENT, ASCQ_TRAY_OPEN};
    if (!d.disc) return sense_data{SK_NOT_READY, ASC_MEDIUM_NOT_PRESENT, ASCQ_TRAY_CLOSED};
    if (d.medium_unreadable) return sense_data{SK_NOT_READY, ASC_INCOMPATIBLE_MEDIUM, ASCQ_CANNOT_READ_MEDIUM};
    return {};
}

// Asking also starts a stopped disc. With a 2 s spin-up the first call returns 2 s, a call half a
// second later 1.5 s, and calls after that time 0.
sim_ns spin_wait_ns(atapi_drive& d) {
    if (!d.spinning) start_spin(d);
    return std::max<sim_ns>(0, d.ready_at - d.m->clock.now);
}

// Sectors count from 0, so the lead-out address equals their number. An open tray makes no
// difference here.
uint32_t sector_count(const atapi_drive& d) { return d.disc ? d.disc->leadout_lba : 0; }

atapi_drive* make_atapi_drive(machine& m, ata_device& dev, const ide_position_settings& s, std::string& error) {
    auto d = std::make_unique<atapi_drive>();
    d->m = &m;
    d->dev = &dev;
    d->mech = s.mechanics;
    d->interrupt_drq = s.interrupt_drq;
    d->model = s.model.empty() ? DEFAULT_MODEL : s.model;
    d->revision = s.revision.empty() ? DEFAULT_REVISION : s.revision;
    d->speed_kbs = effective_speed_kbs(d->mech, SPEED_MAXIMUM);
    d->tray_open = s.tray_open;
    d->locked = s.locked;
    d->medium_unreadable = s.faults.medium_unreadable;
    d->disc = s.disc;
    // A disc passed in directly takes precedence over an image path. If the image cannot be
    // opened, `error` says why and the result is null.
    if (!d->disc && !s.image.empty()) {
        disc_open_result r = open_disc_image(s.image);
        if (!r.disc) {
            error = r.error;
            return nullptr;
        }
        d->disc = std::move(r.disc);
    }
    // The BIOS's power-on self test outlasts the spin-up: a disc in the drive is ready.
    d->spinning = medium_present(*d);
    d->ready_at = m.clock.now;
    // Puts the signature in the registers at once, with no event to wait for, and leaves a reset
    // attention pending for the first command that does not let it stand.
    atapi_reset(*d, true);
    return d.release();
}

void delete_atapi_drive(atapi_drive* d) { delete d; }

// Abandons the command in progress and any playing audio; the disc, tray and lock stay as they
// are.
void atapi_reset(atapi_drive& d, bool power_on) {
    ata_device& dev = *d.dev;
    // Without this a step of the abandoned command could still run and overwrite the registers
    // after the reset.
    dev.phase_event.cancel();
    d.phase = pio_phase::none;
    d.read.active = false;
    dev.pio.clear();
    stop_audio(d);
    // An attention already waiting, such as a changed disc, is kept, so the reset does not hide it
    // from the host.
    if (!d.unit_attention) {
        d.unit_attention = true;
        d.attention = sense_data{SK_UNIT_ATTENTION, ASC_RESET_OCCURRED, 0};
    }
    // Refers only to the drive and not to this call's locals, so it can run at once or from a
    // later event.
    auto done = [&d] {
        ata_device& v = *d.dev;
        write_signature(v);
        v.error = DIAGNOSTIC_PASSED;
        v.status = 0;
    };
    if (power_on) {
        done();
        return;
    }
    dev.status = ST_BSY;
    device_schedule(dev, d.mech.reset_ns, done);
}

void atapi_command(atapi_drive& d, uint8_t command) {
    ata_device& dev = *d.dev;
    switch (command) {
    case ATA_CMD_PACKET:
        dev.status = ST_BSY;
        dev.error = 0;
        // Saved now because the same two registers are overwritten with the byte count of each
        // data block.
        d.byte_limit = uint16_t(dev.cylinder_low | (dev.cylinder_high << 8));
        device_schedule(dev, PACKET_READY_NS, [&d] {
            ata_device& v = *d.dev;
            d.phase = pio_phase::packet;
            v.sector_count = IR_PACKET;
            v.status = idle_status(d);
            device_start_pio_out(v, PACKET_BYTES);
            if (v.faults.packet_ready_busy) v.status |= ST_BSY;
            // A drive without interrupt DRQ expects the host to poll for DRQ before sending the
            // packet.
            if (d.interrupt_drq) device_interrupt(v);
        });
        return;
    case ATA_CMD_IDENTIFY_PACKET:
        dev.status = ST_BSY;
        dev.error = 0;
        device_schedule(dev, d.mech.command_ns, [&d] {
            ata_device& v = *d.dev;
            d.phase = pio_phase::identify;
            v.sector_count = IR_DATA_IN;
            v.status = idle_status(d);
            device_start_pio_in(v, identify_packet_data(d));
            device_interrupt(v);
        });
        return;
    case ATA_CMD_DEVICE_RESET:
        atapi_reset(d, false);
        return;
    default:
        // IDENTIFY DEVICE and every other ATA command: aborted, signature shown.
        dev.status = ST_BSY;
        // Seeing the signature after a refused IDENTIFY DEVICE, a driver knows to send IDENTIFY
        // PACKET DEVICE.
        device_schedule(dev, ABORT_NS, [&d] {
            ata_device& v = *d.dev;
            write_signature(v);
            v.error = ER_ABORTED;
            v.status = ST_DRDY | ST_ERR;
            device_interrupt(v);
        });
        return;
    }
}

// Called when a block has been moved completely; `phase` tells what the block was and so what
// follows.
void atapi_pio_done(atapi_drive& d) {
    ata_device& dev = *d.dev;
    switch (d.phase) {
    case pio_phase::packet:
        // The packet is copied out because dev.pio is used again for the command's data.
        std::copy_n(dev.pio.begin(), PACKET_BYTES, d.packet.begin());
        execute_packet(d);
        return;
    case pio_phase::identify:
        // IDENTIFY PACKET DEVICE is not a packet command: it ends with its data, without a status
        // phase or a second interrupt.
        d.phase = pio_phase::none;
        dev.status = idle_status(d);
        return;
    case pio_phase::answer:
        dev.status = ST_BSY;
        if (d.answer_sent < d.answer.size())
            device_schedule(dev, BLOCK_GAP_NS, [&d] { send_answer_block(d); });
        else
            schedule_status(d, BLOCK_GAP_NS);
        return;
    case pio_phase::sector:
        dev.status = ST_BSY;
        sector_block_done(d);
        return;
    case pio_phase::parameter_list: {
        dev.status = ST_BSY;
        // The parameter list is applied before the status phase is scheduled, so a rejected list
        // shows up as that status's sense.
        command_outcome o = apply_mode_parameters(d, dev.pio);
        schedule_status(d, BLOCK_GAP_NS, o.sense);
        return;
    }
    case pio_phase::none:
        return;
    }
}

// ---- controls ---------------------------------------------------------------

bool cdrom_open_tray(atapi_drive& d) {
    // The lock is tested first, so a locked drive refuses even when its tray is already open.
    if (d.locked) return false;
    if (d.tray_open) return true;
    stop_audio(d);
    d.tray_open = true;
    // The disc stays in the tray; closing it spins the disc up again and reports a medium change,
    // even for the same disc.
    d.spinning = false;
    return true;
}

void cdrom_close_tray(atapi_drive& d) {
    if (!d.tray_open) return;
    d.tray_open = false;
    medium_changed(d);
}

// Also works with the tray open, when the change is reported only once the tray closes.
void cdrom_insert_disc(atapi_drive& d, std::shared_ptr<cd_disc> disc) {
    stop_audio(d);
    d.disc = std::move(disc);
    medium_changed(d);
}

bool cdrom_insert_disc(atapi_drive& d, const std::string& image, std::string* error) {
    disc_open_result r = open_disc_image(image);
    // A failed open leaves the present disc and its state untouched.
    if (!r.disc) {
        if (error) *error = r.error;
        return false;
    }
    cdrom_insert_disc(d, std::move(r.disc));
    return true;
}

// Raises no attention: the missing disc shows through medium_sense, and a sector read in progress
// ends with that error at its next block.
void cdrom_remove_disc(atapi_drive& d) {
    stop_audio(d);
    d.read.buffer_sectors = 0;
    d.disc.reset();
    d.spinning = false;
}

bool cdrom_tray_open(const atapi_drive& d) { return d.tray_open; }
bool cdrom_locked(const atapi_drive& d) { return d.locked; }
void cdrom_set_locked(atapi_drive& d, bool locked) { d.locked = locked; }
bool cdrom_has_disc(const atapi_drive& d) { return d.disc != nullptr; }

// Reports a medium change without touching the disc, replacing any attention already pending.
void cdrom_set_unit_attention(atapi_drive& d) {
    d.unit_attention = true;
    d.attention = sense_data{SK_UNIT_ATTENTION, ASC_MEDIUM_CHANGED, 0};
}

// Affects commands that start from now on; a sector read in progress carries on, since it checks
// only medium_present.
void cdrom_set_medium_unreadable(atapi_drive& d, bool on) { d.medium_unreadable = on; }

uint32_t cdrom_head_lba(const atapi_drive& d) { return d.head_lba; }

}  // namespace pc
