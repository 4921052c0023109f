// The CD-ROM extensions: options, drive letters, and the INT 2Fh functions
// answered through the kit's driver on a machine with a CD-ROM drive.
#include <gtest/gtest.h>

#include "platform/dosrt/dos.h"
#include "tests/cdlib/cd_rig.h"

namespace {

using cdtest::cd_rig;
using dos::far_addr;

// Follows the CD-ROM extensions from switch parsing through installation to the INT 2Fh calls a
// program makes. The call tests run against an ISO image written afresh for each test, which
// cd_rig puts in the drive of a ready machine. call() takes no machine, so a rig or test machine
// has to be set up before it is used. The last two tests do without the rig and install the
// extensions themselves, to control which drivers and drive letters exist.
struct option_case {
    std::vector<std::string> args;
    bool ok;
    const char* fault;  // in the error when refused
};

TEST(mscdex_options, SwitchesAreReadAndBadOnesNamed) {
    // A driver name is the one thing that must be given, so leaving out /D: is reported as a fault
    // in /D: itself. Repeating /D: is allowed and names a further driver. TOOLONGNAME fails
    // because its 11 characters don't fit the 8 of a device name.
    const option_case cases[] = {
        {{"/D:MSCD001", "/M:12", "/L:E", "/V"}, true, ""},
        {{"/d:mscd001", "/l:g"}, true, ""},
        {{"/D:MSCD001", "/D:MSCD002"}, true, ""},
        {{"/M:12", "/L:E"}, false, "/D:"},
        {{"/D:"}, false, "/D:"},
        {{"/D:TOOLONGNAME"}, false, "/D:TOOLONGNAME"},
        {{"/D:MSCD001", "/L:EF"}, false, "/L:EF"},
        {{"/D:MSCD001", "/L:5"}, false, "/L:5"},
        {{"/D:MSCD001", "/M:x"}, false, "/M:x"},
        {{"/D:MSCD001", "/Q"}, false, "/Q"},
    };
    for (const option_case& c : cases) {
        pc::mscdex_options o;
        std::string error;
        std::string name = c.args.empty() ? "" : c.args.back();
        EXPECT_EQ(pc::mscdex_parse_options(c.args, o, error), c.ok) << name;
        if (!c.ok) {
            // Only the offending switch is looked for, so the rest of the message can be reworded
            // freely.
            EXPECT_NE(error.find(c.fault), std::string::npos) << name << ": " << error;
        }
    }
    pc::mscdex_options o;
    std::string error;
    // Lower-case switches and values are given here to show that the device name and drive letter
    // are stored in upper case.
    ASSERT_TRUE(pc::mscdex_parse_options({"/d:mscd001", "/l:g", "/m:12", "/v"}, o, error));
    EXPECT_EQ(o.device_names, std::vector<std::string>{"MSCD001"});
    EXPECT_EQ(o.first_letter, 'G');
    EXPECT_EQ(o.buffers, 12);
    EXPECT_TRUE(o.verbose);
}

// A non-zero es_bx takes the place of bx, so a call passes either a plain BX or a buffer address,
// not both.
dos::regs call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, far_addr es_bx = 0) {
    dos::regs r;
    r.ax = ax;
    r.bx = es_bx ? dos::FP_OFF(es_bx) : bx;
    r.es = dos::FP_SEG(es_bx);
    r.cx = cx;
    r.dx = dx;
    dos::int86(0x2F, r);
    return r;
}

class mscdex_calls : public testing::Test {
protected:
    std::string iso = testing::TempDir() + cdtest::scratch_base("mscdex.iso");
    void SetUp() override {
        // The tests depend on these figures: 100 is the file size read back from the directory
        // entry, the extra descriptor answers index 1 and moves the terminator to index 2, and 400
        // sectors put 300 and 301 on the disc but 1000 past its end.
        pc::volume_layout v;
        v.files = {{"README.TXT", std::vector<uint8_t>(100, 'r')}};
        v.extra_descriptors = 1;
        ASSERT_TRUE(pc::make_iso_image(iso, 400, v));
    }
    void TearDown() override { std::remove(iso.c_str()); }
};

