// The ATAPI drive through the task file: signature, identify, the packet
// protocol and the command set against the answers the standard gives.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/cdrom/image_maker.h"
#include "tests/ide/ide_host.h"

namespace {

using namespace pc;
using namespace ide_test;

// Checks a CD-ROM drive at register level against an image of 1000 patterned sectors, which is
// made anew for each test. Most tests let the host run whole packets and then compare blocks,
// bytes, interrupt counts and sense data; those that must stop in mid-command write the registers
// themselves. Sense data belongs to the last failure, so it is fetched right after the command
// under test. The string tests run the same transfer twice on fresh machines, by words and by
// strings, and demand identical results down to the clock.
struct atapi_fixture : ::testing::Test {
    scratch_dir dir;
    std::string iso = dir.file("DATA.ISO");
    void SetUp() override { ASSERT_TRUE(make_iso_image(iso, 1000)); }
};

// The registers are read before any command runs, because a packet would overwrite the cylinder
// registers that hold the signature.
TEST_F(atapi_fixture, PowerOnShowsSignatureAndStatusZero) {
    ide_host h(ide_host::one_cdrom(iso));
    h.select(IDE_MASTER);
    EXPECT_EQ(h.in(ATA_STATUS), 0x00);
    EXPECT_EQ(h.in(ATA_CYLINDER_LOW), ATAPI_SIGNATURE_LOW);
    EXPECT_EQ(h.in(ATA_CYLINDER_HIGH), ATAPI_SIGNATURE_HIGH);
    // The empty slave position floats, but the select register reads back.
    h.select(IDE_SLAVE);
    EXPECT_EQ(h.in(ATA_DEVICE_HEAD), 0xB0);
    EXPECT_EQ(h.in(ATA_STATUS), 0xFF);
    EXPECT_EQ(h.in(ATA_CYLINDER_LOW), 0xFF);
    // A channel with no device answers nothing.
    EXPECT_EQ(port_in(h.m, 0x177), 0xFF);
}

TEST_F(atapi_fixture, IdentifyDeviceIsAbortedWithSignatureAndInterrupt) {
    ide_host h(ide_host::one_cdrom(iso));
    h.select(IDE_MASTER);
    // Zeroed first, so that the signature found below was written by the aborted command and isn't
    // left from power-on.
    h.out(ATA_CYLINDER_LOW, 0);
    h.out(ATA_CYLINDER_HIGH, 0);
    h.out(ATA_COMMAND, ATA_CMD_IDENTIFY);
    ASSERT_TRUE(h.wait_not_busy());
    EXPECT_EQ(h.irqs.count, 1);
    // The interrupt handler has read the status once already; ERR must still be there for this
    // second read.
    EXPECT_EQ(h.in(ATA_STATUS) & ST_ERR, ST_ERR);
    EXPECT_EQ(h.in(ATA_ERROR) & ER_ABORTED, ER_ABORTED);
    EXPECT_EQ(h.in(ATA_CYLINDER_LOW), ATAPI_SIGNATURE_LOW);
    EXPECT_EQ(h.in(ATA_CYLINDER_HIGH), ATAPI_SIGNATURE_HIGH);
}

TEST_F(atapi_fixture, IdentifyPacketDeviceWordZeroByDrqKind) {
    struct {
        bool interrupt_drq;
        uint16_t word0;
    } cases[] = {{false, 0x8580}, {true, 0xA085}};
    for (auto c : cases) {
        ide_settings s = ide_host::one_cdrom(iso);
        s.channel[0].position[0].interrupt_drq = c.interrupt_drq;
        ide_host h(s);
        h.select(IDE_MASTER);
        h.out(ATA_COMMAND, ATA_CMD_IDENTIFY_PACKET);
        ASSERT_TRUE(h.wait_for([](uint8_t st) { return (st & (ST_BSY | ST_DRQ)) == ST_DRQ; }));
        // Counted before the data is read: this is the interrupt that announces the block.
        EXPECT_EQ(h.irqs.count, 1);
        std::vector<uint16_t> words;
        // Reads exactly one block, so the DRQ check below shows that the last word ended the data
        // phase.
        for (int i = 0; i < 256; ++i) words.push_back(port_inw(h.m, 0x1F0));
        EXPECT_EQ(words[0], c.word0) << "interrupt_drq " << c.interrupt_drq;
        EXPECT_EQ(h.alt_status() & ST_DRQ, 0) << "one block of 256 words";
        // Model text, first character in the high byte.
        EXPECT_EQ(char(words[27] >> 8), 'P');
    }
}

TEST_F(atapi_fixture, DeviceResetEndsWithStatusZeroAndSignature) {
    ide_host h(ide_host::one_cdrom(iso));
    // Uses up the power-on attention, so that the one found at the end can only come from the
    // reset.
    h.settle();
    h.select(IDE_MASTER);
    // Spoils the low half of the signature, so that the check below proves the reset restored it.
    h.out(ATA_CYLINDER_LOW, 0x00);
    h.out(ATA_COMMAND, ATA_CMD_DEVICE_RESET);
    // Looked at with no poll in between, to catch the drive while it is still busy.
    EXPECT_EQ(h.alt_status() & ST_BSY, ST_BSY);
    // All four high status bits must drop, not just BSY.
    ASSERT_TRUE(h.wait_for([](uint8_t st) { return (st & 0xF0) == 0; }));
    EXPECT_EQ(h.in(ATA_STATUS), 0x00);
    EXPECT_EQ(h.in(ATA_CYLINDER_LOW), ATAPI_SIGNATURE_LOW);
    EXPECT_EQ(h.in(ATA_CYLINDER_HIGH), ATAPI_SIGNATURE_HIGH);
    // A reset is a unit attention for the next command.
    EXPECT_EQ(h.sense(), (sense_data{SK_UNIT_ATTENTION, ASC_RESET_OCCURRED, 0}));
}

TEST_F(atapi_fixture, PacketPhasesRaiseAnInterruptEach) {
    ide_host h(ide_host::one_cdrom(iso));
    h.settle();
    // 36 bytes fit under packet()'s default limit of 0xFFFE, so there is one data block and thus
    // one data interrupt.
    packet_result r = h.packet({INQUIRY, 0, 0, 0, 36});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.blocks, (std::vector<size_t>{36}));
    EXPECT_EQ(r.interrupts, 2) << "a polled drive interrupts at the data block and the status phase";

