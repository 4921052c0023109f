// DOS's boot: the command processor, CONFIG.SYS and AUTOEXEC.BAT.
#pragma once
#include <string>

namespace pc {

struct machine;

// Runs CONFIG.SYS (DEVICE=, DEVICEHIGH=, LASTDRIVE=); a line DOS cannot use is
// reported on the console and the boot goes on.
void run_config_sys(machine& m, const std::string& dos_path);

// The whole boot from `drive` (its letter): the command processor, CONFIG.SYS,
// AUTOEXEC.BAT.
void boot(machine& m, char drive);

}  // namespace pc
