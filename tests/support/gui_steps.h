// Scripted input for tests of the kit's screens: keys, clicks and checks
// handed to the machine one at a time whenever the program finds no input
// waiting, as pcsim's --keys does.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "platform/bios/keyboard.h"
#include "platform/bios/mouse.h"
#include "platform/core/machine.h"
#include "platform/doslib/gui/kit.h"
#include "platform/dosrt/bios_keys.h"

namespace kit_test {

// One scripted input: a key word, a click in kit coordinates (y up), a check
// made when the program next waits for input (the screen looked at, a
// diskette swapped), or a hold: the program also looks for input while it
// works, and a step meant for what comes after the work waits until `ready`.
struct step {
    uint16_t key = 0;
    bool click = false;
    int x = 0, y = 0;
    bool right = false;
    std::function<void()> check;
    std::function<bool()> ready;
};
using script = std::deque<step>;

inline step key(uint16_t word) {
    step s;
    s.key = word;
    return s;
}
inline step alt(char letter) { return key(gui::alt_key_of(letter)); }
inline step click(int x, int y, bool right = false) {
    step s;
    s.click = true;
    s.x = x;
    s.y = y;
    s.right = right;
    return s;
}
inline step probe(std::function<void()> f) {
    step s;
    s.check = std::move(f);
    return s;
}
inline step until(std::function<bool()> f) {
    step s;
    s.ready = std::move(f);
    return s;
}

// Installs `steps` as the machine's pending input and returns what is left of
// them. A read with nothing left answers `used_up` (none: the read stops the
// machine); a read while a hold is not yet ready finds no input.
inline std::shared_ptr<script> script_input(pc::machine& m, script steps,
                                            std::function<bool()> used_up = nullptr) {
    auto left = std::make_shared<script>(std::move(steps));
    m.input_starved = [&m, left, used_up = std::move(used_up)](bool) {
        // One press at a time: a second would hide the first's position.
        if (m.mouse && (m.mouse->buttons[0].presses || m.mouse->buttons[1].presses)) return true;
        while (!left->empty()) {
            if (left->front().ready && !left->front().ready()) return false;
            step s = std::move(left->front());
            left->pop_front();
            if (s.ready) continue;
            if (s.check) {
                s.check();
                continue;
            }
            if (s.click) pc::mouse_click(m, s.x, gui::SCREEN_HEIGHT - 1 - s.y, s.right);
            else pc::keyboard_push_key(m, s.key);
            return true;
        }
        return used_up ? used_up() : false;
    };
    return left;
}

}  // namespace kit_test