    ide_settings s = ide_host::one_cdrom(iso);
    // Set before the host is built, because its constructor attaches the drive from these
    // settings.
    s.channel[0].position[0].interrupt_drq = true;
    ide_host hi(s);
    hi.settle();
    r = hi.packet({INQUIRY, 0, 0, 0, 36});
    EXPECT_EQ(r.interrupts, 3) << "an interrupt-DRQ drive also interrupts for the packet";
}

TEST_F(atapi_fixture, InquiryAnswer) {
    ide_host h(ide_host::one_cdrom(iso));
    packet_result r = h.packet({INQUIRY, 0, 0, 0, 36});
    ASSERT_TRUE(r.ok()) << "INQUIRY runs with the power-on unit attention pending";
    ASSERT_EQ(r.data.size(), 36u);
    EXPECT_EQ(r.data[0], 0x05);
    EXPECT_EQ(r.data[1], 0x80);
    // The additional length counts the bytes after byte 4: 36 - 5 = 31.
    EXPECT_EQ(r.data[4], 31);
    // The vendor field is eight characters wide, so the five letters are padded with three spaces.
    EXPECT_EQ(std::string(r.data.begin() + 8, r.data.begin() + 16), "PCSIM   ");
    EXPECT_EQ(std::string(r.data.begin() + 32, r.data.begin() + 36), "1.00");
}

