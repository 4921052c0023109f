// The drive functions run through the driver against the drive model: on every
// channel and position, polled and interrupt-DRQ; time-outs in simulated time;
// unit attention; the BIOS borrowing the first channel at interrupt time.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/dosrt/dos.h"
#include "platform/ide/atapi.h"
#include "tests/cddriver/rig.h"

namespace {

using namespace cddriver;
using cdtest::rig;

// Most tests build a rig with modelled drives, probe chosen positions so that the driver fills its
// units, then call drive functions directly and check the result, the driver's fields and the
// state of the model. Faults in the drive settings lead the driver into its error paths, and the
// BIOS tick count measures its waits. Sector data goes to BUFFER or another far address, while
// small answers go to arrays through drive_function_own. Handlers reached through interrupt
// vectors cannot capture locals, so they use static or namespace-level pointers.
constexpr far_addr BUFFER = pc::make_far(cdtest::BUFFER_SEGMENT, 0);

struct placement {
    int channel;
    int position;
    bool interrupt_drq;
};

// Builds the test's suffix: {1, 1, true} gives "secondary_slave_interrupt_drq". The three parts
// together keep the names unique, as gtest requires, and the channel must be 0 to 3 to stay inside
// the table.
std::string placement_name(const testing::TestParamInfo<placement>& info) {
    static const char* CHANNELS[] = {"primary", "secondary", "tertiary", "quaternary"};
    return std::string(CHANNELS[info.param.channel]) + (info.param.position ? "_slave" : "_master") +
           (info.param.interrupt_drq ? "_interrupt_drq" : "_polled");
}

class EveryPosition : public testing::TestWithParam<placement> {};

TEST_P(EveryPosition, EachDriveFunctionWorksThroughTheDriver) {
    const placement p = GetParam();
    rig r(cdtest::one_cdrom(p.channel, p.position, cdtest::test_iso(), p.interrupt_drq));
    ASSERT_EQ(r.probe({{p.channel, p.position}}), 1);
    driver& d = *r.d;
    // The rig hands the probe only a base port and a select byte, so the interrupt-DRQ flag has to
    // come from what the probe learned from the drive.
    EXPECT_EQ(d.units[0].interrupt_drq, p.interrupt_drq ? 1 : 0);
    EXPECT_EQ(d.units[0].base_port, pc::IDE_CHANNEL_BASES[size_t(p.channel)]);

    // The functions without data.
    const uint8_t no_data[] = {DRIVEFN_TEST_UNIT_READY, DRIVEFN_SET_SPEED, DRIVEFN_SET_CD_PARAMETERS,
                               DRIVEFN_SET_AUDIO_CHANNELS, DRIVEFN_STOP_UNIT, DRIVEFN_LOAD};
    for (uint8_t fn : no_data) {
        drive_result res = drive_function_entry(d, fn);
        EXPECT_FALSE(res.failed) << "function " << int(fn) << " status " << int(res.status);
    }
    // Argument 1 locks the door and 2 unlocks it. The check looks at the model's lock, so a packet
    // that was reported as successful but carried the wrong bit would show.
    EXPECT_FALSE(drive_function_entry(d, DRIVEFN_PREVENT_ALLOW, 1).failed);
    EXPECT_TRUE(pc::cdrom_locked(r.drive(p.channel, p.position)));
    EXPECT_FALSE(drive_function_entry(d, DRIVEFN_PREVENT_ALLOW, 2).failed);
    EXPECT_FALSE(pc::cdrom_locked(r.drive(p.channel, p.position)));

    std::array<uint8_t, 36> inquiry{};
    ASSERT_FALSE(drive_function_own(d, DRIVEFN_INQUIRY, inquiry).failed);
    // The low five bits hold the device type; the mask drops the qualifier above them.
    EXPECT_EQ(inquiry[0] & 0x1F, 0x05);  // CD-ROM device

    ASSERT_FALSE(drive_function_own(d, DRIVEFN_READ_TOC, d.units[0].toc).failed);
    // The length field does not count its own two bytes: 2 bytes for the first and last track plus
    // two descriptors of 8 bytes make 18.
    EXPECT_EQ(d.units[0].toc[1], 18);  // one track and the lead-out
    EXPECT_EQ(d.units[0].toc[2], 1);
    EXPECT_EQ(d.units[0].toc[3], 1);
    std::array<uint8_t, SESSION_INFO_BYTES> session{};
    ASSERT_FALSE(drive_function_own(d, DRIVEFN_READ_SESSION_INFO, session).failed);
    EXPECT_EQ(session[2], 1);
    EXPECT_EQ(session[3], 1);

    ASSERT_FALSE(drive_function_entry(d, DRIVEFN_READ, 0, 100, 2, BUFFER).failed);
    std::vector<uint8_t> got(2 * CD_COOKED_SECTOR_BYTES);
    dos::far_read(BUFFER, got.data(), got.size());
    // The expected byte depends on the sector and the offset in it: i = 2048 must be byte 0 of
    // sector 101, so swapped or repeated sectors fail.
    for (uint32_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], pc::pattern_data_byte(100 + i / CD_COOKED_SECTOR_BYTES, i % CD_COOKED_SECTOR_BYTES)) << i;
    // After two sectors from 100 the address is 101, the last sector read, not the one after it.
    EXPECT_EQ(d.params.address, 101u);  // the read advanced its address

