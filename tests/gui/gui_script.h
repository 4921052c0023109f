// Scripted input for GUI tests: keys and clicks handed to the machine one at a
// time whenever the program finds no input waiting, as pcsim's --keys does.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>

#include "platform/bios/keyboard.h"
#include "platform/bios/mouse.h"
#include "platform/core/machine.h"

namespace gui_test {

struct input_step {
    uint16_t key = 0;        // a BIOS key word, or 0 for a click
    int x = 0, y = 0;        // a click in kit coordinates (y up)
    bool right = false;
};

inline input_step key(uint16_t word) { return {word, 0, 0, false}; }
inline input_step click(int x, int y, bool right = false) { return {0, x, y, right}; }

constexpr uint16_t KEY_TAB = 0x0F09;
constexpr uint16_t KEY_ENTER = 0x1C0D;
constexpr uint16_t KEY_ESC = 0x011B;
constexpr uint16_t KEY_F3 = 0x3D00;
constexpr uint16_t KEY_UP = 0x4800;
constexpr uint16_t KEY_DOWN = 0x5000;
constexpr uint16_t KEY_LEFT = 0x4B00;
constexpr uint16_t KEY_RIGHT = 0x4D00;
constexpr uint16_t KEY_ALT_C = 0x2E00;
constexpr uint16_t KEY_ALT_D = 0x2000;
constexpr uint16_t KEY_ALT_E = 0x1200;
constexpr uint16_t KEY_ALT_O = 0x1800;

// Installs `steps` as the machine's pending input; a read with nothing left
// stops the machine (the test then fails with machine_stop).
inline void script_input(pc::machine& m, std::deque<input_step> steps) {
    auto left = std::make_shared<std::deque<input_step>>(std::move(steps));
    m.input_starved = [&m, left](bool) {
        if (left->empty()) return false;
        // One press at a time: a second would hide the first's position.
        if (m.mouse && (m.mouse->buttons[0].presses || m.mouse->buttons[1].presses)) return true;
        input_step s = left->front();
        left->pop_front();
        if (s.key) pc::keyboard_push_key(m, s.key);
        else pc::mouse_click(m, s.x, 479 - s.y, s.right);
        return true;
    };
}

}  // namespace gui_test
