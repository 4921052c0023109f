// Keys from the host through port 60h, IRQ 1 and INT 09h into INT 16h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios/bios.h"
#include "platform/bios/keyboard.h"
#include "platform/core/machine.h"
#include "platform/core/pic.h"

namespace {

using namespace pc;

// Follows a key from its name to the program that reads it. A name becomes a word with the scan
// code in the high byte and the character in the low byte; the word is queued on the host's side,
// and passing time or a service call brings it through the interrupt into the buffer behind INT
// 16h. The two name tests need no machine. The others run on a machine with the BIOS attached by
// SetUp, queue keys with type or keyboard_push_key and read them with int16.
TEST(KeyNames, EveryKeyATerminalDeliversHasItsNameAndWord) {
    struct row {
        const char* name;
        uint16_t word;
    } rows[] = {
        {"F11", 0x8500},          {"F12", 0x8600},          {"Shift+Tab", 0x0F00},     {"Shift+F1", 0x5400},
        {"Shift+F10", 0x5D00},    {"Shift+F11", 0x8700},    {"Shift+F12", 0x8800},     {"Ctrl+F1", 0x5E00},
        {"Ctrl+F12", 0x8A00},     {"Alt+F4", 0x6B00},       {"Alt+F12", 0x8C00},       {"Alt+1", 0x7800},
        {"Alt+9", 0x8000},        {"Alt+0", 0x8100},        {"Alt+[", 0x1A00},         {"Alt+/", 0x3500},
        {"Ctrl+Up", 0x8D00},      {"Ctrl+Down", 0x9100},    {"Ctrl+Left", 0x7300},     {"Ctrl+Right", 0x7400},
        {"Ctrl+Home", 0x7700},    {"Ctrl+End", 0x7500},     {"Ctrl+PgUp", 0x8400},     {"Ctrl+PgDn", 0x7600},
        {"Ctrl+Ins", 0x9200},     {"Ctrl+Del", 0x9300},     {"Alt+Up", 0x9800},        {"Alt+Left", 0x9B00},
        {"Alt+Home", 0x9700},     {"Alt+Del", 0xA300},      {"Shift+Up", 0x4800},      {"Shift+Home", 0x4700},
        {"Shift+Del", 0x5300},    {"Ctrl+Enter", 0x1C0A},   {"Alt+Enter", 0x1C00},     {"Ctrl+Backspace", 0x0E7F},
        {"Alt+Backspace", 0x0E00}, {"Ctrl+Tab", 0x9400},    {"Alt+Tab", 0xA500},       {"Alt+Esc", 0x0100},
        {"Delete", 0x5300},       {"Insert", 0x5200},       {"PageUp", 0x4900},        {"PageDown", 0x5100},
        {"Escape", 0x011B},       {"Return", 0x1C0D},       {"Ctrl+PageDown", 0x7600}, {"Ctrl+Delete", 0x9300},
        {"KP0", 0x5230},          {"KP5", 0x4C35},          {"KP9", 0x4939},           {"KP.", 0x532E},
        {"KP+", 0x4E2B},          {"KP-", 0x4A2D},          {"KP*", 0x372A},           {"KP/", 0x352F},
        {"Ctrl+KP5", 0x8F00},     {"Shift+KP8", 0x4800},    {"shift+f1", 0x5400},      {"ALT+f4", 0x6B00},
    };
    for (const row& r : rows) {
        // No row expects FFFFh, so a call that returns true without storing a word fails the
        // comparison below.
        uint16_t word = 0xFFFF;
        EXPECT_TRUE(key_word_from_name(r.name, word)) << r.name;
        EXPECT_EQ(word, r.word) << r.name;
    }
}

// Y and y share scan code 15h and differ only in the low byte (59h, 79h), so case counts for a
// single character. It does not for a key's name: enter and ESC give the same words as Enter and
// Esc. With Alt the low byte is 0, as in 1300h for Alt+R.
TEST(KeyNames, MapToBiosKeyWords) {
    struct row {
        const char* name;
        uint16_t word;
    } rows[] = {
        {"Enter", 0x1C0D}, {"Esc", 0x011B},   {"Tab", 0x0F09},   {"Backspace", 0x0E08}, {"Space", 0x3920},
        {"F1", 0x3B00},    {"F3", 0x3D00},    {"F10", 0x4400},   {"Up", 0x4800},        {"Down", 0x5000},
        {"Left", 0x4B00},  {"Right", 0x4D00}, {"Home", 0x4700},  {"End", 0x4F00},       {"PgUp", 0x4900},
        {"PgDn", 0x5100},  {"Ins", 0x5200},   {"Del", 0x5300},   {"Alt+R", 0x1300},     {"Alt+x", 0x2D00},
        {"Ctrl+C", 0x2E03}, {"Ctrl+Break", 0x0000}, {"Y", 0x1559}, {"y", 0x1579},       {"1", 0x0231},
        {"!", 0x0221},     {"\\", 0x2B5C},    {" ", 0x3920},     {"enter", 0x1C0D},     {"ESC", 0x011B},
    };
    for (const row& r : rows) {
        uint16_t word = 0xFFFF;
        EXPECT_TRUE(key_word_from_name(r.name, word)) << r.name;
        EXPECT_EQ(word, r.word) << r.name;
    }
    // Refused are the empty name, a modifier with nothing after it or given twice, a name with a
    // letter too many, and combinations without a word: Ctrl+1 fails although Alt+1 is known. A
    // raw tab character fails too, although the name Tab is accepted.
    for (const char* bad : {"", "F13", "Alt+-", "Ctrl+", "Shift+", "Shift+A", "Ctrl+1", "Alt+Alt+X", "Alt+KP5",
                            "Enterr", "\x82", "\t"}) {
        uint16_t word = 0;
        EXPECT_FALSE(key_word_from_name(bad, word)) << bad;
    }
}

struct keyboard_fixture : ::testing::Test {
    machine m;
    void SetUp() override { attach_pc_chipset_and_bios(m, bios_settings{}); }

