// Requests built in simulated memory and sent through the driver's strategy and
// interrupt entries, as the redirector sends them: INIT and the load report,
// dispatch, READ LONG, IOCTL input and output, seek and audio play.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cddriver/driver.h"
#include "platform/dos/kernel.h"
#include "platform/dosrt/dos.h"
#include "platform/realmode/cdrom_requests.h"
#include "tests/cddriver/rig.h"

namespace {

using namespace cddriver;
using cdtest::rig;

// The request, the control block and the command line share one segment at fixed distances, so a
// request or a control block may take up to 0x100 bytes before it runs into the next.
constexpr far_addr REQUEST = pc::make_far(cdtest::REQUEST_SEGMENT, 0);
constexpr far_addr BLOCK = pc::make_far(cdtest::REQUEST_SEGMENT, 0x100);
constexpr far_addr COMMAND_LINE = pc::make_far(cdtest::REQUEST_SEGMENT, 0x200);
constexpr far_addr BUFFER = pc::make_far(cdtest::BUFFER_SEGMENT, 0);
constexpr far_addr HEADER = pc::make_far(cdtest::DRIVER_SEGMENT, 0);

// A machine with DOS for the load report, the drives of `ide` and a driver that
// has not had its INIT yet.
struct loaded : rig {
    // What the driver prints through DOS is gathered here. init() empties it, so tests of the load
    // report send INIT themselves.
    std::string console;

    explicit loaded(const pc::ide_settings& ide, const revision& rev = REVISION_100, uint8_t dos_major = 6)
        : rig(ide, rev) {
        pc::dos_settings s;
        s.version_major = dos_major;
        pc::attach_dos(m, s);
        // The sink holds a pointer to this object, so a loaded must stay where it was built and
        // not be copied or moved.
        m.console_sink = [this](uint8_t ch) { console.push_back(char(ch)); };
    }

    // The caller fills in the command's own fields first; this sets just the header part. Other
    // fields keep what an earlier request left there. The status is zeroed so that an old answer
    // can't be taken for the new one.
    uint16_t send(uint8_t unit, uint8_t command) {
        set_field(m.mem, REQUEST, pc::request_header::unit, unit);
        set_field(m.mem, REQUEST, pc::request_header::cmd, command);
        set_field(m.mem, REQUEST, pc::request_header::stat, 0);
        dos::regs r;
        r.es = pc::far_seg(REQUEST);
        r.bx = pc::far_off(REQUEST);
        // Both entry offsets are read from the device header, as DOS does. Strategy goes first
        // because it takes the request's address from ES:BX, and the interrupt entry then serves
        // that request.
        dos::far_call(pc::make_far(cdtest::DRIVER_SEGMENT, uint16_t(get_field(m.mem, HEADER, pc::device_header::strategy))), r);
        dos::far_call(pc::make_far(cdtest::DRIVER_SEGMENT, uint16_t(get_field(m.mem, HEADER, pc::device_header::interrupt))), r);
        return uint16_t(get_field(m.mem, REQUEST, pc::request_header::stat));
    }

    void init(const std::string& line) {
        pc::dos_write_asciiz(m.mem, COMMAND_LINE, line + "\r\n");
        // Zeroing the first 32 bytes removes the fields of any earlier request before the command
        // line's address is put in. The line itself lies outside this range.
        m.mem.fill(REQUEST, 0, 32);
        set_field(m.mem, REQUEST, pc::init_request::command_line, COMMAND_LINE);
        send(0, CMD_INIT);
        console.clear();
        // This is simulated time. Without it the first request would meet a drive that is still
        // getting ready.
        pc::run_for(m, 3 * pc::NS_PER_S);  // the discs spin up
    }

    // The driver answers in place, so after the call the same memory holds the result and block()
    // reads it. The next call overwrites it, so a test has to look at its answer before it asks
    // again.
    uint16_t ioctl(uint8_t command, std::vector<uint8_t> block, uint8_t unit = 0) {
        m.mem.write_block(BLOCK, block);
        set_field(m.mem, REQUEST, ioctlrequest::buffer, BLOCK);
        set_field(m.mem, REQUEST, ioctlrequest::size, uint32_t(block.size()));
        return send(unit, command);
    }
    uint16_t ioctl_in(std::vector<uint8_t> block, uint8_t unit = 0) { return ioctl(CMD_IOCTL_INPUT, std::move(block), unit); }
    uint16_t ioctl_out(std::vector<uint8_t> block) { return ioctl(CMD_IOCTL_OUTPUT, std::move(block)); }
    uint32_t block(const field& f) { return get_field(m.mem, BLOCK, f); }

    // The read goes to unit 0 and the data lands in BUFFER, where each read replaces the one
    // before.
    uint16_t read_long(uint32_t start, uint16_t count, uint8_t read_mode, uint8_t addr_mode = ADDR_HSG) {
        set_field(m.mem, REQUEST, ioctlreadlong::addr_mode, addr_mode);
        set_field(m.mem, REQUEST, ioctlreadlong::transfer, BUFFER);
        set_field(m.mem, REQUEST, ioctlreadlong::count, count);
        set_field(m.mem, REQUEST, ioctlreadlong::start, start);
        set_field(m.mem, REQUEST, ioctlreadlong::read_mode, read_mode);
        return send(0, CMD_READ_LONG);
    }

    uint16_t play(uint32_t start, uint32_t count) {
        set_field(m.mem, REQUEST, ioctlplay::addr_mode, ADDR_HSG);
        set_field(m.mem, REQUEST, ioctlplay::start, start);
        set_field(m.mem, REQUEST, ioctlplay::count, count);
        return send(0, CMD_PLAY_AUDIO);
    }

    // Where track 2, the audio track of audio_disc(), starts (HSG).
    uint32_t audio_track_start() {
        // The query leaves the track info block in memory, so a caller can still check the control
        // byte of track 2 afterwards. The answer is a Red Book address and is turned into HSG, the
        // form play() sends.
        EXPECT_EQ(ioctl_in({IOCTL_IN_TRACK_INFO, 2, 0, 0, 0, 0, 0}), ST_DONE);
        return redbook_to_hsg(block(trackinfo::start));
    }

