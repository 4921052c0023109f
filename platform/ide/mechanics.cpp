/*
 * Turns head travel and drive speed into simulated time, using plain arithmetic without state.
 */
#include "platform/ide/mechanics.h"

#include <algorithm>

#include "platform/cdrom/msf.h"

namespace pc {

sim_ns seek_time_ns(const drive_mechanics& mech, uint32_t from_lba, uint32_t to_lba) {
    if (from_lba == to_lba) return 0;
    uint64_t distance = std::min<uint64_t>(from_lba > to_lba ? from_lba - to_lba : to_lba - from_lba, CD_MAX_SECTORS);
    // Halfway across CD_MAX_SECTORS, the default 30 ms and 350 ms give 30 + 320 / 2 = 190 ms.
    return mech.seek_short_ns + sim_ns((mech.seek_long_ns - mech.seek_short_ns) * sim_ns(distance) / sim_ns(CD_MAX_SECTORS));
}

uint16_t effective_speed_kbs(const drive_mechanics& mech, uint16_t requested_kbs) {
    uint16_t top = std::max(mech.max_speed_kbs, SINGLE_SPEED_KBS);
    if (requested_kbs == SPEED_MAXIMUM) return top;
    return std::clamp(requested_kbs, SINGLE_SPEED_KBS, top);
}

sim_ns sector_time_ns(uint16_t speed_kbs) {
    // 150 KB/s gives 13.3 ms, 600 gives 3.3 ms; zero speed counts as 1.
    return NS_PER_S * SINGLE_SPEED_KBS / (sim_ns(CD_FRAMES_PER_SECOND) * std::max<uint16_t>(speed_kbs, 1));
}

}  // namespace pc
