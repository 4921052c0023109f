// A machine for the set-up screens in-process: the card, the configuration
// manager and the installed kit's files, the program's start-up done, mode 12h
// and the mouse, with scripted keys and clicks. When the script is used up the
// screen is rendered and the run stops.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/screenshot.h"
#include "setup/run_state.h"
#include "setup/screen_framework.h"
#include "setup/startup.h"
#include "tests/support/gui_steps.h"
#include "tests/setup/startup/startup_machine.h"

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
    int show(const setup::screen_table& table, int first, kit_test::script input) {
        pc::machine& m = sm.tm.m;
        kit_test::script_input(m, std::move(input), [this, &m]() -> bool {
            last = host::render_screen(m);
            throw pc::machine_stop{"script used up"};
        });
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

}  // namespace menu_test
