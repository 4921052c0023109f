// The memory arena and the environment block.
#include <gtest/gtest.h>

#include "platform/dosrt/dos.h"
#include "tests/support/machine_fixture.h"

namespace {

// Checks the DOS memory arena and the program's environment. Sizes and addresses are in paragraphs
// of 16 bytes, and each block costs one more paragraph for its control block. The arena tests
// allocate neighbours in order, then free or resize them to show which hole is used and how large
// a block can get. The environment test changes the program's copy and compares it with the master
// copy.
TEST(DosMemory, FirstFitReusesTheFirstHoleThatFits) {
    kit_test::test_machine tm;
    uint16_t a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(dos::alloc_mem(0x100, a), 0);
    ASSERT_EQ(dos::alloc_mem(0x100, b), 0);
    ASSERT_EQ(dos::alloc_mem(0x100, c), 0);
    EXPECT_EQ(b, a + 0x101);  // one paragraph of control block between blocks
    ASSERT_EQ(dos::free_mem(a), 0);
    ASSERT_EQ(dos::free_mem(b), 0);  // merges with a's hole
    // Too big for either hole alone: the merged one has 0x100 + 1 + 0x100 = 0x201 paragraphs.
    ASSERT_EQ(dos::alloc_mem(0x180, d), 0);
    EXPECT_EQ(d, a);
    EXPECT_EQ(dos::free_mem(0x1234), 9);
}

TEST(DosMemory, ResizeGrowsIntoTheNextFreeBlockOnly) {
    kit_test::test_machine tm;
    uint16_t a = 0, b = 0, largest = 0;
    ASSERT_EQ(dos::alloc_mem(0x100, a), 0);
    ASSERT_EQ(dos::alloc_mem(0x100, b), 0);
    // Block b lies directly behind, so a cannot grow, and the largest size reported is the 0x100
    // it already has.
    EXPECT_EQ(dos::resize_mem(a, 0x200, &largest), 8);
    EXPECT_EQ(largest, 0x100);
    ASSERT_EQ(dos::resize_mem(a, 0x40), 0);
    ASSERT_EQ(dos::resize_mem(a, 0xC0), 0);  // into the hole it left
    ASSERT_EQ(dos::free_mem(b), 0);
    // Once b is free, its space and the free memory behind it join up for a to grow into.
    ASSERT_EQ(dos::resize_mem(a, 0x1000), 0);
    EXPECT_EQ(dos::resize_mem(0x1234, 1), 9);
}

TEST(DosMemory, LargestFreeBlockAndExactlyNParagraphsLeft) {
    kit_test::machine_options o;
    o.dos.leave_free_paragraphs = 0x2345;
    kit_test::test_machine tm(o);
    EXPECT_EQ(dos::largest_free_block(), 0x2345);
    uint16_t seg = 0, largest = 0;
    // One paragraph too many fails with 8 and reports what would have fitted; the exact size then
    // succeeds.
    EXPECT_EQ(dos::alloc_mem(0x2346, seg, &largest), 8);
    EXPECT_EQ(largest, 0x2345);
    ASSERT_EQ(dos::alloc_mem(0x2345, seg), 0);
    EXPECT_EQ(dos::largest_free_block(), 0);
    // far_malloc draws on the same arena, so it answers 0 while everything is taken and works
    // again after the free.
    EXPECT_EQ(dos::far_malloc(16), 0u);
    ASSERT_EQ(dos::free_mem(seg), 0);
    dos::far_addr p = dos::far_malloc(100);
    ASSERT_NE(p, 0u);
    dos::far_free(p);
}

TEST(DosMemory, ConventionalSizeSetsTheTopOfTheArena) {
    kit_test::machine_options o;
    o.dos.conventional_kb = 256;
    kit_test::test_machine small(o);
    uint16_t largest = dos::largest_free_block();
    uint16_t seg = 0;
    ASSERT_EQ(dos::alloc_mem(largest, seg), 0);
    // A kilobyte is 64 paragraphs, so the largest block has to end exactly at segment 0x4000.
    EXPECT_EQ(seg + largest, 256 * 64);
}

TEST(DosEnvironment, NamesMatchCaseSensitivelyAndPutenvChangesTheProgramsCopy) {
    kit_test::test_machine tm({.environment = {{"TONEKIT", "C:\\KEX16"}, {"path", "lower"}}});
    ASSERT_NE(dos::getenv("TONEKIT"), nullptr);
    EXPECT_STREQ(dos::getenv("TONEKIT"), "C:\\KEX16");
    EXPECT_EQ(dos::getenv("tonekit"), nullptr);
    EXPECT_EQ(dos::getenv("PATH"), nullptr);
    EXPECT_STREQ(dos::getenv("path"), "lower");
    // TONE is only the start of a stored name, so a prefix must not match.
    EXPECT_EQ(dos::getenv("TONE"), nullptr);

    const char* before = dos::getenv("TONEKIT");
    ASSERT_EQ(dos::putenv("BLASTER=A220 I5 D1 H5 P330 T6 and a long tail to make the block grow"), 0);
    // Compares the pointers and not the text: growing the environment must not move a string
    // already handed out.
    EXPECT_EQ(dos::getenv("TONEKIT"), before);  // an unchanged answer stays valid
    EXPECT_STREQ(dos::getenv("BLASTER"), "A220 I5 D1 H5 P330 T6 and a long tail to make the block grow");
    ASSERT_EQ(dos::putenv("TONEKIT=D:\\X"), 0);
    EXPECT_STREQ(dos::getenv("TONEKIT"), "D:\\X");
    // An empty value removes the variable, so the lookup gives null and not an empty string.
    ASSERT_EQ(dos::putenv("path="), 0);
    EXPECT_EQ(dos::getenv("path"), nullptr);
    EXPECT_EQ(dos::putenv("NOEQUALS"), -1);
    EXPECT_EQ(pc::dos_get_master_env(tm.m, "TONEKIT"), "C:\\KEX16");  // the program's copy changed
}

}  // namespace