TEST_F(atapi_fixture, UnitAttentionIsReportedOnce) {
    ide_host h(ide_host::one_cdrom(iso));
    // Waits as settle() does but without its TEST UNIT READY, which would take the attention this
    // test looks for.
    run_for(h.m, 3 * NS_PER_S);
    packet_result r = h.packet({TEST_UNIT_READY});
    EXPECT_EQ(r.sense_key(), SK_UNIT_ATTENTION) << "power-on";
    EXPECT_EQ(h.sense(), (sense_data{SK_UNIT_ATTENTION, ASC_RESET_OCCURRED, 0}));
    EXPECT_TRUE(h.packet({TEST_UNIT_READY}).ok());

    // Raises a second attention with a different cause, so the sense code below tells it from the
    // power-on one.
    cdrom_set_unit_attention(h.drive());
    EXPECT_TRUE(h.packet({INQUIRY, 0, 0, 0, 36}).ok()) << "INQUIRY leaves it pending";
    r = h.packet({TEST_UNIT_READY});
    EXPECT_EQ(r.sense_key(), SK_UNIT_ATTENTION);
    EXPECT_EQ(h.sense(), (sense_data{SK_UNIT_ATTENTION, ASC_MEDIUM_CHANGED, 0}));
    EXPECT_TRUE(h.packet({TEST_UNIT_READY}).ok());
    // The earlier REQUEST SENSE used up the data and the command since then succeeded, so the
    // default, empty sense comes back.
    EXPECT_EQ(h.sense(), (sense_data{})) << "nothing left";
}

TEST_F(atapi_fixture, NotReadyConditions) {
    scratch_dir d2;
    // Each row puts the drive into one state and names the full sense it must give; the last value
    // tells apart cases that share a code, such as an open tray and an empty closed one.
    struct {
        const char* name;
        void (*arrange)(atapi_drive&);
        sense_data want;
    } cases[] = {
        {"tray open", [](atapi_drive& d) { cdrom_open_tray(d); }, {SK_NOT_READY, ASC_MEDIUM_NOT_PRESENT, 0x02}},
        {"no disc", [](atapi_drive& d) { cdrom_remove_disc(d); }, {SK_NOT_READY, ASC_MEDIUM_NOT_PRESENT, 0x01}},
        {"unreadable", [](atapi_drive& d) { cdrom_set_medium_unreadable(d, true); },
         {SK_NOT_READY, ASC_INCOMPATIBLE_MEDIUM, 0x02}},
    };
    for (auto& c : cases) {
        ide_host h(ide_host::one_cdrom(iso));
        // Comes before the state is arranged; otherwise the power-on attention would be reported
        // in place of the not-ready condition.
        h.settle();
        c.arrange(h.drive());
        // LBA 20 is well inside the image, so only the drive's state can make this read fail.
        packet_result r = h.packet(read10(20, 1), 0x800);
        EXPECT_EQ(r.sense_key(), SK_NOT_READY) << c.name;
        EXPECT_TRUE(r.data.empty()) << c.name;
        EXPECT_EQ(h.sense(), c.want) << c.name;
    }
}

TEST_F(atapi_fixture, SpinUpAfterATrayCycleIsBecomingReadyThenReads) {
    ide_host h(ide_host::one_cdrom(iso));
    h.packet({TEST_UNIT_READY});  // the power-on attention
    EXPECT_TRUE(h.packet({TEST_UNIT_READY}).ok()) << "spun up during the power-on self test";
    cdrom_open_tray(h.drive());
    cdrom_close_tray(h.drive());
    // Taken right after the tray closes, so that the difference measured below covers the whole
    // spin-up.
    sim_ns closed = h.m.clock.now;
    // The attention takes precedence over the not-ready condition, so it has to be used up before
    // the next command can show the spin-up.
    h.packet({TEST_UNIT_READY});  // the medium change
    EXPECT_EQ(h.packet({TEST_UNIT_READY}).sense_key(), SK_NOT_READY);
    EXPECT_EQ(h.sense(), (sense_data{SK_NOT_READY, ASC_BECOMING_READY, 0x01}));
    // A read waits for the spindle instead of failing.
    packet_result r = h.packet(read10(20, 1), 0x800);
    EXPECT_TRUE(r.ok());
    // The clock proves that the read succeeded by waiting: it can't have finished sooner than the
    // spin-up takes.
    EXPECT_GE(h.m.clock.now - closed, DEFAULT_SPIN_UP_NS);
}

