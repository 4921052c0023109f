// The packet command set on a mixed disc: capabilities, tables of contents,
// the Q sub-channel during play, audio output, tray and lock, seeking,
// speeds, the two-session disc and the fault settings.
#include "platform/audio/mixer.h"
#include "platform/cdrom/image_maker.h"
#include "platform/ide/mechanics.h"
#include "tests/ide/ide_host.h"

namespace {

using namespace pc;
using namespace ide_test;

// Reply fields are big-endian. Neither reader checks bounds, so the vector must hold at + 2 bytes
// here and at + 4 for be32.
uint16_t be16(const std::vector<uint8_t>& v, size_t at) { return uint16_t((v[at] << 8) | v[at + 1]); }
// The high half is widened before the shift, because a uint16_t would promote to int and could
// overflow it.
uint32_t be32(const std::vector<uint8_t>& v, size_t at) { return (uint32_t(be16(v, at)) << 16) | be16(v, at + 2); }

std::vector<uint8_t> msf_bytes(uint32_t lba) {
    msf a = lba_to_msf(lba);
    return {a.minute, a.second, a.frame};
}

// Each test gets freshly made images: a mixed CUE disc and a plain ISO. The tests build their own
// hosts on one of them, and the static helpers only wrap command packets, so no drive state passes
// from test to test.
struct command_fixture : ::testing::Test {
    scratch_dir dir;
    cue_image_layout layout;
    // The initializer calls dir.file(), so dir has to stay declared above it: members are
    // initialized in declaration order.
    std::string cue, iso = dir.file("DATA.ISO");
    // The LBA of each track's index 1, so a pregap lies below its entry: track 3's begins at
    // starts[2] - 150.
    std::vector<uint32_t> starts;
    uint32_t leadout = 0;

    void SetUp() override {
        layout.catalog = "4006381333931";
        // One data track, then two audio tracks of 750 and 375 sectors, which play for 10 and 5
        // seconds at 75 sectors a second. The 150 is track 3's pregap.
        layout.tracks = {{false, 300}, {true, 750}, {true, 375, 150, 0}};
        cue = make_bin_cue_image(dir.path, "MIXED", layout);
        // A fatal failure in SetUp keeps the test body from running, so the tests may rely on both
        // images being there.
        ASSERT_FALSE(cue.empty());
        // Valid LBAs are 0 to 1999; the seek test relies on 2000 being the first one refused.
        ASSERT_TRUE(make_iso_image(iso, 2000));
        starts = cue_track_starts(layout);
        leadout = starts.back() + layout.tracks.back().sectors;
    }

