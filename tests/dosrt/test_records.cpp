// Records in DOS memory through the runtime's field reader and writer, and the
// CD-ROM address helpers programs and the driver share.
#include <gtest/gtest.h>

#include "platform/dosrt/cd_address.h"
#include "platform/dosrt/dos.h"
#include "platform/dosrt/far_record.h"
#include "platform/realmode/cdrom_requests.h"
#include "tests/support/machine_fixture.h"

namespace {

// The runtime writes what the machine's own reader sees, and the other way
// round: a driver fills a request that the redirector reads, and back.
TEST(FarRecord, RuntimeAndMachineAgreeOnEveryWidthAndOffset) {
    kit_test::test_machine tm;
    struct row {
        pc::field f;
        uint32_t value;
        uint32_t read_back;  // what a field of this width keeps
    };
    const row rows[] = {
        {{"byte", 3, 1}, 0x1234'56A5, 0xA5},
        {{"word", 13, 2}, 0x1234'8081, 0x8081},
        {{"dword", 14, 4}, 0xFEDC'BA98, 0xFEDC'BA98},
        {{"wide", 2, 7}, 0x0102'0304, 0x0102'0304},  // wider fields: their first four bytes
    };
    const dos::far_addr rec = dos::MK_FP(0x3000, 0x0100);
    for (const row& r : rows) {
        dos::far_fill(rec, 0, 32);
        dos::poke_field(rec, r.f, r.value);
        EXPECT_EQ(dos::peek_field(rec, r.f), r.read_back) << r.f.name;
        EXPECT_EQ(pc::get_field(tm.m.mem, rec, r.f), r.read_back) << r.f.name;
        pc::set_field(tm.m.mem, rec, r.f, ~r.value);
        EXPECT_EQ(dos::peek_field(rec, r.f), pc::get_field(tm.m.mem, rec, r.f)) << r.f.name;
    }
    // The bytes around a field stay as they were.
    dos::far_fill(rec, 0xEE, 32);
    dos::poke_field(rec, cdreq::ioctlrequest::size, 0);
    EXPECT_EQ(dos::peekb(pc::far_add(rec, 17)), 0xEE);
    EXPECT_EQ(dos::peekb(pc::far_add(rec, 20)), 0xEE);
}

TEST(FarRecord, AFieldPastTheSegmentEndWrapsToItsStart) {
    kit_test::test_machine tm;
    const dos::far_addr rec = dos::MK_FP(0x2000, 0xFFF0);
    dos::poke_field(rec, cdreq::ioctlrequest::buffer, 0x1122'3344);  // offset 14: bytes FFFE..0001
    EXPECT_EQ(dos::peek(dos::MK_FP(0x2000, 0xFFFE)), 0x3344);
    EXPECT_EQ(dos::peek(dos::MK_FP(0x2000, 0x0000)), 0x1122);
    EXPECT_EQ(dos::peek_field(rec, cdreq::ioctlrequest::buffer), 0x1122'3344u);
}

// The track block's start is one Red Book address; its bytes are frame, second, minute.
TEST(CdRequestRecords, TrackStartBytesAreTheRedBookParts) {
    kit_test::test_machine tm;
    const dos::far_addr block = dos::MK_FP(0x3000, 0x0200);
    dos::far_fill(block, 0, cdreq::trackinfo::BYTES);
    dos::poke_field(block, cdreq::trackinfo::start, dos::pack_redbook(71, 59, 74));
    EXPECT_EQ(dos::peek_field(block, cdreq::trackinfo::minute), 71u);
    EXPECT_EQ(dos::peek_field(block, cdreq::trackinfo::second), 59u);
    EXPECT_EQ(dos::peek_field(block, cdreq::trackinfo::frame), 74u);
    EXPECT_EQ(dos::peek_field(block, cdreq::trackinfo::control), 0u);
}

TEST(CdAddress, HighSierraSectorsAndRedBookAddresses) {
    struct row {
        uint32_t hsg;
        uint8_t minute, second, frame;
    };
    const row rows[] = {
        {0, 0, 2, 0},           // sector 0 lies past the two-second pregap
        {74, 0, 2, 74},         // last frame of a second
        {75, 0, 3, 0},          // ... carries into the next second
        {4350, 1, 0, 0},        // a whole minute
        {332'849, 73, 59, 74},  // the last frame of a 74-minute disc
    };
    for (const row& r : rows) {
        uint32_t rb = dos::pack_redbook(r.minute, r.second, r.frame);
        EXPECT_EQ(dos::hsg_to_redbook(r.hsg), rb) << r.hsg;
        EXPECT_EQ(dos::redbook_to_hsg(rb), r.hsg) << r.hsg;
        EXPECT_EQ(dos::redbook_frames(rb), uint32_t(dos::msf_frames(r.minute, r.second, r.frame))) << r.hsg;
        EXPECT_EQ(dos::frames_to_redbook(r.hsg + 150), rb) << r.hsg;
    }
    EXPECT_EQ(dos::pack_redbook(0x12, 0x34, 0x56), 0x00123456u) << "frame in the low byte, minute above second";
    EXPECT_EQ(dos::redbook_frames(0xFF123456), dos::redbook_frames(0x00123456)) << "the top byte is not part of it";
}

TEST(CdAddress, BcdBothWays) {
    const int values[][2] = {{0, 0x00}, {9, 0x09}, {10, 0x10}, {59, 0x59}, {74, 0x74}, {99, 0x99}};
    for (const auto& v : values) {
        EXPECT_EQ(dos::to_bcd(v[0]), v[1]) << v[0];
        EXPECT_EQ(dos::from_bcd(v[1]), v[0]) << v[0];
    }
}

}  // namespace
