// Device drivers loaded from CONFIG.SYS: the device header, the INIT request,
// and the chain of drivers that stay resident until power-off.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/realmode/device_request.h"

namespace pc {

struct device_driver {
    std::string name;          // the 8 header bytes, blanks kept
    std::string dos_path;      // as named in CONFIG.SYS
    uint16_t segment = 0;      // header at segment:0000
    uint16_t attribute = 0;
    far_addr strategy = 0;
    far_addr interrupt = 0;
    uint8_t units = 0;
    uint16_t paragraphs = 0;   // resident size
};

// The resident drivers, in load order, and what keeps their code loaded.
struct device_chain {
    std::vector<device_driver> drivers;
    std::vector<void*> module_handles;
    char last_drive = 'E';     // LASTDRIVE
    ~device_chain();
};

device_chain& device_chain_of(machine& m);
// The resident driver whose header name is `name` (compared blank-padded), or null.
const device_driver* find_device_driver(machine& m, const std::string& name);

// Sends one request (ES:BX = request) through the driver's strategy and
// interrupt entries, as DOS does.
void call_device_driver(machine& m, const device_driver& d, far_addr request);

enum class driver_load_result { resident, unloaded, bad_or_missing };

// Loads the driver named by a DEVICE= line's text (path first, then its
// options) and sends it INIT with that text ended by CR LF.
driver_load_result load_device_driver(machine& m, const std::string& line_text);

}  // namespace pc