    // Only queues the keys, in the order given. A failed ASSERT_TRUE leaves this helper, not the
    // calling test, so the keys after a bad name are missing there.
    void type(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            uint16_t w = 0;
            ASSERT_TRUE(key_word_from_name(n, w)) << n;
            keyboard_push_key(m, w);
        }
    }
    // Returns the registers as the service left them, because an empty buffer is reported in the
    // zero flag and a key in AX.
    cpu_regs int16(uint8_t ah) {
        cpu_regs r;
        r.set_ah(ah);
        software_int(m, 0x16, r);
        return r;
    }
};

// AH=01h and 11h look at the next key, 00h and 10h take it. The peek and the first read must
// therefore give the same word, and the buffer is empty after three reads.
TEST_F(keyboard_fixture, KeysArriveInOrderAndPeekDoesNotTake) {
    cpu_regs none = int16(0x01);
    EXPECT_TRUE(none.flags & FLAG_ZERO);
    type({"Y", "Enter", "F3"});
    run_for(m, 10 * NS_PER_MS);
    cpu_regs peek = int16(0x01);
    EXPECT_FALSE(peek.flags & FLAG_ZERO);
    EXPECT_EQ(peek.ax, 0x1559);
    EXPECT_EQ(int16(0x00).ax, 0x1559);
    EXPECT_EQ(int16(0x10).ax, 0x1C0D);
    EXPECT_EQ(int16(0x00).ax, 0x3D00);
    EXPECT_TRUE(int16(0x11).flags & FLAG_ZERO);
}

// The BIOS buffer has room for 15 keys and the text has 25 characters, so the rest must wait
// outside it and move in as reads make room, with none lost or out of order.
TEST_F(keyboard_fixture, TypedAheadKeysWaitWhileTheBufferIsFull) {
    std::string text = "the quick brown fox jumps";
    for (char c : text) {
        uint16_t w = 0;
        ASSERT_TRUE(key_word_from_name(std::string(1, c), w));
        keyboard_push_key(m, w);
    }
    // One second is ample for typing, so the full buffer holds the later keys back, not a lack of
    // time.
    run_for(m, NS_PER_S);
    std::string got;
    for (size_t i = 0; i < text.size(); ++i) got += char(int16(0x00).al());
    EXPECT_EQ(got, text);
}

TEST_F(keyboard_fixture, BlockingWaitAsksTheHostThenStopsTheRun) {
    int asked = 0;
    // The callback's answer decides what a blocking read does next: true means a key was supplied
    // and the wait goes on, false means there is no more input and the run ends with machine_stop.
    // The first read gets Esc this way; the second is refused, which makes two questions in all.
    m.input_starved = [&](bool blocking) {
        EXPECT_TRUE(blocking);
        if (++asked == 1) keyboard_push_key(m, 0x011B);
        return asked == 1;
    };
    EXPECT_EQ(int16(0x00).ax, 0x011B);
    EXPECT_LT(m.clock.now, NS_PER_MS) << "a key typed on request arrives at once";
    EXPECT_THROW(int16(0x00), machine_stop);
    EXPECT_EQ(asked, 2);
}

// A script whose last event is Ctrl+Break lets time pass while it is asked
// and has nothing further: the break that came meanwhile is still read.
TEST_F(keyboard_fixture, BlockingWaitReadsAKeyThatCameWhileTheHostWasAsked) {
    m.input_starved = [&](bool) {
        keyboard_push_key(m, KEY_WORD_CTRL_BREAK);
        // The break reaches the buffer before the callback answers false, so the wait has to look
        // there once more. Giving up on the answer alone would throw machine_stop here.
        run_for(m, 10 * NS_PER_MS);
        return false;
    };
    EXPECT_EQ(int16(0x00).ax, KEY_WORD_CTRL_BREAK);
}

