// The hand-off record the set-up program leaves in "c:\zeltescd.tmp", and what
// escdfix does with it: the proposed resources of the card's six logical devices.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "escdfix/escd_block.h"
#include "setup/handoff_layout.h"

namespace escdfix {

constexpr size_t HANDOFF_BYTES = setup::handoff_layout::BYTES;
constexpr uint16_t HANDOFF_SIGNATURE_1 = setup::handoff_layout::SIGNATURE_1;
constexpr uint16_t HANDOFF_SIGNATURE_2 = setup::handoff_layout::SIGNATURE_2;
constexpr uint16_t HANDOFF_MODE_UPDATE = setup::handoff_layout::MODE_UPDATE;

constexpr int HANDOFF_DEVICES = setup::handoff_layout::DEVICES, HANDOFF_IO = setup::handoff_layout::IO,
              HANDOFF_IRQS = setup::handoff_layout::IRQS, HANDOFF_DMAS = setup::handoff_layout::DMAS;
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