TEST_F(atapi_fixture, ReadTenSendsOneSectorPerBlockWhateverTheLimit) {
    // Takes in limits below a sector, an odd one, an exact fit, room for two sectors, and both
    // extremes. A fresh host per limit keeps the runs independent.
    for (uint16_t limit : {0x0000, 0x0200, 0x07FF, 0x0800, 0x1000, 0xFFFE, 0xFFFF}) {
        ide_host h(ide_host::one_cdrom(iso));
        h.settle();
        packet_result r = h.packet(read10(100, 3), limit);
        ASSERT_TRUE(r.ok()) << "limit " << limit;
        EXPECT_EQ(r.blocks, (std::vector<size_t>{0x800, 0x800, 0x800})) << "limit " << limit;
        EXPECT_EQ(r.interrupts, 4) << "three blocks and the status";
        ASSERT_EQ(r.data.size(), 3u * 2048);
        // Maps the byte index back to a sector and an offset: byte 2048 is byte 0 of LBA 101. It
        // stops at the first mismatch to avoid thousands of failures.
        for (uint32_t i = 0; i < r.data.size(); ++i)
            if (r.data[i] != pattern_data_byte(100 + i / 2048, i % 2048)) {
                ADD_FAILURE() << "byte " << i << " limit " << limit;
                break;
            }
    }
}

TEST_F(atapi_fixture, ReadErrorsAndEmptyRead) {
    ide_host h(ide_host::one_cdrom(iso));
    h.settle();
    // LBA 999 is the last of the 1000 sectors, so the first sector asked for exists and the second
    // is past the end.
    packet_result r = h.packet(read10(999, 2), 0x1000);
    EXPECT_EQ(r.sense_key(), SK_ILLEGAL_REQUEST);
    EXPECT_EQ(h.sense().asc, ASC_LBA_OUT_OF_RANGE);
    // A count of zero is a valid request for nothing, not an error, and the limit of 0 doesn't
    // matter because no block is sent.
    r = h.packet(read10(5, 0), 0);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.blocks.empty()) << "length 0 goes straight to status";
    r = h.packet({0xFF});
    EXPECT_EQ(h.sense(), (sense_data{SK_ILLEGAL_REQUEST, ASC_INVALID_OPCODE, 0}));
}

// The host cannot read the image where a sector lies (a directory behind the
// image's descriptor): the drive's medium error, never bytes.
TEST_F(atapi_fixture, AHostReadErrorIsTheDrivesMediumError) {
    for (uint8_t opcode : {uint8_t(0x28), uint8_t(0xBE)}) {  // READ(10), READ CD
        ide_host h(ide_host::one_cdrom(iso));
        h.settle();
        // A directory can be opened, but read() on it fails, which gives a host error without
        // damaging the image.
        int dir_fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dir_fd, 0);
        // Swaps the descriptor beneath each open stream. The drive keeps its disc and its idea of
        // the size, so it accepts the address and fails only when it fetches the sector.
        for (auto& f : h.drive().disc->files) ASSERT_GE(::dup2(dir_fd, fileno(f.get())), 0);
        ::close(dir_fd);
        std::vector<uint8_t> cdb = read10(20, 1);
        // READ CD has a three-byte count: LBA 20 is in bytes 2 to 5 and 1 sector in bytes 6 to 8.
        if (opcode == 0xBE) cdb = {0xBE, 0, 0, 0, 0, 20, 0, 0, 1, 0x10, 0, 0};  // user data
        packet_result r = h.packet(cdb, 0x800);
        EXPECT_EQ(r.sense_key(), SK_MEDIUM_ERROR) << int(opcode);
        EXPECT_EQ(h.sense().asc, ASC_UNRECOVERED_READ_ERROR) << int(opcode);
        EXPECT_TRUE(r.data.empty()) << int(opcode);
    }
}