TEST_F(keyboard_fixture, PeekTellsTheHostWhenNothingIsOnItsWay) {
    std::vector<bool> calls;
    // A peek asks with blocking false, and the answer false does not stop the run as it does for a
    // blocking read.
    m.input_starved = [&](bool blocking) {
        calls.push_back(blocking);
        return false;
    };
    int16(0x01);
    type({"A"});
    int16(0x01);  // the key is on its way: no need to ask
    // One entry, from the peek at the empty keyboard; the peek after type added none.
    EXPECT_EQ(calls, std::vector<bool>{false});
}

// A critical-error handler runs with interrupts off; the services enable them,
// as the BIOS does, so a key that came while the caller polls reaches the
// buffer, and the caller gets its own flag back.
TEST_F(keyboard_fixture, ServicesTakeKeysThroughIrq1ForACallerWithInterruptsOff) {
    const struct {
        uint8_t ah;
        uint16_t expect_ax;
        bool zero;
    } services[] = {{0x01, 0x1559, false}, {0x11, 0x1559, false}, {0x00, 0x1559, false}, {0x10, 0x1559, false}};
    for (const auto& s : services) {
        m.interrupts_enabled = false;
        // No time passes between typing and the call, so the key has to come in through IRQ 1
        // during the service itself, although the caller has interrupts off.
        type({"Y"});
        cpu_regs r = int16(s.ah);
        EXPECT_EQ((r.flags & FLAG_ZERO) != 0, s.zero) << "AH=" << int(s.ah);
        EXPECT_EQ(r.ax, s.expect_ax) << "AH=" << int(s.ah);
        EXPECT_FALSE(m.interrupts_enabled) << "AH=" << int(s.ah) << ": the caller's flag comes back";
        if (s.ah == 0x01 || s.ah == 0x11) {
            // This read also removes the peeked key; otherwise the next row could pass on the Y
            // left over from this one.
            EXPECT_EQ(int16(0x00).ax, 0x1559) << "peek leaves the key";
        }
        m.interrupts_enabled = true;
        run_for(m, 10 * NS_PER_MS);  // the break code goes by
    }
    m.interrupts_enabled = true;
    // The opposite case: a service that always returned with interrupts off would pass the rows
    // above and fail here.
    int16(0x02);
    EXPECT_TRUE(m.interrupts_enabled) << "a caller with interrupts on keeps them on";
}

// State of the handler below. The machine and the old vector must be filled in before the hook is
// installed, since the handler uses both.
struct int09_hook {
    machine* m = nullptr;
    far_addr bios = 0;
    bool chain = true;
    std::vector<uint8_t> codes;
};

void hooked_int09(void* ctx, cpu_regs& r) {
    auto* h = static_cast<int09_hook*>(ctx);
    // The code is read before chaining, and the BIOS handler still finds it at the port: the keys
    // are stored although the hook read first.
    h->codes.push_back(port_in(*h->m, KEYBOARD_DATA));
    if (h->chain) {
        far_call(*h->m, h->bios, r);
        return;
    }
    // Without the BIOS handler nobody else ends the interrupt, and the controller would hold back
    // further keyboard interrupts. On the chained path the BIOS does this.
    port_out(*h->m, 0x20, OCW2_EOI);
}

TEST_F(keyboard_fixture, HookedInt09SeesMakeAndBreakAndChainsOnce) {
    int09_hook hook;
    hook.m = &m;
    // The old vector must be fetched before it is replaced, or the hook would chain to itself
    // without end.
    hook.bios = get_vector(m, 0x09);
    set_vector(m, 0x09, publish_native(m, &hooked_int09, &hook));
    type({"Alt+R", "Up"});
    run_for(m, 10 * NS_PER_MS);
    // A break code is the make code plus 80h: 13h and 93h for R, 48h and C8h for Up. No code for
    // the Alt key itself and no E0h prefix passes the port.
    EXPECT_EQ(hook.codes, (std::vector<uint8_t>{0x13, 0x93, 0x48, 0xC8}));
    EXPECT_EQ(int16(0x00).ax, 0x1300);
    EXPECT_EQ(int16(0x00).ax, 0x4800);
    EXPECT_TRUE(int16(0x01).flags & FLAG_ZERO) << "the BIOS stored each key once";

    hook.chain = false;
    type({"Tab"});
    run_for(m, 10 * NS_PER_MS);
    EXPECT_TRUE(int16(0x01).flags & FLAG_ZERO) << "a hook that keeps the key from the BIOS";
}

TEST_F(keyboard_fixture, CtrlBreakEmptiesTheBufferAndCallsInt1B) {
    // Static, because a lambda without captures has to reach it; set to 0 in the test, since a
    // static keeps its value if the test is repeated.
    static int breaks;
    breaks = 0;
    set_vector(m, 0x1B, publish_native(m, [](void*, cpu_regs&) { ++breaks; }, nullptr));
    type({"A", "B", "Ctrl+Break"});
    run_for(m, 10 * NS_PER_MS);
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(m.mem.rd8(BDA_BREAK_FLAG) & 0x80, 0x80);
    // A and B are gone, and the word 0000h stored for the break is the one key left.
    EXPECT_EQ(int16(0x00).ax, 0x0000);
    EXPECT_TRUE(int16(0x01).flags & FLAG_ZERO);
}

}  // namespace