    uint16_t seek(uint32_t start, uint8_t addr_mode = ADDR_HSG) {
        set_field(m.mem, REQUEST, ioctlseek::addr_mode, addr_mode);
        set_field(m.mem, REQUEST, ioctlseek::start, start);
        return send(0, CMD_SEEK);
    }
};

pc::ide_settings cdrom_at(int channel, int position, const std::string& image) {
    pc::ide_settings s = cdtest::one_cdrom(channel, position, image);
    // The model and revision are fixed so that the load report can be compared as text. The report
    // shows the model without its leading "KIT".
    s.channel[size_t(channel)].position[size_t(position)].model = "KIT CD-ROM 4X";
    s.channel[size_t(channel)].position[size_t(position)].revision = "1.23";
    return s;
}

std::string header_name(pc::machine& m) {
    std::string s(8, ' ');
    // The name is read from the header in simulated memory, where DOS would look for it, and not
    // from the driver's own state.
    for (size_t i = 0; i < 8; ++i) s[i] = char(m.mem.get8(pc::far_add(HEADER, uint32_t(pc::device_header::name.offset + i))));
    return s;
}

// ---- INIT and the load report -----------------------------------------------------------------

TEST(Init, InstallersSecondarySlaveLineKeepsTheSlaveDrive) {
    loaded l(cdrom_at(1, 1, cdtest::test_iso()));
    pc::dos_write_asciiz(l.m.mem, COMMAND_LINE, "C:\\HVRCDROM\\QLFN.SYS /D:MSCD001 /P:170,15,S /V\r\n");
    l.m.mem.fill(REQUEST, 0, 32);
    set_field(l.m.mem, REQUEST, pc::init_request::command_line, COMMAND_LINE);
    set_field(l.m.mem, REQUEST, pc::request_header::stat, 0x1234);
    l.send(0, CMD_INIT);
    set_field(l.m.mem, REQUEST, pc::request_header::stat, 0x1234);

    // The report prints the name at its given length, while the header checked below holds it
    // padded to eight characters.
    EXPECT_EQ(l.console,
              "\r\n\r\nQUILLFEN 7316 CD-ROM DEVICE DRIVER REV 1.00\r\n"
              "  Device Name        : MSCD001"
              "\r\n  Transfer Mode      : Programmed I/O "
              "\r\n  Number of drives   : 1"
              "\r\n  Drive 0:  Port= 0170  IRQ= 15 Slave"
              "\r\n  Firmware version   : Rev. 1.23"
              "\r\n\r\n");
    EXPECT_EQ(header_name(l.m), "MSCD001 ");
    EXPECT_EQ(get_field(l.m.mem, HEADER, pc::device_header::units), 1u);
    // In the attribute word, bit 15 says character device, bit 14 IOCTL support and bit 11 open
    // and close support: 0x8000 + 0x4000 + 0x0800. As a character device the driver reports 0
    // units in the request and keeps the drive count in its header.
    EXPECT_EQ(get_field(l.m.mem, HEADER, pc::device_header::attribute), 0xC800u);
    EXPECT_EQ(get_field(l.m.mem, REQUEST, pc::init_request::units), 0u);
    // The break address tells DOS where the resident part ends. It grows by one DRIVE_UNIT_BYTES
    // for each drive kept, here one.
    EXPECT_EQ(get_field(l.m.mem, REQUEST, pc::init_request::break_address),
              pc::make_far(cdtest::DRIVER_SEGMENT, RESIDENT_BASE_BYTES + DRIVE_UNIT_BYTES));
    EXPECT_EQ(l.d->units[0].drive_select, 0xF0);
    // Revision 1.00 takes over INT 13h under this DOS 6 machine without being asked.
    EXPECT_EQ(pc::get_vector(l.m, 0x13), dos::entry_address(int13_hook_entry(*l.d)));

    // A second INIT is an unknown command and probes nothing.
    l.console.clear();
    EXPECT_EQ(l.send(0, CMD_INIT), ST_UNKNOWN_COMMAND);
    EXPECT_EQ(l.console, "");
}

TEST(Init, DriveOnlyAtTheOtherPositionIsProbedButNotKept) {
    // The drive is the master but the line names the slave. Both positions of the channel are
    // probed, so the device count becomes 1, yet a drive at the position not named is not kept as
    // a unit.
    loaded l(cdrom_at(1, 0, cdtest::test_iso()));
    // IRQ 15 arrives as interrupt 0x77, since IRQs 8 to 15 start at 0x70.
    far_addr irq15_before = pc::get_vector(l.m, 0x77);
    far_addr int13_before = pc::get_vector(l.m, 0x13);
    pc::dos_write_asciiz(l.m.mem, COMMAND_LINE, "C:\\HVRCDROM\\QLFN.SYS /D:MSCD001 /P:170,15,S /V\r\n");
    set_field(l.m.mem, REQUEST, pc::init_request::command_line, COMMAND_LINE);
    l.send(0, CMD_INIT);
    EXPECT_NE(l.console.find("\r\n  No drives found, aborting installation\r\n\r\n\r\n"), std::string::npos);
    // To withdraw, the driver clears the character device bit, reports 0 units and sets the break
    // address to its own start, so DOS keeps none of its memory.
    EXPECT_EQ(get_field(l.m.mem, HEADER, pc::device_header::attribute) & 0x8000u, 0u);
    EXPECT_EQ(get_field(l.m.mem, REQUEST, pc::init_request::break_address), HEADER);
    EXPECT_EQ(get_field(l.m.mem, REQUEST, pc::init_request::units), 0u);
    EXPECT_EQ(pc::get_vector(l.m, 0x77), irq15_before);  // the channel's hook is released
    EXPECT_EQ(pc::get_vector(l.m, 0x13), int13_before);
    EXPECT_EQ(l.d->channel_device_count[1], 1);
}

TEST(Init, WithoutPortSwitchEveryChannelIsProbedInOrder) {
    pc::ide_settings s = cdrom_at(3, 1, cdtest::test_iso());
    s.channel[0].position[0].kind = pc::ide_device_kind::disk;  // a hard disk as primary master
    // The same CD-ROM settings are copied to two more places, so three drives lie spread over the
    // channels with a disk among them.
    s.channel[0].position[1] = s.channel[3].position[1];
    s.channel[2].position[0] = s.channel[3].position[1];
    loaded l(s);
    l.init("C:\\QLFN.SYS /D:MSCD001");
    ASSERT_EQ(l.d->unit_count, 3);
    // Units are numbered in probe order: channel by channel, master before slave. The primary
    // master is a disk and gets no unit, so unit 0 is the primary slave.
    EXPECT_EQ(l.d->units[0].base_port, 0x1F0);
    EXPECT_EQ(l.d->units[0].drive_select, 0xF0);
    EXPECT_EQ(l.d->units[1].base_port, 0x1E8);
    EXPECT_EQ(l.d->units[2].base_port, 0x168);
    EXPECT_EQ(l.d->channel_device_count[0], 2);  // the hard disk counts too
    EXPECT_EQ(get_field(l.m.mem, HEADER, pc::device_header::units), 3u);
    // Interrupt 0x76 is IRQ 14, the primary channel's.
    EXPECT_NE(pc::get_vector(l.m, 0x76), pc::far_addr(0));
}

TEST(Init, RevisionsReportAndHookDifferently) {
    {
        loaded l(cdrom_at(0, 0, cdtest::test_iso()), REVISION_110, 7);
        far_addr int13_before = pc::get_vector(l.m, 0x13);
        pc::dos_write_asciiz(l.m.mem, COMMAND_LINE, "C:\\QLFNX.SYS /D: /V /M\r\n");
        set_field(l.m.mem, REQUEST, pc::init_request::command_line, COMMAND_LINE);
        l.send(0, CMD_INIT);
        // rfind with position 0 can match at the start alone, so this tests that the console
        // begins with the text. Revision 1.10 prints the name with its padding, where 1.00 prints
        // "AB" without it.
        EXPECT_EQ(l.console.rfind("\r\n\r\nQUILLFEN 7x16 CD-ROM DEVICE DRIVER REV. 1.10\r\n  Device Name        : O       \r\n", 0),
                  0u);
        EXPECT_NE(l.console.find("\r\n  Model Name         : CD-ROM 4X       \r\n  Firmware version   : Rev. 1.23"), std::string::npos);
        EXPECT_EQ(pc::get_vector(l.m, 0x13), int13_before);  // DOS 7: no hook
        EXPECT_EQ(l.d->default_speed, 6);
    }
    {
        loaded l(cdrom_at(0, 0, cdtest::test_iso()), REVISION_110, 7);
        l.init("C:\\QLFNX.SYS /H:1");
        // /H:1 puts the hook in under DOS 7 too, where revision 1.10 leaves it out by default.
        EXPECT_EQ(pc::get_vector(l.m, 0x13), dos::entry_address(int13_hook_entry(*l.d)));
    }
    {
        loaded l(cdrom_at(0, 0, cdtest::test_iso()), REVISION_100);
        pc::dos_write_asciiz(l.m.mem, COMMAND_LINE, "C:\\QLFN.SYS /D:AB /V /M\r\n");
        set_field(l.m.mem, REQUEST, pc::init_request::command_line, COMMAND_LINE);
        l.send(0, CMD_INIT);
        EXPECT_NE(l.console.find("  Device Name        : AB\r\n"), std::string::npos);
        EXPECT_NE(l.console.find("\r\n  Model Name         : CD-ROM 4X       \r\n"), std::string::npos);
    }
}

// ---- dispatch --------------------------------------------------------------------------------------

TEST(Dispatch, UnservedCommandsSubCodesAndUnitsAnswerUnknownCommand) {
    loaded l(cdrom_at(0, 0, cdtest::test_iso()));
    l.init("QLFN.SYS");
    for (uint8_t cmd : {1, 2, 4, 7, 15, 16, 17, 127, 129, 134, 137, 255}) EXPECT_EQ(l.send(0, cmd), ST_UNKNOWN_COMMAND) << int(cmd);
    EXPECT_EQ(l.ioctl_in({16}), ST_UNKNOWN_COMMAND);
    EXPECT_EQ(l.ioctl_in({2}), ST_UNKNOWN_COMMAND);
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_SUBCHANNEL}), ST_UNKNOWN_COMMAND);
    EXPECT_EQ(l.ioctl_out({6}), ST_UNKNOWN_COMMAND);
    // The unit number is checked even for a sub-code that would be served: with one drive kept,
    // unit 0 is the highest.
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_SECTOR_SIZE, 0, 0, 0}, 1), ST_UNKNOWN_COMMAND);  // unit 1 of a one-unit driver
    EXPECT_EQ(l.send(0, CMD_DEVICE_OPEN), ST_DONE);
    EXPECT_EQ(l.send(0, CMD_DEVICE_OPEN), ST_DONE);
    EXPECT_EQ(l.send(0, CMD_DEVICE_CLOSE), ST_DONE);
    // Opens are counted and not just flagged: two opens and one close leave 1.
    EXPECT_EQ(l.d->open_count, 1);
}

