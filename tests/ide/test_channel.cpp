// The channel's interrupt rules, the 8259 under the driver's masking, the ATA
// hard disk, and the BIOS disk service driving it through IRQ 14.
#include "platform/bios/bios.h"
#include "platform/cdrom/image_maker.h"
#include "tests/ide/ide_host.h"

namespace {

using namespace pc;
using namespace ide_test;

// Follows an interrupt request from the device through the channel and the 8259s to a handler,
// first with CD-ROM drives and then with a hard disk. The CD-ROM tests get a request by sending a
// command the drive refuses, then change one thing and look at the line or at the number of
// interrupts delivered. The disk tests check the identify data by words and by strings, and
// finally let the BIOS service move a sector on a machine of its own.
struct channel_fixture : ::testing::Test {
    scratch_dir dir;
    std::string iso = dir.file("DATA.ISO");
    void SetUp() override { ASSERT_TRUE(make_iso_image(iso, 100)); }

    // Leaves INTRQ asserted: IDENTIFY DEVICE refused by the drive.
    static void raise_intrq(ide_host& h) {
        // The refusal raises the interrupt without a data phase to drain. The line stays up only
        // if the host's handler is masked or told to leave the status alone.
        h.out(ATA_COMMAND, ATA_CMD_IDENTIFY);
        ASSERT_TRUE(h.wait_not_busy());
    }
    // Bit 6 of the second 8259 is IRQ 14, so this serves channel 0 on its default line. It shows
    // the input level, not whether a request was delivered.
    static bool line(ide_host& h) { return h.m.pic->chip[1].lines & 0x40; }
};

TEST_F(channel_fixture, IntrqClearedByStatusReadAndNewCommandRaisedAgainOnReselect) {
    ide_settings s = ide_host::one_cdrom(iso);
    // A second drive, so that selecting the slave finds a device with no request of its own.
    s.channel[0].position[1].kind = ide_device_kind::cdrom;
    ide_host h(s);
    // The handler still counts and sends the EOIs, but without its status read the request stays
    // up for the test to examine.
    h.irqs.status_port = 0;  // the handler leaves the drive alone here
    h.select(IDE_MASTER);
    raise_intrq(h);
    EXPECT_TRUE(line(h));
    h.alt_status();
    EXPECT_TRUE(line(h)) << "the alternate status leaves it";
    h.select(IDE_SLAVE);
    EXPECT_FALSE(line(h)) << "only the selected device drives the line";
    h.select(IDE_MASTER);
    EXPECT_TRUE(line(h)) << "reselecting shows it again";
    h.in(ATA_STATUS);
    EXPECT_FALSE(line(h)) << "a status read clears it";

    // The status read above cleared the first request, so the device needs a new one before its
    // interrupt enable can be tried.
    raise_intrq(h);
    port_out(h.m, 0x3F6, CTL_NIEN);
    EXPECT_FALSE(line(h)) << "interrupts disabled on the device";
    // Enabling again must bring the line back: the disable hides the request and doesn't drop it.
    port_out(h.m, 0x3F6, 0);
    EXPECT_TRUE(line(h));
    h.out(ATA_COMMAND, ATA_CMD_IDENTIFY_PACKET);
    EXPECT_FALSE(line(h)) << "a new command clears it";
}

TEST_F(channel_fixture, RequestMaskedMeanwhileIsDeliveredOnlyIfStillAsserted) {
    struct {
        const char* name;
        void (*meanwhile)(ide_host&);
        // How often the handler must have run once the mask is lifted.
        int delivered;
    } cases[] = {
        {"still asserted", [](ide_host&) {}, 1},
        {"status read", [](ide_host& h) { h.in(ATA_STATUS); }, 0},
        {"new command", [](ide_host& h) { h.out(ATA_COMMAND, ATA_CMD_IDENTIFY_PACKET); }, 0},
        {"deselected", [](ide_host& h) { h.select(IDE_SLAVE); }, 0},
    };
    for (auto& c : cases) {
        ide_settings s = ide_host::one_cdrom(iso);
        s.channel[0].position[1].kind = ide_device_kind::cdrom;
        ide_host h(s);
        h.select(IDE_MASTER);
        // With bit 6 masked the handler can't run, so nothing acknowledges the request before the
        // row's action does.
        port_out(h.m, 0xA1, uint8_t(port_in(h.m, 0xA1) | 0x40));  // the driver masks IRQ 14
        raise_intrq(h);
        c.meanwhile(h);
        // The mask is lifted after the action, so a request that has been withdrawn by then must
        // not be delivered from an old latch.
        port_out(h.m, 0xA1, uint8_t(port_in(h.m, 0xA1) & ~0x40));
        platform_call(h.m);
        EXPECT_EQ(h.irqs.count, c.delivered) << c.name;
    }
}

TEST_F(channel_fixture, ChannelIrqIsASetting) {
    ide_settings s = ide_host::one_cdrom(iso, 1);
    // Moves the channel to a line of the first 8259. The host derives the vector (0x0D) and the
    // mask bit from this setting, so it must be set before construction.
    s.channel[1].irq = 5;
    ide_host h(s, 1);
    h.select(IDE_MASTER);
    raise_intrq(h);
    EXPECT_EQ(h.irqs.count, 1);
    EXPECT_TRUE(h.m.pic->chip[0].isr == 0 && (h.m.pic->chip[0].lines & 0x20) == 0) << "acknowledged, EOI sent";
}

struct disk_fixture : ::testing::Test {
    ide_settings s;
    // Only the kind is set; everything else about the disk keeps its default.
    disk_fixture() { s.channel[0].position[0].kind = ide_device_kind::disk; }
};

TEST_F(disk_fixture, DeviceResetIsAbortedAndIdentifyGives256Words) {
    ide_host h(s);
    h.select(IDE_MASTER);
    ASSERT_TRUE(h.wait_not_busy());
    // A disk refuses this command, where the CD-ROM drive carries it out.
    h.out(ATA_COMMAND, ATA_CMD_DEVICE_RESET);
    ASSERT_TRUE(h.wait_not_busy());
    EXPECT_EQ(h.irqs.count, 1);
    EXPECT_EQ(h.in(ATA_STATUS) & ST_ERR, ST_ERR);
    EXPECT_EQ(h.in(ATA_ERROR), ER_ABORTED);

    h.out(ATA_COMMAND, ATA_CMD_IDENTIFY);
    ASSERT_TRUE(h.wait_for([](uint8_t st) { return (st & (ST_BSY | ST_DRQ)) == ST_DRQ; }));
    // One interrupt for the refused reset and one for the identify block.
    EXPECT_EQ(h.irqs.count, 2);
    EXPECT_EQ(h.in(ATA_STATUS) & ST_ERR, 0);
    std::vector<uint16_t> words;
    // Twice the 256 words of the block, so the second half is read with no data left.
    for (int i = 0; i < 512; ++i) words.push_back(port_inw(h.m, 0x1F0));  // a driver drains 512
    EXPECT_EQ(words[0], 0x0040);
    EXPECT_EQ(words[6], 63);
    EXPECT_EQ(words[300], 0xFFFF) << "past the data the port floats";
    EXPECT_EQ(h.in(ATA_STATUS) & (ST_DRQ | ST_BSY | ST_ERR), 0);
    EXPECT_NE(h.in(ATA_CYLINDER_HIGH), ATAPI_SIGNATURE_HIGH) << "no ATAPI signature";
}

// String reads of the data port (one block, or pieces, or running past the
// data) give what word reads give, and end the data phase the same way.
TEST_F(disk_fixture, StringReadsOfTheDataPortMatchWordReads) {
    // Leaves the drive with its block ready and no word read, the common starting point for each
    // way of reading.
    auto identify = [&](ide_host& h) {
        h.select(IDE_MASTER);
        EXPECT_TRUE(h.wait_not_busy());
        h.out(ATA_COMMAND, ATA_CMD_IDENTIFY);
        EXPECT_TRUE(h.wait_for([](uint8_t st) { return (st & (ST_BSY | ST_DRQ)) == ST_DRQ; }));
    };
    std::vector<uint16_t> by_word;
    {
        ide_host h(s);
        identify(h);
        // 300 words are the 256 of the block and 44 past its end.
        for (int i = 0; i < 300; ++i) by_word.push_back(port_inw(h.m, 0x1F0));
    }
    // Every split adds up to 300. They end on the block's boundary, inside it or past it; in the
    // last one, the string of 2 takes the final data word and the first one beyond.
    const std::vector<std::vector<size_t>> splits = {{300}, {256, 44}, {1, 255, 44}, {100, 200}, {255, 2, 43}};
    for (const auto& pieces : splits) {
        ide_host h(s);
        identify(h);
        std::vector<uint16_t> words(300);
        size_t at = 0;
        for (size_t n : pieces) {
            port_inw_block(h.m, 0x1F0, words.data() + at, n);
            at += n;
        }
        EXPECT_EQ(words, by_word) << "first piece " << pieces[0];
        EXPECT_EQ(h.in(ATA_STATUS) & (ST_DRQ | ST_BSY | ST_ERR), 0) << "first piece " << pieces[0];
    }
}

TEST_F(disk_fixture, BiosDiskServiceRunsThroughIrq14) {
    // Not an ide_host, because its counting handler would take the IRQ 14 vector that the BIOS
    // needs here.
    machine m;
    bios_settings b;
    attach_pc_chipset_and_bios(m, b);
    ASSERT_TRUE(attach_ide(m, s).ok);
    // Write a sector, read it back elsewhere: both go through the task file and IRQ 14.
    far_addr buf = make_far(0x2000, 0);
    for (int i = 0; i < 512; ++i) m.mem.put8(far_add(buf, uint32_t(i)), uint8_t(i * 3));
    cpu_regs r;
    r.ax = 0x0301;  // write 1 sector
    r.cx = 0x0001;  // cylinder 0, sector 1
    r.dx = 0x0080;  // head 0, drive 80h
    r.es = 0x2000;
    r.bx = 0;
    software_int(m, 0x13, r);
    EXPECT_FALSE(r.carry()) << int(r.ah());
    // Clears the registers left by the write, which also puts BX back to 0 for the read buffer at
    // 3000:0000.
    r = cpu_regs{};
    r.ax = 0x0201;
    r.cx = 0x0001;
    r.dx = 0x0080;
    r.es = 0x3000;
    software_int(m, 0x13, r);
    EXPECT_FALSE(r.carry()) << int(r.ah());
    // The buffers are in different segments, so the value can only have come by way of the disk:
    // 100 * 3 = 300, which is 44 in a byte.
    EXPECT_EQ(m.mem.get8(make_far(0x3000, 100)), uint8_t(300));
    EXPECT_EQ(m.mem.rd8(BDA_DISK_INT_FLAG) & 0x80, 0) << "the service took the flag";

    r = cpu_regs{};
    // AH = 0 is the disk reset function.
    r.ax = 0x0001;  // what the set-up program asks before the restart
    r.dx = 0x0080;
    software_int(m, 0x13, r);
    EXPECT_FALSE(r.carry());

    // IRQ 14 with nobody waiting: the BIOS handler flags it and ends with EOI.
    port_out(m, 0x1F7, ATA_CMD_RECALIBRATE);
    run_for(m, NS_PER_MS);
    // No service call was waiting to take the flag, so bit 7 stays set after the handler has run.
    EXPECT_EQ(m.mem.rd8(BDA_DISK_INT_FLAG) & 0x80, 0x80);
    EXPECT_EQ(m.pic->chip[1].isr, 0);
}

}  // namespace
