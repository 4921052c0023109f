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
// Saves the NVRAM files into the machine directory; false with `error` naming
// the file that cannot be saved.
bool save_nvram(machine& m, const machine_config& c, std::string& error);

// The drive DOS boots from: C: when the machine has one, else A:.
char boot_drive(const machine_config& c);

}  // namespace pc