TEST(Ioctl, SimpleQueries) {
    loaded l(cdrom_at(0, 0, cdtest::test_iso()));
    l.init("QLFN.SYS");
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_HEADER_ADDRESS, 0, 0, 0, 0}), ST_DONE);
    EXPECT_EQ(l.block(ioctlhdraddr::address), HEADER);
    struct row {
        uint8_t mode;
        uint16_t size;
    };
    // An unknown mode is still answered as done, but with size 0. The 0xAA bytes show that the
    // driver wrote the size itself.
    for (row r : {row{0, 2048}, row{1, 2352}, row{2, 0}}) {
        EXPECT_EQ(l.ioctl_in({IOCTL_IN_SECTOR_SIZE, r.mode, 0xAA, 0xAA}), ST_DONE);
        EXPECT_EQ(l.block(ioctlsectsize::size), r.size) << int(r.mode);
    }
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_CHANNEL_INFO, 0, 0, 0, 0, 0, 0, 0, 0}), ST_DONE);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(l.m.mem.get8(pc::far_add(BLOCK, uint32_t(1 + i))), l.d->units[0].audio_channels[i]);
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_DRIVE_BYTES, 0, 0, 0, 0, 0}), ST_DONE);
    EXPECT_EQ(l.block(ioctldrvbytes::count), 4u);
    // The field is read little-endian, so the first character of "1.23" lies in the lowest byte.
    EXPECT_EQ(l.block(ioctldrvbytes::bytes), uint32_t('1' | '.' << 8 | '2' << 16 | '3' << 24));
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_DEVICE_STATUS, 0, 0, 0, 0}), ST_DONE);
    // Bit 0 is the open door and bit 11 the missing disc, which together make the mask 0x801.
    EXPECT_EQ(l.block(ioctldevstat::params) & 0x801u, 0u);  // closed, with a disc
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_VOLUME_SIZE, 0, 0, 0, 0}), ST_DONE);
    // The answer is one below the sector count: for 600 sectors it is 599. The lead-out further
    // down is at the full count.
    EXPECT_EQ(l.block(ioctlvolsize::size), cdtest::DISC_SECTORS - 1);
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_DISC_INFO, 0, 0, 0, 0, 0, 0}), ST_DONE);
    EXPECT_EQ(l.block(discinfo::low_track), 1u);
    EXPECT_EQ(l.block(discinfo::high_track), 1u);
    EXPECT_EQ(l.block(discinfo::leadout), hsg_to_redbook(cdtest::DISC_SECTORS));
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_TRACK_INFO, 0, 0, 0, 0, 0, 0}), ST_DONE);  // track 0 is taken as the first
    EXPECT_EQ(l.block(trackinfo::start), pack_redbook(0, 2, 0));
    EXPECT_EQ(l.block(trackinfo::control), 0x41u);  // data track, ADR 1
    // The disc has one track. Track 0 was taken as the first, but a number above the last is
    // refused.
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_TRACK_INFO, 2, 0, 0, 0, 0, 0}), ST_GENERAL_FAILURE);
}

