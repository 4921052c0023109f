// The text-mode dialog kit: its timer and hooks, windows, input editing, and
// the installer's screens drawn with it.
#include <gtest/gtest.h>

#include "install/install.h"
#include "install/insttui.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/video.h"
#include "platform/chipset/pit.h"
#include "platform/doslib/textkit/textkit.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace textkit;

// A text-mode cell is two bytes, the character low and the attribute high, in rows of 80 from
// B800:0000. cell(2, 3), for instance, reads offset (3 * 80 + 2) * 2 = 484, and a value of 0864h
// there is 'd' in attribute 08h.
uint16_t cell(int col, int row) { return dos::peek(dos::MK_FP(0xB800, uint16_t((row * 80 + col) * 2))); }

// Keys are queued in the machine's keyboard before the dialog runs, and the dialog then takes them
// in order. A name that is not known ends this helper only, not the calling test, because
// ASSERT_TRUE returns from the function it stands in.
void push_keys(kit_test::test_machine& tm, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        uint16_t word = 0;
        ASSERT_TRUE(pc::key_word_from_name(name, word)) << name;
        pc::keyboard_push_key(tm.m, word);
    }
}

// A one-dialog record with a single input.
tui_struct& input_record(tui_struct& t, int max_chars, const char* mask, const char* text) {
    // Starting from an empty record matters because add_item appends: the dialog must become item
    // 0 and the input item 1, the index the callers look up and run_dialog reports.
    t = tui_struct{};
    tui_item d;
    d.kind = KIND_DIALOG;
    d.col = 10;
    d.row = 5;
    d.width = 30;
    d.height = 5;
    add_item(t, d);
    tui_item in;
    in.kind = KIND_INPUT;
    in.col = 2;
    in.row = 2;
    in.width = 10;
    in.max_chars = max_chars;
    copy_text(in.mask, mask);
    copy_text(in.text, text);
    add_item(t, in);
    // Linking comes after the last add_item, when all the items are in the record.
    link_items(t);
    return t;
}

TEST(TextKit, TimerRunsFiveTimesFasterAndTheBiosClockKeepsItsPace) {
    kit_test::test_machine tm;
    // The vectors are read before kit_start hooks them, so that the checks after kit_stop can tell
    // whether each came back: timer, keyboard, Ctrl-Break and Ctrl-C.
    const dos::far_addr vectors[4] = {dos::getvect(0x08), dos::getvect(0x09), dos::getvect(0x1B), dos::getvect(0x23)};
    tui_struct t;
    kit_start(t);
    EXPECT_EQ(tm.m.pit->counter[0].reload, TIMER_COUNT);
    const uint32_t before = dos::bios_ticks();
    wait_ms(10000);
    const uint32_t ticks = dos::bios_ticks() - before;
    // Ten seconds at 18.2 ticks are 182. The range leaves room for a tick boundary at either end,
    // yet a BIOS clock driven at the kit's faster rate would give about five times as many.
    EXPECT_GE(ticks, 181u);  // 18.2 a second
    EXPECT_LE(ticks, 184u);
    kit_stop();
    // 65536 is the PIT's full count, the reload value behind the BIOS's 18.2 ticks a second.
    EXPECT_EQ(tm.m.pit->counter[0].reload, 65536u);
    EXPECT_EQ(dos::getvect(0x08), vectors[0]);
    EXPECT_EQ(dos::getvect(0x09), vectors[1]);
    EXPECT_EQ(dos::getvect(0x1B), vectors[2]);
    EXPECT_EQ(dos::getvect(0x23), vectors[3]);
    EXPECT_FALSE(mouse_present());  // the lean machine has no mouse driver
}

// A critical-error handler runs with interrupts off and may show a message
// with a pause: the kit's clock still ticks for it, and the caller's flag comes back.
TEST(TextKit, PauseInsideAHandlerWithInterruptsOffLastsItsTime) {
    kit_test::test_machine tm;
    tui_struct t;
    kit_start(t);
    dos::disable();
    // Read after interrupts went off, so that the difference covers the pause alone.
    const pc::sim_ns before = tm.m.clock.now;
    wait_ms(1000);
    const pc::sim_ns waited = tm.m.clock.now - before;
    // Checked before dos::enable below, which would hide a wait_ms that left interrupts on.
    EXPECT_FALSE(dos::interrupts_enabled());
    dos::enable();
    kit_stop();
    EXPECT_GE(waited, pc::sim_ns(990) * pc::NS_PER_MS);
    EXPECT_LE(waited, pc::sim_ns(1100) * pc::NS_PER_MS) << "simulated time of the pause";
}