    // The default allocation of 24 covers the 8-byte mode header and the first 16 bytes of the
    // page. In the tests, an offset written 8 + n means byte n of the page.
    static packet_result mode_sense(ide_host& h, uint8_t page, uint16_t allocation = 24) {
        return h.packet({MODE_SENSE_10, 0, page, 0, 0, 0, 0, uint8_t(allocation >> 8), uint8_t(allocation)});
    }
    // Asks for the Q sub-channel (40h) in format 1, the current position. Byte 1 picks the address
    // form: with as_msf false, the absolute address is a big-endian LBA at offset 8.
    static packet_result q_position(ide_host& h, bool as_msf = true) {
        return h.packet({READ_SUB_CHANNEL, uint8_t(as_msf ? 2 : 0), 0x40, 1, 0, 0, 0, 0, 16});
    }
    // Without the 40h bit the drive returns just the 4-byte header, whose byte 1 is the audio
    // status. Asking has a side effect: a finished play is reported once, and the next query finds
    // no status.
    static uint8_t audio_status(ide_host& h) {
        packet_result r = h.packet({READ_SUB_CHANNEL, 2, 0x00, 1, 0, 0, 0, 0, 4});
        // EXPECT, since ASSERT can't be used in a function that returns a value; the line below
        // guards the index itself.
        EXPECT_EQ(r.data.size(), 4u);
        return r.data.size() > 1 ? r.data[1] : 0;
    }
    // Start and end go into bytes 3 to 8 as two MSF addresses. The end is where play stops, so
    // from and from + 75 give one second of sound.
    static packet_result play(ide_host& h, uint32_t from, uint32_t to) {
        std::vector<uint8_t> cdb = {PLAY_AUDIO_MSF, 0, 0};
        for (uint8_t b : msf_bytes(from)) cdb.push_back(b);
        for (uint8_t b : msf_bytes(to)) cdb.push_back(b);
        return h.packet(cdb);
    }
};

// A read of many sectors gives, sector by sector, what the disc holds there:
// cooked and raw, from cooked and raw track files, over more than one of the
// drive's buffer fills and from a pregap stored in the file into its track.
TEST_F(command_fixture, MultiSectorReadsGiveTheDiscsSectors) {
    struct read_case {
        const char* name;
        bool cue_image;
        bool raw;  // READ CD of the whole sector, else READ(10)
        int track;  // index into starts
        int32_t from;  // relative to the track's index 1
    } cases[] = {
        {"ISO cooked", false, false, -1, 100},
        {"ISO raw", false, true, -1, 100},
        {"raw track cooked", true, false, 0, 10},
        {"raw track raw", true, true, 0, 10},
        {"audio", true, true, 1, 5},
        {"stored pregap into the track", true, true, 2, -20},
    };
    // Cooked, this is 40 * 2048 = 81920 bytes. It must also fit one byte: past 255 the braced READ
    // CD packet below would not compile, as the value would be narrowed.
    constexpr uint16_t COUNT = 40;
    for (const auto& c : cases) {
        // A new host for each case, so no head position or buffered sector is carried over from
        // the one before.
        ide_host h(ide_host::one_cdrom(c.cue_image ? cue : iso));
        h.settle();
        // The sum is done signed because from may be negative. The last case starts 20 sectors
        // before track 3's index 1, so its 40 sectors are 20 of pregap and 20 of the track.
        uint32_t lba = uint32_t(int32_t(c.track < 0 ? 0 : starts[size_t(c.track)]) + c.from);
        std::vector<uint8_t> cdb = read10(lba, COUNT);
        // READ CD carries the LBA in bytes 2 to 5 and the count in bytes 6 to 8. F8h in byte 9
        // selects sync, headers, user data and error correction, and the final 0 leaves out
        // sub-channel data.
        if (c.raw) cdb = {READ_CD, 0, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8), uint8_t(lba), 0, 0, COUNT, 0xF8, 0};
        packet_result r = h.packet(cdb);
        ASSERT_TRUE(r.ok()) << c.name;
        std::vector<uint8_t> want, sector;
        for (uint32_t i = 0; i < COUNT; ++i) {
            if (c.raw) {
                // The expected bytes are read straight from the mounted disc object, so what is
                // compared is the packet path: order, buffer refills and block boundaries.
                ASSERT_TRUE(read_cd_payload(*h.drive().disc, lba + i, 0xF8, sector)) << c.name;
            } else {
                // The cooked reader fills a buffer it is given, so the size is set before each
                // call.
                sector.assign(CD_COOKED_SECTOR_BYTES, 0);
                ASSERT_EQ(read_cooked_sector(*h.drive().disc, lba + i, sector), sector_status::ok) << c.name;
            }
            want.insert(want.end(), sector.begin(), sector.end());
        }
        // One data block for each sector, whatever the number of buffer fills.
        EXPECT_EQ(r.blocks.size(), size_t(COUNT)) << c.name;
        EXPECT_TRUE(r.data == want) << c.name;
    }
}