TEST_F(atapi_fixture, DiscTakenOutDuringAReadEndsItNotReady) {
    ide_host h(ide_host::one_cdrom(iso));
    h.settle();
    // The sequence is written out here because packet() would run the command to its end, and the
    // disc has to go in the middle. The limit is 0x0800, one sector.
    h.out(ATA_CYLINDER_LOW, 0x00);
    h.out(ATA_CYLINDER_HIGH, 0x08);
    h.out(ATA_COMMAND, ATA_CMD_PACKET);
    ASSERT_TRUE(h.wait_for([](uint8_t st) { return (st & (ST_BSY | ST_DRQ)) == ST_DRQ; }));
    std::vector<uint8_t> cdb = read10(10, 5);
    cdb.resize(12, 0);
    for (int i = 0; i < 12; i += 2) port_outw(h.m, 0x1F0, uint16_t(cdb[size_t(i)] | (cdb[size_t(i + 1)] << 8)));
    ASSERT_TRUE(h.wait_for([](uint8_t st) { return (st & (ST_BSY | ST_DRQ)) == ST_DRQ; }));
    // 1024 words drain the first of five blocks, so four sectors are still owed when the disc
    // goes.
    for (int i = 0; i < 1024; ++i) port_inw(h.m, 0x1F0);
    cdrom_remove_disc(h.drive());
    // DRQ must be clear as well as BSY: the drive has to go to the status phase and not offer
    // another block.
    ASSERT_TRUE(h.wait_for([](uint8_t st) { return !(st & (ST_BSY | ST_DRQ)); }));
    EXPECT_EQ(h.in(ATA_SECTOR_COUNT), IR_STATUS);
    EXPECT_EQ(h.in(ATA_STATUS) & ST_ERR, ST_ERR);
    EXPECT_EQ(h.sense(), (sense_data{SK_NOT_READY, ASC_MEDIUM_NOT_PRESENT, ASCQ_TRAY_CLOSED}));
}

TEST_F(atapi_fixture, ReadCdRawSectorCarriesHeaderAndEcc) {
    ide_host h(ide_host::one_cdrom(iso));
    h.settle();
    // READ CD: any type, LBA 40, 2 sectors, sync + headers + user data + EDC/ECC.
    packet_result r = h.packet({READ_CD, 0, 0, 0, 0, 40, 0, 0, 2, 0xF8, 0}, 0x1260);
    ASSERT_TRUE(r.ok());
    // A raw sector is 0x930 = 2352 bytes, and the limit of 0x1260 has room for two; they still
    // come as one block each.
    EXPECT_EQ(r.blocks, (std::vector<size_t>{0x930, 0x930}));
    std::vector<uint8_t> user(2048), want(2352);
    // The second sector is the one compared, LBA 41 at offset 2352, which also shows that the
    // address in the header advances.
    for (uint32_t i = 0; i < 2048; ++i) user[i] = pattern_data_byte(41, i);
    build_mode1_sector(41, user, want);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), r.data.begin() + 2352));
    // Disc time starts 150 frames before LBA 0, at 75 frames a second: 41 + 150 = 191 frames, or 2
    // seconds and 41 frames.
    EXPECT_EQ(r.data[2352 + 12], 0x00);  // 00:02:41 in BCD
    EXPECT_EQ(r.data[2352 + 13], 0x02);
    EXPECT_EQ(r.data[2352 + 14], 0x41);
    EXPECT_EQ(r.data[2352 + 15], 0x01);
}

// Each field a READ CD selects is its own slice of the raw sector, in order.
TEST_F(atapi_fixture, ReadCdFieldSelectionsAreSlicesOfTheRawSector) {
    ide_host h(ide_host::one_cdrom(iso));
    h.settle();
    std::vector<uint8_t> user(2048), raw(2352);
    // The expected raw sector is built once, from the pattern for LBA 40, and every row below is
    // cut from it.
    for (uint32_t i = 0; i < 2048; ++i) user[i] = pattern_data_byte(40, i);
    build_mode1_sector(40, user, raw);
    struct row {
        uint8_t fields;
        std::vector<std::pair<size_t, size_t>> slices;  // offset, length within the raw sector
    };
    // The parts add up to the raw sector: 12 + 4 + 2048 + 288 = 2352. The last row leaves out the
    // header, so its answer joins two slices across the four bytes at offset 12.
    const row rows[] = {
        {0x80, {{0, 12}}},                  // sync
        {0x20, {{12, 4}}},                  // header
        {0x10, {{16, 2048}}},               // user data
        {0x08, {{2064, 288}}},              // EDC/ECC
        {0xA0, {{0, 16}}},                  // sync and header
        {0x30, {{12, 2052}}},               // header and user data
        {0x98, {{0, 12}, {16, 2336}}},      // sync, then user data and EDC/ECC
    };
    for (const row& r : rows) {
        packet_result got = h.packet({READ_CD, 0, 0, 0, 0, 40, 0, 0, 1, r.fields, 0}, 0x1000);
        ASSERT_TRUE(got.ok()) << int(r.fields);
        std::vector<uint8_t> want;
        // Slices are appended in sector order with no filler for the fields left out.
        for (auto [from, n] : r.slices) want.insert(want.end(), raw.begin() + long(from), raw.begin() + long(from + n));
        EXPECT_EQ(got.data, want) << "fields " << int(r.fields);
    }
}