TEST(TextKit, WindowsPutBackWhatWasUnderThem) {
    kit_test::test_machine tm;
    tui_struct t;
    kit_start(t);
    set_attribute(0x1E);
    set_cursor(0, 3);
    put_string("under the window");
    // The string starts in column 0, so column 2 holds its 'd', in attribute 1Eh. The window made
    // next covers this cell.
    const uint16_t before = cell(2, 3);
    int w = window_create(1, 2, 10, 4);
    ASSERT_GE(w, 0);
    window_fill(w, 0x08);
    EXPECT_EQ(cell(2, 3), uint16_t(0x0800 | 'd'));  // the character stays, the attribute changes
    window_destroy(w);
    EXPECT_EQ(cell(2, 3), before);

    // Ten columns from column 75 would end past column 79, so the window is refused with -1.
    EXPECT_EQ(window_create(75, 0, 10, 1), -1);  // off the screen
    // Counting up to the full TUI_MAX_WINDOWS also shows that the destroyed window gave its slot
    // back and that the refused one took none.
    int made = 0;
    while (window_create(0, 0, 1, 1) >= 0) ++made;
    EXPECT_EQ(made, TUI_MAX_WINDOWS);
    kit_stop();
}

TEST(TextKit, InputEditingFollowsTheMaskAndTheLength) {
    // Each row types `keys` into an input that starts as `start`. A row with `activated` set ends
    // by Enter, and one without it runs until no key is left.
    struct row {
        const char* name;
        int max_chars;
        const char* mask;
        const char* start;
        std::vector<const char*> keys;
        const char* result;
        bool activated;
    };
    const std::vector<row> rows = {
        {"typing replaces, U upper-cases", 5, "UU***", "OLD", {"a", "b", "c", "d", "Enter"}, "ABcd", true},
        {"no more than max_chars", 3, "***", "", {"a", "b", "c", "d", "e", "Enter"}, "abc", true},
        {"editing keys keep the text", 10, "**********", "C:\\DIR", {"End", "Backspace", "X", "Enter"}, "C:\\DIX", true},
        {"Home then Del", 10, "**********", "XABC", {"Home", "Del", "Enter"}, "ABC", true},
        {"Esc puts the old text back", 10, "**********", "KEEP", {"n", "e", "w", "Esc", "Tab", "Alt+Q"}, "KEEP", false},
    };
    for (const row& r : rows) {
        kit_test::test_machine tm;
        tui_struct t;
        input_record(t, r.max_chars, r.mask, r.start);
        kit_start(t);
        draw_dialog(t, 0);
        // This first Enter opens the input for editing; the row's own keys follow it. A character
        // typed first replaces the old text, while an editing key first keeps it: End, Backspace,
        // X turn C:\DIR into C:\DIX.
        push_keys(tm, {"Enter"});
        for (const char* k : r.keys) push_keys(tm, {k});
        // -2 stands for a run_dialog that never returned. In the Esc row the keys run out while
        // the dialog still waits, machine_stop is thrown, and the assignment in the try block does
        // not happen.
        int result = -2;
        try {
            result = run_dialog(t, 0);
        } catch (const pc::machine_stop&) {
        }
        // Item 1 is the input, so an activated row returns 1.
        EXPECT_EQ(result, r.activated ? 1 : -2) << r.name;
        EXPECT_STREQ(t.items[1].text, r.result) << r.name;
        kit_stop();
    }
}

TEST(TextKit, FocusKeysHotKeysAndActivation) {
    // The dialog built below holds the dialog as item 0, a label as 1, a check box as 2 and two
    // buttons as 3 and 4; `item` is the index run_dialog must return.
    struct row {
        const char* name;
        std::vector<const char*> keys;
        int item;
        bool checked;
    };
    const std::vector<row> rows = {
        {"Enter on the first focusable item toggles the check box", {"Enter"}, 2, true},
        {"Tab moves on", {"Tab", "Enter"}, 3, false},
        {"Up wraps to the last", {"Up", "Space"}, 4, false},
        {"Alt with the hot key", {"Alt+B"}, 4, false},
        {"the letter alone is no hot key", {"B", "Enter"}, 2, true},
        {"text items are passed over", {"Tab", "Tab", "Tab", "Enter"}, 2, true},
    };
    for (const row& r : rows) {
        kit_test::test_machine tm;
        tui_struct t;
        tui_item d;
        d.kind = KIND_DIALOG;
        d.width = 40;
        d.height = 8;
        add_item(t, d);
        tui_item label;
        label.kind = KIND_TEXT;
        copy_text(label.text, "label");
        add_item(t, label);
        tui_item box = label;
        box.kind = KIND_CHECK;
        box.hotkey = 'C';
        copy_text(box.text, "[ ] Check");
        add_item(t, box);
        tui_item a = label;
        // Still of kind KIND_TEXT, copied from the label: the ITEM_BUTTON flag is what makes it
        // take the focus, which the plain label never gets.
        a.flags = ITEM_BUTTON;
        a.hotkey = 'A';
        add_item(t, a);
        tui_item b = a;
        b.hotkey = 'B';
        add_item(t, b);
        link_items(t);
        kit_start(t);
        for (const char* k : r.keys) push_keys(tm, {k});
        // The focus starts on item 2, the first that can have it. Three Tabs go 2, 3, 4 and back
        // to 2, passing over the label, and Enter then toggles the check box and ends the dialog.
        EXPECT_EQ(run_dialog(t, 0), r.item) << r.name;
        EXPECT_EQ((t.items[2].flags & ITEM_CHECKED) != 0, r.checked) << r.name;
        kit_stop();
    }
}

