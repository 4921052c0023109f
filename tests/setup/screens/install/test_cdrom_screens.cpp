// The CD-ROM set-up screens: the drive type screen's decisions (MSCDEX search,
// IDE resources, driver without MSCDEX), the default and custom settings with
// their choices, the MSCDEX list and message screens, and the search itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/kernel.h"
#include "platform/dosrt/dos.h"
#include "setup/cdrom_db.h"
#include "setup/file_ops.h"
#include "setup/option_list.h"
#include "setup/run_state.h"
#include "setup/screens/cdrom_screens.h"
#include "setup/strutil.h"
#include "tests/setup/screens/install/screens_machine.h"

namespace {

using namespace setup;
using namespace inst_test;

// The kit's drive types 1 Sony, 2 Panasonic, 3 Mitsumi, 4 IDE, 5 IDE without
// a driver, and 6 a Mitsumi-bus drive without a driver.
std::string test_cdrom_cfg() {
    std::string cfg = kit_file("cdrom.cfg");
    // The new section goes in after the line break that precedes the first line starting with $,
    // so it ends up as the last drive type before that line. That gives it type 6, which the
    // decision table below relies on.
    cfg.insert(cfg.find("\n$") + 1, "# own driver\nMANU=Acme\nMODEL=Own\nZelt=MITSU\nDEVICE=NONE\n\n");
    return cfg;
}

TEST(cdrom_rules, next_state_after_the_drive_type) {
    struct row {
        int r;
        bool kit_copy;
        uint16_t kind;
        int next;
    };
    // A count r of -1 or 1 goes on to the default settings and 2 or more to the list. With 0 the
    // kit_copy flag decides between going on and the message screen. KIND_IDE has no settings to
    // show, so where the others go to STATE_CDROM_DEFAULT it goes straight to
    // STATE_MODE_SELECTION.
    const row rows[] = {
        {-1, true, KIND_SONY, STATE_CDROM_DEFAULT},  {1, false, KIND_SONY, STATE_CDROM_DEFAULT},
        {2, true, KIND_SONY, STATE_MSCDEX_LIST},     {0, true, KIND_MITSUMI, STATE_CDROM_DEFAULT},
        {0, false, KIND_SONY, STATE_CDROM_MESSAGE},  {-1, true, KIND_IDE, STATE_MODE_SELECTION},
        {3, true, KIND_IDE, STATE_MSCDEX_LIST},      {0, false, KIND_IDE, STATE_CDROM_MESSAGE},
        {0, true, KIND_IDE, STATE_MODE_SELECTION},
    };
    for (const row& r : rows)
        EXPECT_EQ(cdrom_next_state(r.r, r.kit_copy, r.kind), r.next) << r.r << " " << r.kit_copy << " " << r.kind;
    struct version {
        int major, minor;
        bool takes;
    };
    // The accepted range runs from 5.0 to 6.20 inclusive. 6.20 and 6.21 are the pair that pins the
    // upper edge, 4.1 and 5.0 the lower one.
    const version versions[] = {{4, 1, false}, {5, 0, true}, {5, 50, true}, {6, 0, true},
                                {6, 20, true}, {6, 21, false}, {6, 22, false}, {7, 0, false}};
    for (const version& v : versions)
        EXPECT_EQ(dos_takes_kit_mscdex(v.major, v.minor), v.takes) << v.major << "." << v.minor;
}

TEST(cdrom_rules, defaults_and_choices) {
    kit_test::test_machine tm;
    reset_run_state();
    struct row {
        uint16_t kind;
        const char* irq_text;
        int16_t irq;
    };
    // The kind changes just the interrupt: 10 for Mitsumi and for KIND_NONE, disabled for the
    // other two. A disabled resource is the text "Disabled" and the value -1.
    const row rows[] = {{KIND_SONY, "Disabled", -1}, {KIND_PANASONIC, "Disabled", -1},
                        {KIND_MITSUMI, "10", 10}, {KIND_NONE, "10", 10}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.kind);
        run.cdrom_kind = r.kind;
        // None of these three values is a default of any kind in the table. The port still being
        // 0x360 after the call with false shows that only the texts were set, and the call with
        // true has to replace all three.
        set_cdrom_resources(run.cdrom, 0x360, 7, 3);
        set_cdrom_defaults(false);
        EXPECT_EQ(run.cdrom.port, 0x360) << "not stored";
        EXPECT_STREQ(run.cdrom_port_text, "340");
        EXPECT_STREQ(run.cdrom_irq_text, r.irq_text);
        EXPECT_STREQ(run.cdrom_dma_text, "Disabled");
        set_cdrom_defaults(true);
        EXPECT_EQ(run.cdrom.port, 0x340);
        EXPECT_EQ(run.cdrom.irq, r.irq);
        EXPECT_EQ(run.cdrom.dma, -1);
    }
    struct choice {
        uint16_t port, irq, dma;
        const char *port_text, *irq_text, *dma_text;
        uint16_t port_value;
        int16_t irq_value, dma_value;
    };
    // The choices are list positions, not resource numbers: interrupt choice 5 is 11, and DMA
    // choice 3 is channel 3 while choice 2 is channel 1. Port choice 4 shows "N/A" but still
    // stores 0x340.
    const choice choices[] = {
        {0, 0, 0, "340", "Disabled", "Disabled", 0x340, -1, -1},
        {3, 5, 3, "360", "11", "3", 0x360, 11, 3},
        {4, 4, 2, "N/A", "9", "1", 0x340, 9, 1},
        {2, 3, 1, "330", "7", "0", 0x330, 7, 0},
    };
    for (const choice& c : choices) {
        run.cdrom_port_choice = c.port;
        run.cdrom_irq_choice = c.irq;
        run.cdrom_dma_choice = c.dma;
        set_cdrom_resources(run.cdrom, 0x320, 5, 0);
        // Argument 1 updates the texts and leaves run.cdrom alone, so the port stays at 0x320;
        // argument 0 also stores the chosen values there.
        apply_cdrom_choices(1);
        EXPECT_EQ(run.cdrom.port, 0x320) << "texts only";
        apply_cdrom_choices(0);
        EXPECT_STREQ(run.cdrom_port_text, c.port_text);
        EXPECT_STREQ(run.cdrom_irq_text, c.irq_text);
        EXPECT_STREQ(run.cdrom_dma_text, c.dma_text);
        EXPECT_EQ(run.cdrom.port, c.port_value);
        EXPECT_EQ(run.cdrom.irq, c.irq_value);
        EXPECT_EQ(run.cdrom.dma, c.dma_value);
    }
}

