// A loaded copy of the driver: its state record and the far entries DOS and the
// interrupt vectors reach it by (strategy, interrupt, the four channel handlers
// and the INT 13h hook).
#pragma once
#include <cstdint>

#include "cddriver/driver.h"

namespace cddriver {

// Copies that can be loaded at once (machines alive in one process). A new load
// takes the place of the oldest copy.
constexpr int LOADED_COPIES = 8;

// Puts a new copy in its as-loaded state at `segment`, writes its device header
// there and places its entries. DOS then sends it INIT.
driver& load_driver(const revision& rev, uint16_t segment);

// The entries of a loaded copy.
dos::isr channel_handler_entry(const driver& d, int channel);
dos::isr int13_hook_entry(const driver& d);

}  // namespace cddriver