TEST(Ioctl, HeadLocationInBothAddressModesAfterSeek) {
    loaded l(cdrom_at(1, 0, cdtest::test_iso()));
    l.init("QLFN.SYS /P:170,15,M");
    EXPECT_EQ(l.seek(pack_redbook(0, 5, 0), ADDR_REDBOOK), ST_DONE);
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_HEAD_LOCATION, ADDR_HSG, 0, 0, 0, 0}), ST_DONE);
    // 00:05:00 is 5 * 75 - 150 = 225 in HSG form. The seek was given in Red Book form and both
    // queries must name the same place.
    EXPECT_EQ(l.block(ioctlheadloc::location), 225u);
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_HEAD_LOCATION, ADDR_REDBOOK, 0, 0, 0, 0}), ST_DONE);
    EXPECT_EQ(l.block(ioctlheadloc::location), pack_redbook(0, 5, 0));
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_HEAD_LOCATION, 2, 0, 0, 0, 0}), ST_UNKNOWN_COMMAND);
    // Seek and head location refuse an unknown addressing mode, where READ LONG takes it as HSG.
    EXPECT_EQ(l.seek(100, 2), ST_UNKNOWN_COMMAND);
    EXPECT_EQ(l.seek(cdtest::DISC_SECTORS + 50), ST_SEEK_ERROR);
}

TEST(Ioctl, MediaChangedAfterATrayCycle) {
    loaded l(cdrom_at(0, 1, cdtest::test_iso()));
    l.init("QLFN.SYS");
    // The drive's reset at load is the first change the redirector hears of.
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_MEDIA_CHANGED, 0xAA}), ST_DONE);
    // The media byte is 0xFF for changed, 1 for not changed and 0 for don't know. A change is told
    // once: the next query with the same disc answers 1.
    EXPECT_EQ(l.block(ioctlmediachg::media), 0xFFu);
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_MEDIA_CHANGED, 0xAA}), ST_DONE);
    EXPECT_EQ(l.block(ioctlmediachg::media), 1u);
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_DISC_INFO, 0, 0, 0, 0, 0, 0}), ST_DONE);
    // Unit 0 now owns the table of contents the driver keeps. An eject has to give up that
    // ownership, as checked below, or the next disc would be described by the old disc's tracks.
    EXPECT_EQ(l.d->units[0].toc_owner, 0);

    EXPECT_EQ(l.ioctl_out({IOCTL_OUT_EJECT}), ST_DONE);  // eject
    EXPECT_TRUE(pc::cdrom_tray_open(l.drive(0, 1)));
    EXPECT_EQ(l.d->units[0].toc_owner, INVALID);
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_DEVICE_STATUS, 0, 0, 0, 0}), ST_DONE);
    EXPECT_EQ(l.block(ioctldevstat::params) & 0x801u, 0x801u);  // door open, no disc
    EXPECT_EQ(l.ioctl_out({IOCTL_OUT_CLOSE_TRAY}), ST_DONE);  // close the tray
    // The reloaded disc needs time to spin up before the change can be reported with a ready
    // drive.
    pc::run_for(l.m, 3 * pc::NS_PER_S);

    EXPECT_EQ(l.ioctl_in({IOCTL_IN_MEDIA_CHANGED, 0xAA}), ST_DONE);
    EXPECT_EQ(l.block(ioctlmediachg::media), 0xFFu);
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_MEDIA_CHANGED, 0xAA}), ST_DONE);
    EXPECT_EQ(l.block(ioctlmediachg::media), 1u);
}

TEST(Ioctl, MediaChangedWithNoDiscAnswersDontKnow) {
    loaded l(cdrom_at(0, 0, ""));
    l.init("QLFN.SYS");
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_MEDIA_CHANGED, 0xAA}), ST_NOT_READY);
    EXPECT_EQ(l.block(ioctlmediachg::media), 0u);
}

TEST(Ioctl, LockAndUnlock) {
    loaded l(cdrom_at(0, 0, cdtest::test_iso()));
    l.init("QLFN.SYS");
    EXPECT_EQ(l.ioctl_out({IOCTL_OUT_LOCK, 1}), ST_DONE);
    EXPECT_TRUE(pc::cdrom_locked(l.drive(0, 0)));
    EXPECT_EQ(l.ioctl_out({IOCTL_OUT_LOCK, 0}), ST_DONE);
    EXPECT_FALSE(pc::cdrom_locked(l.drive(0, 0)));
    // Only 0 and 1 are lock values; 2 is refused as an unknown command and not taken for "lock".
    EXPECT_EQ(l.ioctl_out({IOCTL_OUT_LOCK, 2}), ST_UNKNOWN_COMMAND);
    EXPECT_EQ(l.ioctl_out({IOCTL_OUT_CONTROL_STRING, 'H', 'I'}), ST_DONE);
    EXPECT_EQ(l.ioctl_out({IOCTL_OUT_RESET}), ST_DONE);  // reset
}

// ---- READ LONG ---------------------------------------------------------------------------------------

TEST(ReadLong, CookedAndRawSectorsMatchTheImageInBothAddressModes) {
    loaded l(cdrom_at(1, 1, cdtest::test_iso()));
    l.init("QLFN.SYS /P:170,15,S");
    ASSERT_EQ(l.read_long(200, 3, 0), ST_DONE);
    // Every byte of the test image follows from its sector and its offset in it, so a shifted or
    // repeated sector shows at once: byte 2048 of the buffer must be byte 0 of sector 201.
    for (uint32_t i = 0; i < 3 * CD_COOKED_SECTOR_BYTES; ++i)
        ASSERT_EQ(l.m.mem.get8(pc::far_add(BUFFER, i)), pc::pattern_data_byte(200 + i / 2048, i % 2048)) << i;
    ASSERT_EQ(l.read_long(hsg_to_redbook(300), 2, 1, ADDR_REDBOOK), ST_DONE);
    // A raw sector is 2352 bytes, and its 2048 data bytes start after 12 bytes of sync and 4 of
    // header. So the data of the second sector starts at 2352 + 16 = 2368.
    for (uint32_t s = 0; s < 2; ++s)
        for (uint32_t i = 0; i < CD_COOKED_SECTOR_BYTES; ++i)
            ASSERT_EQ(l.m.mem.get8(pc::far_add(BUFFER, s * CD_RAW_SECTOR_BYTES + 16 + i)), pc::pattern_data_byte(300 + s, i));
    EXPECT_EQ(l.read_long(400, 1, 1, 2), ST_DONE);  // another addressing mode reads as HSG
    EXPECT_EQ(l.m.mem.get8(pc::far_add(BUFFER, 16)), pc::pattern_data_byte(400, 0));
    // A count of 0 is a finished request and no error.
    EXPECT_EQ(l.read_long(200, 0, 0), ST_DONE);
    EXPECT_EQ(l.read_long(200, 1, 2), ST_UNKNOWN_COMMAND);
    // Past the disc the drive refuses the address (illegal request): a read fault.
    EXPECT_EQ(l.read_long(cdtest::DISC_SECTORS + 10, 1, 0), ST_READ_FAULT);
}

