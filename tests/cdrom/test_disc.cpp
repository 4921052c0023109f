// Disc images: addressing, ISO and BIN/CUE layouts made by the image maker,
// sessions, catalog, sparse images, and the CUE reader under fuzzing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "platform/cdrom/disc.h"
#include "platform/cdrom/image_maker.h"
#include "platform/cdrom/msf.h"
#include "tests/cdrom/scratch_dir.h"
#include "tests/fuzz/mutator.h"

// The CUE library keeps what it allocated for a sheet it cannot parse.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcue.so"; }

namespace {

using namespace pc;
using disc_test::scratch_dir;

// An address in minutes, seconds and frames counts 75 frames a second and starts 150 frames (two
// seconds) before sector 0. So lba 4350 is frame 4500, which is 60 * 75, or 1:00:00, and lba
// 449849 is frame 449999, or 99:59:74.
TEST(Msf, ConversionsAndBcd) {
    struct {
        uint32_t lba;
        msf a;
    } cases[] = {{0, {0, 2, 0}}, {74, {0, 2, 74}}, {75, {0, 3, 0}}, {4350, {1, 0, 0}}, {449849, {99, 59, 74}}};
    for (auto c : cases) {
        EXPECT_EQ(lba_to_msf(c.lba), c.a) << c.lba;
        EXPECT_EQ(msf_to_lba(c.a), int32_t(c.lba)) << c.lba;
    }
    // The result is signed, since addresses in the first two seconds come out negative. That is
    // why the loop above casts its lba to int32_t.
    EXPECT_EQ(msf_to_lba(msf{0, 0, 0}), -150);
    // Frames run from 0 to 74 and seconds from 0 to 59, so each of these two is one past its
    // limit.
    EXPECT_FALSE(msf_valid(msf{0, 0, 75}));
    EXPECT_FALSE(msf_valid(msf{0, 60, 0}));
    // BCD keeps one decimal digit in each half byte: 59 becomes 5 * 16 + 9, or 0x59.
    EXPECT_EQ(to_bcd(59), 0x59);
    EXPECT_EQ(from_bcd(0x74), 74);
}

TEST(IsoImage, DescriptorsEndInATerminator) {
    scratch_dir dir;
    volume_layout v;
    // The extra descriptor takes sector 17 and moves the terminator on to 18. The two-session test
    // below relies on the same shift.
    v.extra_descriptors = 1;
    ASSERT_TRUE(make_iso_image(dir.file("A.ISO"), 200, v));
    disc_open_result r = open_disc_image(dir.file("A.ISO"));
    ASSERT_TRUE(r.disc) << r.error;
    // Sectors count from 0, so the lead-out equals the sector count and is itself the first
    // address that cannot be read, as the last check shows.
    EXPECT_EQ(r.disc->leadout_lba, 200u);
    ASSERT_EQ(r.disc->tracks.size(), 1u);
    std::vector<uint8_t> s(2048);
    struct {
        uint32_t lba;
        uint8_t type;
    } descriptors[] = {{16, 1}, {17, 2}, {18, 0xFF}};
    for (auto d : descriptors) {
        ASSERT_EQ(read_cooked_sector(*r.disc, d.lba, s), sector_status::ok);
        EXPECT_EQ(s[0], d.type) << d.lba;
        EXPECT_EQ(std::string(s.begin() + 1, s.begin() + 6), "CD001") << d.lba;
    }
    // Past the descriptors the image holds a pattern worked out from the sector number and the
    // byte offset, so a read from the wrong sector shows up as a wrong byte.
    ASSERT_EQ(read_cooked_sector(*r.disc, 150, s), sector_status::ok);
    EXPECT_EQ(s[77], pattern_data_byte(150, 77));
    EXPECT_EQ(read_cooked_sector(*r.disc, 200, s), sector_status::out_of_range);
}

TEST(IsoImage, FilesInTheRootDirectory) {
    scratch_dir dir;
    volume_layout v;
    // The second file needs three sectors (5000 bytes at 2048 each), so the files differ in extent
    // as well as in name and size.
    v.files = {{"README.TXT", {'h', 'i'}}, {"BIG.DAT", std::vector<uint8_t>(5000, 0x5A)}};
    ASSERT_TRUE(make_iso_image(dir.file("F.ISO"), 100, v));
    disc_open_result r = open_disc_image(dir.file("F.ISO"));
    ASSERT_TRUE(r.disc);
    std::vector<uint8_t> s(2048);
    ASSERT_EQ(read_cooked_sector(*r.disc, 16, s), sector_status::ok);
    // The root directory's own record lies at byte 156 of the primary descriptor, with its extent
    // at offset 2, low byte first. Two of the four bytes are enough in an image of 100 sectors.
    uint32_t root = uint32_t(s[156 + 2] | (s[156 + 3] << 8));
    ASSERT_EQ(read_cooked_sector(*r.disc, root, s), sector_status::ok);
    // ".", "..", then the files in order with their extents and sizes.
    size_t at = s[0];
    // The first byte of a record is its length. Adding the length of "." and then that of ".."
    // leaves at on the first real file.
    at += s[at];
    struct {
        std::string name;
        uint32_t bytes;
        uint8_t first;
    } want[] = {{"README.TXT;1", 2, 'h'}, {"BIG.DAT;1", 5000, 0x5A}};
    for (auto& w : want) {
        ASSERT_GT(s[at], 0) << w.name;
        // Byte 32 of a record holds the length of the name, and the name itself starts at byte 33.
        // The ";1" is the version suffix that ISO 9660 names carry.
        EXPECT_EQ(std::string(s.begin() + long(at + 33), s.begin() + long(at + 33 + s[at + 32])), w.name);
        uint32_t extent = uint32_t(s[at + 2] | (s[at + 3] << 8));
        // The size is at offset 10, low byte first. Its low 16 bits hold both sizes whole, as 5000
        // is 0x1388.
        EXPECT_EQ(uint32_t(s[at + 10] | (s[at + 11] << 8)), w.bytes);
        // The file's data goes into a buffer of its own, because s still holds the directory that
        // the loop is walking.
        std::vector<uint8_t> data(2048);
        ASSERT_EQ(read_cooked_sector(*r.disc, extent, data), sector_status::ok);
        EXPECT_EQ(data[0], w.first) << w.name;
        at += s[at];
    }
    // A record length of 0 marks the end of the records, so no entry follows the two files.
    EXPECT_EQ(s[at], 0) << "the directory ends";
}

TEST(IsoImage, SparseLargeImageTakesNoSpace) {
    scratch_dir dir;
    uint32_t sectors = 300000;  // about 600 MB
    ASSERT_TRUE(make_iso_image(dir.file("BIG.ISO"), sectors, {}, true));
    struct stat st {};
    ASSERT_EQ(stat(dir.file("BIG.ISO").c_str(), &st), 0);
    EXPECT_EQ(uint64_t(st.st_size), uint64_t(sectors) * 2048);
    // st_blocks counts units of 512 bytes whatever the file system's block size. The file's length
    // is 614,400,000 bytes, yet it may occupy less than 4 MiB on the host.
    EXPECT_LT(uint64_t(st.st_blocks) * 512, 4u << 20);
    disc_open_result r = open_disc_image(dir.file("BIG.ISO"));
    ASSERT_TRUE(r.disc);
    EXPECT_EQ(r.disc->leadout_lba, sectors);
    // The buffer starts out as 0x55, so the zero checked below must come from the read and not
    // from the vector's own initial value.
    std::vector<uint8_t> s(2048, 0x55);
    EXPECT_EQ(read_cooked_sector(*r.disc, sectors - 1, s), sector_status::ok);
    EXPECT_EQ(s[0], 0);
}

TEST(CueImage, PregapsCatalogAndTrackLayout) {
    scratch_dir dir;
    cue_image_layout layout;
    layout.catalog = "0123456789012";
    // The numbers after the sector count are the pregap stored in the file and the pregap of
    // silence. Track 2 has its pregap at 400 to 549 and its audio at 550 to 849. Track 3 has
    // silence at 850 to 924 and audio at 925 to 1124. Track 4 has its pregap at 1125 to 1154 and
    // audio from 1155 up to the lead-out at 1255.
    layout.tracks = {{false, 400}, {true, 300, 150, 0}, {true, 200, 0, 75}, {true, 100, 30, 0}};
    std::string cue = make_bin_cue_image(dir.path, "MIXED", layout);
    ASSERT_FALSE(cue.empty());
    disc_open_result r = open_disc_image(cue);
    ASSERT_TRUE(r.disc) << r.error;
    const cd_disc& d = *r.disc;
    EXPECT_EQ(d.catalog, "0123456789012");
    std::vector<uint32_t> starts = cue_track_starts(layout);
    EXPECT_EQ(starts, (std::vector<uint32_t>{0, 550, 925, 1155}));
    ASSERT_EQ(d.tracks.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(d.tracks[i].start_lba, starts[i]) << "track " << i + 1;
    EXPECT_EQ(d.tracks[1].index0_lba, 400u) << "INDEX 00 pregap stored in the file";
    EXPECT_EQ(d.tracks[2].index0_lba, 850u) << "PREGAP of silence, not in the file";
    EXPECT_EQ(d.leadout_lba, 1255u);

    std::vector<uint8_t> raw(2352);
    // Audio samples of track 2 at index 1 and in its stored pregap.
    for (uint32_t lba : {400u, 549u, 550u, 849u, 925u, 1154u}) {
        // The addresses are the two ends of track 2's pregap and of its audio, the first sector
        // after the silence, and the last of track 4's pregap. From 925 on, the file lags the disc
        // by the 75 silent sectors, so lba 925 is sector 850 of the file. A reader that forgot
        // this would return the wrong samples.
        ASSERT_EQ(read_raw_sector(d, lba, raw), sector_status::ok) << lba;
        // A stereo sample takes four bytes, left channel first and low byte first, so sample 7
        // starts at byte 28.
        int16_t left = int16_t(raw[4 * 7] | (raw[4 * 7 + 1] << 8));
        EXPECT_EQ(left, pattern_audio_sample(lba, 7, 0)) << lba;
    }
    // The silent pregap of track 3 reads as zeros.
    ASSERT_EQ(read_raw_sector(d, 860, raw), sector_status::ok);
    // The buffer still holds the audio of lba 1154 from the loop above, so the silence has to be
    // written over it and not just left alone.
    EXPECT_TRUE(std::all_of(raw.begin(), raw.end(), [](uint8_t b) { return b == 0; }));
    // A raw data sector as stored equals the cooked data wrapped in its header and ECC.
    std::vector<uint8_t> user(2048), want(2352);
    ASSERT_EQ(read_cooked_sector(d, 300, user), sector_status::ok);
    EXPECT_EQ(user[5], pattern_data_byte(300, 5));
    // The expected sector is built from the user data just read and the address 300, so the
    // comparison covers all 2352 bytes: sync, header, data and check codes.
    build_mode1_sector(300, user, want);
    ASSERT_EQ(read_raw_sector(d, 300, raw), sector_status::ok);
    EXPECT_EQ(raw, want);
    // Sector 600 lies in audio track 2, which has no cooked form, so the reader says so and does
    // not pass samples off as data.
    EXPECT_EQ(read_cooked_sector(d, 600, user), sector_status::not_data);
}

TEST(CueImage, TwoSessionDisc) {
    scratch_dir dir;
    cue_image_layout layout;
    cue_track_layout first{false, 300};
    // Only the first session gets an extra descriptor. Its terminator is then at 18 and the second
    // session's at 17, which lets the checks below tell the two apart.
    first.volume.extra_descriptors = 1;
    cue_track_layout second{false, 500};
    second.session = 2;
    second.volume.volume_id = "SESSION2";
    layout.tracks = {first, second};
    std::string cue = make_bin_cue_image(dir.path, "MULTI", layout);
    disc_open_result r = open_disc_image(cue);
    ASSERT_TRUE(r.disc) << r.error;
    const cd_disc& d = *r.disc;
    EXPECT_EQ(last_session(d), 2);
    const cd_track* t = first_track_of_session(d, 2);
    // An ASSERT and not an EXPECT, because the lines below dereference t.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->number, 2);
    EXPECT_EQ(t->start_lba, 300u + CD_SESSION_GAP_SECTORS);
    // Track 1 ends at 300 and the next track starts only after the session gap, so 305 belongs to
    // no track.
    EXPECT_EQ(track_at(d, 305), nullptr) << "between the sessions";
    std::vector<uint8_t> s(2048);
    ASSERT_EQ(read_cooked_sector(d, 18, s), sector_status::ok);
    EXPECT_EQ(s[0], 0xFF) << "first session's terminator at 18";
    // The descriptors of a later session are found from the start of that session: 16 sectors past
    // its first track, not at disc sector 16.
    ASSERT_EQ(read_cooked_sector(d, t->start_lba + 16, s), sector_status::ok);
    EXPECT_EQ(s[0], 1);
    // The volume name begins at byte 40 of the descriptor, and eight bytes cover "SESSION2".
    EXPECT_EQ(std::string(s.begin() + 40, s.begin() + 48), "SESSION2");
    ASSERT_EQ(read_cooked_sector(d, t->start_lba + 17, s), sector_status::ok);
    EXPECT_EQ(s[0], 0xFF);
}

TEST(CueImage, RefusesWhatItCannotRead) {
    scratch_dir dir;
    // In the last case both tracks start at 00:00:00, which leaves track 1 with no sectors before
    // track 2 begins.
    struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"no tracks", "FILE \"X.BIN\" BINARY\n"},
        {"missing file", "FILE \"NONE.BIN\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"},
        {"unsupported mode", "FILE \"X.BIN\" BINARY\n  TRACK 01 MODE2/2336\n    INDEX 01 00:00:00\n"},
        {"a track with no sectors", "FILE \"X.BIN\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                    "  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n"},
    };
    std::FILE* f = std::fopen(dir.file("X.BIN").c_str(), "wb");
    // X.BIN holds ten whole raw sectors, so the sheets that name it are refused for their own
    // fault and not for a missing or short file.
    const std::string ten_sectors(10 * 2352, 'x');
    std::fwrite(ten_sectors.data(), 1, ten_sectors.size(), f);
    std::fclose(f);
    for (auto& c : cases) {
        disc_open_result r = open_cue_sheet(c.text, dir.path);
        EXPECT_FALSE(r.disc) << c.name;
        EXPECT_FALSE(r.error.empty()) << c.name;
    }
    EXPECT_FALSE(open_disc_image(dir.file("NOTHERE.ISO")).disc);
}

TEST(CueImage, RefusesDirectoriesDevicesAndMoreThan99Tracks) {
    scratch_dir dir;
    std::filesystem::create_directories(dir.file("DIR.ISO"));
    std::filesystem::create_directories(dir.file("D.BIN"));
    std::string hundred = "FILE \"X.BIN\" BINARY\n";
    // The seconds wrap to 00 at track 60, so the start times do not keep rising, and X.BIN is a
    // single byte. The track count must still be the reason given.
    for (int t = 1; t <= 100; ++t)
        hundred += "  TRACK " + std::to_string(t) + " AUDIO\n    INDEX 01 00:" + std::to_string(t % 60) + ":00\n";
    std::FILE* f = std::fopen(dir.file("X.BIN").c_str(), "wb");
    std::fputs("x", f);
    std::fclose(f);
    // The images are opened while this table is being filled, so the folders and X.BIN have to
    // exist before it.
    struct {
        const char* name;
        disc_open_result r;
        const char* said;
    } cases[] = {
        {"a directory as ISO", open_disc_image(dir.file("DIR.ISO")), "a directory, not a disc image"},
        {"a device as ISO", open_disc_image("/dev/zero"), "not a regular file"},
        {"a directory as CUE", open_disc_image(dir.path + "/"), "a directory"},
        {"a directory as track file", open_cue_sheet("FILE \"D.BIN\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n", dir.path),
         "a directory"},
        {"100 tracks", open_cue_sheet(hundred, dir.path), "more than 99 tracks"},
    };
    for (auto& c : cases) {
        EXPECT_FALSE(c.r.disc) << c.name;
        // Only part of the message is compared, so the path and other words around it may vary.
        // The full text is printed on a mismatch.
        EXPECT_NE(c.r.error.find(c.said), std::string::npos) << c.name << ": " << c.r.error;
    }
}

// A sheet's track files lie inside the machine folder, as its drive folders
// do: ".." taken as written, a link made inside followed, the folder reached
// by another route still the folder. One outside is refused with the sheet's
// line before anything else about a track, and is never opened (a small file
// outside once read as "no sectors").
TEST(CueImage, TrackFilesLieInsideTheMachineFolder) {
    namespace fs = std::filesystem;
    // The machine folder is m, one level below the scratch folder, so that files can lie beside
    // it, outside the machine yet still removed at the end.
    scratch_dir top;
    const std::string m = top.file("m");
    fs::create_directories(m + "/cds");
    fs::create_directories(top.file("linked"));
    fs::create_symlink(top.file("linked"), m + "/lnk");
    fs::create_symlink(m, top.file("to_m"));    // the machine folder by another route
    fs::create_symlink(top.path, top.file("to_top"));
    // An ASSERT inside the lambda leaves only the lambda, not the test. It keeps a null file from
    // reaching fwrite.
    auto put = [](const std::string& path, size_t bytes) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        const std::string data(bytes, 'x');
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    };
    put(m + "/IN.BIN", 10 * 2352);
    put(top.file("linked/DATA.BIN"), 10 * 2352);
    put(top.file("OUT.BIN"), 16);  // too small for a sector
    const std::string track = "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    const std::string second = "  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n";
    struct {
        const char* what;
        std::string sheet;  // inside the machine folder
        std::string text;
        std::string machine_dir;
        std::string said;  // after the sheet's path; empty: the disc opens
    } cases[] = {
        {"climbing out", "x.cue", "FILE \"../OUT.BIN\" BINARY\n" + track, m,
         ":1: track file \"../OUT.BIN\" is outside the machine directory"},
        {"absolute", "x.cue", "FILE \"" + top.file("OUT.BIN") + "\" BINARY\n" + track, m, ":1: track file \"/"},
        {"outside before a bad mode", "x.cue", "FILE ../OUT.BIN BINARY\n  TRACK 01 MODE2/2336\n    INDEX 01 00:00:00\n",
         m, ":1: track file \"../OUT.BIN\" is outside"},
        {"second file, CR LF lines", "x.cue",
         "REM one\r\nFILE \"IN.BIN\" BINARY\r\n" + track + "FILE 'cds/../../OUT.BIN' BINARY\r\n" + second, m,
         ":5: track file \"cds/../../OUT.BIN\" is outside"},
        {"through a link, .. as written", "x.cue", "FILE \"lnk/../../OUT.BIN\" BINARY\n" + track, m, ":1: track file"},
        {"outside the sheet's folder only", "cds/x.cue", "FILE \"../IN.BIN\" BINARY\n" + track, m, ""},
        {"the sheet's folder by default", "cds/x.cue", "FILE \"../IN.BIN\" BINARY\n" + track, "",
         ":1: track file \"../IN.BIN\" is outside"},
        {"absolute inside", "x.cue", "FILE \"" + m + "/IN.BIN\" BINARY\n" + track, m, ""},
        {"a link made inside", "cds/x.cue", "FILE \"../lnk/DATA.BIN\" BINARY\n" + track, m, ""},
        {"absolute through a link to the machine folder", "x.cue",
         "FILE \"" + top.file("to_m/cds/../IN.BIN") + "\" BINARY\n" + track, m, ""},
        {"absolute through a link to the folder above", "x.cue",
         "FILE \"" + top.file("to_top/OUT.BIN") + "\" BINARY\n" + track, m, ":1: track file \"/"},
        {"absolute through a link to the machine folder, then out", "x.cue",
         "FILE \"" + top.file("to_m/../OUT.BIN") + "\" BINARY\n" + track, m, ":1: track file \"/"},
    };
    for (const auto& c : cases) {
        const std::string sheet = m + "/" + c.sheet;
        // "wb" empties the sheet left by the case before, as most cases share the name x.cue.
        std::FILE* f = std::fopen(sheet.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs(c.text.c_str(), f);
        std::fclose(f);
        disc_open_result r = open_disc_image(sheet, c.machine_dir);
        if (c.said.empty()) {
            ASSERT_TRUE(r.disc) << c.what << ": " << r.error;
            // Ten sectors is the size of both IN.BIN and DATA.BIN, so the path has led to a real
            // track file.
            EXPECT_EQ(r.disc->leadout_lba, 10u) << c.what;
            continue;
        }
        EXPECT_FALSE(r.disc) << c.what;
        // rfind with position 0 matches only at the start, so the message must begin with the
        // sheet's full path followed directly by the line number.
        EXPECT_EQ(r.error.rfind(sheet + c.said, 0), 0u) << c.what << ": " << r.error;
    }
}

// The image's files answer every read with a host error (a directory behind
// each one's descriptor), as a failing disk would.
void fail_host_reads(cd_disc& d) {
    // A directory can be opened for reading, but read() on its descriptor fails, which gives a
    // host error without a faulty disk.
    int dir_fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir_fd, 0);
    // dup2 swaps what lies behind the descriptor while the FILE stays the same, so the disc
    // notices nothing until it reads. Each copy is independent of dir_fd, which can be closed
    // afterwards.
    for (auto& f : d.files) ASSERT_GE(::dup2(dir_fd, fileno(f.get())), 0);
    ::close(dir_fd);
}

