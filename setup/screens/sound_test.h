// The sound test screen (state 11): the 8-bit Sound Blaster, 16-bit codec and
// FM tests of the card at the resources the mode-selection screen holds, each
// in a small dialog that reports what went wrong. DONE goes back to the
// screen that opened it (screens.return_state).
#pragma once
#include <cstdint>

#include "platform/doslib/gui/kit.h"
#include "setup/screen_framework.h"

namespace setup {

enum sound_test_kind : int { TEST_SB_8BIT = 0, TEST_WSS_16BIT = 1, TEST_FM = 2 };

constexpr int SOUND_TEST_DIALOG_LINES = 4;
extern const char* const SOUND_TEST_LINES[SOUND_TEST_DIALOG_LINES];

// What plays a WAV file for the test: the shared player with the card layer's
// resource step; an edition with its own card layer puts its player here.
using wav_player = int (*)(uint8_t path_kind, uint16_t port, uint16_t irq, uint16_t dma, uint16_t capture_dma,
                           uint8_t channel_choice, const char* path);
extern wav_player sound_test_player;

int sound_test_screen(screen_context& context);
void free_sound_test_screen();
int sound_test_button(const gui::event& e, gui::object& control);
int run_sound_test(gui::window& w, int test, const char* const* dialog_lines);
int test_dialog_ok(const gui::event& e, gui::object& control);

// The tests are offered only while the card stands at the resources shown:
// the Plug-and-Play edition needs an unchanged start-up.
bool sound_tests_available();

// The dialog's lines for a test's result (0 none, -1 to -4), each with its
// position in the dialog; the count.
struct dialog_line {
    const char* text;
    int16_t x, y;
};
int sound_test_result_lines(int test, int result, dialog_line out[3]);

}  // namespace setup
