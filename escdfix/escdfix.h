// escdfix: takes the card's proposed resources from the hand-off file that the
// set-up program leaves, writes them into the card's board record of the
// configuration data, deletes the file and asks for a power-down.
#pragma once
#include <cstddef>
#include <cstdint>

#include "escdfix/escd_block.h"
#include "escdfix/handoff_record.h"
#include "platform/dosrt/dos.h"

namespace escdfix {

constexpr const char* HANDOFF_PATH = "c:\\zeltescd.tmp";

// The configuration-data service (INT 2Fh 1684h, BX 304Ch) and its two calls.
pc::far_addr get_escd_service_entry();
int read_escd(escd_buffer& buffer);                     // the service's AX, or -1
int write_escd(const escd_buffer& buffer, size_t size); // the service's AX, or -1

// The program; returns its exit code: 0, or 1 when the hand-off file is there
// but cannot be read.
int escd_update_main();

}  // namespace escdfix