TEST(ReadLong, UnreadableMediumIsResetAndRetried) {
    loaded l(cdrom_at(0, 0, cdtest::test_iso()));
    l.init("QLFN.SYS");
    pc::cdrom_set_medium_unreadable(l.drive(0, 0), true);
    // The retries have to end: a medium that stays unreadable gives not ready, and the drive must
    // still serve the next read once the medium is good again.
    EXPECT_EQ(l.read_long(100, 1, 0), ST_NOT_READY);
    pc::cdrom_set_medium_unreadable(l.drive(0, 0), false);
    pc::cdrom_set_unit_attention(l.drive(0, 0));
    EXPECT_EQ(l.read_long(100, 1, 0), ST_DONE);  // a medium change is read through
}

// ---- audio -----------------------------------------------------------------------------------------

pc::ide_settings audio_disc(const std::string& catalog) {
    // The disc has a data track first, then an audio track of 1500 sectors, which is 20 seconds,
    // after 150 silent ones. With an empty catalog the disc carries no UPC. The name depends on
    // the catalog, so the two kinds don't share files.
    pc::cue_image_layout layout;
    layout.catalog = catalog;
    layout.tracks.push_back(pc::cue_track_layout{});
    pc::cue_track_layout audio;
    audio.audio = true;
    audio.sectors = 1500;
    audio.pregap_silent = 150;
    layout.tracks.push_back(audio);
    std::string base = cdtest::scratch_name(catalog.empty() ? "CDNOCAT" : "CDCAT");
    std::string cue = pc::make_bin_cue_image(testing::TempDir(), base, layout);
    cdtest::scratch().paths.insert(cue);
    cdtest::scratch().paths.insert(testing::TempDir() + base + ".BIN");
    return cdrom_at(0, 0, cue);
}

TEST(Audio, PlayReportsBusyQChannelAndRefusesReadsUntilStopped) {
    loaded l(audio_disc("1234567890128"));
    l.init("QLFN.SYS");
    uint32_t start = l.audio_track_start();
    EXPECT_EQ(l.block(trackinfo::control) & 0xF0u, 0x00u);  // audio track

    // 750 sectors play for 10 seconds, so the checks made 2 seconds in meet a drive that is still
    // playing. A play that has started answers done and busy together, and so do the queries while
    // it runs.
    EXPECT_EQ(l.play(start, 750), ST_DONE_BUSY);
    pc::run_for(l.m, 2 * pc::NS_PER_S);
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_QCHANNEL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), ST_DONE_BUSY);
    EXPECT_EQ(l.block(qchaninfo::track), 0x02u);
    EXPECT_EQ(l.block(qchaninfo::index), 0x01u);
    EXPECT_EQ(l.block(qchaninfo::control_adr), 0x01u);  // control 0 (audio), ADR 1
    EXPECT_GE(l.block(qchaninfo::second), 1u);
    // Reads and seeks are refused while audio plays, since either would move the head away from
    // the music.
    EXPECT_EQ(l.read_long(100, 1, 0), ST_BUSY_FAILURE);
    EXPECT_EQ(l.seek(100), ST_BUSY_FAILURE);
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_AUDIO_STATUS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), ST_DONE_BUSY) << "a player learns from the busy bit that the drive plays";
    EXPECT_EQ(l.block(ioctlstat::resume_start), hsg_to_redbook(start));
    // While the drive plays, the range is the one asked for, given back in Red Book form.
    EXPECT_EQ(l.block(ioctlstat::resume_end), hsg_to_redbook(start + 750));

    EXPECT_EQ(l.send(0, CMD_STOP_AUDIO), ST_DONE);
    EXPECT_EQ(l.d->units[0].play_state, PLAY_PAUSED);
    // The first stop is a pause: the start of the range moves up to the place reached, and the end
    // stays, so that RESUME can play the rest.
    EXPECT_GT(l.d->units[0].play_start, start);
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_AUDIO_STATUS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), ST_DONE);
    EXPECT_EQ(l.block(ioctlstat::status), 1u);  // paused
    EXPECT_EQ(l.send(0, CMD_RESUME_AUDIO), ST_DONE_BUSY);
    EXPECT_EQ(l.send(0, CMD_STOP_AUDIO), ST_DONE);
    // A stop during play pauses, and a second stop while paused ends the play and clears the
    // range. RESUME then has nothing to go on with and fails, and reads are served again.
    EXPECT_EQ(l.send(0, CMD_STOP_AUDIO), ST_DONE);
    EXPECT_EQ(l.d->units[0].play_state, PLAY_IDLE);
    EXPECT_EQ(l.d->units[0].play_end, 0u);
    EXPECT_EQ(l.send(0, CMD_RESUME_AUDIO), ST_GENERAL_FAILURE);
    EXPECT_EQ(l.read_long(100, 1, 0), ST_DONE);
}

TEST(Audio, PlayToTheEndFinishesAndQueriesAnswerDone) {
    loaded l(audio_disc("1234567890128"));
    l.init("QLFN.SYS");
    uint32_t start = l.audio_track_start();
    EXPECT_EQ(l.play(start, 75), ST_DONE_BUSY);
    // 75 sectors last one second, so the play is long over. A query that has nothing to do with
    // audio must then answer without the busy bit and find the play state back at idle.
    pc::run_for(l.m, 4 * pc::NS_PER_S);
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_SECTOR_SIZE, 0, 0, 0}), ST_DONE);
    EXPECT_EQ(l.d->units[0].play_state, PLAY_IDLE);
}