TEST_F(atapi_fixture, SmallAnswersHonourTheByteCountLimit) {
    ide_host h(ide_host::one_cdrom(iso));
    h.settle();
    packet_result r = h.packet({INQUIRY, 0, 0, 0, 36}, 16);
    // The limit splits 36 bytes into 16 + 16 + 4. Unlike sector reads, these answers follow the
    // limit.
    EXPECT_EQ(r.blocks, (std::vector<size_t>{16, 16, 4}));
    EXPECT_EQ(r.data.size(), 36u);
    r = h.packet({REQUEST_SENSE, 0, 0, 0, 18}, 0x800);
    EXPECT_EQ(r.blocks, (std::vector<size_t>{18}));
    EXPECT_EQ(r.data[0], 0x70);
    // The additional length counts what follows byte 7: 18 - 8 = 10.
    EXPECT_EQ(r.data[7], 10);
}

// Data-port strings against word accesses, on a drive fast enough to post its
// next block 20 us after the last: the same words, clock and interrupts.
struct string_fixture : atapi_fixture {
    static constexpr uint32_t LBA = 40;
    // Three sectors are 3 * 1024 = 3072 words. The other 228 are read while no data is ready, so
    // the gaps between blocks and the end of the command fall inside the comparison.
    static constexpr size_t READ_WORDS = 3300;  // three sectors, the gaps and the status phase

    ide_settings fast() const {
        ide_settings s = ide_host::one_cdrom(iso);
        s.channel[0].position[0].mechanics.max_speed_kbs = 60000;
        return s;
    }

    // PACKET, and the drive ready for the packet's words.
    static void start_packet(ide_host& h) {
        // Settling first keeps the power-on attention from failing the read that follows.
        h.settle();
        h.out(ATA_CYLINDER_LOW, 0x00);
        h.out(ATA_CYLINDER_HIGH, 0x08);
        h.out(ATA_COMMAND, ATA_CMD_PACKET);
        ASSERT_TRUE(h.wait_for([](uint8_t st) { return (st & (ST_BSY | ST_DRQ)) == ST_DRQ; }));
    }

    // The first six words are the READ(10) packet for three sectors; the extra ones are filler
    // written after the drive has its packet.
    static std::vector<uint16_t> packet_words(size_t extra) {
        std::vector<uint8_t> cdb = read10(LBA, 3);
        cdb.resize(12, 0);
        std::vector<uint16_t> w;
        for (size_t i = 0; i < 12; i += 2) w.push_back(uint16_t(cdb[i] | (cdb[i + 1] << 8)));
        w.resize(w.size() + extra, 0x5A5A);
        return w;
    }

    // What the host sees: the words read, the time they took and the
    // interrupts taken meanwhile.
    struct seen {
        std::vector<uint16_t> words;
        sim_ns took = 0;
        int interrupts = 0;
    };

    static void expect_same(const seen& a, const seen& b, const char* name) {
        // Time is compared exactly, with no tolerance: a string has to cost the same simulated
        // time as its words one by one.
        EXPECT_EQ(a.words, b.words) << name;
        EXPECT_EQ(a.took, b.took) << name;
        EXPECT_EQ(a.interrupts, b.interrupts) << name;
    }

    // Reads READ_WORDS words in strings of the given lengths (none: word by word).
    static seen read_words(ide_host& h, const std::vector<size_t>& strings) {
        seen r;
        // Sized up front because the block reads write straight into it. The string lengths must
        // add up to READ_WORDS: a larger sum would write past the end, a smaller one leave zeros.
        r.words.resize(READ_WORDS);
        sim_ns t0 = h.m.clock.now;
        int irq0 = h.irqs.count;
        if (strings.empty()) {
            for (auto& w : r.words) w = port_inw(h.m, h.base);
        } else {
            size_t at = 0;
            for (size_t n : strings) {
                port_inw_block(h.m, h.base, r.words.data() + at, n);
                at += n;
            }
        }
        r.took = h.m.clock.now - t0;
        r.interrupts = h.irqs.count - irq0;
        return r;
    }
};