    ASSERT_FALSE(drive_function_entry(d, DRIVEFN_READ_RAW, 0, 130, 1, BUFFER).failed);
    std::vector<uint8_t> raw(CD_RAW_SECTOR_BYTES);
    dos::far_read(BUFFER, raw.data(), raw.size());
    EXPECT_EQ(raw[0], 0x00);
    EXPECT_EQ(raw[1], 0xFF);  // sync
    EXPECT_EQ(raw[15], 0x01);  // Mode 1
    // A raw Mode 1 sector starts with 12 sync bytes and a 4-byte header whose last byte is the
    // mode, so the user data begins at byte 16. The bytes after the user data are not compared.
    for (uint32_t i = 0; i < CD_COOKED_SECTOR_BYTES; ++i) ASSERT_EQ(raw[16 + i], pc::pattern_data_byte(130, i)) << i;

    std::array<uint8_t, 24> page{};
    // The last argument carries 24, the size of the array, in its upper word.
    ASSERT_FALSE(drive_function_own(d, DRIVEFN_MODE_SENSE, page, 0x2A, 24u << 16).failed);
    // The page follows an 8-byte mode header, and the mask drops the bit that says the page can be
    // saved.
    EXPECT_EQ(page[8] & 0x3F, 0x2A);

    ASSERT_FALSE(drive_function_entry(d, DRIVEFN_SEEK, 0, 400).failed);
    EXPECT_EQ(pc::cdrom_head_lba(r.drive(p.channel, p.position)), 400u);

    std::array<uint8_t, 12> q{};
    EXPECT_FALSE(drive_function_own(d, DRIVEFN_READ_QCHANNEL, q).failed);
    std::array<uint8_t, 4> audio{};
    EXPECT_FALSE(drive_function_own(d, DRIVEFN_READ_AUDIO_STATUS, audio).failed);
    std::array<uint8_t, SENSE_BYTES> sense{};
    EXPECT_FALSE(drive_function_own(d, DRIVEFN_REQUEST_SENSE, sense).failed);
    // The mask removes the valid bit, which may be set or clear; 0x70 is the code for a current
    // error.
    EXPECT_EQ(sense[0] & 0x7F, 0x70);

    drive_result none = drive_function_entry(d, 0x07);
    EXPECT_TRUE(none.failed);
    EXPECT_EQ(none.status, DS_INVALID_FUNCTION);
    // Even a rejected number must leave function_busy at 0, because the INT 13h hook and the IRQ
    // handlers act on that flag.
    EXPECT_EQ(d.function_busy, 0);
}

// Four channels, two positions and two packet modes give 16 placements.
std::vector<placement> every_placement() {
    std::vector<placement> all;
    for (int channel = 0; channel < 4; ++channel)
        for (int position : {pc::IDE_MASTER, pc::IDE_SLAVE})
            for (bool interrupt_drq : {false, true}) all.push_back({channel, position, interrupt_drq});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Channels, EveryPosition, testing::ValuesIn(every_placement()), placement_name);

TEST(DriveFunctions, ChannelMaskReturnsToItsStateAfterEachFunction) {
    rig r(cdtest::one_cdrom(1, 0, cdtest::test_iso()));
    ASSERT_EQ(r.probe({{1, 0}}), 1);
    // The secondary channel's IRQ 15 sits on the slave interrupt controller, which reaches the CPU
    // through the master, so both mask registers are compared.
    uint8_t master = dos::inp(0x21), slave = dos::inp(0xA1);
    EXPECT_FALSE(drive_function_entry(*r.d, DRIVEFN_TEST_UNIT_READY).failed);
    EXPECT_EQ(dos::inp(0x21), master);
    EXPECT_EQ(dos::inp(0xA1), slave);
}

