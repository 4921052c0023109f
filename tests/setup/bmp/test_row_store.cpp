/*
 * Exercises the palette and the row store directly, without the bitmap loader. The row store takes
 * its bytes from the simulated DOS memory, so its tests create a test_machine first and compare
 * the largest free block before and after. A store reports refusal through its status, and its
 * rows are then unavailable.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/dosrt/dos.h"
#include "platform/doslib/gui/palette.h"
#include "platform/doslib/gui/row_store.h"
#include "tests/support/machine_fixture.h"

namespace {

TEST(palette, entries_start_black_and_none_is_a_failure) {
    auto p = gui::make_palette(16);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->count, 16);
    EXPECT_EQ(p->entries[15].red + p->entries[15].green + p->entries[15].blue, 0);
    // A request for no entries still returns an object, with a count of 0 to mark the failure.
    EXPECT_EQ(gui::make_palette(0)->count, 0);
}

TEST(row_store, rows_past_the_first_segment_keep_their_bytes) {
    kit_test::test_machine tm;
    constexpr uint16_t HEIGHT = 300, WIDTH = 301;  // 90 300 bytes, odd rows end mid-paragraph
    auto s = gui::make_row_store(HEIGHT, WIDTH, 1, gui::STORAGE_CONVENTIONAL);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->status, gui::ROW_STORE_OK);
    std::vector<uint8_t> row(WIDTH);
    // Row 217 starts at byte 65317 and ends past 65536, so it crosses the 64 KiB a single segment
    // can address. Writing everything before reading anything exposes an address that wraps and
    // overwrites an early row.
    for (uint16_t i = 0; i < HEIGHT; ++i) {
        // The pattern shifts by one from row to row, so a neighbouring row returned by mistake
        // would not match.
        for (uint16_t x = 0; x < WIDTH; ++x) row[x] = uint8_t(i + x);
        ASSERT_TRUE(gui::put_row(*s, row.data(), i));
    }
    for (uint16_t i = 0; i < HEIGHT; ++i) {
        const uint8_t* got = gui::get_row(*s, i);
        ASSERT_NE(got, nullptr);
        for (uint16_t x = 0; x < WIDTH; ++x) ASSERT_EQ(got[x], uint8_t(i + x)) << "row " << i << " x " << x;
    }
    // HEIGHT is the first index past the end: writing there is refused and reading gives null.
    EXPECT_FALSE(gui::put_row(*s, row.data(), HEIGHT));
    EXPECT_EQ(gui::get_row(*s, HEIGHT), nullptr);
}

TEST(row_store, new_rows_are_zero_and_depth_widens_them) {
    kit_test::test_machine tm;
    uint16_t seg = 0;
    ASSERT_EQ(dos::alloc_mem(16, seg), 0);  // leave stale bytes where the store will go
    // Fills the whole block: 16 paragraphs are 256 bytes. The store needs 4 x 20 = 80.
    dos::far_fill(dos::MK_FP(seg, 0), 0xAA, 256);
    ASSERT_EQ(dos::free_mem(seg), 0);
    auto s = gui::make_row_store(4, 10, 2, gui::STORAGE_CONVENTIONAL);
    ASSERT_EQ(s->status, gui::ROW_STORE_OK);
    ASSERT_EQ(s->row_bytes, 20);
    const uint8_t* row = gui::get_row(*s, 3);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 20), std::vector<uint8_t>(20, 0));
}

TEST(row_store, refusals_leave_a_status_and_no_memory_taken) {
    kit_test::test_machine tm;
    uint16_t free_before = dos::largest_free_block();
    struct refusal {
        const char* name;
        uint16_t height, width, depth, kind, status;
    };
    // 8000h x 2 is 65536, one more than a 16-bit row size can hold. FFFFh x 8000h is about 2 GiB,
    // so the size must be worked out in more than 16 bits or it could wrap to something that fits.
    // 4000 x 200 is 800,000 bytes, above the 640 KiB of conventional memory.
    const refusal cases[] = {
        {"EMS", 10, 10, 1, 2, gui::ROW_STORE_UNSUPPORTED_KIND},
        {"XMS", 10, 10, 1, 3, gui::ROW_STORE_UNSUPPORTED_KIND},
        {"swap file", 10, 10, 1, 4, gui::ROW_STORE_UNSUPPORTED_KIND},
        {"no kind", 10, 10, 1, 0, gui::ROW_STORE_UNSUPPORTED_KIND},
        {"no depth", 10, 10, 0, 1, gui::ROW_STORE_BAD_SHAPE},
        {"a row of 64 KiB", 1, 0x8000, 2, 1, gui::ROW_STORE_BAD_SHAPE},
        {"more than a megabyte", 0xFFFF, 0x8000, 1, 1, gui::ROW_STORE_NO_MEMORY},
        {"more than is free", 4000, 200, 1, 1, gui::ROW_STORE_NO_MEMORY},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = gui::make_row_store(c.height, c.width, c.depth, c.kind);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->status, c.status);
        uint8_t byte = 0;
        // The one-byte buffer is enough because a refused store must turn the call down before
        // copying a row.
        EXPECT_FALSE(gui::put_row(*s, &byte, 0));
        EXPECT_EQ(gui::get_row(*s, 0), nullptr);
        EXPECT_EQ(dos::largest_free_block(), free_before);
    }
}

TEST(row_store, deleting_gives_the_block_back) {
    kit_test::test_machine tm;
    uint16_t free_before = dos::largest_free_block();
    auto s = gui::make_row_store(100, 160, 1, gui::STORAGE_CONVENTIONAL);
    ASSERT_EQ(s->status, gui::ROW_STORE_OK);
    // 100 x 160 = 16,000 bytes, which is 1000 paragraphs.
    EXPECT_EQ(dos::largest_free_block(), free_before - 1000 - 1);  // and its arena header
    s.reset();
    EXPECT_EQ(dos::largest_free_block(), free_before);
}

}  // namespace
