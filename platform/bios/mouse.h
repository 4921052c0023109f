// The mouse driver (INT 33h) and the two-button mouse behind it. Positions are
// the driver's virtual screen: 640 wide, 200 high in text mode (8 per cell) and
// 480 high in mode 12h.
#pragma once
#include <array>
#include <cstdint>

namespace pc {

struct machine;

constexpr uint16_t MOUSE_PRESENT = 0xFFFF;  // AX after a reset that found the mouse
constexpr uint16_t MOUSE_BUTTONS = 2;
constexpr int MOUSE_BUTTON_LEFT = 0;
constexpr int MOUSE_BUTTON_RIGHT = 1;
constexpr int MOUSE_BUTTON_SLOTS = 3;       // functions 5 and 6 answer for a third (never pressed)
constexpr int MOUSE_SCREEN_WIDTH = 640;
constexpr int MOUSE_TEXT_HEIGHT = 200;
constexpr int MOUSE_CURSOR_MASK_WORDS = 32;  // screen mask, then cursor mask

enum mouse_function : uint8_t {
    MOUSE_RESET = 0x00,             // AX = FFFFh, BX = buttons
    MOUSE_SHOW_CURSOR = 0x01,
    MOUSE_HIDE_CURSOR = 0x02,
    MOUSE_GET_POSITION = 0x03,      // BX buttons, CX x, DX y
    MOUSE_SET_POSITION = 0x04,      // CX x, DX y
    MOUSE_GET_PRESSES = 0x05,       // BX button in; AX buttons, BX count, CX/DX where the last one was
    MOUSE_GET_RELEASES = 0x06,      // the same for releases
    MOUSE_HORIZONTAL_RANGE = 0x07,  // CX min, DX max
    MOUSE_VERTICAL_RANGE = 0x08,
    MOUSE_GRAPHICS_CURSOR = 0x09,   // BX, CX hot spot; ES:DX the masks
    MOUSE_TEXT_CURSOR = 0x0A,       // BX type, CX screen mask, DX cursor mask
    MOUSE_MICKEY_RATIO = 0x0F,      // CX, DX mickeys per 8 pixels
    MOUSE_SPEED_THRESHOLD = 0x13,   // DX mickeys per second for double speed
    MOUSE_SOFTWARE_RESET = 0x21,    // as reset, without the hardware
};

struct mouse_button {
    bool down = false;
    uint16_t presses = 0;    // since the last function 5 for this button
    uint16_t releases = 0;   // since the last function 6
    int press_x = 0, press_y = 0;
    int release_x = 0, release_y = 0;
};

struct mouse_state {
    int x = 0, y = 0;
    int min_x = 0, max_x = MOUSE_SCREEN_WIDTH - 1;
    int min_y = 0, max_y = MOUSE_TEXT_HEIGHT - 1;
    std::array<mouse_button, MOUSE_BUTTON_SLOTS> buttons{};
    int cursor_level = -1;   // shown while 0; each hide takes one off, each show adds one up to 0

    // Kept as the programs set them; the cursor itself is not drawn.
    int hot_x = 0, hot_y = 0;
    std::array<uint16_t, MOUSE_CURSOR_MASK_WORDS> cursor_masks{};
    uint16_t text_cursor_type = 0, text_screen_mask = 0, text_cursor_mask = 0;
    uint16_t mickeys_x = 8, mickeys_y = 16;
    uint16_t speed_threshold = 64;
};

// The mouse and the driver's INT 33h. A machine without one leaves the vector
// as it was, so that a reset there answers AX = 0: "no mouse driver".
//
// A position or press poll (functions 3, 5, 6) finding the keyboard buffer empty
// lets m.input_starved(false) deliver the host's next scripted events, so that
// a program waiting on the mouse alone still gets its clicks. A press or
// release poll answers a count not yet read before it asks for more.
void attach_mouse(machine& m);

// Host input: the mouse moves to (x, y) (kept within the driver's ranges);
// a click moves there and presses and releases the button.
void mouse_move(machine& m, int x, int y);
void mouse_button_event(machine& m, int button, bool down);
void mouse_click(machine& m, int x, int y, bool right);

}  // namespace pc