TEST(DriveFunctions, PlayRangeAndPreventArgumentAreCheckedBeforeAnyPacket) {
    rig r(cdtest::one_cdrom(0, 0, cdtest::test_iso()));
    ASSERT_EQ(r.probe({{0, 0}}), 1);
    // The six bytes are a start and an end in minutes, seconds and frames. The end, 0:03:75, is
    // out of range because frames run from 0 to 74.
    std::array<uint8_t, 6> bad{0, 2, 0, 0, 3, 75};
    drive_result res = drive_function_own(*r.d, DRIVEFN_PLAY_MSF, bad);
    EXPECT_TRUE(res.failed);
    EXPECT_EQ(res.status, DS_ILLEGAL_REQUEST);
    for (uint8_t arg : {uint8_t(0), uint8_t(3)}) {
        res = drive_function_entry(*r.d, DRIVEFN_PREVENT_ALLOW, arg);
        EXPECT_EQ(res.status, DS_ILLEGAL_REQUEST) << int(arg);
    }
    // A command that the drive refuses brings sense data with it, so a clear flag fits a request
    // that never left the driver.
    EXPECT_FALSE(r.d->sense_valid);
}

TEST(DriveFunctions, DriveThatNeverInterruptsTimesOutInSimulatedTime) {
    pc::ide_settings s = cdtest::one_cdrom(1, 1, cdtest::test_iso());
    s.channel[1].position[1].faults.never_interrupts = true;
    rig silent(s);
    // The probe's reset and signature need no interrupt; IDENTIFY PACKET does.
    EXPECT_EQ(silent.probe({{1, 1}}), 0);
    // The probe kept no drive, so unit 0 is filled by hand to get a function as far as its wait.
    // 0xF0 selects the slave.
    silent.d->unit_count = 1;
    cddriver::set_drive_ports(silent.d->units[0], 0x170, 0xF0);
    select_unit(*silent.d, 0);
    uint32_t before = silent.ticks();
    drive_result res = drive_function_entry(*silent.d, DRIVEFN_TEST_UNIT_READY);
    uint32_t waited = silent.ticks() - before;
    EXPECT_TRUE(res.failed);
    EXPECT_EQ(res.status, DS_TIMEOUT);
    // The limit is 540 ticks, about 30 seconds at 18.2 ticks a second. The wait can start partway
    // through a tick, so the count may come out one short.
    EXPECT_GE(waited, 539u);
    EXPECT_LE(waited, 542u);
    EXPECT_FALSE(silent.d->sense_valid);
}

TEST(DriveFunctions, WaitAcrossMidnightEnds) {
    pc::ide_settings s = cdtest::one_cdrom(1, 0, cdtest::test_iso());
    s.channel[1].position[0].faults.never_interrupts = true;
    rig r(s);
    r.d->unit_count = 1;
    set_drive_ports(r.d->units[0], 0x170, 0xE0);
    select_unit(*r.d, 0);
    // The count wraps to 0 after 100 ticks, well inside the 540-tick wait. A comparison with start
    // + 540 that ignored the wrap would wait for a value the clock never reaches.
    r.m.mem.wr32(pc::BDA_TICK_COUNT, TICKS_PER_DAY - 100);
    drive_result res = drive_function_entry(*r.d, DRIVEFN_TEST_UNIT_READY);
    EXPECT_EQ(res.status, DS_TIMEOUT);
    uint32_t now = r.ticks();
    EXPECT_LT(now, 500u);  // past midnight, 540 ticks after the start
    // 540 - 100 leaves 440 ticks after midnight; two ticks of slack are allowed below that.
    EXPECT_GE(now, 438u);
}