TEST(Audio, UpcWithAndWithoutCatalog) {
    {
        loaded l(audio_disc("1234567890128"));
        l.init("QLFN.SYS");
        EXPECT_EQ(l.ioctl_in({IOCTL_IN_UPC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), ST_DONE);
        std::array<uint8_t, 7> upc{};
        l.m.mem.read_block(pc::far_add(BLOCK, 2), upc);
        // Thirteen digits are packed two to a byte, which leaves the last low half empty: the
        // final 8 is stored as 0x80. The digits start at byte 2 of the block.
        EXPECT_EQ(upc, (std::array<uint8_t, 7>{0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x80}));
        EXPECT_EQ(l.block(upccode::zero), 0u);
    }
    {
        loaded l(audio_disc(""));
        l.init("QLFN.SYS");
        EXPECT_EQ(l.ioctl_in({IOCTL_IN_UPC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), ST_SECTOR_NOT_FOUND);
    }
}

TEST(Audio, ChannelControlStoresOutputsZeroAndOne) {
    loaded l(audio_disc(""));
    l.init("QLFN.SYS");
    EXPECT_EQ(l.ioctl_out({IOCTL_OUT_CHANNEL_CONTROL, 0, 255, 0, 255, 7, 7, 7, 7}), ST_DONE);
    // The first four bytes are stored as given. Outputs 2 and 3 are set to inputs 2 and 3 at
    // volume 0, whatever the request says, so the 7s leave no trace.
    EXPECT_EQ(l.d->units[0].audio_channels, (std::array<uint8_t, 8>{0, 255, 0, 255, 2, 0, 3, 0}));
}

}  // namespace

namespace {

// ---- multisession -------------------------------------------------------------------------------------

TEST(Multisession, VolumeDescriptorReadsGoToTheLastSession) {
    pc::cue_image_layout layout;
    pc::cue_track_layout first;
    // The first session's descriptors then fill sectors 16 to 18, which is the range the driver
    // has to redirect.
    first.volume.extra_descriptors = 1;  // terminator at sector 18
    layout.tracks.push_back(first);
    pc::cue_track_layout second;
    second.session = 2;
    layout.tracks.push_back(second);
    std::string base = cdtest::scratch_name("TWOSESS");
    std::string cue = pc::make_bin_cue_image(testing::TempDir(), base, layout);
    cdtest::scratch().paths.insert(cue);
    cdtest::scratch().paths.insert(testing::TempDir() + base + ".BIN");
    // The second track opens the last session, so its start is what the driver must add to a
    // redirected sector.
    uint32_t last_start = pc::cue_track_starts(layout)[1];
    loaded l(cdrom_at(0, 0, cue));
    l.init("QLFN.SYS");

    std::vector<uint8_t> direct(CD_COOKED_SECTOR_BYTES), redirected(CD_COOKED_SECTOR_BYTES);
    for (uint32_t sector : {16u, 17u, 18u, 19u}) {
        SCOPED_TRACE(sector);
        ASSERT_EQ(l.read_long(sector, 1, 0), ST_DONE);
        l.m.mem.read_block(BUFFER, redirected);
        // Sectors 16, 17 and 18 go to the same place in the last session; 19 lies past the
        // terminator and is read where it stands. The direct read goes through the drive function,
        // which adds no redirection, and so gives the data to compare with.
        uint32_t expected_lba = sector <= 18 ? last_start + sector : sector;
        ASSERT_FALSE(drive_function_entry(*l.d, DRIVEFN_READ, 0, expected_lba, 1, BUFFER).failed);
        l.m.mem.read_block(BUFFER, direct);
        EXPECT_EQ(redirected, direct);
    }
    EXPECT_EQ(l.d->units[0].multisession, 1);
    // The bound is kept as minute, second, frame: 00:02:18 is sector 18, the first session's
    // terminator.
    EXPECT_EQ(l.d->units[0].vd_area_end, (std::array<uint8_t, 3>{0, 2, 18}));
}

TEST(Multisession, SingleSessionDiscIsNeverRedirected) {
    loaded l(cdrom_at(0, 0, cdtest::test_iso()));
    l.init("QLFN.SYS");
    ASSERT_EQ(l.read_long(16, 1, 0), ST_DONE);
    // A primary volume descriptor starts with type code 1. With a single session, sector 16 is
    // read as asked.
    EXPECT_EQ(l.m.mem.get8(BUFFER), 0x01);  // the primary volume descriptor itself
    EXPECT_EQ(l.d->units[0].multisession, 0);
}

// A blank sector where the first session's terminator belongs: the scan gives up.
TEST(Multisession, DescriptorSetWithoutTerminatorEndsTheScan) {
    pc::cue_image_layout layout;
    pc::cue_track_layout first;
    first.volume.terminator = false;
    layout.tracks.push_back(first);
    pc::cue_track_layout second;
    second.session = 2;
    layout.tracks.push_back(second);
    std::string base = cdtest::scratch_name("NOTERM");
    std::string cue = pc::make_bin_cue_image(testing::TempDir(), base, layout);
    cdtest::scratch().paths.insert(cue);
    cdtest::scratch().paths.insert(testing::TempDir() + base + ".BIN");
    loaded l(cdrom_at(0, 0, cue));
    l.init("QLFN.SYS");
    // With no terminator the end of the descriptor area can't be found, so the read fails as not
    // ready instead of being redirected by guess. The disc still counts as multisession.
    EXPECT_EQ(l.read_long(16, 1, 0), ST_NOT_READY);
    EXPECT_EQ(l.d->units[0].multisession, 1);
    // The scan has a limit: its last sector is 16 + 256 = 272, and the head then stands one
    // further, at 273.
    EXPECT_EQ(pc::cdrom_head_lba(l.drive(0, 0)), 16u + 256u + 1u);  // the scan's last sector was read
}

// ---- a drive that never settles -----------------------------------------------------------------

TEST(UnitAttention, DriveReportingAChangeOnEveryCommandEndsEachRequest) {
    struct row {
        const char* name;
        std::vector<uint8_t> block;  // IOCTL input; empty: READ LONG
    };
    const row rows[] = {
        {"READ LONG", {}},
        {"volume size", {8, 0, 0, 0, 0}},
        {"disc info", {10, 0, 0, 0, 0, 0, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        pc::ide_settings s = cdrom_at(0, 0, cdtest::test_iso());
        s.channel[0].position[0].faults.endless_unit_attention = true;
        // Even INIT has to get past this drive, and each row takes a new driver so that no state
        // carries over.
        loaded l(s);
        l.init("QLFN.SYS");
        uint32_t before = l.ticks();
        EXPECT_EQ(r.block.empty() ? l.read_long(16, 1, 0) : l.ioctl_in(r.block), ST_NOT_READY);
        // Retrying on unit attention must be bounded. Two ticks are about a tenth of a second, so
        // a loop that waited for the drive to settle would fail here.
        EXPECT_LE(l.ticks() - before, 2u);
    }
}

// ---- a table of contents that does not add up ----------------------------------------------------

TEST(Ioctl, TocAnswerThatDoesNotFitIsNotReady) {
    struct fault_row {
        const char* name;
        int length_extra_bytes;
        int last_track_delta;
        uint16_t status;
    };
    // The true answer of this one-track disc is 18 bytes long. Adding 4 makes it 22, no whole
    // number of descriptors; adding 800 makes it 818, past the 802 that 100 descriptors need. Last
    // track 2 lacks a descriptor, and last track 0 lies below the first.
    const fault_row faults[] = {
        {"true TOC", 0, 0, ST_DONE},
        {"length past the last descriptor", 4, 0, ST_NOT_READY},
        {"length past the driver's table", 800, 0, ST_NOT_READY},
        {"last track beyond the descriptors", 0, 1, ST_NOT_READY},
        {"last track before the first", 0, -1, ST_NOT_READY},
    };
    const std::vector<uint8_t> blocks[] = {
        {8, 0, 0, 0, 0},           // volume size
        {10, 0, 0, 0, 0, 0, 0},    // disc info
        {11, 1, 0, 0, 0, 0, 0},    // track 1 info
    };
    for (const fault_row& f : faults) {
        for (const std::vector<uint8_t>& block : blocks) {
            SCOPED_TRACE(std::string(f.name) + ", input " + std::to_string(block[0]));
            pc::ide_settings s = cdrom_at(0, 0, cdtest::test_iso());
            s.channel[0].position[0].faults.toc_length_extra_bytes = f.length_extra_bytes;
            s.channel[0].position[0].faults.toc_last_track_delta = f.last_track_delta;
            // Each pairing gets a new driver, since a table kept from one query would answer the
            // next without asking the drive.
            loaded l(s);
            l.init("QLFN.SYS");
            EXPECT_EQ(l.ioctl_in(block), f.status);
            // A refused table must not be kept: unit 0 becomes the owner exactly when the request
            // succeeded.
            EXPECT_EQ(l.d->units[0].toc_owner == 0, f.status == ST_DONE);
        }
    }
}

// ---- the end of a disc ------------------------------------------------------------------------------

TEST(Audio, QChannelShowsTheLeadOutTrackUnchanged) {
    loaded l(audio_disc(""));
    l.init("QLFN.SYS");
    uint32_t start = l.audio_track_start();
    EXPECT_EQ(l.play(start + 1500 - 75, 75), ST_DONE_BUSY);  // the last second of the disc
    pc::run_for(l.m, 4 * pc::NS_PER_S);
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_QCHANNEL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), ST_DONE);
    // The lead-out's track number is 0xAA, which is no decimal track and must reach the caller as
    // it is. The play has ended by now, so the status has no busy bit.
    EXPECT_EQ(l.block(qchaninfo::track), 0xAAu);
}

}  // namespace

namespace {

// ---- the read engine's rules -------------------------------------------------------------------------

TEST(ReadLong, DefaultSpeedIsRestoredAtTheFirstReadAfterAMediaChange) {
    loaded l(cdrom_at(0, 0, cdtest::test_iso()));
    l.init("QLFN.SYS /S:4");
    EXPECT_EQ(l.d->current_speed, 4);
    EXPECT_EQ(l.read_long(100, 1, 1), ST_DONE);  // a Mode 1 raw read keeps the speed
    EXPECT_EQ(l.d->current_speed, 4);
    // Setting the field by hand leaves the driver at a speed other than its default, so the
    // restore can be seen.
    l.d->current_speed = 2;  // as after a Mode 2 raw read
    pc::cdrom_set_unit_attention(l.drive(0, 0));
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_MEDIA_CHANGED, 0xAA}), ST_DONE);
    EXPECT_EQ(l.block(ioctlmediachg::media), 0xFFu);
    // The media query notes the change but leaves the speed alone. The flag carries the work over
    // to the next read, which sets the speed and clears it.
    EXPECT_EQ(l.d->speed_reset_pending, 1);
    EXPECT_EQ(l.read_long(100, 1, 0), ST_DONE);
    EXPECT_EQ(l.d->current_speed, 4);
    EXPECT_EQ(l.d->speed_reset_pending, 0);
}

