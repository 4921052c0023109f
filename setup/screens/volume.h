// The volume control screen (state 12): the card's eight playback levels as
// sliders with number boxes, the input source, the microphone boost and the
// record gain. What it shows lives in run-wide screen copies; only DONE and
// SOUND TEST store them into the settings and the mixer. In the volume-control
// run it is the whole run, and DONE also rewrites the audio configuration file.
#pragma once
#include <cstdint>

#include "platform/doslib/gui/kit.h"
#include "setup/screen_framework.h"

namespace setup {

constexpr int VOLUME_LEVELS = 8;  // master, voice, FM, CD; each left then right

enum volume_position : int {
    POSITION_SOURCE_LIST = 8,
    POSITION_BOOST_LIST = 9,
    POSITION_GAIN_BOX = 10,
    POSITION_DEFAULT = 11,
    POSITION_VOLUME_DONE = 12,
    POSITION_SOUND_TEST = 13,
    VOLUME_FOCUS_POSITIONS = 14,
};

struct volume_copies {
    uint16_t volume_levels[VOLUME_LEVELS] = {};
    uint16_t record_gain_copy = 0;
    uint16_t maximum_level_copy = 0;
    uint8_t source_switch = 0;  // 0 microphone, 1 the other input
    uint8_t mic_switch = 0;     // 1 microphone +20 dB on
    uint16_t source_index = 0;
    uint16_t mic_index = 0;
};
extern volume_copies volume_screen;

int volume_control_screen(screen_context& context);
void free_volume_screen();
int volume_control_event(const gui::event& e, gui::object& control);
const char* level_box_text(uint16_t request, gui::value_box& box);
const char* gain_box_text(uint16_t request, gui::value_box& box);
int slider_moved(const gui::event& e, gui::object& slider);
int input_switch_event(const gui::event& e, gui::object& list);
void switches_to_lists();
void sync_input_switches();

// One step of a number box: REQUEST_INCREASE up to `maximum`, REQUEST_DECREASE
// down to 0, anything else leaves the value.
int step_level(int value, uint16_t request, int maximum);

// A choice on the source (8) or boost (9) list at `index` into the switches.
void choose_input_switch(int position, int index);

// Whether DONE and SOUND TEST program the mixer: the card stands at the shown
// resources after an unchanged or handed-over start-up; the edition without a
// manager always programs it.
bool volume_programs_mixer();
// An edition's check before SOUND TEST leaves for the sound test: true keeps
// the screen (the check showed why). None: the test always starts.
extern bool (*sound_test_blocked)(gui::window& w);

// DONE and SOUND TEST: the levels, the gain and the switches into the current
// settings (the input source also into the mode-selection screen's copy), and
// the mixer programmed where the card stands at them.
void store_volume_choices(const uint16_t levels[VOLUME_LEVELS], uint16_t record_gain);

// The volume-control run's end: the codec's input set and the audio
// configuration file rewritten.
void finish_volume_run();

}  // namespace setup
