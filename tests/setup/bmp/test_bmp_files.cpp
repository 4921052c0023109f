/*
 * Loads bitmaps that are not hand-checked pixel by pixel: the kit's own logo, read from the host,
 * and mutated versions of four small files. The logo has to fit its limits in size and colours.
 * The mutated files may be refused, but those that load must hold valid palette indices.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/fuzz/mutator.h"
#include "tests/setup/bmp/bmp_rig.h"

namespace {

using namespace bmp_test;

TEST(kit_logo, loads_as_a_sixteen_colour_picture) {
    std::ifstream in(KIT_LOGO_FILE, std::ios::binary);
    ASSERT_TRUE(in) << KIT_LOGO_FILE;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    bmp_rig rig;
    auto image = rig.load(bytes.str());
    ASSERT_EQ(image->status, setup::BMP_OK);
    ASSERT_EQ(image->palette->count, 16);
    // It fits the welcome screen's logo panel.
    EXPECT_LE(image->rows->row_bytes, 204);
    EXPECT_LE(image->rows->height, 89);
    std::set<uint8_t> used;
    for (const auto& row : bmp_rig::rows_of(*image)) used.insert(row.begin(), row.end());
    // Several distinct values are needed, so a blank or single-colour decode would fail.
    EXPECT_GE(used.size(), 6u);
    EXPECT_LT(*used.rbegin(), 16);
}

// Outside input: whatever the file says, every pixel lands inside the row,
// every load ends, and a loaded image holds only palette indices.
TEST(bmp_load, fuzzed_files_stay_inside_their_rows) {
    bmp_rig rig;
    bmp_file raw8{.width = 7, .height = 3, .bits = 8, .colours = grey_ramp(256),
                  .pixels = raw_pixels(pattern(7, 3, 256), 8)};
    bmp_file raw1{.width = 9, .height = 2, .bits = 1, .colours = grey_ramp(2), .pixels = raw_pixels(pattern(9, 2, 2), 1)};
    // Starts with a run of 64 and an absolute run of 9 in rows of 3 pixels, so mutations begin
    // near the clipping at the row's end.
    bmp_file rle8{.width = 3, .height = 3, .bits = 8, .compression = 1, .colours = grey_ramp(256),
                  .pixels = std::string("\x40\x05\0\x09\1\2\3\4\5\6\7\x08\x09\0\0\0\0\2\1\0\1", 21),
                  .pixel_offset = 14 + 1064};
    bmp_file rle4{.width = 3, .height = 2, .bits = 4, .compression = 2, .colours = grey_ramp(16),
                  .pixels = std::string("\x30\x12\0\x07\x12\x34\x56\x70\0\0\x7f\x21\0\1", 14), .pixel_offset = 14 + 1064};
    std::vector<fuzz::bytes> seeds;
    for (const bmp_file* f : {&raw8, &raw1, &rle8, &rle4}) seeds.push_back(fuzz::from_string(bytes_of(*f)));
    int loaded = 0;
    // A failed ASSERT inside the lambda leaves just that call, not the test. A refused file
    // returns early, and the loaded count below proves that some images reached the index check.
    fuzz::run(seeds, 600, [&](const fuzz::bytes& b) {
        auto image = rig.load(std::string(b.begin(), b.end()));
        ASSERT_TRUE(image);
        if (image->status != setup::BMP_OK) return;
        ++loaded;
        for (const auto& row : bmp_rig::rows_of(*image))
            for (uint8_t v : row) ASSERT_LT(v, image->palette->count);
    });
    EXPECT_GT(loaded, 0);
}

}  // namespace