TEST(InstallerScreens, TheBackgroundFillsEveryCellWithTheNamePattern) {
    kit_test::test_machine tm;
    tui_struct t;
    ASSERT_TRUE(install::register_insttui_tui(t));
    EXPECT_EQ(t.count, 53);
    kit_start(t);
    install::do_bkgnd(t);
    const std::string pattern = "Halvor Ridge  ";
    const uint8_t attrs[3] = {0x78, 0x7F, 0x70};
    // The pattern runs on across row ends instead of starting again on each row. Cell 80, the
    // first of the second row, has character 80 % 14 = 10 of the pattern and attribute (80 / 14) %
    // 3 = 2, that is 70h.
    for (int i = 0; i < 2000; ++i) {
        uint16_t c = cell(i % 80, i / 80);
        // ASSERT stops at the first wrong cell, where EXPECT could report 2000 of them.
        ASSERT_EQ(char(c & 0xFF), pattern[i % 14]) << "cell " << i;
        ASSERT_EQ(c >> 8, attrs[(i / 14) % 3]) << "cell " << i;
    }
    kit_stop();
}

// The installer's dialogs running on a test machine; stopped at the end.
struct installer_dialogs {
    // Declared first and so destroyed last: the destructor's kit_stop and the release of the
    // record both happen while the machine still exists.
    kit_test::test_machine tm;
    std::unique_ptr<tui_struct> t = std::make_unique<tui_struct>();
    installer_dialogs() {
        EXPECT_TRUE(install::register_insttui_tui(*t));
        // error_dialog is given no record, so the globals have to point at this one before a test
        // calls it.
        install::globals().tui = t.get();
        install::globals().kit_running = true;
        kit_start(*t);
    }
    ~installer_dialogs() {
        // Cleared before `t` is freed, so that the globals never keep a pointer to a dead record.
        install::globals().tui = nullptr;
        install::globals().kit_running = false;
        kit_stop();
    }
};

TEST(TextKit, TextWrapsAtBlanksAndAWordWiderThanTheRowIsCut) {
    struct row {
        const char* name;
        std::string text;
        int width;
        std::vector<std::string> rows;
    };
    const std::string path = "C:\\" + std::string(40, 'D') + "\\QLFN.SYS";
    const row rows[] = {
        {"fits", "Invalid path.", 36, {"Invalid path."}},
        {"exactly the width", std::string(36, 'x'), 36, {std::string(36, 'x')}},
        {"breaks at the last blank", "Modify CONFIG.SYS according to manual.", 36,
         {"Modify CONFIG.SYS according to", "manual."}},
        {"a blank right after the row", std::string(36, 'a') + " b", 36, {std::string(36, 'a'), "b"}},
        {"blanks between rows go", "one two   three", 8, {"one two", "three"}},
        {"a path without blanks is cut", path, 36, {path.substr(0, 36), path.substr(36)}},
        {"empty", "", 36, {}},
    };
    for (const row& r : rows) {
        std::vector<std::string> got;
        const char* rest = r.text.c_str();
        // wrap_row moves `rest` on to the next row and returns the length of this one. The limit
        // of ten rows ends the loop even if `rest` should stop moving.
        while (*rest && got.size() < 10) {
            const char* start = rest;
            got.emplace_back(start, size_t(wrap_row(rest, r.width)));
        }
        EXPECT_EQ(got, r.rows) << r.name;
        // wrapped_rows has to agree with what wrap_row yields, down to no row at all for an empty
        // text.
        EXPECT_EQ(wrapped_rows(r.text.c_str(), r.width), int(r.rows.size())) << r.name;
    }
}