TEST_F(string_fixture, AStringReadAcrossBlockEndsEqualsWordReads) {
    struct read_case {
        const char* name;
        bool interrupts_enabled;
        // Lengths add up to 3300 in every row. In the split row, 1000 stops 24 words short of the
        // first block's end and the next 30 run 6 words past it.
        std::vector<size_t> strings;
    } cases[] = {
        {"one string", true, {READ_WORDS}},
        {"strings ending inside blocks and gaps", true, {1000, 30, 1100, 1, 1169}},
        {"interrupts disabled", false, {READ_WORDS}},
    };
    for (const auto& c : cases) {
        seen by[2];
        // Pass 0 reads word by word and is the reference; pass 1 uses the strings. Both start from
        // a new machine, so their clocks can be compared.
        for (int strings = 0; strings < 2; ++strings) {
            ide_host h(fast());
            start_packet(h);
            for (uint16_t w : packet_words(0)) port_outw(h.m, h.base, w);
            ASSERT_TRUE(h.wait_for([](uint8_t st) { return (st & (ST_BSY | ST_DRQ)) == ST_DRQ; }));
            // Switched only after the first block is ready, so both passes reach this point in the
            // same way.
            h.m.interrupts_enabled = c.interrupts_enabled;
            by[strings] = read_words(h, strings ? c.strings : std::vector<size_t>{});
        }
        expect_same(by[1], by[0], c.name);
        // The first block's interrupt came before the count started, so of three blocks and a
        // status phase three interrupts remain.
        EXPECT_EQ(by[0].interrupts, c.interrupts_enabled ? 3 : 0) << c.name << ": two blocks and the status";
        std::vector<uint16_t> last(1024);
        for (size_t i = 0; i < last.size(); ++i)
            last[i] = uint16_t(pattern_data_byte(LBA + 2, uint32_t(2 * i)) | (pattern_data_byte(LBA + 2, uint32_t(2 * i + 1)) << 8));
        // The sector is searched for because the words read in the gaps shift its position.
        // Finding it shows that the strings got through all three blocks, and that the two passes
        // didn't merely agree on empty reads.
        EXPECT_NE(std::search(by[1].words.begin(), by[1].words.end(), last.begin(), last.end()), by[1].words.end())
            << c.name << ": the third sector was read";
    }
}

// The packet as one string, in pieces, or with words past its end that the
// drive ignores: the same clock and the same read after it.
TEST_F(string_fixture, AStringWriteEqualsWordWrites) {
    struct write_case {
        const char* name;
        size_t extra;
        // Lengths add up to the six packet words plus extra, as the block writes walk through that
        // same vector.
        std::vector<size_t> strings;
    } cases[] = {
        {"one string", 0, {6}},
        {"pieces", 0, {1, 5}},
        {"past the packet", 4, {10}},
    };
    for (const auto& c : cases) {
        seen by[2];
        for (int strings = 0; strings < 2; ++strings) {
            ide_host h(fast());
            start_packet(h);
            std::vector<uint16_t> w = packet_words(c.extra);
            // Starts before the first packet word, so that any time the writes cost is measured.
            sim_ns t0 = h.m.clock.now;
            if (!strings) {
                for (uint16_t x : w) port_outw(h.m, h.base, x);
            } else {
                size_t at = 0;
                for (size_t n : c.strings) {
                    port_outw_block(h.m, h.base, w.data() + at, n);
                    at += n;
                }
            }
            // Kept apart and added to the read time below, so took covers the writing and the
            // reading but not the wait between them.
            sim_ns wrote = h.m.clock.now - t0;
            ASSERT_TRUE(h.wait_for([](uint8_t st) { return (st & (ST_BSY | ST_DRQ)) == ST_DRQ; })) << c.name;
            by[strings] = read_words(h, {});
            by[strings].took += wrote;
        }
        expect_same(by[1], by[0], c.name);
        // The low byte of the first word is the sector's first byte, so the packet arrived intact
        // even with filler behind it.
        EXPECT_EQ(uint8_t(by[1].words[0]), pattern_data_byte(LBA, 0)) << c.name;
    }
}

}  // namespace