TEST_F(command_fixture, ModeSenseCapabilitiesMediumTypeAndLock) {
    // The tray-open row has a disc in the drive, so its 71h comes from the tray and not from an
    // empty drive. The mixed flag matters only where disc is true.
    struct {
        const char* name;
        bool disc;
        bool mixed;
        bool open;
        uint8_t medium;
    } cases[] = {
        {"data disc", true, false, false, 0x01},
        {"mixed disc", true, true, false, 0x03},
        {"closed, no disc", false, false, false, 0x70},
        {"tray open", true, false, true, 0x71},
    };
    for (auto& c : cases) {
        ide_host h(ide_host::one_cdrom(c.disc ? (c.mixed ? cue : iso) : std::string()));
        h.settle();
        if (c.open) cdrom_open_tray(h.drive());
        packet_result r = mode_sense(h, 0x2A);
        ASSERT_TRUE(r.ok()) << c.name;
        ASSERT_EQ(r.data.size(), 24u) << c.name << ": cut to the allocation";
        EXPECT_EQ(r.data[2], c.medium) << c.name;
        EXPECT_EQ(r.data[8], 0x2A) << c.name;
        EXPECT_EQ(r.data[8 + 4] & 0x11, 0x11) << c.name << ": audio play, Mode 2 Form 1";
        EXPECT_EQ(r.data[8 + 6] & 0x03, 0x01) << c.name << ": lock supported, unlocked";
        EXPECT_EQ(r.data[8 + 7] & 0x03, 0x03) << c.name << ": separate volume and mute";
        // The length field counts the full reply without its own two bytes, 8 + 20 - 2 = 26, even
        // though the allocation let only 24 bytes through.
        EXPECT_EQ(be16(r.data, 0), 8 + 20 - 2) << c.name;
    }
    ide_host h(ide_host::one_cdrom(iso));
    h.settle();
    ASSERT_TRUE(h.packet({PREVENT_ALLOW_MEDIUM_REMOVAL, 0, 0, 0, 1}).ok());
    // Bit 0 says that locking is supported and bit 1 that the lock is on, so the value goes from
    // 01h to 03h.
    EXPECT_EQ(mode_sense(h, 0x2A).data[8 + 6] & 0x03, 0x03) << "locked";
    EXPECT_EQ(h.packet({MODE_SENSE_10, 0, 0x05, 0, 0, 0, 0, 0, 24}).sense_key(), SK_ILLEGAL_REQUEST);
}

TEST_F(command_fixture, ModeSelectTakesTheWholeListInOneBlockIgnoringByteTwo) {
    ide_host h(ide_host::one_cdrom(cue));
    h.settle();
    // The list is an 8-byte header and the 16-byte audio control page: code 0Eh, then 0Eh = 14
    // bytes to follow. Page bytes 8 to 11 hold input and volume for ports 0 and 1. Here the two
    // channels are swapped and given different volumes, so a mix-up of ports would show.
    std::vector<uint8_t> list(24, 0);
    list[8] = 0x0E;
    list[9] = 0x0E;
    list[10] = 0x04;
    list[16] = 0x02;  // port 0 takes the right input
    list[17] = 0x80;
    list[18] = 0x01;
    list[19] = 0x40;
    // The driver puts the page code into byte 2 and a small byte-count limit.
    packet_result r = h.packet({MODE_SELECT_10, 0x10, 0x0E, 0, 0, 0, 0, 0, 24}, 8, list);
    ASSERT_TRUE(r.ok());
    // The limit of 8 passed above does not split the list: the drive takes all 24 bytes in one
    // block.
    EXPECT_EQ(r.blocks, (std::vector<size_t>{24}));
    r = mode_sense(h, 0x0E, 24);
    ASSERT_EQ(r.data.size(), 24u);
    EXPECT_EQ(r.data[16], 0x02);
    EXPECT_EQ(r.data[17], 0x80);
    EXPECT_EQ(r.data[18], 0x01);
    EXPECT_EQ(r.data[19], 0x40);

    // A shorter list, 8 bytes of header and 8 of page 0Dh, with one changed byte at page offset 3
    // that is read back below.
    std::vector<uint8_t> params(16, 0);
    params[8] = 0x0D;
    params[9] = 0x06;
    params[11] = 0x0F;
    EXPECT_TRUE(h.packet({MODE_SELECT_10, 0x10, 0x0D, 0, 0, 0, 0, 0, 16}, 16, params).ok());
    EXPECT_EQ(mode_sense(h, 0x0D, 16).data[8 + 3], 0x0F);
}

