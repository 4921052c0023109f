// The set-up program started in-process on a machine with the card, the
// configuration manager, a mouse and the installed kit's files, with its
// screens run from a table and a script of keys, clicks and probes.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bios/mouse.h"
#include "platform/doslib/gui/kit.h"
#include "platform/pnp/services.h"
#include "platform/sound/card.h"
#include "setup/option_list.h"
#include "setup/run_state.h"
#include "setup/screen_framework.h"
#include "setup/screens/mode_selection.h"
#include "setup/screens/modem_settings.h"
#include "setup/startup.h"
#include "tests/setup/startup/startup_machine.h"
#include "tests/support/gui_steps.h"

namespace mode_test {

using kit_test::alt;
using kit_test::click;
using kit_test::key;
using kit_test::probe;
using kit_test::step;

// The screens are laid out about this centre.
constexpr int CENTRE_X = 320, CENTRE_Y = 240;
// A click at (dx, dy) from the centre.
inline step click_at(int dx, int dy) { return click(CENTRE_X + dx, CENTRE_Y + dy); }

struct machine_options {
    std::string cfg = startup_test::placed_cfg();
    std::string cdrom_cfg = startup_test::kit_file("cdrom.cfg");
    std::vector<pc::pnp_node> other_devices;
    pc::pnp_card_resources card = pc::default_card_resources();
};

// The kit's cdrom.cfg with another drive type chosen last.
inline std::string cdrom_cfg_with_current(int id) {
    std::string text = startup_test::kit_file("cdrom.cfg");
    text.replace(text.find("CURRENT_ID = 0"), 14, "CURRENT_ID = " + std::to_string(id));
    return text;
}

// A screen the mode selection screen leads to: it notes its state and goes
// back as the real one would (the viewer and sound test to return_state).
inline std::vector<int>* visited = nullptr;
inline int back_screen(setup::screen_context&) {
    visited->push_back(setup::screens.screen_state);
    const int s = setup::screens.screen_state;
    setup::screens.screen_state = (s == setup::STATE_SOUND_TEST || s == setup::STATE_CONFIG_VIEWER)
                                      ? setup::screens.return_state
                                      : int16_t(setup::STATE_MODE_SELECTION);
    return 0;
}

// A device of the machine's own that holds these resources.
inline pc::pnp_node pnp_test_other(std::vector<pc::io_range> io, std::vector<uint8_t> irq) {
    return {0x0000D041, 0, pc::NODE_CONFIGURED, std::move(io), std::move(irq), {}};
}

inline const char* const SYSTEM_INI =
    "[boot]\r\nshell=progman.exe\r\n[wvx16.drv]\r\nIOAddress=534\r\nInterrupt=11\r\nDMADAC=0\r\nDMAADC=0\r\n"
    "MPU401=YES\r\n[386Enh]\r\n";

struct mode_machine {
    explicit mode_machine(const machine_options& o = {}) : tm(startup_test::machine_options_for(startup_options_for(o))) {
        pc::attach_sound_card(tm.m, {});
        pc::pnp_config c;
        c.other_devices = o.other_devices;
        c.card_defaults = o.card;
        pc::attach_pnp(tm.m, c);
        pc::attach_mouse(tm.m);
        tm.write("C:\\KEX16\\INSTALL.DAT", startup_test::kit_file("INSTALL.DAT"));
        tm.write("C:\\KEX16\\cdrom.cfg", o.cdrom_cfg);
        tm.write("C:\\KEX16\\TONEKIT.cfg", o.cfg);
        tm.write("C:\\AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\nSET BLASTER=A220 I5 D1 T4\r\n");
        tm.write("C:\\CONFIG.SYS", "FILES=30\r\n");
        tm.write("C:\\WINDOWS\\SYSTEM.INI", SYSTEM_INI);
    }

    static startup_test::startup_options startup_options_for(const machine_options&) {
        startup_test::startup_options s;
        s.environment = {{"BLASTER", "A220 I5 D1 T4"}};
        return s;
    }