TEST_F(mscdex_calls, InstallationCheckDriveListAndVersion) {
    // As a local, the rig is destroyed before TearDown removes the image it was built from.
    cd_rig rig(iso);
    // Drives count from A: as 0, so E: is 4.
    const int E = 4;
    dos::regs r = call(0x1500);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, E);

    far_addr buf = dos::far_malloc(64);
    // The filler shows how far the call writes: the second byte must still be 0xEE afterwards.
    dos::far_fill(buf, 0xEE, 64);
    call(0x150D, 0, 0, 0, buf);
    EXPECT_EQ(dos::peekb(buf), E);
    EXPECT_EQ(dos::peekb(pc::far_add(buf, 1)), 0xEE) << "one byte per drive";

    call(0x1501, 0, 0, 0, buf);
    EXPECT_EQ(dos::peekb(buf), 0) << "subunit";
    // Device names are padded with blanks to eight characters, hence the trailing space.
    const pc::device_driver* d = pc::find_device_driver(rig.tm.m, "MSCD001 ");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dos::peekl(pc::far_add(buf, 1)), dos::MK_FP(d->segment, 0));

    // BX carries the signature whichever drive is asked about; only AX tells whether that drive is
    // a CD-ROM.
    r = call(0x150B, 0, E);
    EXPECT_NE(r.ax, 0);
    EXPECT_EQ(r.bx, 0xADAD);
    r = call(0x150B, 0, 2);
    EXPECT_EQ(r.ax, 0) << "C: is no CD-ROM drive";
    EXPECT_EQ(r.bx, 0xADAD);
    EXPECT_EQ(call(0x150C).bx, pc::MSCDEX_VERSION);

    // What is not ours goes on to the handler before us.
    EXPECT_EQ(call(0x1600).al(), 0x00);
    dos::far_free(buf);
}

TEST_F(mscdex_calls, VolumeDescriptorsAbsoluteReadAndDirectoryEntries) {
    cd_rig rig(iso);
    const int E = 4;
    far_addr buf = dos::far_malloc(4096);
    struct vtoc_case {
        uint16_t index;
        uint16_t ax;
    } vtoc[] = {{0, 1}, {1, 0}, {2, 0xFF}, {7, 0xFF}};
    // AX gives the descriptor's type: 1 for the primary volume, 0xFF for the terminator. Index 7
    // lies beyond the terminator and still answers 0xFF without an error.
    for (const vtoc_case& c : vtoc) {
        dos::regs r = call(0x1505, 0, E, c.index, buf);
        EXPECT_FALSE(r.carry()) << c.index;
        EXPECT_EQ(r.ax, c.ax) << "descriptor " << c.index;
    }
    dos::regs r = call(0x1505, 0, 3, 0, buf);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, pc::MSCDEX_ERR_INVALID_DRIVE);

    // Absolute read of two sectors lands the disc's bytes in the buffer.
    r.ax = 0x1508;
    r.cx = E;
    r.dx = 2;
    // SI:DI holds the start sector, high word first, and DX the number of sectors. Sectors are
    // 2048 bytes, so buffer offset 2048 + 7 is byte 7 of sector 301.
    r.si = 0;
    r.di = 300;
    r.es = dos::FP_SEG(buf);
    r.bx = dos::FP_OFF(buf);
    dos::int86(0x2F, r);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(dos::peekb(pc::far_add(buf, 5)), pc::pattern_data_byte(300, 5));
    EXPECT_EQ(dos::peekb(pc::far_add(buf, 2048 + 7)), pc::pattern_data_byte(301, 7));

    // A sector past the disc's end fails as "not ready".
    r.ax = 0x1508;
    r.cx = E;
    r.dx = 1;
    // SI and ES:BX are not loaded again; they carry over from the read above, so the start sector
    // is 1000.
    r.di = 1000;
    dos::int86(0x2F, r);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, pc::MSCDEX_ERR_NOT_READY);

    // An empty copyright file name is an empty string.
    dos::pokeb(buf, 'x');
    r = call(0x1502, 0, E, 0, buf);
    EXPECT_FALSE(r.carry());
    // The buffer held 'x' before the call, so the zero must have been written by it.
    EXPECT_EQ(dos::peekb(buf), 0);

    far_addr name = dos::far_malloc(32);
    // The length counts the closing zero: 13 characters and one more.
    dos::far_write(name, "E:\\README.TXT", 14);
    r.ax = 0x150F;
    r.cx = E;
    r.es = dos::FP_SEG(name);
    r.bx = dos::FP_OFF(name);
    // This call takes two addresses: the path in ES:BX and the buffer for the entry in SI:DI.
    r.si = dos::FP_SEG(buf);
    r.di = dos::FP_OFF(buf);
    dos::int86(0x2F, r);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.ax, 1);
    // Offset 10 of an ISO 9660 directory record holds the data length, low byte first.
    EXPECT_EQ(dos::peekl(pc::far_add(buf, 10)), 100u) << "the entry's file size";

    // The new path overwrites the old one in place, so the addresses still in the registers stay
    // valid. It has no drive letter; CX names the drive.
    dos::far_write(name, "\\NOFILE.TXT", 12);
    r.ax = 0x150F;
    r.cx = E;
    dos::int86(0x2F, r);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, pc::MSCDEX_ERR_FILE_NOT_FOUND);
    dos::far_free(name);
    dos::far_free(buf);
}

