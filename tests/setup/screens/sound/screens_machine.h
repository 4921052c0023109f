// The installed kit on a machine with the card, the configuration manager,
// VGA and a mouse; start-up runs in-process, then the sound screens run on
// the screen loop with scripted input and checks between the steps.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bios/mouse.h"
#include "platform/doslib/gui/kit.h"
#include "platform/sound/card.h"
#include "platform/vga/vga.h"
#include "setup/screen_framework.h"
#include "setup/screens/mode_values.h"
#include "setup/screens/sound_test.h"
#include "setup/screens/volume.h"
#include "setup/startup.h"
#include "tests/setup/startup/startup_machine.h"
#include "tests/support/gui_steps.h"
#include "tests/support/pcsim_machine.h"

namespace sound_screens_test {

using kit_test::alt;
using kit_test::click;
using kit_test::key;
using kit_test::probe;
using kit_test::step;

// The cfg's [SETTINGS] line of `key`, "" when absent.
inline std::string cfg_line(const std::string& cfg, const std::string& key) {
    size_t at = cfg.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    size_t end = cfg.find_first_of("\r\n", at + 1);
    return cfg.substr(at + 1, end - at - 1);
}

// The kit's cfg with some [SETTINGS] lines replaced ("KEY=first,current").
inline std::string cfg_with(std::vector<std::string> lines) {
    std::string cfg = startup_test::placed_cfg();
    for (const std::string& l : lines) {
        std::string key = l.substr(0, l.find('='));
        size_t at = cfg.find("\n" + key + "=");
        size_t end = cfg.find('\n', at + 1);
        cfg.replace(at + 1, end - at - 1, l);
    }
    return cfg;
}

struct screens_machine {
    std::unique_ptr<startup_test::startup_machine> sm;
    gui::desktop desk;
    std::vector<int> visited;
    int end_state = -1;

    explicit screens_machine(startup_test::startup_options o = {}) {
        sm = std::make_unique<startup_test::startup_machine>(o);
        pc::attach_mouse(sm->tm.m);
        for (const char* name : {"demo8.wav", "demo16.wav"})
            sm->tm.write(std::string("C:\\KEX16\\") + name,
                         kit_test::read_host_file(std::string(KIT_BUILD_DIR) + "/kitdata/sound/" + name));
    }
    kit_test::test_machine& tm() { return sm->tm; }
    // The audio configuration file: a rewrite names it in capitals.
    std::string cfg() {
        std::string upper = sm->tm.read("C:\\KEX16\\TONEKIT.CFG");
        return upper.empty() ? sm->tm.read("C:\\KEX16\\TONEKIT.cfg") : upper;
    }
    pc::sound_card& card() { return *sm->tm.m.card; }

    // Runs start-up with `args`, then the screens from `first` with the
    // steps as input. `prepare` runs between the two.
    void run(std::vector<std::string> args, int first, std::deque<step> steps,
             const std::function<void()>& prepare = nullptr) {
        std::vector<std::string> words = {"C:\\KEX16\\AUDPREP1.EXE"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        auto left = kit_test::script_input(sm->tm.m, std::move(steps));
        int code = sm->tm.run_until_exit([&] {
            setup::reset_program_state();
            setup::reset_framework();
            setup::mode_screen_values = {};
            setup::volume_screen = {};
            setup::startup_init(int(words.size()), argv.data());
            if (prepare) prepare();
            ASSERT_TRUE(desk.start());
            setup::run.screen_centre = {int16_t(desk.width() / 2), int16_t(desk.height() / 2)};
            setup::screen_table table{};
            table[setup::STATE_SOUND_TEST] = record<setup::sound_test_screen>;
            table[setup::STATE_VOLUME] = record<setup::volume_control_screen>;
            table[setup::STATE_MODE_SELECTION] = mode_stand_in;
            current = this;
            end_state = setup::run_screen_loop(desk, table, first);
            current = nullptr;
        });
        EXPECT_EQ(code, -1) << sm->tm.console;
        EXPECT_TRUE(left->empty()) << left->size() << " input steps left";
    }

    // The texts of the labels in the top window (a test dialog, a box).
    std::vector<std::string> top_labels() {
        std::vector<std::string> out;
        if (gui::window* w = desk.top())
            for (gui::object* c : w->children())
                if (c->kind == gui::KIND_LABEL) out.push_back(static_cast<gui::label*>(c)->text);
        return out;
    }
    gui::object* control(int id) {
        gui::window* w = setup::screens.screen_window;
        if (!w) return nullptr;
        for (gui::object* c : w->children())
            if (c->id == id || (c->id & ~setup::ID_FOCUS_MARK) == id) return c;
        return nullptr;
    }
    int focused() {
        gui::object* f = setup::screens.current_window ? setup::find_focused_child(*setup::screens.current_window)
                                                        : nullptr;
        return f ? f->id & setup::ID_POSITION_MASK : -1;
    }

    // The colour index at a point in kit coordinates.
    int pixel(int x, int y) { return pc::vga_pixel_value(*sm->tm.m.vga, x, gui::SCREEN_HEIGHT - 1 - y); }

    static inline screens_machine* current = nullptr;

    template <int (*screen)(setup::screen_context&)>
    static int record(setup::screen_context& c) {
        current->visited.push_back(setup::screens.screen_state);
        return screen(c);
    }
    // The mode-selection screen's place: seen, then the loop ends.
    static int mode_stand_in(setup::screen_context&) {
        current->visited.push_back(setup::STATE_MODE_SELECTION);
        setup::screens.screen_state = setup::STATE_EXIT;
        return 0;
    }
};

}  // namespace sound_screens_test
