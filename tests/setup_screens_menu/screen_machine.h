// A machine for the set-up screens in-process: the card, the configuration
// manager and the installed kit's files, the program's start-up done, mode 12h
// and the mouse, with scripted keys and clicks. When the script is used up the
// screen is rendered and the run stops.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/bios/mouse.h"
#include "platform/host/screenshot.h"
#include "setup/run_state.h"
#include "setup/screen_framework.h"
#include "setup/startup.h"
#include "tests/gui/gui_script.h"
#include "tests/setup_startup/startup_machine.h"

namespace menu_test {

constexpr int STOPPED = -1;  // the script ended while a screen was up

inline startup_test::startup_options with_kit_texts() {
    startup_test::startup_options o;
    o.kit_files.push_back("README.TXT");
    return o;
}

struct screen_machine {
    explicit screen_machine(const startup_test::startup_options& o = with_kit_texts()) : sm(o) {
        pc::attach_mouse(sm.tm.m);
        setup::reset_program_state();
        setup::reset_framework();
    }
    ~screen_machine() { setup::reset_framework(); }

    // Start-up as the program runs it in configure mode.
    int start() {
        std::string program = "C:\\KEX16\\AUDPREP1.EXE";
        char* argv[] = {program.data(), nullptr};
        return setup::startup_init(1, argv);
    }

    // Shows the screens of `table` from `first` with the scripted input: the
    // state that ended the loop, or STOPPED with the screen left in `last`.
    int show(const setup::screen_table& table, int first, std::deque<gui_test::input_step> input) {
        auto left = std::make_shared<std::deque<gui_test::input_step>>(std::move(input));
        pc::machine& m = sm.tm.m;
        m.input_starved = [this, &m, left](bool) {
            if (m.mouse && (m.mouse->buttons[0].presses || m.mouse->buttons[1].presses)) return true;
            if (left->empty()) {
                last = host::render_screen(m);
                throw pc::machine_stop{"script used up"};
            }
            gui_test::input_step s = left->front();
            left->pop_front();
            if (s.key) pc::keyboard_push_key(m, s.key);
            else pc::mouse_click(m, s.x, 479 - s.y, s.right);
            return true;
        };
        try {
            return setup::show_screens(table, first) ? setup::screens.screen_state : STOPPED - 1;
        } catch (const pc::machine_stop&) {
            return STOPPED;
        }
    }

    startup_test::startup_machine sm;
    host::rgb_image last;
};

// A pixel of a rendered screen as 0xRRGGBB, (x, y) in kit coordinates (y up).
inline uint32_t pixel(const host::rgb_image& im, int x, int y) {
    size_t i = (size_t(479 - y) * size_t(im.width) + size_t(x)) * 3;
    return uint32_t(im.pixels[i] << 16 | im.pixels[i + 1] << 8 | im.pixels[i + 2]);
}

// How many pixels of a rectangle (kit coordinates) differ from `colour`.
inline int pixels_not(const host::rgb_image& im, int x0, int y0, int x1, int y1, uint32_t colour) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (pixel(im, x, y) != colour) ++n;
    return n;
}

inline gui_test::input_step alt(char letter) { return gui_test::key(gui::alt_key_of(letter)); }

}  // namespace menu_test