TEST_F(command_fixture, ReadTocTracksAndSessionsByByteNine) {
    ide_host h(ide_host::one_cdrom(cue));
    h.settle();
    // Byte 1 = 2 asks for MSF addresses, and 0800h in bytes 7 and 8 allows 2048 bytes, more than
    // the reply needs. The top two bits of byte 9 pick the format; 0 is the track list.
    packet_result r = h.packet({READ_TOC, 2, 0, 0, 0, 0, 0, 0x08, 0x00, 0x00});
    ASSERT_TRUE(r.ok());
    // A 4-byte header and 8 bytes for each of four descriptors: three tracks and the lead-out. The
    // length field leaves out its own two bytes, hence 34 for a 36-byte reply.
    ASSERT_EQ(r.data.size(), 4u + 8 * 4);
    EXPECT_EQ(be16(r.data, 0), 2 + 8 * 4);
    EXPECT_EQ(r.data[2], 1);
    EXPECT_EQ(r.data[3], 3);
    // The high nibble of control is ADR 1; the low nibble is 4 for a data track and 0 for audio.
    // AAh is the lead-out's track number.
    struct {
        uint8_t control, number;
        uint32_t lba;
    } want[] = {{0x14, 1, starts[0]}, {0x10, 2, starts[1]}, {0x10, 3, starts[2]}, {0x10, 0xAA, leadout}};
    for (size_t i = 0; i < 4; ++i) {
        size_t at = 4 + 8 * i;
        EXPECT_EQ(r.data[at + 1], want[i].control) << i;
        EXPECT_EQ(r.data[at + 2], want[i].number) << i;
        msf a = lba_to_msf(want[i].lba);
        EXPECT_EQ((std::vector<uint8_t>(r.data.begin() + long(at + 4), r.data.begin() + long(at + 8))),
                  (std::vector<uint8_t>{0, a.minute, a.second, a.frame}))
            << i;
    }
    // LBA form from track 3 on.
    r = h.packet({READ_TOC, 0, 0, 0, 0, 0, 3, 0x08, 0x00, 0x00});
    ASSERT_EQ(r.data.size(), 4u + 16);
    // Descriptors start at 4 and keep their address at offset 4, so track 3's is at 8 and the
    // lead-out's at 16.
    EXPECT_EQ(be32(r.data, 8), starts[2]);
    EXPECT_EQ(be32(r.data, 16), leadout);
    // Session information from byte 9 = 40h.
    r = h.packet({READ_TOC, 2, 0, 0, 0, 0, 0, 0, 12, 0x40});
    ASSERT_EQ(r.data.size(), 12u);
    EXPECT_EQ(be16(r.data, 0), 10);
    EXPECT_EQ(r.data[2], 1);
    EXPECT_EQ(r.data[3], 1);
    EXPECT_EQ(r.data[6], 1);
    // Track 5 is past the last track and is not the lead-out's AAh, so there is nothing to start
    // from.
    EXPECT_EQ(h.packet({READ_TOC, 2, 0, 0, 0, 0, 5, 0x08, 0, 0}).sense_key(), SK_ILLEGAL_REQUEST);
}

TEST_F(command_fixture, TwoSessionDisc) {
    cue_image_layout two;
    cue_track_layout first{false, 300};
    // The extra descriptor sits between the primary one and the terminator, which moves the
    // terminator to sector 18.
    first.volume.extra_descriptors = 1;
    cue_track_layout second{false, 400};
    second.session = 2;
    two.tracks = {first, second};
    std::string multi = make_bin_cue_image(dir.path, "TWO", two);
    ide_host h(ide_host::one_cdrom(multi));
    h.settle();
    packet_result r = h.packet({READ_TOC, 2, 0, 0, 0, 0, 0, 0, 12, 0x40});
    ASSERT_EQ(r.data.size(), 12u);
    EXPECT_EQ(r.data[2], 1);
    EXPECT_EQ(r.data[3], 2) << "last session";
    EXPECT_EQ(r.data[5], 0x14);
    EXPECT_EQ(r.data[6], 2) << "first track of the last session";
    // The second session's track starts after the first one's 300 sectors and the gap between
    // sessions. Its own descriptors are counted from here, so its primary one is at second_start +
    // 16.
    uint32_t second_start = 300 + CD_SESSION_GAP_SECTORS;
    msf a = lba_to_msf(second_start);
    EXPECT_EQ((std::vector<uint8_t>(r.data.begin() + 8, r.data.end())), (std::vector<uint8_t>{0, a.minute, a.second, a.frame}));
    // The first session's descriptor set: 16 primary, 17 supplementary, 18 terminator.
    r = h.packet(read10(16, 3), 0x800);
    ASSERT_EQ(r.data.size(), 3u * 2048);
    // The type byte opens each 2048-byte sector, so the three are at 0, 2048 and 4096, and the
    // identifier follows one byte later.
    EXPECT_EQ(r.data[0], 1);
    EXPECT_EQ(r.data[2048], 2);
    EXPECT_EQ(r.data[4096], 0xFF);
    EXPECT_EQ(std::string(r.data.begin() + 4097, r.data.begin() + 4102), "CD001");
    r = h.packet(read10(second_start + 16, 1), 0x800);
    EXPECT_EQ(r.data[0], 1);
    EXPECT_EQ(h.packet(read10(500, 1), 0x800).sense_key(), SK_ILLEGAL_REQUEST) << "between the sessions";
}

