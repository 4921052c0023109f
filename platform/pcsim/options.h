// pcsim's own command line.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/core/clock.h"

namespace pc {

enum class display_kind { none, term, sdl };

struct pcsim_options {
    std::string machine_dir;
    std::optional<clock_mode> clock;  // overrides [machine] clock
    display_kind display = display_kind::none;
    std::string keys_file;
    std::string screenshot_file;
    std::string audio_out_file;
    std::vector<std::string> program;  // PROGRAM ARGS..., empty: boot only
    bool help = false;                 // --help: the usage, and nothing else
};

constexpr const char* PCSIM_USAGE =
    "usage: pcsim --machine DIR [--clock fast|real] [--display none|term|sdl] [--keys FILE] "
    "[--screenshot FILE.png] [--audio-out FILE.wav] [--] [PROGRAM [ARGS...]]";
constexpr const char* PCSIM_HELP_OPTION = "--help";

// Reads argv[1..]; false with a one-line `error` naming the option at fault.
bool parse_pcsim_options(const std::vector<std::string>& args, pcsim_options& out, std::string& error);

// What --help prints: the usage, a line for each option, where the rest is told.
std::string pcsim_help_text();

// The run's clock: --clock, else machine.ini's [machine] clock, else real for
// a person watching a display and fast without one.
clock_mode run_clock_mode(std::optional<clock_mode> option, std::optional<clock_mode> machine_ini,
                          display_kind display);

}  // namespace pc
