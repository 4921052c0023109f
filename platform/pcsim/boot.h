// Power-on and boot of a machine: the devices a machine.ini asks for,
// CONFIG.SYS and AUTOEXEC.BAT.
#pragma once
#include <string>

#include "platform/ide/ide.h"
#include "platform/pcsim/machine_ini.h"

namespace pc {

struct machine;

// Attaches everything the configuration describes and loads the NVRAM files
// from the machine directory. False with `error` naming the machine.ini key
// whose device cannot be built (a missing disc image).
bool power_on(machine& m, const machine_config& c, std::string& error);
// What the [ide] section asks of the IDE model (power_on attaches it when any
// position holds a device).
ide_settings ide_settings_from_config(const machine_config& c);
// Saves the NVRAM files into the machine directory.
void save_nvram(machine& m, const machine_config& c);

// The drive DOS boots from: C: when the machine has one, else A:.
char boot_drive(const machine_config& c);

// Runs CONFIG.SYS (DEVICE=, DEVICEHIGH=, LASTDRIVE=); a line DOS cannot use is
// reported on the console and the boot goes on.
void run_config_sys(machine& m, const std::string& dos_path);

// The whole boot: the command processor, CONFIG.SYS, AUTOEXEC.BAT.
void boot(machine& m, const machine_config& c);

}  // namespace pc