TEST(CueImage, AHostReadErrorReadsAsNoData) {
    scratch_dir dir;
    cue_image_layout layout;
    layout.tracks = {{false, 40}, {true, 30}};
    std::string cue = make_bin_cue_image(dir.path, "ERR", layout);
    disc_open_result r = open_disc_image(cue);
    ASSERT_TRUE(r.disc) << r.error;
    std::vector<uint8_t> s(2352, 0xEE);
    // The same sector is read once while the file still works, so the failure below can only come
    // from the swapped descriptor.
    ASSERT_EQ(read_cooked_sector(*r.disc, 20, s), sector_status::ok);
    fail_host_reads(*r.disc);
    // Filled again so that the zeros checked at the end must have been written by the failing
    // reads.
    std::fill(s.begin(), s.end(), 0xEE);
    EXPECT_EQ(read_cooked_sector(*r.disc, 20, s), sector_status::read_error);
    EXPECT_EQ(read_raw_sector(*r.disc, 20, s), sector_status::read_error);
    // Track 1 covers sectors 0 to 39 and the audio track 40 to 69, so 60 takes the audio path.
    EXPECT_EQ(read_raw_sector(*r.disc, 60, s), sector_status::read_error) << "an audio sector";
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](uint8_t b) { return b == 0; })) << "nothing of the file is passed on";
}

