/*
 * Builds bitmap files in memory, loads them through a simulated DOS machine and compares the
 * status, palette and rows that come out. A bmp_file describes the file, bytes_of turns it into
 * bytes, and bmp_rig writes those to the machine's drive and calls setup::bmp_load. The resulting
 * image carries a status, and tests check it before they read the palette or rows, which may be
 * missing after a failure. Pictures are held top row first with one byte a pixel, so a decoded
 * image can be compared with rows_of directly. The last test checks the luminance formula by
 * itself, with no machine.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/setup/bmp/bmp_rig.h"

namespace {

using namespace bmp_test;
using setup::bmp_image;

// BMP files store uncompressed rows bottom first and pad each to a multiple of 4 bytes. The
// picture p is top first, so equality at the end shows that the loader turned the order round and
// dropped the padding.
TEST(bmp_load, raw_rows_of_every_depth_come_out_top_first) {
    struct raw_case {
        const char* name;
        uint16_t bits;
        uint32_t width, height;
    };
    // File row sizes at these widths: 19 pixels of 1 bit take 3 bytes, padded to 4; 5 pixels of 8
    // bits take 5, padded to 8; 8 pixels of 8 bits take exactly 8.
    const raw_case cases[] = {
        {"1 bit, a row in one byte", 1, 5, 3},
        {"1 bit, rows over several bytes", 1, 19, 4},
        {"4 bits, width 3: 2 bytes of pixels and 2 of padding", 4, 3, 4},
        {"4 bits, even width", 4, 10, 2},
        {"8 bits, padded", 8, 5, 3},
        {"8 bits, no padding", 8, 8, 2},
    };
    for (const raw_case& c : cases) {
        SCOPED_TRACE(c.name);
        bmp_rig rig;
        // 2, 16 or 256 colours for 1, 4 or 8 bits, so the pattern can use each index the depth can
        // hold.
        uint32_t colours = 1u << c.bits;
        picture p = pattern(c.width, c.height, colours);
        bmp_file f{.width = c.width, .height = c.height, .bits = c.bits, .colours = grey_ramp(colours),
                   .pixels = raw_pixels(p, c.bits)};
        auto image = rig.load(bytes_of(f));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->status, setup::BMP_OK);
        EXPECT_EQ(image->palette->count, colours);
        // The store holds one byte a pixel whatever the depth in the file: the 19-pixel row of
        // 1-bit data becomes 19 bytes.
        EXPECT_EQ(image->rows->row_bytes, c.width);
        EXPECT_EQ(bmp_rig::rows_of(*image), p);
    }
}

TEST(bmp_load, palette_takes_the_file_colours_as_red_green_blue) {
    bmp_rig rig;
    picture p = {{0, 1, 1, 0}, {1, 0, 0, 1}};
    // The colours are given as RRGGBB, while a BMP colour table stores blue first. The three
    // channels differ in both entries, so a swapped pair would show.
    bmp_file f{.width = 4, .height = 2, .bits = 1, .colours = {0x102030, 0xF0E0D0}, .pixels = raw_pixels(p, 1)};
    auto image = rig.load(bytes_of(f));
    ASSERT_EQ(image->status, setup::BMP_OK);
    ASSERT_EQ(image->palette->count, 2);
    const gui::palette_entry& a = image->palette->entries[0];
    const gui::palette_entry& b = image->palette->entries[1];
    EXPECT_EQ(std::tuple(a.red, a.green, a.blue, a.reserved), std::tuple(0x10, 0x20, 0x30, 0));
    EXPECT_EQ(std::tuple(b.red, b.green, b.blue, b.reserved), std::tuple(0xF0, 0xE0, 0xD0, 0));
    EXPECT_EQ(bmp_rig::rows_of(*image), p);
}

// Image tools write palette images with the 108- or 124-byte header: the
// colour table follows the header, so the picture is the one a 40-byte header gives.
TEST(bmp_load, later_info_headers_draw_alike) {
    // The last picture is RLE8: a run of five 7s; a run of two 9s and an absolute 1, 2, 3 with a
    // pad byte; a run of five 255s. Its length of 18 is passed explicitly because the data
    // contains zero bytes, at which a plain C string would end.
    const struct {
        uint16_t bits;
        uint32_t compression;
        std::string pixels;
    } pictures[] = {
        {4, 0, raw_pixels(pattern(6, 3, 16), 4)},
        {8, 0, raw_pixels(pattern(5, 3, 256), 8)},
        {8, 1, std::string("\x05\x07\0\0\x02\x09\0\x03\1\2\3\0\0\0\x05\xFF\0\1", 18)},
    };
    for (const auto& pic : pictures) {
        std::vector<uint32_t> colours = grey_ramp(1u << pic.bits);
        bmp_rig rig;
        bmp_file base{.width = 5, .height = 3, .bits = pic.bits, .compression = pic.compression,
                      .colours = colours, .pixels = pic.pixels};
        // The 4-bit pattern was made 6 pixels wide, the other pictures 5, so the header has to
        // match or the last column would go unchecked.
        if (pic.bits == 4) base.width = 6;
        // The reference stays loaded while the later files overwrite LOGO.BMP on the same machine,
        // since the loops below still read its palette and rows.
        auto reference = rig.load(bytes_of(base));
        ASSERT_EQ(reference->status, setup::BMP_OK);
        for (uint32_t header : {108u, 124u}) {
            SCOPED_TRACE(testing::Message() << pic.bits << " bits, compression " << pic.compression << ", header "
                                            << header);
            bmp_file f = base;
            f.header_bytes = header;
            auto image = rig.load(bytes_of(f));
            ASSERT_EQ(image->status, setup::BMP_OK);
            // Equal counts are required first, because the loop below indexes both palettes with
            // the same i.
            ASSERT_EQ(image->palette->count, reference->palette->count);
            for (uint16_t i = 0; i < image->palette->count; ++i) {
                const gui::palette_entry& a = image->palette->entries[i];
                const gui::palette_entry& b = reference->palette->entries[i];
                ASSERT_EQ(std::tuple(a.red, a.green, a.blue), std::tuple(b.red, b.green, b.blue)) << "entry " << i;
            }
            EXPECT_EQ(bmp_rig::rows_of(*image), bmp_rig::rows_of(*reference));
        }
    }
}

TEST(bmp_load, rle8_runs_absolute_runs_and_escapes) {
    bmp_rig rig;
    // Bottom row first. Row 3 (bottom): a run of 3, an absolute run of 3 with
    // its pad byte, end of line. Row 2: a run over the width (dropped past it),
    // a delta (skipped), end of line. Row 1: two pixels, then end of bitmap:
    // the rest of the row and row 0 stay 0.
    std::string pixels = {
        3, 9, 0, 3, 1, 2, 3, 0, 0, 0,
        20, 5, 0, 2, 1, 1, 0, 0,
        2, 7, 0, 1,
    };
    bmp_file f{.width = 6, .height = 4, .bits = 8, .compression = 1, .colours = grey_ramp(256), .pixels = pixels};
    auto image = rig.load(bytes_of(f));
    ASSERT_EQ(image->status, setup::BMP_OK);
    // The delta's operands 1, 1 are consumed without moving the position. Had they moved it up a
    // row, the following end of line would have put the two 7s in row 0 instead of row 1. The run
    // of 20 fills its 6 pixels and does not spill into the next row.
    picture expected = {
        {0, 0, 0, 0, 0, 0},
        {7, 7, 0, 0, 0, 0},
        {5, 5, 5, 5, 5, 5},
        {9, 9, 9, 1, 2, 3},
    };
    EXPECT_EQ(bmp_rig::rows_of(*image), expected);
}

TEST(bmp_load, rle4_alternates_nibbles_and_pads_absolute_runs) {
    bmp_rig rig;
    // Bottom row: a run of 5 alternating 1 and 2, end of line. Top row: an
    // absolute run of 5 pixels (3 bytes and a pad byte), a run of 1, end of bitmap.
    std::string pixels = {
        5, 0x12, 0, 0,
        0, 5, 0x34, 0x56, 0x70, 0, 1, char(0xF0), 0, 1,
    };
    bmp_file f{.width = 6, .height = 2, .bits = 4, .compression = 2, .colours = grey_ramp(16), .pixels = pixels};
    auto image = rig.load(bytes_of(f));
    ASSERT_EQ(image->status, setup::BMP_OK);
    // The bytes 34h, 56h, 70h give 3, 4, 5, 6, 7; the low nibble of 70h is beyond the count of 5
    // and is ignored. The run of one takes the high nibble of F0h, 15. The run of 5 in the bottom
    // row leaves its sixth pixel 0.
    picture expected = {{3, 4, 5, 6, 7, 15}, {1, 2, 1, 2, 1, 0}};
    EXPECT_EQ(bmp_rig::rows_of(*image), expected);
}

TEST(bmp_load, status_for_each_kind_of_file) {
    picture p = pattern(4, 2, 16);
    bmp_file good{.width = 4, .height = 2, .bits = 4, .colours = grey_ramp(16), .pixels = raw_pixels(p, 4)};
    // Works on a copy of good, so one case's change cannot leak into the next.
    auto with = [&](auto change) {
        bmp_file f = good;
        change(f);
        return bytes_of(f);
    };
    std::string offset_past_end = bytes_of(good);
    // The pixel offset is a 4-byte little-endian field at byte 10 of the file, so byte 11 counts
    // in units of 100h.
    offset_past_end[11] = 0x40;  // pixel data at 4000h + ...
    std::string truncated = bytes_of(good);
    // Leaves 1077 bytes, one short of 14 + 1064, where 1064 is a 40-byte header and 256 colours of
    // 4 bytes. A 16-colour table would end at 118, yet a read error is expected: the minimum does
    // not shrink with the depth.
    truncated.resize(14 + 1064 - 1);
    bmp_file small8{.width = 2, .height = 2, .bits = 8, .colours = grey_ramp(16), .pixels = "\1\2\0\0\3\4\0\0",
                    .min_bytes = 0};
    // Holds one full row of 4, an end of line and a second run of 4, then the file ends with the
    // third row still to come. The pixel offset of 1078 is where the 256-entry table ends.
    bmp_file rle_cut{.width = 4, .height = 3, .bits = 8, .compression = 1, .colours = grey_ramp(256),
                     .pixels = std::string("\4\1\0\0\4\2", 6), .pixel_offset = 14 + 1064, .min_bytes = 0};
    // The two flags record how far a load gets. A refused format or short header leaves neither
    // part, while a failure in the pixel data or in getting row memory comes after both objects
    // exist.
    struct status_case {
        const char* name;
        std::string bytes;
        uint16_t status;
        bool has_palette, has_rows;
    };
    // With a 124-byte header a 256-entry table ends at 14 + 124 + 1024 = 1162, so a file of 1078
    // bytes stops inside it. The 4000 x 4000 picture would need 16 million bytes, far beyond
    // conventional memory.
    const status_case cases[] = {
        {"a signature other than BM", with([](bmp_file& f) { f.signature[0] = 'X'; }), setup::BMP_OK, true, true},
        {"no rows at all", with([](bmp_file& f) { f.height = 0; }), setup::BMP_OK, true, true},
        {"16 bits a pixel", with([](bmp_file& f) { f.bits = 16; }), setup::BMP_UNSUPPORTED, false, false},
        {"0 bits a pixel", with([](bmp_file& f) { f.bits = 0; }), setup::BMP_UNSUPPORTED, false, false},
        {"24 bits a pixel", with([](bmp_file& f) { f.bits = 24; }), setup::BMP_NO_MEMORY, false, false},
        {"RLE8 on 4 bits a pixel", with([](bmp_file& f) { f.compression = 1; }), setup::BMP_UNSUPPORTED, false, false},
        {"bit-field compression", with([](bmp_file& f) { f.compression = 3; }), setup::BMP_UNSUPPORTED, false, false},
        {"shorter than the headers", truncated, setup::BMP_READ_ERROR, false, false},
        {"8 bits with 16 colours, small", bytes_of(small8), setup::BMP_READ_ERROR, false, false},
        {"pixel data past the end", offset_past_end, setup::BMP_READ_ERROR, true, true},
        {"RLE rows cut short", bytes_of(rle_cut), setup::BMP_READ_ERROR, true, true},
        {"a 12-byte core header", with([](bmp_file& f) { f.header_bytes = 12; }), setup::BMP_UNSUPPORTED, false,
         false},
        {"a 124-byte header, cut inside its colour table",
         with([](bmp_file& f) { f.header_bytes = 124; f.min_bytes = 14 + 1064; }), setup::BMP_READ_ERROR, false,
         false},
        {"rows too large for memory", with([](bmp_file& f) { f.width = 4000; f.height = 4000; }),
         setup::BMP_NO_MEMORY, true, true},
    };
    for (const status_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, so memory use in one cannot change the outcome of another.
        bmp_rig rig;
        auto image = rig.load(c.bytes);
        // Failure is reported in the status of an image object, not by a null pointer.
        ASSERT_TRUE(image);
        EXPECT_EQ(image->status, c.status);
        EXPECT_EQ(bool(image->palette), c.has_palette);
        EXPECT_EQ(bool(image->rows), c.has_rows);
    }
}

TEST(bmp_load, missing_file_and_unbuilt_storage_kinds) {
    bmp_rig rig;
    // Calls bmp_load directly, because rig.load would first write the file it opens.
    auto missing = setup::bmp_load("C:\\NONE.BMP", gui::STORAGE_CONVENTIONAL, nullptr, nullptr, nullptr);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, setup::BMP_CANNOT_OPEN);
    EXPECT_FALSE(missing->palette);

    bmp_file f{.width = 2, .height = 2, .bits = 8, .colours = grey_ramp(256), .pixels = raw_pixels(pattern(2, 2, 256), 8)};
    auto in_ems = rig.load(bytes_of(f), 2);
    EXPECT_EQ(in_ems->status, setup::BMP_NO_MEMORY);
    // The image reports a general lack of memory; the row store is kept so that its own status can
    // give the precise reason.
    EXPECT_EQ(in_ems->rows->status, gui::ROW_STORE_UNSUPPORTED_KIND);
}

// Collects what the progress callback receives. tag_errors counts calls whose second argument was
// not the address of calls.
struct progress_log {
    std::vector<std::pair<uint16_t, uint16_t>> calls;
    int tag_errors = 0;
};

// arg1 is the log itself and arg2 the address of a member of it, so a loader that swapped or
// altered the two pointers would be noticed.
void record_progress(uint16_t row, uint16_t height, void* arg1, void* arg2) {
    auto* log = static_cast<progress_log*>(arg1);
    if (arg2 != &log->calls) ++log->tag_errors;
    log->calls.emplace_back(row, height);
}

TEST(bmp_load, progress_runs_from_zero_to_the_height) {
    bmp_rig rig;
    bmp_file f{.width = 3, .height = 3, .bits = 8, .colours = grey_ramp(256), .pixels = raw_pixels(pattern(3, 3, 256), 8)};
    progress_log log;
    auto image = rig.load(bytes_of(f), gui::STORAGE_CONVENTIONAL, record_progress, &log, &log.calls);
    ASSERT_EQ(image->status, setup::BMP_OK);
    // A picture of 3 rows gives 4 calls, as both 0 and the full height are reported.
    EXPECT_EQ(log.calls, (std::vector<std::pair<uint16_t, uint16_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(log.tag_errors, 0);
}

TEST(bmp_load, release_gives_the_rows_memory_back) {
    bmp_rig rig;
    uint16_t free_before = dos::largest_free_block();
    bmp_file f{.width = 320, .height = 200, .bits = 8, .colours = grey_ramp(256),
               .pixels = raw_pixels(pattern(320, 200, 256), 8)};
    auto image = rig.load(bytes_of(f));
    ASSERT_EQ(image->status, setup::BMP_OK);
    // Free memory is counted in paragraphs of 16 bytes: 320 x 200 / 16 = 4000. The comparison is
    // an upper bound because the block also costs an arena header.
    EXPECT_LE(dos::largest_free_block(), free_before - 320 * 200 / 16);
    setup::release_bmp_image(*image);
    EXPECT_FALSE(image->palette);
    EXPECT_FALSE(image->rows);
    EXPECT_EQ(dos::largest_free_block(), free_before);
}

// The weights are 0.299, 0.587 and 0.114. Rounded one by one, white still gives exactly 255, so
// the sum cannot overflow a byte.
TEST(luminance, each_term_rounds_half_away_from_zero_before_the_sum) {
    struct lum_case {
        uint8_t red, green, blue, expected;
    };
    const lum_case cases[] = {
        {255, 255, 255, 255},  // 76 + 150 + 29
        {0, 0, 255, 29},       // pure blue
        {0, 0, 250, 29},       // 28.5 rounds up, not to even
        {0, 255, 0, 150},      // 149.685: rounded, not cut
        {255, 0, 0, 76},       // 76.245
        {2, 0, 0, 1},          // 0.598
        {1, 0, 4, 0},          // 0.299 + 0.456: each term rounds to 0, the sum would give 1
        {0, 0, 0, 0},
        {128, 128, 128, 128},  // 38.272 + 75.136 + 14.592 -> 38 + 75 + 15
    };
    for (const lum_case& c : cases) {
        // The casts to int make the trace show numbers; a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(testing::Message() << int(c.red) << "," << int(c.green) << "," << int(c.blue));
        EXPECT_EQ(setup::luminance({c.red, c.green, c.blue, 0}), c.expected);
    }
}

}  // namespace
