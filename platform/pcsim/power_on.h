// Power-on of a machine as machine.ini describes it: each part gets its own
// settings record, built here from the file's sections.
#pragma once
#include <string>
#include <vector>

#include "platform/ide/ide.h"
#include "platform/pcsim/machine_ini.h"
#include "platform/pnp/services.h"

namespace pc {

struct machine;

// Attaches everything the configuration describes and loads the NVRAM files
// from the machine directory; one warning line for each such file that is cut
// or damaged (its defaults are loaded instead). False with `error` naming the
// machine.ini key whose device cannot be built (a missing disc image), or the
// NVRAM file that cannot be saved.
bool power_on(machine& m, const machine_config& c, std::string& error, std::vector<std::string>* warnings = nullptr);
// What the [ide] section asks of the IDE model (power_on attaches it when any
// position holds a device).
ide_settings ide_settings_from_config(const machine_config& c);
// The Plug-and-Play services' configuration for a machine directory: [pnp]
// manager, [card] present, the existing IDE channels, two serial ports and the
// devices of [pnp_devices].
pnp_config pnp_config_from_machine(const machine_config& mc);
// The NVRAM files of the machine directory, whether or not this machine uses them.
std::vector<std::string> nvram_files(const machine_config& c);
// Before power-on: false with `error` naming the NVRAM file the run could not
// save at its end (its working name in the way, or a machine directory that
// takes no new file).
bool check_nvram_saves(const machine_config& c, std::string& error);
// Saves the NVRAM files into the machine directory; false with `error` naming
// the file that cannot be saved.
bool save_nvram(machine& m, const machine_config& c, std::string& error);

// The drive DOS boots from: C: when the machine has one, else A:.
char boot_drive(const machine_config& c);

}  // namespace pc
