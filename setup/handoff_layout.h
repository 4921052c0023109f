// The hand-off record's layout, 92 bytes: the set-up program writes it and
// escdfix reads it back, so both build it from this one table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/realmode/record_field.h"

namespace setup::handoff_layout {

constexpr size_t BYTES = 92;
constexpr uint16_t SIGNATURE_1 = 0x4350;  // "PC"
constexpr uint16_t SIGNATURE_2 = 0x5720;  // " W"
constexpr uint16_t MODE_UPDATE = 0x0010;
constexpr int DEVICES = 6, IO = 3, IRQS = 1, DMAS = 2;

constexpr pc::field signature_1{"signature_1", 0, 2};
constexpr pc::field signature_2{"signature_2", 2, 2};
constexpr pc::field card_id{"card_id", 4, 4};
constexpr pc::field mode{"mode", 8, 2};
constexpr pc::field devices{"devices", 10, 1};
constexpr pc::field io_count{"io_count", 11, 1};
constexpr pc::field irq_count{"irq_count", 12, 1};
constexpr pc::field dma_count{"dma_count", 13, 1};

// Device `d`'s 13-byte entry, the six entries from offset 14 on.
constexpr uint16_t entry(int d) { return uint16_t(14 + d * 13); }
constexpr pc::field state(uint16_t e) { return {"state", e, 1}; }  // 0 disabled, else configuration + 1
constexpr pc::field io_base(uint16_t e, int j) { return {"io_base", uint16_t(e + 1 + 2 * j), 2}; }
constexpr pc::field io_length(uint16_t e, int j) { return {"io_length", uint16_t(e + 7 + j), 1}; }
constexpr pc::field irq(uint16_t e) { return {"irq", uint16_t(e + 10), 1}; }
constexpr pc::field dma(uint16_t e, int j) { return {"dma", uint16_t(e + 11 + j), 1}; }

}  // namespace setup::handoff_layout
