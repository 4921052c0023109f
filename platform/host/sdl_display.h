// --display sdl: a window showing the screen (the text screen, or 640x480 in
// graphics mode), keys and the mouse from the window, and the machine's sound
// on the host's audio device.
#pragma once
#include <cstdint>
#include <string>

#include "platform/core/machine.h"
#include "platform/host/display_input.h"

namespace host {

struct sdl_display;

// Opens the window, and the sound device when the host has one; null with a
// one-line `error` when no window can be opened.
pc::owned<sdl_display> sdl_open(std::string& error);

void sdl_draw(sdl_display& d, const pc::machine& m);
void sdl_invalidate(sdl_display& d);
void sdl_set_title(sdl_display& d, const std::string& title);

// Takes the window's events, waiting up to `wait_ms` for the first. Mouse
// positions come in the driver's coordinates for the screen last drawn. A
// power-off signal the run caught (host_signals) is a power-off.
void sdl_read_input(sdl_display& d, int wait_ms, display_inputs& out);

// Whether sound reaches the host.
bool sdl_has_audio(const sdl_display& d);
// Queues mixed 44.1 kHz stereo frames. While sound plays, a machine running
// ahead of the device waits for it; silence that runs ahead is dropped.
void sdl_queue_audio(sdl_display& d, const int16_t* stereo, int frames);

}  // namespace host
