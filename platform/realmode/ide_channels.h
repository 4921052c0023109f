// The PC's IDE channels as software finds them, primary to quaternary: each
// channel's command block base port and the IRQ it raises unless set otherwise.
// Its control block sits ATA_CONTROL_OFFSET above the base. The sound card's
// CD-ROM interface comes as the secondary channel.
#pragma once
#include <array>
#include <cstdint>

#include "platform/realmode/ata_task_file.h"

namespace pc {

constexpr int IDE_CHANNEL_COUNT = 4;
constexpr int IDE_PRIMARY = 0;
constexpr int IDE_SECONDARY = 1;
constexpr std::array<uint16_t, IDE_CHANNEL_COUNT> IDE_CHANNEL_BASES = {0x1F0, 0x170, 0x1E8, 0x168};
constexpr std::array<int, IDE_CHANNEL_COUNT> IDE_DEFAULT_IRQS = {14, 15, 11, 10};

constexpr uint16_t ide_control_port(uint16_t base) { return uint16_t(base + ATA_CONTROL_OFFSET); }

// The sound card's IDE CD-ROM interface at power-on, and where the set-up
// program places it first.
constexpr uint16_t CARD_CDROM_COMMAND_PORT = IDE_CHANNEL_BASES[IDE_SECONDARY];
constexpr uint16_t CARD_CDROM_CONTROL_PORT = ide_control_port(CARD_CDROM_COMMAND_PORT);
constexpr uint8_t CARD_CDROM_IRQ = uint8_t(IDE_DEFAULT_IRQS[IDE_SECONDARY]);

}  // namespace pc