TEST(ReadLong, NoSpeedChangesWithAutoSpeedOff) {
    loaded l(cdrom_at(0, 0, cdtest::test_iso()));
    l.init("QLFN.SYS /S:4 /N");
    l.d->current_speed = 2;
    pc::cdrom_set_unit_attention(l.drive(0, 0));
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_MEDIA_CHANGED, 0xAA}), ST_DONE);
    EXPECT_EQ(l.read_long(100, 1, 0), ST_DONE);
    // With /N the same steps leave the speed at 2, so a media change must not bring back the
    // default.
    EXPECT_EQ(l.d->current_speed, 2);
}

TEST(ReadLong, PeriodicResetFiresAtTheFirstBackwardReadAfterItsDeadline) {
    loaded l(cdrom_at(0, 0, cdtest::test_iso()));
    l.init("QLFN.SYS");
    // Writing the BIOS tick count lets the test pass hours, and midnight, without running the
    // machine.
    auto set_ticks = [&](uint32_t t) { l.m.mem.wr32(pc::BDA_TICK_COUNT, t); };
    const uint32_t start = TICKS_PER_DAY - 1000;  // the deadline runs across midnight
    set_ticks(start);
    EXPECT_EQ(l.read_long(100, 1, 0), ST_DONE);  // the first read only starts the deadline
    EXPECT_EQ(l.d->reset_armed, 0);
    EXPECT_EQ(l.d->reset_deadline.start_ticks, start);
    // Across midnight this is 1000 + 5000 = 6000 ticks after the start, far from the deadline.
    set_ticks(5000);
    EXPECT_EQ(l.read_long(50, 1, 0), ST_DONE);  // backwards, but before the deadline
    EXPECT_EQ(l.d->reset_armed, 0);
    EXPECT_EQ(l.d->reset_deadline.start_ticks, start);
    set_ticks(777600 - 1000);  // 777600 ticks after the start
    // The deadline has passed, but 70 lies after the last read at 50. Such a forward read just
    // arms the reset, so a sequential read is not broken up by it.
    EXPECT_EQ(l.read_long(70, 1, 0), ST_DONE);
    EXPECT_EQ(l.d->reset_armed, 1);
    // The flag is set by hand as a marker: the reset clears it, which shows that it really took
    // place.
    l.d->units[0].disc_changed = 1;
    EXPECT_EQ(l.read_long(20, 1, 0), ST_DONE);  // backwards: the reset
    EXPECT_EQ(l.d->reset_armed, 0);
    EXPECT_EQ(l.d->units[0].disc_changed, 0);
}