// The installer's longest texts, whole inside the error box; what passes the
// rows a text may take is cut.
TEST(InstallerScreens, TheErrorDialogShowsItsTextsWholeInsideItsFrame) {
    struct row {
        const char* message;
        std::string advice;
        std::vector<std::string> inside;  // the box's rows from its first
    };
    // 73 characters, and with the file name and the 40 X's the advice has 122. Three rows of 36
    // hold 108, so the last 14 X's are cut.
    const std::string dir = "C:\\" + std::string(70, 'D');
    const row rows[] = {
        {"Could not modify CONFIG.SYS - 1.", "Modify CONFIG.SYS according to manual.",
         {"Could not modify CONFIG.SYS - 1.", "Modify CONFIG.SYS according to", "manual.", "", "OK"}},
        {"Windows drive is removable or on network!", "Please choose another.",
         {"Windows drive is removable or on", "network!", "Please choose another.", "", "OK"}},
        {"Can't write file", dir + "\\QLFN.SYS" + std::string(40, 'X'),
         {"Can't write file", (dir + "\\QLFN.SYS").substr(0, 36), (dir + "\\QLFN.SYS").substr(36, 36),
          (dir + "\\QLFN.SYS" + std::string(40, 'X')).substr(72, 36), "", "OK"}},
    };
    for (const row& r : rows) {
        installer_dialogs d;
        kit_test::test_machine& tm = d.tm;
        // No key is queued, so the dialog is left waiting and machine_stop is thrown with the box
        // still on the screen to be read.
        EXPECT_THROW(install::error_dialog(r.message, r.advice.c_str()), pc::machine_stop);
        std::vector<std::string> inside;
        for (size_t i = 0; i < r.inside.size(); ++i) {
            std::string text = pc::text_screen_row(tm.m, 10 + int(i)).substr(22, 36);
            // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, which erases
            // the whole row. Leading blanks go next, so OK compares equal wherever it stands in
            // its row.
            text.erase(text.find_last_not_of(' ') + 1);
            text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
            inside.push_back(text);
        }
        EXPECT_EQ(inside, r.inside) << r.message;
        // The frame closes right under the row after OK.
        EXPECT_EQ(uint8_t(pc::text_screen_row(tm.m, 10 + int(r.inside.size()) + 1)[21]), 0xC8) << r.message;
    }
}

TEST(InstallerScreens, TheErrorDialogWrapsItsLinesAndHasOneShadowEachTimeItIsShown) {
    installer_dialogs d;
    kit_test::test_machine& tm = d.tm;
    install::do_bkgnd(*d.t);
    const uint16_t shadow_cell_before = cell(59, 10);  // right of the error dialog
    for (int shown = 0; shown < 2; ++shown) {
        // The Enter queued here closes the dialog. A second pass would find a shadow the first one
        // left behind.
        push_keys(tm, {"Enter"});
        install::error_dialog("A message much longer than thirty-six columns of text", "advice");
        EXPECT_EQ(cell(59, 10), shadow_cell_before) << "shadow removed, pass " << shown;
    }
    // Left waiting with no key: the dialog as it shows, one row taller for the wrapped message.
    EXPECT_THROW(install::error_dialog("A message much longer than thirty-six columns of text", "advice"),
                 pc::machine_stop);
    // The frame stands in columns 21 and 58 around 36 columns of text. "A message much longer
    // than" is 26 long, and a blank with "thirty-six" would make 37, so the row breaks there.
    EXPECT_EQ(pc::text_screen_row(tm.m, 10).substr(21, 38), "\xBA" "A message much longer than          " "\xBA");
    EXPECT_EQ(pc::text_screen_row(tm.m, 11).substr(21, 38), "\xBA" "thirty-six columns of text          " "\xBA");
    EXPECT_EQ(pc::text_screen_row(tm.m, 12).substr(21, 38), "\xBA" "advice                              " "\xBA");
    EXPECT_NE(pc::text_screen_row(tm.m, 14).find("OK"), std::string::npos);
    // The shadow is two columns wide at the right, 59 and 60, and on row 17 it starts two columns
    // in from the frame's left edge, at column 23.
    EXPECT_EQ(cell(59, 10) >> 8, 0x08);
    EXPECT_EQ(cell(60, 17) >> 8, 0x08);  // the row below, to the right edge
    EXPECT_NE(cell(22, 17) >> 8, 0x08);  // ... from the third column
    EXPECT_EQ(cell(23, 17) >> 8, 0x08);
}

}  // namespace