TEST(DriveFunctions, UnitAttentionAfterDiscChangeIsDecodedOnce) {
    rig r(cdtest::one_cdrom(0, 1, cdtest::test_iso()));
    ASSERT_EQ(r.probe({{0, 1}}), 1);
    driver& d = *r.d;
    ASSERT_FALSE(drive_function_own(d, DRIVEFN_READ_TOC, d.units[0].toc).failed);
    // Both fields are marked as valid first, so the INVALID values checked below must come from
    // handling the disc change.
    d.units[0].toc_owner = 0;
    d.units[0].session_info_state = 0;
    ASSERT_TRUE(pc::cdrom_insert_disc(r.drive(0, 1), cdtest::test_iso("other.iso")));

    drive_result res = drive_function_entry(d, DRIVEFN_TEST_UNIT_READY);
    EXPECT_TRUE(res.failed);
    EXPECT_EQ(res.status, DS_NOT_READY);
    EXPECT_EQ(d.sense_valid, 1);
    // Sense key 6 is unit attention and code 0x28 says the medium may have changed. The driver
    // reports this as DS_NOT_READY, so the sense bytes are what tells it from a drive that is
    // still spinning up.
    EXPECT_EQ(d.sense_data[2] & 0x0F, 0x06);
    EXPECT_EQ(d.sense_data[12], 0x28);
    EXPECT_EQ(d.units[0].media_change_latch, 1);
    EXPECT_EQ(d.units[0].disc_changed, 1);
    EXPECT_EQ(d.speed_media_changed, 1);
    EXPECT_EQ(d.units[0].toc_owner, INVALID);
    EXPECT_EQ(d.units[0].session_info_state, INVALID);

    // The new disc also needs time to spin up, and spin_up gives it three simulated seconds
    // between two ready tests. The success after it shows that the change is not reported again.
    r.spin_up();
    EXPECT_FALSE(drive_function_entry(d, DRIVEFN_TEST_UNIT_READY).failed);
}

// A hard-disk call made from the timer interrupt while a drive function waits
// on the first channel: the BIOS gets the channel, the wait does not count the
// BIOS's time, and the drive is selected again afterwards.
struct bios_borrow {
    cddriver::driver* d = nullptr;
    pc::machine* m = nullptr;
    int calls = 0;
    // This flag and the next start at the values the test rejects, so a disk call that never
    // happened cannot pass.
    bool busy_during_call = true;
    bool irq14_unmasked_during_call = false;
    bool fired = false;
    far_addr previous_timer = 0;
    uint32_t wait_before = 0;
    uint32_t wait_after = 0;
};

// The timer handler receives only registers and finds the test's state here. The pointer must be
// set before the handler is installed and stay set until the vector is restored, since the handler
// follows it on every tick to chain on.
bios_borrow* borrow = nullptr;

void timer_makes_disk_call(dos::regs& r) {
    // The call has to fall inside a wait, when the driver holds the channel. Setting fired before
    // INT 13h keeps a further tick during the call from making a second one.
    if (borrow && !borrow->fired && borrow->d->waiting_for_interrupt) {
        borrow->fired = true;
        dos::regs disk;
        // Function 0 resets the disk system and unit 0x80 is the first hard disk, so the call
        // needs no buffer.
        disk.set_ah(0x00);
        disk.set_dl(0x80);
        borrow->wait_before = borrow->d->deadline.duration_ticks;
        dos::int86(0x13, disk);
        borrow->wait_after = borrow->d->deadline.duration_ticks;
    }
    // The previous handler advances the BIOS tick count, on which the driver's time-outs depend.
    dos::chain_intr(borrow->previous_timer, r);
}

TEST(Int13Hook, HardDiskCallAtInterruptTimeBorrowsTheFirstChannel) {
    pc::ide_settings s = cdtest::one_cdrom(0, 1, cdtest::test_iso());
    // A tick lasts about 55 ms, so a phase of 200 ms has three or more timer interrupts in it.
    s.channel[0].position[1].faults.slow_phase_ns = 200 * pc::NS_PER_MS;  // waits span timer ticks
    rig r(s);
    ASSERT_EQ(r.probe({{0, 1}}), 1);
    driver& d = *r.d;
    install_int13_hook(d, int13_hook_entry(d));

    bios_borrow b;
    b.d = &d;
    b.m = &r.m;
    borrow = &b;
    r.m.bios->hard_disk = [&](pc::cpu_regs& regs) {
        ++b.calls;
        b.busy_during_call = d.function_busy;
        // Bit 6 of the slave controller's mask is IRQ 14, and a clear bit lets the interrupt
        // through.
        b.irq14_unmasked_during_call = !(dos::inp(0xA1) & 0x40);
        // The BIOS takes five ticks and leaves its disk-done flag set.
        r.m.mem.wr32(pc::BDA_TICK_COUNT, r.m.mem.rd32(pc::BDA_TICK_COUNT) + 5);
        r.m.mem.wr8(pc::BDA_DISK_INT_FLAG, 0x80);
        // The CD-ROM is the slave, so unless the driver selects it again the rest of the INQUIRY
        // would go to the wrong position.
        dos::outp(0x1F6, 0xA0);  // the BIOS selects the master
        regs.set_ah(0);
        regs.set_carry(false);
    };
    // The old vector is saved before the new one goes in, because the first tick may already chain
    // through it.
    b.previous_timer = dos::getvect(0x08);
    dos::setvect(0x08, timer_makes_disk_call);

    std::array<uint8_t, 36> inquiry{};
    drive_result res = drive_function_own(d, DRIVEFN_INQUIRY, inquiry);
    // The vector goes back before borrow is cleared; in the other order a tick in between would
    // follow a null pointer.
    dos::setvect_addr(0x08, b.previous_timer);
    borrow = nullptr;

    EXPECT_FALSE(res.failed) << int(res.status);
    EXPECT_EQ(b.calls, 1);
    EXPECT_FALSE(b.busy_during_call);
    EXPECT_TRUE(b.irq14_unmasked_during_call);
    // The wait's duration grows by exactly the five ticks the BIOS took, so the drive keeps its
    // full time.
    EXPECT_EQ(b.wait_after, b.wait_before + 5);  // the BIOS's ticks do not count
    // A flag left set could make the next BIOS disk wait end before its own interrupt arrives.
    EXPECT_EQ(r.m.mem.rd8(pc::BDA_DISK_INT_FLAG) & 0x80, 0);
    EXPECT_EQ(d.function_busy, 0);
    EXPECT_EQ(inquiry[0] & 0x1F, 0x05);
}