TEST(CueImage, FuzzedSheetsNeverBreakTheReader) {
    scratch_dir dir;
    cue_image_layout layout;
    layout.catalog = "1111111111111";
    layout.tracks = {{false, 40}, {true, 30, 10, 0}, {true, 20, 0, 5}};
    std::string cue = make_bin_cue_image(dir.path, "F", layout);
    std::FILE* f = std::fopen(cue.c_str(), "rb");
    std::string text(4096, '\0');
    // The buffer is cut to the bytes that were read, so the seed is the sheet alone with no
    // trailing zeros.
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    fuzz::bytes seed(text.begin(), text.end());
    // A fixed seed makes each run try the same 400 sheets, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<uint8_t> s(2352);
    for (int round = 0; round < 400; ++round) {
        // Each round changes the original sheet and not the last result, so the damage does not
        // pile up and some sheets stay close to valid.
        fuzz::bytes b = fuzz::mutate(seed, rng);
        std::string t(b.begin(), b.end());
        // Passing c_str() ends the sheet at the first zero byte a mutation may have put in.
        disc_open_result r = open_cue_sheet(t.c_str(), dir.path);
        if (!r.disc) {
            EXPECT_FALSE(r.error.empty()) << "a refused sheet says why";
            continue;
        }
        // A disc that opens has tracks in order, inside its lead-out, and
        // reads inside them and nowhere past the end.
        const cd_disc& d = *r.disc;
        ASSERT_FALSE(d.tracks.empty());
        ASSERT_LE(d.tracks.size(), 99u);
        uint32_t last_end = 0;
        for (const cd_track& k : d.tracks) {
            // A track may not begin, pregap included, before the previous one ends. Gaps between
            // tracks are allowed.
            EXPECT_GE(k.index0_lba, last_end) << t;
            EXPECT_LE(k.index0_lba, k.start_lba) << t;
            EXPECT_LT(k.start_lba, k.end_lba) << t;
            EXPECT_LE(k.end_lba, d.leadout_lba) << t;
            // Other failures are accepted here. What must not happen is that a track's own first
            // sector counts as outside the disc.
            EXPECT_NE(read_raw_sector(d, k.start_lba, s), sector_status::out_of_range) << t;
            last_end = k.end_lba;
        }
        EXPECT_EQ(read_raw_sector(d, d.leadout_lba, s), sector_status::out_of_range) << t;
        // The results do not matter, only that the reads return. In the unchanged sheet 39 is the
        // last sector of track 1 and 45 lies in the stored pregap of track 2. The last address
        // cannot wrap below 0, because a track holds at least one sector.
        for (uint32_t lba : {0u, 39u, 45u, d.leadout_lba - 1}) read_raw_sector(d, lba, s);
    }
}

}  // namespace