// Adds the CD-ROM screens and a loaded drive database to the base machine. The base SetUp has to
// come first, because it resets the run state that the later steps fill. CDROM.CFG is written
// before the load so that the database includes the extra type without a driver.
struct cdrom_screens : screens_machine {
    void SetUp() override {
        screens_machine::SetUp();
        add_cdrom_screens(table);
        tm.write("C:\\KEX16\\CDROM.CFG", test_cdrom_cfg());
        ASSERT_GT(load_cdrom_database(run.cdrom, "C:\\KEX16", run.cdrom_labels), 1);
        run.current_cdrom_id = 0;
        run.fixed_drives = list_fixed_drives();
        tm.write("C:\\AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
    }
    // The drive type screen with the list moved down `down` rows, then OK.
    int choose_type(int down, script after = {}) {
        // Tab brings the focus to the list. The rows are counted from where the list opens, which
        // is the type chosen before, so `down` equals the type only after a reset or while type 0
        // is chosen. The steps in `after` run once OK is pressed and answer a box that may come
        // up.
        script s = {key(KEY_TAB)};
        for (int i = 0; i < down; ++i) s.push_back(key(KEY_DOWN));
        s.push_back(alt('O'));
        for (step& a : after) s.push_back(a);
        return run_from(STATE_CDROM_TYPE, s);
    }
};

TEST_F(cdrom_screens, drive_type_decisions_by_table) {
    struct row {
        const char* name;
        int type;                      // rows down the list
        std::vector<std::string> mscdex;  // MSCDEX.EXE files on C:
        const char* autoexec_line;     // added to AUTOEXEC.BAT
        int dos_minor;
        int next;
        const char* box;               // INSTALL.DAT page title shown in a box, "" none
        const char* selection;
        uint8_t no_line, user_found;
        const char* texts[3];
    };
    // The rows follow the order of the decisions: no drive, the user's own MSCDEX line, then one,
    // two or no copies found, and last the two types that need a box. With no copy found the DOS
    // version decides: 6.22 gives the message screen and selection "1", 6.20 gives the kit's copy.
    const row rows[] = {
        {"None", 0, {}, nullptr, 22, STATE_MODE_SELECTION, "", "", 1, 0, {"N/A", "Disabled", "Disabled"}},
        {"the user's MSCDEX line: no search", 1, {"C:\\DOS\\MSCDEX.EXE", "C:\\OLD\\MSCDEX.EXE"},
         "C:\\DOS\\MSCDEX.EXE /D:X\r\n", 22, STATE_CDROM_DEFAULT, "", "", 0, 1, {"", "", ""}},
        {"exactly one found", 2, {"C:\\DOS\\MSCDEX.EXE"}, nullptr, 22, STATE_CDROM_DEFAULT, "",
         "C:\\DOS\\MSCDEX.EXE", 0, 0, {"", "", ""}},
        {"two found", 3, {"C:\\DOS\\MSCDEX.EXE", "C:\\OLD\\MSCDEX.EXE"}, nullptr, 22, STATE_MSCDEX_LIST, "", "", 0, 0,
         {"", "", ""}},
        {"none under DOS 6.22: commented-out line", 1, {}, nullptr, 22, STATE_CDROM_MESSAGE, "", "1", 0, 0,
         {"", "", ""}},
        {"none under DOS 6.20: the kit's copy", 1, {}, nullptr, 20, STATE_CDROM_DEFAULT, "",
         "C:\\KEX16\\mscdex.exe", 0, 0, {"", "", ""}},
        {"IDE without its resources", 4, {"C:\\DOS\\MSCDEX.EXE"}, nullptr, 22, STATE_MODE_SELECTION, "x", "", 1, 0,
         {"N/A", "N/A", "N/A"}},
        {"a driver without MSCDEX", 6, {"C:\\DOS\\MSCDEX.EXE"}, nullptr, 22, STATE_CDROM_DEFAULT, "x", "", 1, 0,
         {"", "", ""}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The screens remember the chosen type and the search already made. Without this reset a
        // later row would start its list further down and reuse the result of an earlier row.
        reset_cdrom_screens();
        // The kit's own MSCDEX.EXE is deleted as well, because the row for DOS 6.20 creates it and
        // the search in the next rows would count it as a copy found.
        for (const char* f : {"C:\\DOS\\MSCDEX.EXE", "C:\\OLD\\MSCDEX.EXE", "C:\\KEX16\\MSCDEX.EXE"})
            dos::delete_file(f);
        for (const std::string& f : r.mscdex) tm.write(f, "mscdex");
        tm.write("C:\\KEX16\\MSCDEX.62", "kit mscdex");
        tm.write("C:\\AUTOEXEC.BAT", std::string("@ECHO OFF\r\n") + (r.autoexec_line ? r.autoexec_line : ""));
        tm.m.dos->settings.version_minor = uint8_t(r.dos_minor);
        // The flag starts at 1, so a row that expects 0 proves that the screen cleared it.
        run.no_mscdex_line = 1;
        run.user_mscdex_found = 0;
        run.mscdex_selection[0] = '\0';
        for (char* t : {run.cdrom_port_text, run.cdrom_irq_text, run.cdrom_dma_text}) t[0] = '\0';
        std::string box_title;
        script after;
        if (*r.box) {
            // The title has to be read while the box is up, so the probe goes in ahead of the
            // Enter that closes it.
            after.push_back(probe([&] {
                if (screens.current_window) box_title = screens.current_window->title;
            }));
            after.push_back(key(KEY_ENTER));
        }
        EXPECT_EQ(choose_type(r.type, after), r.next);
        // Only the presence of a title is compared, so "x" in the table means that some page was
        // shown, whichever it was.
        EXPECT_EQ(!box_title.empty(), *r.box != 0) << box_title;
        EXPECT_STREQ(run.mscdex_selection, r.selection);
        EXPECT_EQ(run.no_mscdex_line, r.no_line);
        EXPECT_EQ(run.user_mscdex_found, r.user_found);
        EXPECT_STREQ(run.cdrom_port_text, r.texts[0]);
        EXPECT_STREQ(run.cdrom_irq_text, r.texts[1]);
        EXPECT_STREQ(run.cdrom_dma_text, r.texts[2]);
        // Both copies have to be kept, in the order found, for the list screen to offer them.
        if (r.next == STATE_MSCDEX_LIST) {
            EXPECT_EQ(cdrom_setup.mscdex_found_paths,
                      (std::vector<std::string>{"C:\\DOS\\MSCDEX.EXE", "C:\\OLD\\MSCDEX.EXE"}));
        }
        // Under 6.20 the kit's file has to be there as MSCDEX.EXE, with its contents unchanged. In
        // the other rows MSCDEX.62 must still be in place under its own name.
        if (r.dos_minor == 20) EXPECT_EQ(tm.read("C:\\KEX16\\MSCDEX.EXE"), "kit mscdex");
        else EXPECT_EQ(tm.read("C:\\KEX16\\MSCDEX.62"), "kit mscdex");
        EXPECT_EQ(tm.read("C:\\AUTOEXEC.BAT"), std::string("@ECHO OFF\r\n") + (r.autoexec_line ? r.autoexec_line : ""))
            << "the screens write no system file";
    }
}

TEST_F(cdrom_screens, the_search_runs_once_and_none_clears_the_line_again) {
    tm.write("C:\\DOS\\MSCDEX.EXE", "mscdex");
    EXPECT_EQ(choose_type(1), STATE_CDROM_DEFAULT);
    EXPECT_EQ(cdrom_type_id(), 1);
    EXPECT_STREQ(run.mscdex_selection, "C:\\DOS\\MSCDEX.EXE");
    // A fresh search would now find two copies and lead to the list screen, so staying on the way
    // to the default settings shows that the first result was reused.
    tm.write("C:\\OLD\\MSCDEX.EXE", "mscdex");
    // Back to the screen: the list starts at the chosen type; no second search.
    EXPECT_EQ(run_from(STATE_CDROM_TYPE, {alt('O')}), STATE_CDROM_DEFAULT);
    EXPECT_STREQ(run.mscdex_selection, "C:\\DOS\\MSCDEX.EXE");
    // A single find goes straight into mscdex_selection and leaves no list behind.
    EXPECT_TRUE(cdrom_setup.mscdex_found_paths.empty());
    EXPECT_EQ(run.no_mscdex_line, 0);
    // The list opens on type 1, so one step up reaches type 0, no drive. That choice has to set
    // no_mscdex_line again after the earlier choice cleared it.
    EXPECT_EQ(run_from(STATE_CDROM_TYPE, {key(KEY_TAB), key(KEY_UP), alt('O')}),
              STATE_MODE_SELECTION);
    EXPECT_EQ(cdrom_type_id(), 0);
    EXPECT_EQ(run.no_mscdex_line, 1);
}

TEST_F(cdrom_screens, defaults_screen_shows_the_kind_and_stores_on_ok) {
    struct row {
        uint16_t type;
        char button;  // pressed with Alt
        int next;
        const char* caption;
        const char* irq_line;
        int16_t irq_stored;
    };
    // OK stores the defaults, while the button for custom settings leaves the resources as they
    // were. That is why the Panasonic row shows "Disabled" on the screen and yet expects interrupt
    // 5, the value put in before the run.
    const row rows[] = {
        {1, 'O', STATE_MODE_SELECTION, "Default settings for Sony:", "   Interrupt:         Disabled", -1},
        {3, 'O', STATE_MODE_SELECTION, "Default settings for Mitsumi:", "   Interrupt:         10", 10},
        {2, 'C', STATE_CDROM_CUSTOM, "Default settings for Panasonic:", "   Interrupt:         Disabled", 5},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.caption);
        // The type is set by hand here, so the drive type screen does not have to run first.
        cdrom_setup.cdrom_type_id = r.type;
        cdrom_setup.type_id_loaded = true;
        run.cdrom_kind = select_cdrom_type(run.cdrom, r.type);
        set_cdrom_resources(run.cdrom, 0x330, 5, 1);
        std::vector<std::string> seen;
        // The labels are copied while the screen is still up, before the button leaves it.
        EXPECT_EQ(run_from(STATE_CDROM_DEFAULT, {probe([&] { seen = labels(); }), alt(r.button)}), r.next);
        for (const char* t : {r.caption, r.irq_line, "   I/O address:       340", "   DMA channel:       Disabled"})
            EXPECT_NE(std::find(seen.begin(), seen.end(), t), seen.end()) << t;
        EXPECT_EQ(run.cdrom.irq, r.irq_stored);
        EXPECT_EQ(run.cdrom.port, r.next == STATE_CDROM_CUSTOM ? 0x330 : 0x340);
    }
}

// The custom screen's lists, found by their command ids.
option_list* list_at(int position) {
    // Looks through screen_window and not current_window, so an open box does not hide the lists.
    // The result is null when no list has that position, and the callers use it unchecked, so ask
    // only for the lists of the custom screen: 2 port, 3 interrupt, 4 DMA.
    for (gui::object* o : screens.screen_window->children())
        if (o->kind == gui::KIND_OPTION_LIST && (o->id & ID_POSITION_MASK) == position)
            return static_cast<option_list*>(o);
    return nullptr;
}

TEST_F(cdrom_screens, custom_screen_greys_lists_by_kind_and_tab_passes_them) {
    struct row {
        uint16_t type;
        std::vector<int> tab_cycle;   // focus positions from OK on
        bool irq_enabled, dma_enabled;
    };
    // Position 0 is OK, 1 DEFAULTS and 2 the port list. Only Mitsumi can set an interrupt, so only
    // there does Tab stop at 3. The DMA list at 4 is greyed for all three kinds, and Tab returns
    // from the last enabled list to 0.
    const row rows[] = {
        {1, {1, 2, 0}, false, false},
        {2, {1, 2, 0}, false, false},
        {3, {1, 2, 3, 0}, true, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.type);
        cdrom_setup.cdrom_type_id = r.type;
        cdrom_setup.type_id_loaded = true;
        run.cdrom_kind = select_cdrom_type(run.cdrom, r.type);
        // With 0 here the screen treats the drive type as new and puts the choices back to the
        // defaults of the kind. Port choice 3 is set so that its return to 0 can be seen.
        run.cdrom_texts_ready = 0;
        run.cdrom_port_choice = 3;
        std::vector<int> cycle;
        // Both start as true, so the false expected for DMA in each row also proves that the probe
        // ran.
        bool irq_enabled = true, dma_enabled = true;
        script s = {probe([&] {
            irq_enabled = list_at(3)->state & gui::STATE_ENABLED;
            dma_enabled = list_at(4)->state & gui::STATE_ENABLED;
        })};
        for (size_t i = 0; i < r.tab_cycle.size(); ++i) {
            s.push_back(key(KEY_TAB));
            s.push_back(probe([&] { cycle.push_back(screens.focus_position); }));
        }
        // Leaving by F3 and Enter avoids both OK and DEFAULTS, so the choices checked below are
        // those the screen itself set on opening.
        s.push_back(key(KEY_F3));
        s.push_back(key(KEY_ENTER));
        EXPECT_EQ(run_from(STATE_CDROM_CUSTOM, s), STATE_EXIT);
        EXPECT_EQ(cycle, r.tab_cycle);
        EXPECT_EQ(irq_enabled, r.irq_enabled);
        EXPECT_EQ(dma_enabled, r.dma_enabled);
        EXPECT_EQ(run.cdrom_port_choice, 0) << "a new drive type starts at the kind's defaults";
        EXPECT_EQ(run.cdrom_irq_choice, r.type == 3 ? 1 : 0);
    }
}

TEST_F(cdrom_screens, custom_choices_defaults_and_ok) {
    cdrom_setup.cdrom_type_id = 3;
    cdrom_setup.type_id_loaded = true;
    run.cdrom_kind = select_cdrom_type(run.cdrom, 3);
    // With 1 here the screen keeps the choices it finds, so the port list opens at 1 and not at
    // the default 0.
    run.cdrom_texts_ready = 1;
    run.cdrom_port_choice = 1;   // kept: the same type as before
    run.cdrom_irq_choice = 2;
    set_cdrom_resources(run.cdrom, 0x320, 5, -1);
    int port_shown = -1;
    std::string port_text_after_defaults;
    uint16_t port_after_defaults = 0;
    // The port list is opened and moved from 1 to 3, then DEFAULTS returns the port to 0 and the
    // interrupt to 1, the Mitsumi default. Two steps down on the closed interrupt list go from 1
    // to 3, which is interrupt 7. OK then stores 0x340, 7 and -1; until that moment run.cdrom
    // keeps 0x320.
    script s = {
        probe([&] { port_shown = list_at(2)->current; }),
        key(KEY_TAB), key(KEY_TAB),       // the port list
        key(KEY_ENTER), key(KEY_DOWN), key(KEY_DOWN), key(KEY_ENTER),
        alt('D'),
        probe([&] {
            port_text_after_defaults = run.cdrom_port_text;
            port_after_defaults = run.cdrom.port;
        }),
        key(KEY_TAB), key(KEY_TAB),  // from DEFAULTS to the IRQ list
        key(KEY_DOWN), key(KEY_DOWN),   // closed: each step is a choice
        alt('O'),
    };
    EXPECT_EQ(run_from(STATE_CDROM_CUSTOM, s), STATE_MODE_SELECTION);
    EXPECT_EQ(port_shown, 1);
    EXPECT_EQ(port_text_after_defaults, "340");
    EXPECT_EQ(port_after_defaults, 0x320) << "DEFAULTS passes nothing to the drive database";
    EXPECT_EQ(run.cdrom_port_choice, 0);
    EXPECT_EQ(run.cdrom_irq_choice, 3);
    EXPECT_STREQ(run.cdrom_irq_text, "7");
    EXPECT_EQ(run.cdrom.port, 0x340);
    EXPECT_EQ(run.cdrom.irq, 7);
    EXPECT_EQ(run.cdrom.dma, -1);
}

TEST_F(cdrom_screens, mscdex_list_and_message_screens) {
    struct row {
        int state;
        uint16_t kind;
        int down;   // -1: a click on the second path
        int next;
        const char* selection;
    };
    // Both screens lead on by kind: IDE to the mode selection, the others to the default settings.
    // With `down` 0 the list screen takes the first path, so that path is selected from the start.
    const row rows[] = {
        {STATE_MSCDEX_LIST, KIND_SONY, 1, STATE_CDROM_DEFAULT, "C:\\OLD\\MSCDEX.EXE"},
        {STATE_MSCDEX_LIST, KIND_MITSUMI, -1, STATE_CDROM_DEFAULT, "C:\\OLD\\MSCDEX.EXE"},
        {STATE_MSCDEX_LIST, KIND_IDE, 0, STATE_MODE_SELECTION, "C:\\DOS\\MSCDEX.EXE"},
        {STATE_CDROM_MESSAGE, KIND_SONY, 0, STATE_CDROM_DEFAULT, "1"},
        {STATE_CDROM_MESSAGE, KIND_IDE, 0, STATE_MODE_SELECTION, "1"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.state * 10 + r.kind);
        // Filled again for each row because the list screen empties it on leaving, as checked at
        // the end of the loop.
        cdrom_setup.mscdex_found_paths = {"C:\\DOS\\MSCDEX.EXE", "C:\\OLD\\MSCDEX.EXE"};
        run.cdrom_kind = r.kind;
        // The list screen has to replace this "1" with the chosen path, and the message screen has
        // to leave it as it is.
        copy_bounded(run.mscdex_selection, sizeof run.mscdex_selection, "1");
        script s;
        if (r.down > 0) s = {key(KEY_TAB), key(KEY_DOWN)};
        if (r.down < 0) s = {click(200, 112)};
        s.push_back(alt('O'));
        EXPECT_EQ(run_from(r.state, s), r.next);
        EXPECT_STREQ(run.mscdex_selection, r.selection);
        if (r.state == STATE_MSCDEX_LIST) {
            EXPECT_TRUE(cdrom_setup.mscdex_found_paths.empty());
        }
    }
}

TEST_F(cdrom_screens, search_order_depth_first_and_directories_restored) {
    // Five of the seven files count. OTHER.EXE has the wrong name, and the copy in C:\H is passed
    // over because it is hidden.
    for (const char* f : {"C:\\MSCDEX.EXE", "C:\\B\\MSCDEX.EXE", "C:\\A\\MSCDEX.EXE", "C:\\A\\SUB\\MSCDEX.EXE",
                          "C:\\A\\SUB\\DEEP\\MSCDEX.EXE", "C:\\C\\OTHER.EXE"})
        tm.write(f, "x");
    tm.write("C:\\H\\MSCDEX.EXE", "hidden");
    dos::set_attributes("C:\\H\\MSCDEX.EXE", dos::FA_HIDDEN);
    // The search starts with the current directory deep in the tree, so that a search which left
    // it elsewhere would show in the last check.
    dos::change_dir("C:\\A\\SUB");
    std::vector<std::string> found;
    EXPECT_EQ(search_all_drives("MSCDEX.EXE", int(run.fixed_drives.size()), found), 5);
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[0], "C:\\MSCDEX.EXE") << "a directory's own file first";
    // Each subdirectory whole before the next, in the order DOS lists them.
    std::vector<std::string> rest(found.begin() + 1, found.end());
    // Gives a position among the four paths after the first; a path that is missing gives 4.
    auto at = [&](const char* p) { return std::find(rest.begin(), rest.end(), p) - rest.begin(); };
    EXPECT_LT(at("C:\\A\\MSCDEX.EXE"), at("C:\\A\\SUB\\MSCDEX.EXE"));
    // Nothing may come between a directory's own file and that of its subdirectory.
    EXPECT_EQ(at("C:\\A\\SUB\\DEEP\\MSCDEX.EXE"), at("C:\\A\\SUB\\MSCDEX.EXE") + 1);
    // B may come before or after A, as DOS lists them, but not in the middle of A's three paths.
    EXPECT_TRUE(at("C:\\B\\MSCDEX.EXE") < at("C:\\A\\MSCDEX.EXE") || at("C:\\B\\MSCDEX.EXE") > at("C:\\A\\SUB\\DEEP\\MSCDEX.EXE"));
    char cwd[80];
    // Drive 0 means the current drive. The path comes back without a drive letter but with its
    // leading backslash.
    dos::get_cwd(0, cwd, sizeof cwd);
    EXPECT_STREQ(cwd, "\\A\\SUB");
}

}  // namespace