TEST(Int13Hook, DisketteAndOtherChannelCallsPassStraightToTheBios) {
    rig r(cdtest::one_cdrom(1, 0, cdtest::test_iso()));
    ASSERT_EQ(r.probe({{1, 0}}), 1);
    driver& d = *r.d;
    install_int13_hook(d, int13_hook_entry(d));
    std::vector<int> busy_seen;
    r.m.bios->hard_disk = [&](pc::cpu_regs& regs) {
        busy_seen.push_back(d.function_busy);
        regs.set_carry(false);
    };
    d.function_busy = 1;  // as inside a function on channel 170h
    dos::regs disk;
    disk.set_dl(0x80);
    dos::int86(0x13, disk);
    d.function_busy = 0;
    // The BIOS saw function_busy still at 1, whereas a lent channel shows it 0, as in the test
    // above.
    EXPECT_EQ(busy_seen, std::vector<int>{1});  // the function stays busy on its own channel

    // Now no function is busy. The replaced disk service leaves the flag alone, so it must be the
    // hook that clears it.
    r.m.mem.wr8(pc::BDA_DISK_INT_FLAG, 0x80);
    dos::regs idle_call;
    idle_call.set_dl(0x80);
    dos::int86(0x13, idle_call);
    EXPECT_EQ(busy_seen.size(), 2u);
    EXPECT_EQ(r.m.mem.rd8(pc::BDA_DISK_INT_FLAG) & 0x80, 0);

    int diskette_calls = 0;
    static int* diskette_ptr = nullptr;
    diskette_ptr = &diskette_calls;
    // The hook passes calls on through saved_int13, so replacing it counts the diskette call
    // without reaching the BIOS.
    d.saved_int13 = dos::entry_address([](dos::regs&) { ++*diskette_ptr; });
    d.function_busy = 1;
    d.current_drive = &d.units[0];
    dos::regs floppy;
    floppy.set_dl(0x00);
    dos::int86(0x13, floppy);
    EXPECT_EQ(diskette_calls, 1);
    EXPECT_EQ(d.function_busy, 1);
    d.function_busy = 0;
}

TEST(IrqHandlers, AnotherChannelsInterruptIsPassedOnWhileBusy) {
    pc::ide_settings s = cdtest::one_cdrom(1, 0, cdtest::test_iso());
    s.channel[0].position[0].kind = pc::ide_device_kind::cdrom;
    s.channel[0].position[0].image = cdtest::test_iso("second.iso");
    rig r(s);
    // Units are numbered in probe order, so the primary drive is unit 0 and the secondary one is
    // unit 1.
    ASSERT_EQ(r.probe({{0, 0}, {1, 0}}), 2);
    driver& d = *r.d;
    select_unit(d, 1);  // busy on channel 170h
    d.function_busy = 1;
    d.interrupt_done = 0;
    int passed = 0;
    static int* passed_ptr = nullptr;
    passed_ptr = &passed;
    // Index 0 is the primary channel's saved vector; passed counts only interrupts handed on
    // through it.
    d.saved_irq_vectors[0] = dos::entry_address([](dos::regs&) { ++*passed_ptr; });
    dos::regs regs;
    irq_handler(d, 0, regs);  // IRQ 14 arrives while channel 170h is busy
    EXPECT_EQ(passed, 1);
    EXPECT_EQ(d.interrupt_done, 0);
    irq_handler(d, 1, regs);
    // The busy channel's own interrupt ends the wait, which the foreign one before it must not do.
    EXPECT_EQ(d.interrupt_done, 1);
    EXPECT_EQ(passed, 1);
    d.function_busy = 0;
    irq_handler(d, 0, regs);  // not busy: every interrupt goes on
    EXPECT_EQ(passed, 2);
}

}  // namespace

