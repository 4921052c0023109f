// Load-time pieces the tests reach directly: the option parser and the probe.
#pragma once
#include <cstdint>
#include <string_view>

#include "cddriver/driver.h"

namespace cddriver {

// All eight positions, master before slave, channel by channel.
void set_default_probe_list(driver& d);
// Reads the switches of a DEVICE= line (the driver's path first).
void parse_options(driver& d, std::string_view line);
// Probes the positions of the probe list; fills the unit records and returns
// how many drives were kept.
uint8_t probe_drives(driver& d);

}  // namespace cddriver