TEST(ReadLong, FirstPrefetchWithoutADiscOnlyStartsTheDrive) {
    loaded l(cdrom_at(0, 0, ""));
    l.init("QLFN.SYS");
    // The first prefetch answers done although there is no disc, and it leaves start_only set. The
    // second one is served as a real request and meets the empty drive.
    EXPECT_EQ(l.send(0, CMD_READ_LONG_PREFETCH), ST_DONE);
    EXPECT_EQ(l.d->start_only, 1);
    EXPECT_EQ(l.d->first_prefetch, 0);
    // The read mode is set because send() leaves the command's own fields to the caller.
    set_field(l.m.mem, REQUEST, ioctlreadlong::read_mode, 0);
    EXPECT_EQ(l.send(0, CMD_READ_LONG_PREFETCH), ST_NOT_READY);
    EXPECT_EQ(l.ioctl_out({IOCTL_OUT_CLOSE_TRAY}), ST_DONE);  // close tray: load and start again
    EXPECT_EQ(l.d->start_only, 0);
}

}  // namespace

namespace {

TEST(Audio, AudioStatusWithTheDoorOpenIsZerosAndEndsThePlay) {
    loaded l(audio_disc(""));
    l.init("QLFN.SYS");
    uint32_t start = l.audio_track_start();
    EXPECT_EQ(l.play(start, 750), ST_DONE_BUSY);
    // The tray is opened at the drive and not through the driver, which still believes that audio
    // is playing and has to find out during the query.
    ASSERT_TRUE(pc::cdrom_open_tray(l.drive(0, 0)));
    // The 0xAA bytes make sure that the zeros in the answer were written by the driver.
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_AUDIO_STATUS, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}), ST_DONE);
    EXPECT_EQ(l.block(ioctlstat::status), 0u);
    EXPECT_EQ(l.block(ioctlstat::resume_start), 0u);
    EXPECT_EQ(l.block(ioctlstat::resume_end), 0u);
    EXPECT_EQ(l.d->units[0].play_state, PLAY_IDLE);
}

// The drive plays nothing for an empty range, so no play is ever confirmed.
TEST(Audio, PlayOfNoSectorsFailsAndClearsTheRange) {
    loaded l(audio_disc(""));
    l.init("QLFN.SYS");
    uint32_t start = l.audio_track_start();
    uint16_t status = l.play(start, 0);
    // Start and end have to be cleared along with the state, or a later RESUME could take up a
    // range that never played.
    EXPECT_EQ(status, ST_GENERAL_FAILURE);
    EXPECT_EQ(l.d->units[0].play_state, PLAY_IDLE);
    EXPECT_EQ(l.d->units[0].play_start, 0u);
    EXPECT_EQ(l.d->units[0].play_end, 0u);
}

TEST(Ioctl, EjectUnlocksALockedDriveFirst) {
    loaded l(cdrom_at(0, 0, cdtest::test_iso()));
    l.init("QLFN.SYS");
    EXPECT_EQ(l.ioctl_out({IOCTL_OUT_LOCK, 1}), ST_DONE);
    EXPECT_EQ(l.ioctl_in({IOCTL_IN_DEVICE_STATUS, 0, 0, 0, 0}), ST_DONE);
    // Bit 1 of the status word means unlocked, so it is 0 here. The drive is shown to be locked
    // before the eject.
    EXPECT_EQ(l.block(ioctldevstat::params) & 0x002u, 0u);  // locked
    EXPECT_EQ(l.ioctl_out({IOCTL_OUT_EJECT}), ST_DONE);
    EXPECT_TRUE(pc::cdrom_tray_open(l.drive(0, 0)));
    // The eject sets the latch itself, before any media query is made.
    EXPECT_EQ(l.d->units[0].media_change_latch, 1);
}

}  // namespace

namespace {

// Whole control blocks as the redirector gets them back, on a one-track disc of
// 600 sectors (lead-out at 00:10:00).
TEST(Ioctl, ControlBlocksComeBackByteExact) {
    loaded l(cdrom_at(0, 0, cdtest::test_iso()));
    l.init("QLFN.SYS");
    struct row {
        const char* name;
        std::vector<uint8_t> in;
        uint16_t status;
        std::vector<uint8_t> out;
    };
    // Multi-byte fields are little-endian. The header address is offset 0, then segment 0x2000;
    // 0x0930 is 2352; 0x0257 is 599. A Red Book address has the frame first, so the lead-out
    // 00:10:00 is stored as 0, 10, 0, 0. The filler bytes show what the driver wrote: a refused
    // track number leaves the block untouched.
    const std::vector<row> rows = {
        {"header address", {0, 0xAA, 0xAA, 0xAA, 0xAA}, ST_DONE, {0, 0x00, 0x00, 0x00, 0x20}},
        {"channel info", {4, 9, 9, 9, 9, 9, 9, 9, 9}, ST_DONE, {4, 0, 255, 1, 255, 2, 0, 3, 0}},
        {"drive bytes", {5, 9, 9, 9, 9, 9}, ST_DONE, {5, 4, '1', '.', '2', '3'}},
        {"sector size raw", {7, 1, 9, 9}, ST_DONE, {7, 1, 0x30, 0x09}},
        {"volume size", {8, 9, 9, 9, 9}, ST_DONE, {8, 0x57, 0x02, 0x00, 0x00}},
        {"disc info", {10, 9, 9, 9, 9, 9, 9}, ST_DONE, {10, 1, 1, 0, 10, 0, 0}},
        {"track 1", {11, 1, 9, 9, 9, 9, 9}, ST_DONE, {11, 1, 0, 2, 0, 0, 0x41}},
        {"track above the last", {11, 2, 9, 9, 9, 9, 9}, ST_GENERAL_FAILURE, {11, 2, 9, 9, 9, 9, 9}},
        {"audio status, idle", {15, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, ST_DONE, {15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const row& r : rows) {
        EXPECT_EQ(l.ioctl_in(r.in), r.status) << r.name;
        // The length to read back comes from the expected block, so each row has to list its whole
        // block for all of it to be compared.
        std::vector<uint8_t> got(r.out.size());
        l.m.mem.read_block(BLOCK, got);
        EXPECT_EQ(got, r.out) << r.name;
    }
}

}  // namespace