namespace {

// A drive on the secondary master with a fault, probed and spun up.
struct faulty : cdtest::rig {
    // The fault is already active during the probe and the spin-up, so this suits only faults that
    // let both succeed.
    explicit faulty(const pc::ide_faults& f) : rig(settings(f)) { EXPECT_EQ(probe({{1, 0}}), 1); }
    // It is static because it runs to build the argument for the base class, before the object
    // exists.
    static pc::ide_settings settings(const pc::ide_faults& f) {
        pc::ide_settings s = cdtest::one_cdrom(1, 0, cdtest::test_iso());
        s.channel[1].position[0].faults = f;
        return s;
    }
};

TEST(SectorReads, ShortAndMisSizedTransfers) {
    struct row {
        const char* name;
        pc::ide_faults faults;
        uint8_t function;
        uint16_t count;
        bool failed;
        uint8_t status;
        uint16_t sectors_done;
    };
    pc::ide_faults stops;
    stops.read_stops_after = 3;
    pc::ide_faults oversize;
    // A cooked block becomes 2050 bytes with this delta, and a raw block becomes 2350 with the one
    // below.
    oversize.sector_block_bytes_delta = 2;
    pc::ide_faults undersize;
    undersize.sector_block_bytes_delta = -2;
    // A drive that stops early fails a cooked read but not a raw one, so a raw caller learns of
    // the shortage only from sectors_done. A block of the wrong size is not counted as a sector.
    const row rows[] = {
        {"cooked read ends after 3 of 4", stops, DRIVEFN_READ, 4, true, DS_UNEXPECTED_PHASE, 3},
        {"raw read ends after 3 of 4", stops, DRIVEFN_READ_RAW, 4, false, DS_SUCCESS, 3},
        {"cooked read of 0 sectors", {}, DRIVEFN_READ, 0, false, DS_SUCCESS, 0},
        {"block larger than a sector", oversize, DRIVEFN_READ, 2, true, DS_TIMEOUT, 0},
        {"block smaller than a sector", undersize, DRIVEFN_READ_RAW, 2, true, DS_TIMEOUT, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        faulty f(r.faults);
        drive_result res = drive_function_entry(*f.d, r.function, 0, 100, r.count, BUFFER);
        EXPECT_EQ(res.failed, r.failed);
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(f.d->sectors_done, r.sectors_done);
        // The drive reported no error in these rows; the failures are the driver's own findings,
        // so there is no sense data.
        EXPECT_FALSE(f.d->sense_valid);
    }
}

TEST(SectorReads, RawSectorCrossingA64KSegmentContinuesInTheNext) {
    faulty f({});
    far_addr at = pc::make_far(cdtest::BUFFER_SEGMENT, 0xF800);
    ASSERT_FALSE(drive_function_entry(*f.d, DRIVEFN_READ_RAW, 0, 100, 2, at).failed);
    far_addr next_segment = pc::make_far(cdtest::BUFFER_SEGMENT + 0x1000, 0);
    // The first sector takes 0x800 bytes up to the segment's end and 0x930 - 0x800 = 0x130 in the
    // next. Like the address, the buffer pointer stays at the start of the last sector, here the
    // second.
    EXPECT_EQ(f.d->params.buffer, pc::far_add(next_segment, 0x130));
    std::vector<uint8_t> first(CD_RAW_SECTOR_BYTES);
    f.m.mem.read_block(at, std::span<uint8_t>(first.data(), 0x800));
    f.m.mem.read_block(next_segment, std::span<uint8_t>(first.data() + 0x800, CD_RAW_SECTOR_BYTES - 0x800));
    for (uint32_t i = 0; i < CD_COOKED_SECTOR_BYTES; ++i) ASSERT_EQ(first[16 + i], pc::pattern_data_byte(100, i)) << i;
    // The second sector's user data begins 16 bytes after its start, behind the sync and header.
    EXPECT_EQ(f.m.mem.get8(pc::far_add(next_segment, 0x130 + 16)), pc::pattern_data_byte(101, 0));
    EXPECT_EQ(f.m.mem.get8(at), 0x00);  // the offset wraps nowhere inside the first segment
}

TEST(SectorReads, EveryPioMethodReadsTheSameData) {
    for (uint8_t method : {0, 1, 2, 7}) {
        faulty f({});
        f.d->pio_method = method;
        ASSERT_FALSE(drive_function_entry(*f.d, DRIVEFN_READ, 0, 150, 1, BUFFER).failed) << int(method);
        // The odd step checks 22 bytes at both even and odd offsets, so swapped halves of a word
        // would show.
        for (uint32_t i = 0; i < CD_COOKED_SECTOR_BYTES; i += 97)
            ASSERT_EQ(f.m.mem.get8(pc::far_add(BUFFER, i)), pc::pattern_data_byte(150, i)) << int(method);
    }
}

// The drive splits its answer at the byte-count limit, so the extra bytes come
// as a data block where the status phase belongs.
TEST(SmallAnswers, MoreDataThanAskedFails) {
    pc::ide_faults extra;
    extra.answer_extra_bytes = 2;
    faulty f(extra);
    std::array<uint8_t, 36> inquiry{};
    drive_result res = drive_function_own(*f.d, DRIVEFN_INQUIRY, inquiry);
    EXPECT_TRUE(res.failed);
    EXPECT_EQ(res.status, DS_UNEXPECTED_PHASE);
    std::array<uint8_t, SENSE_BYTES> sense{};
    EXPECT_TRUE(drive_function_own(*f.d, DRIVEFN_REQUEST_SENSE, sense).failed);
}

TEST(SmallAnswers, TocLongerThanTheTableFailsWithoutOverrunningIt) {
    pc::ide_faults extra;
    // The normal table is 20 bytes, the 18 its length field counts plus the field itself, and 1000
    // more make 1020.
    extra.answer_extra_bytes = 1000;  // the drive offers 1020 bytes of table
    faulty f(extra);
    drive_unit& u = f.d->units[0];
    drive_result res = drive_function_own(*f.d, DRIVEFN_READ_TOC, u.toc);
    EXPECT_TRUE(res.failed);
    EXPECT_EQ(res.status, DS_TIMEOUT);
    std::array<uint8_t, SESSION_INFO_BYTES> session{};
    res = drive_function_own(*f.d, DRIVEFN_READ_SESSION_INFO, session);
    EXPECT_TRUE(res.failed);
}

// The driver waits for a packet interrupt that a polled drive never raises.
TEST(SmallAnswers, PacketInterruptThatNeverComesTimesOut) {
    pc::ide_settings s = cdtest::one_cdrom(0, 0, cdtest::test_iso());
    rig r(s);
    ASSERT_EQ(r.probe({{0, 0}}), 1);
    // This has to follow the probe, which sets the flag from the drive's real behaviour.
    r.d->units[0].interrupt_drq = 1;  // the driver thinks so; the drive is polled
    drive_result res = drive_function_entry(*r.d, DRIVEFN_TEST_UNIT_READY);
    EXPECT_TRUE(res.failed);
    EXPECT_EQ(res.status, DS_TIMEOUT);
}

// An interrupt-DRQ drive that asks for its packet and stays busy: only the short
// wait before the packet words stands between the driver and a hang.
TEST(SmallAnswers, DriveBusyAfterAskingForThePacketTimesOutUnsent) {
    pc::ide_settings s = cdtest::one_cdrom(1, 0, cdtest::test_iso(), true);
    s.channel[1].position[0].faults.packet_ready_busy = true;
    rig r(s);
    ASSERT_EQ(r.probe({{1, 0}}), 1);
    ASSERT_EQ(r.d->units[0].interrupt_drq, 1);
    uint32_t before = r.ticks();
    drive_result res = drive_function_entry(*r.d, DRIVEFN_TEST_UNIT_READY);
    uint32_t waited = r.ticks() - before;
    EXPECT_TRUE(res.failed);
    EXPECT_EQ(res.status, DS_TIMEOUT);
    // The short wait ends within three ticks, far from the 540 of an interrupt wait, so the bounds
    // also show which wait ran out.
    EXPECT_GE(waited, 1u);
    EXPECT_LE(waited, 3u);
    EXPECT_EQ(r.drive(1, 0).dev->pio_pos, 0u);  // no packet word went out
}

// MODE SELECT's list is 16 bytes; a drive that asks for more gets none of it.
TEST(DataOut, DriveAskingMoreThanTheListGetsNothing) {
    struct row {
        const char* name;
        int extra_bytes;
        bool failed;
        uint8_t status;
        size_t bytes_taken;
    };
    // The drive asks for 16, 18 and 2064 bytes. The driver does not send the 16 it has when more
    // is wanted, so the count is all or nothing.
    const row rows[] = {
        {"asks for the list", 0, false, DS_SUCCESS, 16},
        {"asks for one word more", 2, true, DS_TIMEOUT, 0},
        {"asks for a sector more", 2048, true, DS_TIMEOUT, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        pc::ide_faults faults;
        faults.parameter_list_extra_bytes = r.extra_bytes;
        faulty f(faults);
        pc::atapi_drive& drive = f.drive(1, 0);
        drive_result res = drive_function_entry(*f.d, DRIVEFN_SET_CD_PARAMETERS);
        EXPECT_EQ(res.failed, r.failed);
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(drive.dev->pio_pos, r.bytes_taken);
    }
}

}  // namespace

namespace {

TEST(DriveFunctions, DriveSelectIsRestoredOnlyOnAChannelWithTwoDevices) {
    pc::ide_settings s = cdtest::one_cdrom(0, 1, cdtest::test_iso());
    s.channel[0].position[0].kind = pc::ide_device_kind::disk;
    rig two(s);
    // The hard disk is no CD-ROM and gets no unit, yet it counts as a device on the channel, so
    // one drive is found and two devices are counted.
    ASSERT_EQ(two.probe({{0, 0}, {0, 1}}), 1);
    EXPECT_EQ(two.d->channel_device_count[0], 2);
    dos::outp(0x1F6, 0xA0);  // the BIOS left the hard disk selected
    EXPECT_FALSE(drive_function_entry(*two.d, DRIVEFN_TEST_UNIT_READY).failed);
    // Bit 4 is the position: 0 is the master, so the hard disk is selected again after the
    // function used the slave.
    EXPECT_EQ(dos::inp(0x1F6) & 0x10, 0x00);

    rig one(cdtest::one_cdrom(1, 1, cdtest::test_iso()));
    ASSERT_EQ(one.probe({{1, 1}}), 1);
    EXPECT_EQ(one.d->channel_device_count[1], 1);
    // The select now points at the empty master. With one device on the channel there is nothing
    // to give it back to, so the function leaves the slave selected.
    dos::outp(0x176, 0xA0);
    EXPECT_FALSE(drive_function_entry(*one.d, DRIVEFN_TEST_UNIT_READY).failed);
    EXPECT_EQ(dos::inp(0x176) & 0x10, 0x10);  // the drive stays selected
}

TEST(DriveFunctions, UnitAttentionForAResetMarksTheDiscButNotTheLatch) {
    rig r(cdtest::one_cdrom(1, 0, cdtest::test_iso()));
    ASSERT_EQ(r.probe({{1, 0}}), 1);
    driver& d = *r.d;
    ASSERT_FALSE(drive_function_entry(d, DRIVEFN_RESET).failed);
    // The flags are cleared after the reset, so the values checked below come from the unit
    // attention alone.
    d.units[0].disc_changed = 0;
    d.speed_media_changed = 0;
    drive_result res = drive_function_entry(d, DRIVEFN_TEST_UNIT_READY);
    EXPECT_EQ(res.status, DS_NOT_READY);
    // Code 0x29 reports a reset, not a new disc. The driver still treats the disc as changed, but
    // the latch, which code 0x28 sets, stays 0.
    EXPECT_EQ(d.sense_data[12], 0x29);
    EXPECT_EQ(d.units[0].media_change_latch, 0);
    EXPECT_EQ(d.units[0].disc_changed, 1);
    EXPECT_EQ(d.speed_media_changed, 1);
}

TEST(SectorReads, ThirtyTwoSectorsWriteAByteCountLimitOfZeroAndTheDriveCopes) {
    faulty f({});
    ASSERT_FALSE(drive_function_entry(*f.d, DRIVEFN_READ, 0, 100, 32, BUFFER).failed);
    // 32 sectors of 2048 bytes are 65536, one more than 16 bits can hold, so both bytes of the
    // limit come out as 0.
    EXPECT_EQ(f.d->task_file_image[3], 0);
    EXPECT_EQ(f.d->task_file_image[4], 0);
    EXPECT_EQ(f.d->sectors_done, 32);
    // Sector 131 is the last one and starts at offset 63488, so the read fills the 64 KB segment
    // exactly to its end.
    EXPECT_EQ(f.m.mem.get8(pc::far_add(BUFFER, 31 * 2048 + 5)), pc::pattern_data_byte(131, 5));
}

}  // namespace
