// What an interactive display hands the machine from the host: keys, the
// mouse, and the user's power-off.
#pragma once
#include <cstdint>
#include <vector>

namespace host {

enum class display_input_kind { key, mouse_move, mouse_button, power_off };

struct display_input {
    display_input_kind kind = display_input_kind::key;
    uint16_t key_word = 0;  // key: the BIOS key word
    int x = 0, y = 0;       // mouse_move: in the mouse driver's coordinates
    int button = 0;         // mouse_button: 0 left, 1 right
    bool down = false;
    int signal = 0;  // power_off: the host's signal that asked for it; 0 for the user's key or window
};

using display_inputs = std::vector<display_input>;

}  // namespace host
