// The hand-off record the set-up program leaves in "c:\zeltescd.tmp", and what
// escdfix does with it: the proposed resources of the card's six logical devices.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "escdfix/escd_block.h"

namespace escdfix {

constexpr size_t HANDOFF_BYTES = 92;
constexpr uint16_t HANDOFF_SIGNATURE_1 = 0x4350;  // "PC"
constexpr uint16_t HANDOFF_SIGNATURE_2 = 0x5720;  // " W"
constexpr uint16_t HANDOFF_MODE_UPDATE = 0x0010;

constexpr int HANDOFF_DEVICES = 6, HANDOFF_IO = 3, HANDOFF_IRQS = 1, HANDOFF_DMAS = 2;
constexpr uint16_t NO_IO = 0xFFFF;
constexpr uint8_t NO_IRQ = 0xFF, NO_DMA = 0xFF;

struct handoff_device {
    uint8_t state = 0;  // 0 disabled, else the configuration number + 1
    std::array<uint16_t, HANDOFF_IO> io_base{};
    std::array<uint8_t, HANDOFF_IO> io_length{};
    uint8_t irq = NO_IRQ;
    std::array<uint8_t, HANDOFF_DMAS> dma{};
};

// The hand-off record, with its counts already limited to the entries it holds.
struct handoff_record {
    uint16_t signature_1 = 0, signature_2 = 0;
    uint32_t card_id = 0;
    uint16_t mode = 0;
    uint8_t devices = 0, io_count = 0, irq_count = 0, dma_count = 0;
    std::array<handoff_device, HANDOFF_DEVICES> device{};
};

// Reads the record from the file's bytes; false when they are too few.
bool parse_handoff(const uint8_t* bytes, size_t n, handoff_record& out);
bool handoff_is_update(const handoff_record& r);

// Writes the record's resources into the loaded functions and the disabled mask.
void apply_handoff_resources(const handoff_record& r, board_state& b);

}  // namespace escdfix
