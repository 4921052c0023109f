// Device drivers loaded from CONFIG.SYS: the device header, the INIT request,
// and the chain of drivers that stay resident until power-off.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/machine.h"

namespace pc {

// The device header at the driver's segment:0000.
namespace device_header {
constexpr field NEXT{"next", 0x00, 4};            // far pointer, FFFF:FFFF at the end of the chain
constexpr field ATTRIBUTE{"attribute", 0x04, 2};  // bit 15: character device
constexpr field STRATEGY{"strategy", 0x06, 2};    // offset in the driver's segment
constexpr field INTERRUPT{"interrupt", 0x08, 2};
constexpr uint16_t NAME_OFFSET = 0x0A;            // 8 bytes, blank-padded
constexpr uint16_t NAME_BYTES = 8;
constexpr field CD_UNITS{"units", 0x15, 1};       // a CD-ROM driver's unit count
constexpr uint16_t ATTR_CHARACTER = 0x8000;
}  // namespace device_header

// Every request starts with this head.
namespace request_header {
constexpr field LENGTH{"length", 0x00, 1};
constexpr field UNIT{"unit", 0x01, 1};
constexpr field COMMAND{"command", 0x02, 1};
constexpr field STATUS{"status", 0x03, 2};
constexpr uint16_t STATUS_ERROR = 0x8000;
constexpr uint16_t STATUS_BUSY = 0x0200;
constexpr uint16_t STATUS_DONE = 0x0100;
}  // namespace request_header

// Command 0, INIT.
namespace init_request {
constexpr uint8_t COMMAND_INIT = 0;
constexpr field UNITS{"units", 0x0D, 1};
constexpr field BREAK_ADDRESS{"break address", 0x0E, 4};
constexpr field COMMAND_LINE{"command line", 0x12, 4};  // the BPB pointer on return
constexpr field FIRST_DRIVE{"first drive", 0x16, 1};
constexpr uint8_t LENGTH = 0x17;
}  // namespace init_request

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
    std::string module_dir;    // host temp folder for the loaded copies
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
