// The DOS device driver interface: the device header at the driver's
// segment:0000, the head every request starts with, and the INIT request.
// DOS, the drivers and the programs that send drivers requests all read and
// write these records through the same tables.
#pragma once
#include <cstdint>

#include "platform/realmode/record_field.h"

namespace pc {

namespace device_header {
constexpr field next{"next", 0, 4};  // far pointer, FFFF:FFFF at the end of the chain
constexpr field attribute{"attribute", 4, 2};
constexpr field strategy{"strategy", 6, 2};  // offsets in the driver's segment
constexpr field interrupt{"interrupt", 8, 2};
constexpr field name{"name", 10, 8};  // blank-padded bytes
constexpr field block_units{"block_units", 10, 1};  // a block device's units, in the name's place
// A CD-ROM driver's header goes on past the name.
constexpr field reserved{"reserved", 18, 2};
constexpr field drive_letter{"drive_letter", 20, 1};
constexpr field units{"units", 21, 1};
constexpr uint16_t BYTES = 22;
constexpr uint16_t NAME_BYTES = 8;
constexpr uint16_t ATTR_CHARACTER = 0x8000;
constexpr uint16_t ATTR_IOCTL = 0x4000;
constexpr uint16_t ATTR_OPEN_CLOSE = 0x0800;
}  // namespace device_header

// The first 13 bytes of every request.
namespace request_header {
constexpr field len{"len", 0, 1};
constexpr field unit{"unit", 1, 1};
constexpr field cmd{"cmd", 2, 1};
constexpr field stat{"stat", 3, 2};
constexpr uint16_t BYTES = 13;
constexpr uint16_t STATUS_ERROR = 0x8000;
constexpr uint16_t STATUS_BUSY = 0x0200;
constexpr uint16_t STATUS_DONE = 0x0100;
}  // namespace request_header

// Command 0, INIT.
namespace init_request {
constexpr uint8_t COMMAND_INIT = 0;
constexpr field units{"units", 13, 1};
constexpr field break_address{"break_address", 14, 4};
constexpr field command_line{"command_line", 18, 4};  // the BPB pointer on return
constexpr field first_drive{"first_drive", 22, 1};
constexpr uint16_t BYTES = 23;
}  // namespace init_request

}  // namespace pc
