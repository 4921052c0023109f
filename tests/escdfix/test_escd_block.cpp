// The card's board record: loading, applying the handed-off resources and the
// rebuilt block, byte for byte, on small blocks made here.
#include <gtest/gtest.h>

#include <vector>

#include "escdfix/escd_block.h"
#include "escdfix/handoff_record.h"
#include "tests/escdfix/handoff_bytes.h"
#include "tests/fuzz/mutator.h"

namespace {

using namespace escdfix;
using namespace escdfix_test;

constexpr uint32_t CARD_ID = 0x17069469;

// Header, then the records, then size and checksum made right.
bytes make_block(const std::vector<bytes>& records) {
    bytes b = {0, 0, 'A', 'C', 'F', 'G', 1, 2, uint8_t(records.size()), 0, 0, 0};
    for (const auto& r : records) b.insert(b.end(), r.begin(), r.end());
    put_word(b, 0, uint16_t(b.size() + 2));
    b.push_back(0);
    b.push_back(0);
    put_word(b, b.size() - 2, escd_checksum(uint16_t(b.size()), b.data()));
    return b;
}

bytes with_size(bytes r) {
    put_word(r, 0, uint16_t(r.size()));
    return r;
}

// Another board's record, kept byte for byte however odd its content.
bytes other_board() {
    bytes r = {0, 0, 0x00, 0x5A, 0x78, 0x56, 0x34, 0x12, 0xDE, 0xAD, 0xBE, 0xEF};
    append(r, {0x05, 0x00, 0x01, 0x00, 0x10, 0x03, 0x00, 0x00, 0x00, 0x00, 0x77});
    return with_size(r);
}

bytes card_header() { return {0, 0, 0x10, 0x01, 0x69, 0x94, 0x06, 0x17, 0x00, 0x81, 0x02, 0x03}; }

bytes closing_function(uint16_t mask, uint16_t cleared) {
    bytes c(CLOSING_FUNCTION_BYTES, 0);
    c[0] = 28;
    c[2] = 1;
    c[4] = FI_FREE_FORM;
    c[5] = 0x33;  // free-form content the rebuild carries
    put_word(c, CLOSING_DISABLED_MASK, mask);
    put_word(c, CLOSING_CLEARED_WORD, cleared);
    return c;
}

// Two functions: audio (type field, IRQ with level and shared bits, DMA, two
// I/O ranges) and game port (one I/O range, a port-init descriptor).
bytes card_record(bool with_closing) {
    bytes r = card_header();
    append(r, {15, 0, 1, 1, FI_TYPE | FI_IRQ | FI_DMA | FI_IO,
               0x34, 0x12,                     // type field
               0x69, 0x01,                     // IRQ 9, level, shared
               0x41, 0x3F,                     // DMA 1, shared; timing bits
               0x8F, 0x20, 0x02,               // 220h, 16 ports, more follow
               0x07, 0x30, 0x05});             // 530h, 8 ports
    append(r, {9, 0, 1, 0, FI_IO | FI_PORT_INIT,
               0x01, 0x00, 0x02,               // 200h, 2 ports
               0x00, 0x79, 0x02});             // port init
    if (with_closing) {
        bytes c = closing_function(0x0000, 0xAAAA);
        r.insert(r.end(), c.begin(), c.end());
    } else {
        append(r, {0, 0});
    }
    append(r, {0, 0, 0, 0});
    return with_size(r);
}

escd_buffer to_buffer(const bytes& b) {
    escd_buffer buf{};
    std::copy(b.begin(), b.begin() + long(std::min(b.size(), buf.size())), buf.begin());
    return buf;
}

handoff_record parsed(const bytes& h) {
    handoff_record r;
    EXPECT_TRUE(parse_handoff(h.data(), h.size(), r));
    return r;
}

// Runs the update as the program does, on a block in a buffer.
size_t update(const bytes& block, const bytes& handoff, escd_buffer& out) {
    board_state board;
    escd_buffer in = to_buffer(block);
    if (parse_board_functions(in, CARD_ID, board) != LOAD_FOUND) return 0;
    prepare_update(board);
    apply_handoff_resources(parsed(handoff), board);
    return rebuild_block(in, CARD_ID, board, out);
}

TEST(EscdChecksum, MakesTheBytesSumToZero) {
    struct row {
        bytes data;
        uint16_t sum;
    } rows[] = {
        {{0x34, 0x12, 0x00, 0x00, 0, 0}, 0xFFBA},
        {{0x00, 0x00, 0, 0}, 0x0000},
        {{0xFF, 0xFF, 0xFF, 0, 0}, 0xFD03},
    };
    for (const auto& r : rows) EXPECT_EQ(escd_checksum(uint16_t(r.data.size()), r.data.data()), r.sum);
    // 1234h worth of bytes: 12h bytes of FFh plus 46h.
    bytes b(0x13 + 2, 0xFF);
    b[0x12] = 0x46;
    EXPECT_EQ(escd_checksum(uint16_t(b.size()), b.data()), 0xEDCC);
}

TEST(EscdLoad, KeepsFunctionsDescriptorsAndTheClosingFunction) {
    board_state b;
    ASSERT_EQ(parse_board_functions(to_buffer(make_block({other_board(), card_record(true)})), CARD_ID, b), LOAD_FOUND);
    EXPECT_EQ(b.function_count, 2);
    const function_resources& audio = b.functions[0];
    EXPECT_EQ(audio.selection, 1);
    EXPECT_EQ(audio.type_field, 0x1234);
    EXPECT_EQ(audio.irq.count, 1);
    EXPECT_EQ(audio.dma.count, 1);
    EXPECT_EQ(audio.io.count, 2);
    EXPECT_EQ(audio.io.entries[1][1], 0x30);
    EXPECT_EQ(b.functions[1].port_init.count, 1);
    EXPECT_EQ(b.closing_function[5], 0x33);
    EXPECT_EQ(b.record_header[9], 0x81);

    board_state none;
    EXPECT_EQ(parse_board_functions(to_buffer(make_block({other_board()})), CARD_ID, none), LOAD_NO_RECORD);
    escd_buffer zeros{};  // what a missing service leaves
    EXPECT_EQ(parse_board_functions(zeros, CARD_ID, none), LOAD_NO_RECORD);
}

TEST(EscdRebuild, UpdatedCardRecordByteForByteAndOtherBoardKept) {
    bytes h = handoff_bytes();
    set_device(h, 0, 2, {{0x240, 16}}, 10, 3, 0xFF);
    set_device(h, 1, 0, {}, 0xFF, 0xFF, 0xFF);
    escd_buffer out{};
    bytes in = make_block({other_board(), card_record(true)});
    size_t size = update(in, h, out);
    ASSERT_GT(size, 0u);

    bytes want_card = {0, 0, 0x10, 0x01, 0x69, 0x94, 0x06, 0x17, 0x00, 0x05, 0x02, 0x03};
    append(want_card, {10, 0, 1, 1, 0x80 | FI_IRQ | FI_DMA | FI_IO,
                       0x0A, 0x01,          // IRQ 10, level and shared off, second byte kept
                       0x03, 0x03,          // DMA 3, shared off, bits 5-2 of the second byte off
                       0x0F, 0x40, 0x02});  // 240h, 16 ports, last of its chain
    append(want_card, {3, 0, 1, 0, 0x80});  // the disabled game port
    bytes c = closing_function(0x003E, 0x0000);  // devices 1-5 handed off disabled
    want_card.insert(want_card.end(), c.begin(), c.end());
    append(want_card, {0, 0, 0, 0});
    bytes want = make_block({other_board(), with_size(want_card)});
    EXPECT_EQ(bytes(out.begin(), out.begin() + long(size)), want);
}

TEST(EscdRebuild, RecordWithoutClosingFunctionGetsAZeroOne) {
    bytes h = handoff_bytes();
    h[10] = 2;  // two devices handed off
    set_device(h, 0, 1, {{0x220, 16}}, 5, 0xFF, 0xFF);
    set_device(h, 1, 1, {{0x200, 2}}, 0xFF, 0xFF, 0xFF);
    escd_buffer out{};
    size_t size = update(make_block({card_record(false), other_board()}), h, out);
    ASSERT_GT(size, 0u);

    bytes want_card = {0, 0, 0x10, 0x01, 0x69, 0x94, 0x06, 0x17, 0x00, 0x05, 0x02, 0x03};
    append(want_card, {8, 0, 1, 0, 0x94, 0x05, 0x01, 0x0F, 0x20, 0x02});  // one IRQ, one range: 94h
    append(want_card, {9, 0, 1, 0, 0x80 | FI_IO | FI_PORT_INIT, 0x01, 0x00, 0x02, 0x00, 0x79, 0x02});
    want_card.resize(want_card.size() + CLOSING_FUNCTION_BYTES + 4, 0);
    EXPECT_EQ(bytes(out.begin(), out.begin() + long(size)), make_block({with_size(want_card), other_board()}));
}

TEST(EscdLimits, MalformedBlocksAreRefused) {
    auto card = card_record(true);
    struct row {
        const char* name;
        bytes block;
    };
    std::vector<row> rows;
    {
        bytes b = make_block({card});
        put_word(b, 12, uint16_t(card.size() + 40));  // record runs past the block
        rows.push_back({"record past the block", b});
    }
    {
        bytes b = make_block({other_board()});
        b[8] = 2;  // more records than the block holds
        rows.push_back({"record count too high", b});
    }
    {
        bytes r = card;
        r[12] = 0xF0;  // first function's size past the record
        rows.push_back({"function past the record", make_block({r})});
    }
    {
        bytes r = card;
        r[26] |= 0x80;  // last I/O descriptor claims another one
        rows.push_back({"descriptor chain past the function", make_block({r})});
    }
    {
        bytes r = card_header();
        for (int k = 0; k < 7; ++k) append(r, {3, 0, 1, 0, 0});
        append(r, {0, 0, 0, 0});
        rows.push_back({"seven functions", make_block({with_size(r)})});
    }
    {
        bytes r = card_header();
        bytes fn = {0, 0, 1, 0, FI_IO};
        for (int j = 0; j < 21; ++j) append(fn, {0x81, uint8_t(j), 0x03});
        put_word(fn, 0, uint16_t(fn.size() - 2));
        r.insert(r.end(), fn.begin(), fn.end());
        append(r, {0, 0, 0, 0});
        rows.push_back({"21 I/O descriptors", make_block({with_size(r)})});
    }
    {
        bytes r = card_header();
        append(r, {28, 0, 1, 0, FI_FREE_FORM, 0, 0});  // closing function cut short
        rows.push_back({"closing function past the record", make_block({with_size(r)})});
    }
    for (const auto& r : rows) {
        board_state b;
        EXPECT_EQ(parse_board_functions(to_buffer(r.block), CARD_ID, b), LOAD_MALFORMED) << r.name;
    }
    bytes oversized = make_block({card});
    put_word(oversized, 0, 9000);
    board_state b;
    EXPECT_EQ(parse_board_functions(to_buffer(oversized), CARD_ID, b), LOAD_FOUND);  // read stays in the buffer
}

TEST(EscdLimits, RebuildThatWouldOverflowTheBufferWritesNothing) {
    // Another board's record fills the block so that the card's record, which
    // grows by its closing function on rebuild, no longer fits.
    bytes filler = {0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0};
    bytes card = card_record(false);
    filler.resize(ESCD_BUFFER_BYTES - 12 - 2 - card.size() - 10, 0x5A);
    bytes block = make_block({with_size(filler), card});
    ASSERT_LE(block.size(), ESCD_BUFFER_BYTES);
    bytes h = handoff_bytes();
    h[10] = 0;
    escd_buffer out{};
    EXPECT_EQ(update(block, h, out), 0u);

    // The card's record comes first, so the loader finds it; the records the
    // header counts after it are not there, so the rebuild refuses.
    bytes short_count = make_block({card_record(true)});
    short_count[BLOCK_BOARD_COUNT] = 3;
    EXPECT_EQ(update(short_count, h, out), 0u);
}

TEST(Handoff, ShortFileIsForeignAndCountsStayInsideTheRecord) {
    bytes h = handoff_bytes();
    handoff_record r;
    EXPECT_FALSE(parse_handoff(h.data(), 91, r));
    h[10] = 200;
    h[11] = 9;
    h[12] = 4;
    h[13] = 255;
    ASSERT_TRUE(parse_handoff(h.data(), h.size(), r));
    EXPECT_TRUE(handoff_is_update(r));
    EXPECT_EQ(r.devices, 6);
    EXPECT_EQ(r.io_count, 3);
    EXPECT_EQ(r.irq_count, 1);
    EXPECT_EQ(r.dma_count, 2);

    struct row {
        const char* name;
        size_t at;
        uint8_t value;
    } foreign[] = {{"first signature", 0, 0x51}, {"second signature", 3, 0x58}, {"mode", 8, 0x11}};
    for (const auto& f : foreign) {
        bytes x = handoff_bytes();
        x[f.at] = f.value;
        ASSERT_TRUE(parse_handoff(x.data(), x.size(), r));
        EXPECT_FALSE(handoff_is_update(r)) << f.name;
    }
}

TEST(Handoff, AppliedResourcesSetSelectionDescriptorsAndMask) {
    board_state b;
    ASSERT_EQ(parse_board_functions(to_buffer(make_block({card_record(true)})), CARD_ID, b), LOAD_FOUND);
    set_disabled(b, 0, true);
    bytes h = handoff_bytes();
    set_device(h, 0, 2, {{0x220, 16}, {0x530, 8}, {0x388, 4}}, 5, 0xFF, 0xFF);
    set_device(h, 1, 3, {{0x208, 1}}, 0xFF, 0, 1);
    apply_handoff_resources(parsed(h), b);
    EXPECT_EQ(b.functions[0].selection, 1);
    EXPECT_EQ(b.functions[0].dma.count, 0);  // DMA FFh, FFh: none
    EXPECT_EQ(b.functions[0].io.count, 3);
    EXPECT_EQ(b.functions[0].io.entries[0][0] & 0x1F, 0x0F);  // 16 ports
    EXPECT_EQ(b.functions[1].selection, 2);
    EXPECT_EQ(b.functions[1].io.entries[0][0] & 0x1F, 0x00);  // 1 port
    EXPECT_EQ(b.functions[1].dma.count, 2);
    EXPECT_EQ(b.functions[1].port_init.count, 1);  // kept as loaded
    EXPECT_EQ(disabled_mask(b), 0x3C);             // devices 2-5 handed off as disabled
}

TEST(EscdFuzz, MangledBlocksAndRecordsStayInBounds) {
    bytes h = handoff_bytes();
    set_device(h, 0, 1, {{0x220, 16}}, 5, 1, 0xFF);
    bytes block = make_block({other_board(), card_record(true)});
    // Whatever goes in, a block that comes out is whole: its size word, its
    // checksum and the card's record are right, so the service can take it.
    auto expect_whole = [](const escd_buffer& out, size_t size) {
        ASSERT_LE(size, ESCD_BUFFER_BYTES);
        ASSERT_GE(size, 2u);
        EXPECT_EQ(out[0] | out[1] << 8, int(size));
        EXPECT_EQ(out[size - 2] | out[size - 1] << 8, escd_checksum(uint16_t(size), out.data()));
        board_state again;
        EXPECT_EQ(parse_board_functions(out, CARD_ID, again), LOAD_FOUND);
    };
    fuzz::run({block, make_block({card_record(false)})}, 3000, [&](const fuzz::bytes& m) {
        escd_buffer out{};
        bytes fixed = m;
        if (fixed.size() > ESCD_BUFFER_BYTES) fixed.resize(ESCD_BUFFER_BYTES);
        if (size_t size = update(fixed, h, out)) expect_whole(out, size);
    });
    fuzz::run({h}, 2000, [&](const fuzz::bytes& m) {
        handoff_record r;
        if (!parse_handoff(m.data(), m.size(), r)) return;
        board_state b;
        if (parse_board_functions(to_buffer(block), CARD_ID, b) != LOAD_FOUND) return;
        apply_handoff_resources(r, b);
        escd_buffer out{};
        if (size_t size = rebuild_block(to_buffer(block), CARD_ID, b, out)) expect_whole(out, size);
    });
}

}  // namespace
