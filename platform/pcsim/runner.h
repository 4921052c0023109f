// One pcsim run: power on, boot, run the command line's program, power off;
// again after a reboot.
#pragma once
#include <string>

#include "platform/pcsim/options.h"

namespace pc {

// Exit codes of pcsim's own failures; below them, the program's exit code.
constexpr int EXIT_PCSIM_INPUT = 125;    // command line, machine.ini, drive folders, program named
constexpr int EXIT_PCSIM_STOPPED = 126;  // the run could not go on (input used up, time bound, reboot loop)
constexpr int EXIT_PCSIM_INTERNAL = 127;
constexpr int EXIT_PCSIM_SIGNAL_BASE = 128;  // plus the signal that powered the machine off

constexpr int MAX_BOOTS_PER_RUN = 8;

// Runs pcsim as its command line says; messages of its own failures go to
// stderr as one line.
int run_pcsim(const pcsim_options& options);

// pcsim's one line on stderr for one of its own exit codes; returns `code`.
int report_failure(int code, const std::string& reason);

}  // namespace pc