TEST_F(command_fixture, CatalogNumber) {
    for (bool with : {true, false}) {
        scratch_dir d2;
        cue_image_layout sp = layout;
        if (!with) sp.catalog.clear();
        ide_host h(ide_host::one_cdrom(make_bin_cue_image(d2.path, "C", sp)));
        h.settle();
        // Format 2 is the catalog number: a 4-byte header and 20 bytes of data, the same length
        // whether or not the disc has a number.
        packet_result r = h.packet({READ_SUB_CHANNEL, 2, 0x40, 2, 0, 0, 0, 0, 24});
        ASSERT_EQ(r.data.size(), 24u);
        EXPECT_EQ(be16(r.data, 2), 20);
        EXPECT_EQ(r.data[4], 2);
        // Bit 7 tells whether the number is valid; the 13 digits that follow it count only when it
        // is set.
        EXPECT_EQ(r.data[8] & 0x80, with ? 0x80 : 0);
        if (with) {
            EXPECT_EQ(std::string(r.data.begin() + 9, r.data.begin() + 22), "4006381333931");
        }
    }
}

TEST_F(command_fixture, PlayProgressesTheQChannelAndEndsInTheLeadOut) {
    ide_host h(ide_host::one_cdrom(cue));
    h.settle();
    EXPECT_EQ(audio_status(h), AUDIO_NO_STATUS);
    ASSERT_TRUE(play(h, starts[1], leadout).ok());
    EXPECT_EQ(audio_status(h), AUDIO_PLAYING);
    run_for(h.m, 2 * NS_PER_S);
    packet_result q = q_position(h);
    ASSERT_EQ(q.data.size(), 16u);
    EXPECT_EQ(q.data[1], AUDIO_PLAYING);
    EXPECT_EQ(q.data[4], 1);
    EXPECT_EQ(q.data[5], 0x10) << "ADR 1, audio";
    EXPECT_EQ(q.data[6], 2);
    EXPECT_EQ(q.data[7], 1);
    uint32_t pos = uint32_t(msf_to_lba(msf{q.data[9], q.data[10], q.data[11]}));
    // Two seconds are 150 sectors. The lower bound leaves 50 of them, two thirds of a second, for
    // the seek.
    EXPECT_GE(pos, starts[1] + 100);  // two seconds less the seek
    EXPECT_LE(pos, starts[1] + 150);
    // The absolute address goes through msf_to_lba, while the time within the track is a plain
    // frame count from index 1.
    EXPECT_EQ(uint32_t(msf_frames(msf{q.data[13], q.data[14], q.data[15]})), pos - starts[1]) << "track-relative";

    // Pause holds the position; resume goes on from it.
    ASSERT_TRUE(h.packet({PAUSE_RESUME, 0, 0, 0, 0, 0, 0, 0, 0}).ok());
    uint32_t held = be32(q_position(h, false).data, 8);
    run_for(h.m, NS_PER_S);
    packet_result paused = q_position(h, false);
    EXPECT_EQ(paused.data[1], AUDIO_PAUSED);
    EXPECT_EQ(be32(paused.data, 8), held);
    ASSERT_TRUE(h.packet({PAUSE_RESUME, 0, 0, 0, 0, 0, 0, 0, 1}).ok());
    run_for(h.m, NS_PER_S);
    EXPECT_NEAR(double(be32(q_position(h, false).data, 8)), double(held + 75), 2.0);

    // Into track 3's pregap (index 0), then to the lead-out.
    uint32_t track3_index0 = starts[2] - 150;
    // The play stands near held + 75, so this runs the frames still missing to a point 10 into the
    // pregap. If index 0 were at held + 500, that would be 435 frames, or 5.8 seconds. Multiplying
    // before dividing keeps the fraction.
    run_for(h.m, sim_ns(track3_index0 + 10 - held - 75) * NS_PER_S / 75);
    q = q_position(h, false);
    EXPECT_EQ(q.data[6], 3);
    EXPECT_EQ(q.data[7], 0) << "in the pregap";
    // About 140 pregap sectors and 375 of track 3 remain, some 7 seconds, so 20 are ample to reach
    // the end.
    run_for(h.m, 20 * NS_PER_S);
    q = q_position(h);
    EXPECT_EQ(q.data[1], AUDIO_COMPLETED);
    EXPECT_EQ(q.data[6], CD_LEADOUT_TRACK) << "the lead-out, not a BCD track";
    EXPECT_EQ(audio_status(h), AUDIO_NO_STATUS) << "completion is told once";
    // The position stays at the lead-out even after the completed status has been reported and
    // cleared.
    EXPECT_EQ(q_position(h).data[6], CD_LEADOUT_TRACK);
}