TEST_F(mscdex_calls, ReadFromAnOpenDriveIsNotReady) {
    cd_rig rig(iso);
    // The drive letter remains valid with the tray open, so the expected error is "not ready" and
    // not "invalid drive".
    ASSERT_TRUE(pc::cdrom_open_tray(rig.atapi()));
    far_addr buf = dos::far_malloc(2048);
    dos::regs r = call(0x1505, 0, 4, 0, buf);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, pc::MSCDEX_ERR_NOT_READY);
    dos::far_free(buf);
}

TEST_F(mscdex_calls, DeviceRequestsGoToTheDriverWithTheSubunit) {
    cd_rig rig(iso);
    far_addr req = dos::far_malloc(32);
    dos::far_fill(req, 0, 32);
    dos::pokeb(req, 13);
    dos::pokeb(pc::far_add(req, 1), 4);  // the drive number, replaced by the subunit
    dos::pokeb(pc::far_add(req, 2), cdreq::CMD_DEVICE_OPEN);
    dos::regs r = call(0x1510, 0, 4, 0, req);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(dos::peekb(pc::far_add(req, 1)), 0);
    EXPECT_EQ(dos::peek(pc::far_add(req, 3)), cdreq::ST_DONE);

    // Clearing the status word first keeps the earlier ST_DONE from hiding whether the refused
    // call wrote to it.
    dos::poke(pc::far_add(req, 3), 0);
    r = call(0x1510, 0, 5, 0, req);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, pc::MSCDEX_ERR_INVALID_DRIVE);
    EXPECT_EQ(dos::peek(pc::far_add(req, 3)), 0) << "a refused request keeps its status word";
    dos::far_free(req);
}

TEST_F(mscdex_calls, LettersStopAtLastDriveAndSkipDosDrives) {
    kit_test::test_machine tm;
    pc::ide_settings s;
    for (int pos : {pc::IDE_MASTER, pc::IDE_SLAVE}) {
        s.channel[1].position[size_t(pos)].kind = pc::ide_device_kind::cdrom;
        s.channel[1].position[size_t(pos)].image = iso;
    }
    ASSERT_TRUE(pc::attach_ide(tm.m, s).ok);
    tm.install_program("C:\\QLFN.SYS", "QLFN.SYS");
    ASSERT_EQ(pc::load_device_driver(tm.m, "C:\\QLFN.SYS /D:MSCD001 /P:170,15,M"), pc::driver_load_result::resident);
    ASSERT_EQ(pc::load_device_driver(tm.m, "C:\\QLFN.SYS /D:MSCD002 /P:170,15,S"), pc::driver_load_result::resident);
    // With C: and D: both in use, the search that starts at C: first finds E:. That is also the
    // last letter, so the second driver gets none, yet the installation succeeds with one drive.
    pc::dos_map_drive(tm.m, 'D', tm.drive_folder('C'));

    pc::mscdex_options o;
    o.device_names = {"MSCD001", "MSCD002"};
    o.first_letter = 'C';
    std::string report, error;
    ASSERT_TRUE(pc::mscdex_install(tm.m, o, report, error)) << error;
    EXPECT_EQ(report,
              "Drive E: = Driver MSCD001 unit 0\n"
              "Not enough drive letters for MSCD002 unit 0\n");
    EXPECT_EQ(call(0x1500).bx, 1);

    EXPECT_FALSE(pc::mscdex_install(tm.m, o, report, error)) << "installed once";
    EXPECT_EQ(error, "CD-ROM extensions already installed");
}

TEST(mscdex_install, UnknownDriverInstallsNothing) {
    kit_test::test_machine tm;
    pc::far_addr before = pc::get_vector(tm.m, 0x2F);
    pc::mscdex_options o;
    o.device_names = {"MSCD001"};
    std::string report, error;
    EXPECT_FALSE(pc::mscdex_install(tm.m, o, report, error));
    EXPECT_EQ(error, "Device driver not found: 'MSCD001'");
    EXPECT_EQ(pc::get_vector(tm.m, 0x2F), before);
    // BX goes in as zero and nobody answers, so it comes back as zero: no drives.
    EXPECT_EQ(call(0x1500).bx, 0);
}

}  // namespace
