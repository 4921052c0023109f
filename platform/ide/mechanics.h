// The CD-ROM drive's mechanics: seek time by distance and transfer time by speed.
#pragma once
#include <cstdint>

#include "platform/core/clock.h"
#include "platform/ide/ide.h"

namespace pc {

constexpr uint16_t SINGLE_SPEED_KBS = 150;
constexpr uint16_t SPEED_MAXIMUM = 0xFFFF;  // SET CD SPEED's "as fast as the drive goes"

// Between the short and the long seek time, in proportion to the distance.
sim_ns seek_time_ns(const drive_mechanics& mech, uint32_t from_lba, uint32_t to_lba);
// The speed the drive runs at for a requested one: capped at its maximum, at least 1x.
uint16_t effective_speed_kbs(const drive_mechanics& mech, uint16_t requested_kbs);
// One sector at 75 sectors a second per 150 KB/s.
sim_ns sector_time_ns(uint16_t speed_kbs);

}  // namespace pc