TEST_F(command_fixture, PlayChecksItsRange) {
    ide_host h(ide_host::one_cdrom(cue));
    h.settle();
    // The first range starts in the data track and ends in an audio one, and is still refused. The
    // empty range is accepted but starts nothing, which the resume check after the loop depends
    // on.
    struct {
        const char* name;
        uint32_t from, to;
        uint8_t key, asc;
    } cases[] = {
        {"data track", starts[0] + 10, starts[1] + 10, SK_ILLEGAL_REQUEST, ASC_ILLEGAL_MODE_FOR_TRACK},
        {"end before start", starts[1] + 10, starts[1], SK_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_PACKET},
        {"past the lead-out", starts[1], leadout + 10, SK_ILLEGAL_REQUEST, ASC_LBA_OUT_OF_RANGE},
        {"empty range", starts[1], starts[1], SK_NO_SENSE, 0},
    };
    for (auto& c : cases) {
        packet_result r = play(h, c.from, c.to);
        EXPECT_EQ(r.sense_key(), c.key) << c.name;
        if (c.key) {
            EXPECT_EQ(h.sense().asc, c.asc) << c.name;
        }
    }
    EXPECT_EQ(h.packet({PAUSE_RESUME, 0, 0, 0, 0, 0, 0, 0, 1}).sense_key(), SK_ILLEGAL_REQUEST)
        << "nothing to resume";
}

TEST_F(command_fixture, PlayedSamplesReachTheMixer) {
    ide_host h(ide_host::one_cdrom(cue));
    attach_audio_mixer(h.m);
    std::vector<int16_t> heard;
    // A frame is a left and right pair, so a block holds frames * 2 samples, and even indexes in
    // heard are left samples.
    h.m.audio->sinks.push_back([&](const int16_t* s, int frames) { heard.insert(heard.end(), s, s + frames * 2); });
    h.settle();
    ASSERT_TRUE(play(h, starts[1], starts[1] + 75).ok());
    sim_ns play_from = h.m.clock.now;
    run_for(h.m, 2 * NS_PER_S);
    // Has the mixer produce sound up to the present, so the tail of the play is in heard before it
    // is examined.
    mix_audio_until_now(h.m);
    // Find the first sample of the play and compare a stretch with the disc.
    size_t from = size_t(play_from * MIXER_RATE_HZ / NS_PER_S) * 2;
    // Stays at the end when no sound is found, so the assertion below fails instead of the loop
    // reading past the vector.
    size_t first = heard.size();
    for (size_t i = from; i < heard.size(); i += 2)
        if (heard[i] != 0) {
            first = i;
            break;
        }
    ASSERT_LT(first + 2000, heard.size());
    // 500 frames stay inside the first sector, which holds 588, so one LBA is enough for the
    // expected pattern.
    for (size_t k = 0; k < 500; ++k) {
        EXPECT_EQ(heard[first + 2 * k], pattern_audio_sample(starts[1], uint32_t(k), 0)) << k;
        EXPECT_EQ(heard[first + 2 * k + 1], pattern_audio_sample(starts[1], uint32_t(k), 1)) << k;
    }
    size_t played = 0;
    // A frame counts when either channel is nonzero, so a zero on one side does not lose it. 75
    // sectors of 588 frames make 44100, give or take one sector.
    for (size_t i = first; i < heard.size(); i += 2) played += heard[i] != 0 || heard[i + 1] != 0;
    EXPECT_NEAR(double(played), 588.0 * 75, 588.0) << "one second of audio";
}

