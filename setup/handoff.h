// The hand-off to escdfix: the proposed resources go into "c:\zeltescd.tmp",
// and escdfix runs in this program's place to write them into the machine's
// configuration data.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "setup/handoff_layout.h"
#include "setup/pnp_client.h"

namespace setup {

constexpr const char* HANDOFF_FILE = "c:\\zeltescd.tmp";
constexpr size_t PNP_UPDATE_RECORD_BYTES = handoff_layout::BYTES;
using pnp_update_record = std::array<uint8_t, PNP_UPDATE_RECORD_BYTES>;

// The record's bytes for a table of six devices.
pnp_update_record build_pnp_update_record(const pnp_device_table& devices);

// Writes the record from `proposed_devices` and runs "<home_dir>\escdfix.exe" in
// this program's place. Comes back never: when the file cannot be written or
// escdfix cannot start, it reports the failure, waits for a key and exits 1.
[[noreturn]] void hand_off_pnp_update(const char* home_dir);

}  // namespace setup