    // Start-up as a configure run, then the screens from `first` with the
    // script; the state that ended them.
    // `before` runs after start-up; `screens_of` replaces screens of the table.
    int run_screens(std::deque<step> script, const std::function<void()>& before = {},
                    const std::vector<std::pair<int, setup::screen_function>>& screens_of = {}) {
        int end = -1;
        tm.run_until_exit([&] {
            char name[] = "C:\\KEX16\\AUDPREP1.EXE";
            char* argv[] = {name, nullptr};
            setup::reset_program_state();
            setup::reset_framework();
            setup::reset_mode_screen();
            setup::reset_modem_screen();
            setup::startup_init(1, argv);
            setup::load_cdrom_interface();
            setup::run.screen_centre = {CENTRE_X, CENTRE_Y};
            if (before) before();
            install(std::move(script));
            gui::desktop d;
            ASSERT_TRUE(d.start());
            setup::screen_table table{};
            table[setup::STATE_MODE_SELECTION] = setup::mode_selection_screen;
            table[setup::STATE_MODEM] = setup::modem_settings_screen;
            for (int s : {setup::STATE_CDROM_TYPE, setup::STATE_SOUND_TEST, setup::STATE_VOLUME,
                          setup::STATE_CONFIG_VIEWER})
                table[size_t(s)] = back_screen;
            for (const auto& [state, screen] : screens_of) table[size_t(state)] = screen;
            visited = &visits;
            end = setup::run_screen_loop(d, table, setup::STATE_MODE_SELECTION);
            visited = nullptr;
            EXPECT_TRUE(left_->empty()) << left_->size() << " scripted steps were not used";
        });
        return end;
    }

    void install(std::deque<step> script) { left_ = kit_test::script_input(tm.m, std::move(script)); }

    // The audio configuration file; a rewrite leaves it under its DOS name.
    std::string cfg_text() const {
        return tm.exists("C:\\KEX16\\TONEKIT.CFG") ? tm.read("C:\\KEX16\\TONEKIT.CFG")
                                                   : tm.read("C:\\KEX16\\TONEKIT.cfg");
    }

    kit_test::test_machine tm;
    std::vector<int> visits;

private:
    std::shared_ptr<kit_test::script> left_;
};

// ---- looking at the screen -----------------------------------------------------------------
// The text of the label whose corner is at (dx, dy) from the centre; "" for none.
inline std::string label_at(int dx, int dy) {
    gui::window* w = setup::screens.screen_window;
    if (!w) return "";
    const int x = setup::run.screen_centre.x + dx, y = setup::run.screen_centre.y + dy;
    for (gui::object* o : w->children())
        if (o->kind == gui::KIND_LABEL && o->area.x0 == x && o->area.y0 == y)
            return static_cast<gui::label*>(o)->text;
    return "";
}

inline setup::option_list* list_at(int position) {
    gui::window* w = setup::screens.screen_window;
    gui::object* o = w ? setup::child_at_position(*w, position) : nullptr;
    return o && o->kind == gui::KIND_OPTION_LIST ? static_cast<setup::option_list*>(o) : nullptr;
}

// The list's two item texts and the shown one, "first|second@current".
inline std::string list_items(int position) {
    setup::option_list* l = list_at(position);
    if (!l || !l->items) return "";
    auto text = [&](int i) { return static_cast<gui::label*>(l->items[i])->text; };
    return text(0) + "|" + text(1) + "@" + std::to_string(l->current);
}

inline std::string box_title() { return setup::screens.box ? setup::screens.box->title : ""; }

inline bool has_control(int position) {
    gui::window* w = setup::screens.screen_window;
    return w && setup::child_at_position(*w, position) != nullptr;
}

inline int focused_position() {
    gui::window* w = setup::screens.current_window;
    gui::object* f = w ? setup::find_focused_child(*w) : nullptr;
    return f ? f->id & setup::ID_POSITION_MASK : -1;
}

}  // namespace mode_test