TEST_F(command_fixture, TrayLockAndMediaChange) {
    ide_host h(ide_host::one_cdrom(iso));
    h.settle();
    ASSERT_TRUE(h.packet({PREVENT_ALLOW_MEDIUM_REMOVAL, 0, 0, 0, 1}).ok());
    EXPECT_TRUE(cdrom_locked(h.drive()));
    EXPECT_FALSE(cdrom_open_tray(h.drive())) << "the button does nothing while locked";
    // Byte 4 = 2 ejects and 3 loads and starts. The lock stops the eject command just as it stops
    // the button.
    EXPECT_EQ(h.packet({START_STOP_UNIT, 0, 0, 0, 2}).sense_key(), SK_ILLEGAL_REQUEST);
    EXPECT_EQ(h.sense(), (sense_data{SK_ILLEGAL_REQUEST, ASC_REMOVAL_PREVENTED, 0x02}));
    ASSERT_TRUE(h.packet({PREVENT_ALLOW_MEDIUM_REMOVAL, 0, 0, 0, 0}).ok());
    ASSERT_TRUE(h.packet({START_STOP_UNIT, 0, 0, 0, 2}).ok());
    EXPECT_TRUE(cdrom_tray_open(h.drive()));
    EXPECT_EQ(h.packet({TEST_UNIT_READY}).sense_key(), SK_NOT_READY);
    ASSERT_TRUE(h.packet({START_STOP_UNIT, 0, 0, 0, 3}).ok());
    EXPECT_FALSE(cdrom_tray_open(h.drive()));
    // Closing the tray counts as a medium change even with the same disc, and the next command is
    // the one that reports it.
    EXPECT_EQ(h.packet({TEST_UNIT_READY}).sense_key(), SK_UNIT_ATTENTION);
    EXPECT_EQ(h.sense(), (sense_data{SK_UNIT_ATTENTION, ASC_MEDIUM_CHANGED, 0}));

    // A disc swapped from outside.
    run_for(h.m, 3 * NS_PER_S);
    ASSERT_TRUE(cdrom_insert_disc(h.drive(), cue));
    EXPECT_EQ(h.packet({TEST_UNIT_READY}).sense_key(), SK_UNIT_ATTENTION);
    EXPECT_EQ(mode_sense(h, 0x2A).data[2], 0x03);
    std::string why;
    EXPECT_FALSE(cdrom_insert_disc(h.drive(), dir.file("NONE.ISO"), &why));
    EXPECT_NE(why.find("NONE.ISO"), std::string::npos);
}

TEST_F(command_fixture, SeekReportsDscWhenTheHeadArrives) {
    ide_host h(ide_host::one_cdrom(iso));
    h.settle();
    packet_result r = h.packet({SEEK_10, 0, 0, 0, 0x07, 0xD0});  // LBA 2000 is past the end
    EXPECT_EQ(r.sense_key(), SK_ILLEGAL_REQUEST);
    sim_ns t0 = h.m.clock.now;
    r = h.packet({SEEK_10, 0, 0, 0, 0x07, 0x00});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.status & ST_DSC, 0) << "status phase before the seek ends";
    // The mask takes in busy (80h), seek complete (10h) and error (01h), so this waits for an idle
    // drive with the seek done and no error.
    ASSERT_TRUE(h.wait_for([](uint8_t s) { return (s & 0x91) == ST_DSC; }));
    sim_ns took = h.m.clock.now - t0;
    // The time is taken from before the packet, so command overhead is included and only a lower
    // bound holds. 700h is LBA 1792, counted from a head at 0.
    EXPECT_GE(took, seek_time_ns(drive_mechanics{}, 0, 0x700));
    EXPECT_EQ(cdrom_head_lba(h.drive()), 0x700u);
}

TEST(Mechanics, SeekAndTransferTimes) {
    drive_mechanics mech;
    EXPECT_EQ(seek_time_ns(mech, 100, 100), 0);
    EXPECT_NEAR(double(seek_time_ns(mech, 0, 1)), double(DEFAULT_SEEK_SHORT_NS), double(NS_PER_US));
    EXPECT_EQ(seek_time_ns(mech, CD_MAX_SECTORS, 0), DEFAULT_SEEK_LONG_NS);
    EXPECT_LT(seek_time_ns(mech, 0, 1000), seek_time_ns(mech, 0, 100000));
    // Requests above the top speed of 600, FFFFh among them, run at 600, and 0 runs at the lowest,
    // 150.
    struct {
        uint16_t requested, runs;
    } speeds[] = {{0xFFFF, 600}, {150, 150}, {300, 300}, {1624, 600}, {900, 600}, {0, 150}};
    for (auto s : speeds) EXPECT_EQ(effective_speed_kbs(mech, s.requested), s.runs) << s.requested;
    // 150 KB/s is single speed, 75 sectors a second; 600 is four times that.
    EXPECT_EQ(sector_time_ns(150), NS_PER_S / 75);
    EXPECT_EQ(sector_time_ns(600), NS_PER_S / 300);
}

TEST_F(command_fixture, ReadsTakeTheTimeOfTheSpeedSet) {
    struct {
        uint16_t speed;
        sim_ns per_sector;
    } cases[] = {{150, NS_PER_S / 75}, {0xFFFF, NS_PER_S / 300}};
    for (auto c : cases) {
        ide_host h(ide_host::one_cdrom(iso));
        h.settle();
        ASSERT_TRUE(h.packet({SET_CD_SPEED, 0, uint8_t(c.speed >> 8), uint8_t(c.speed)}).ok());
        EXPECT_EQ(be16(mode_sense(h, 0x2A, 28).data, 8 + 14), effective_speed_kbs(drive_mechanics{}, c.speed));
        // Reading sector 100 first leaves the head just before 101, so the timed read has no long
        // seek in it.
        h.packet(read10(100, 1), 0x800);  // the head is there
        sim_ns t0 = h.m.clock.now;
        ASSERT_TRUE(h.packet(read10(101, 75), 0x800).ok());
        sim_ns took = h.m.clock.now - t0;
        // 75 sectors take 1 second at 150 and 250 ms at full speed; up to 20 ms more is allowed
        // for the command itself.
        EXPECT_GE(took, 75 * c.per_sector) << c.speed;
        EXPECT_LT(took, 75 * c.per_sector + 20 * NS_PER_MS) << c.speed;
    }
}

// Faults are part of the settings a host is built from, so each block makes its own host with one
// fault set.
TEST_F(command_fixture, FaultSettings) {
    {
        ide_settings s = ide_host::one_cdrom(iso);
        s.channel[0].position[0].faults.never_interrupts = true;
        ide_host h(s);
        h.settle();
        packet_result r = h.packet({INQUIRY, 0, 0, 0, 36});
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.interrupts, 0);
    }
    {
        ide_settings s = ide_host::one_cdrom(iso);
        s.channel[0].position[0].faults.answer_extra_bytes = 2;
        ide_host h(s);
        h.settle();
        // The 36 bytes asked for and the 2 extra arrive as a single block.
        EXPECT_EQ(h.packet({INQUIRY, 0, 0, 0, 36}).blocks, (std::vector<size_t>{38}));
    }
    {
        ide_settings s = ide_host::one_cdrom(iso);
        s.channel[0].position[0].faults.read_stops_after = 3;
        ide_host h(s);
        h.settle();
        packet_result r = h.packet(read10(50, 4), 0);
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.blocks.size(), 3u) << "status phase after three of four";
    }
    {
        ide_settings s = ide_host::one_cdrom(iso);
        s.channel[0].position[0].faults.sector_block_bytes_delta = -2;
        ide_host h(s);
        h.settle();
        // The sector's block is announced 2 bytes short: 2048 - 2 = 7FEh.
        EXPECT_EQ(h.packet(read10(50, 1), 0).blocks, (std::vector<size_t>{0x7FE}));
    }
    {
        ide_settings s = ide_host::one_cdrom(iso);
        s.channel[0].position[0].faults.unreadable_sectors = {51};
        ide_host h(s);
        h.settle();
        packet_result r = h.packet(read10(50, 4), 0);
        // Sector 50 is delivered before the read reaches 51, so one block precedes the medium
        // error.
        EXPECT_EQ(r.blocks.size(), 1u);
        EXPECT_EQ(r.sense_key(), SK_MEDIUM_ERROR);
        EXPECT_EQ(h.sense(), (sense_data{SK_MEDIUM_ERROR, ASC_UNRECOVERED_READ_ERROR, 0}));
    }
    {
        ide_settings s = ide_host::one_cdrom(iso);
        s.channel[0].position[0].faults.slow_phase_ns = 100 * NS_PER_MS;
        ide_host h(s);
        h.settle();
        sim_ns t0 = h.m.clock.now;
        h.packet({INQUIRY, 0, 0, 0, 36});
        EXPECT_GE(h.m.clock.now - t0, 300 * NS_PER_MS) << "packet, data and status phases each slow";
    }
}

}  // namespace
