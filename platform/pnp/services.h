// The system board's Plug-and-Play services: the configuration manager (device
// nodes, conflict queries) and the configuration-data service (the block of
// board records kept like NVRAM). Both are found through INT 2Fh AX=1684h and
// called far. At power-on the board's firmware gives the card's logical devices
// the resources its record in the configuration data selects.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/machine.h"

namespace pc {

struct card_resources;  // platform/sound/card.h

// Compressed EISA identifiers (as the 32-bit little-endian value).
constexpr uint32_t CARD_PNP_ID = 0x17069469;     // the card, ZLT0617
constexpr uint32_t IDE_CHANNEL_PNP_ID = 0x0006D041;  // PNP0600
constexpr uint32_t SERIAL_PORT_PNP_ID = 0x0105D041;  // PNP0501

constexpr int PNP_CARD_DEVICES = 6;
constexpr uint16_t CM_LOOKUP_ID = 0x0034;    // INT 2Fh AX=1684h BX: the configuration manager
constexpr uint16_t ESCD_LOOKUP_ID = 0x304C;  // ... the configuration-data service
constexpr uint32_t ESCD_MAX_BYTES = 8192;

// Configuration manager functions (AX of the far call).
enum cm_function : uint16_t {
    CM_GET_NODE_COUNT = 0,   // BX := number of device nodes
    CM_GET_DEVICE_INFO = 1,  // BX = node index, ES:DI = device-information record
    CM_TEST_CONFLICT = 4,    // ES:DI = conflict query; AX := 0 free, nonzero taken
};

// Configuration-data service functions.
enum escd_function : uint16_t {
    ESCD_READ = 0x17,   // ES:DI := the whole block
    ESCD_WRITE = 0x18,  // ES:DI = a whole block to keep; AX := 0, or nonzero refused
};

enum cm_result : uint16_t { CM_OK = 0, CM_CONFLICT = 1, CM_BAD_NODE = 0x82, CM_BAD_FUNCTION = 0x81 };
// ESCD_NOT_KEPT: the board could not keep the block; the old one stays.
enum escd_result : uint16_t { ESCD_OK = 0, ESCD_NOT_KEPT = 0x55, ESCD_BAD_SIZE = 0x59, ESCD_BAD_CHECKSUM = 0x5A };

// Device-information record that CM_GET_DEVICE_INFO fills.
constexpr field DI_DEVICE_ID{"device_id", 0x04, 4};
constexpr field DI_FLAGS{"flags", 0x10, 2};
constexpr field DI_LOGICAL_DEVICE{"logical_device", 0x15, 1};
constexpr field DI_IO_COUNT{"io_count", 0x74, 2};
constexpr uint16_t DI_IO_BASES = 0x76;    // 16 bits each
constexpr uint16_t DI_IO_LENGTHS = 0x9E;  // 16 bits each
constexpr int DI_MAX_IO = 20;
constexpr field DI_IRQ_COUNT{"irq_count", 0xC6, 2};
constexpr uint16_t DI_IRQS = 0xC8;        // 8 bits each
constexpr int DI_MAX_IRQ = 14;
constexpr field DI_DMA_COUNT{"dma_count", 0xD6, 2};
constexpr uint16_t DI_DMAS = 0xD8;        // 8 bits each
constexpr int DI_MAX_DMA = 8;
constexpr uint16_t DEVICE_INFO_BYTES = 0xE0;

// Configuration data: block header, board records, function entries.
constexpr size_t ESCD_HEADER_BYTES = 12;
constexpr size_t ESCD_HEADER_BOARD_COUNT = 8;
constexpr size_t ESCD_RECORD_HEADER_BYTES = 12;
constexpr uint8_t ESCD_CARD_SLOT = 0x10;          // first slot number of the ISA cards
constexpr size_t ESCD_CLOSING_BYTES = 30;         // the card record's free-form closing function
constexpr size_t ESCD_CLOSING_DISABLED_MASK = 14; // bit k: logical device k disabled
enum escd_function_info : uint8_t {
    ESCD_FN_TYPE = 0x01,
    ESCD_FN_MEMORY = 0x02,
    ESCD_FN_IRQ = 0x04,
    ESCD_FN_DMA = 0x08,
    ESCD_FN_IO = 0x10,
    ESCD_FN_PORT_INIT = 0x20,
    ESCD_FN_FREE_FORM = 0x40,
};
constexpr uint8_t ESCD_DESC_MORE = 0x80;          // another descriptor of the kind follows

constexpr uint16_t NODE_CONFIGURED = 3;   // flags low bits: resources assigned
constexpr uint16_t NODE_DISABLED = 1;

// Conflict query, 24 bytes.
constexpr field CQ_ONE{"one", 0x00, 4};
constexpr field CQ_TYPE{"type", 0x04, 4};
constexpr field CQ_ONE_AGAIN{"one_again", 0x08, 4};
constexpr field CQ_FIRST{"first", 0x0C, 4};
constexpr field CQ_LAST{"last", 0x10, 4};
constexpr field CQ_COUNT{"count", 0x14, 4};
enum cq_type : uint32_t { CQ_IO = 1, CQ_IRQ = 2, CQ_DMA = 4 };

// Resources of one device node, as the firmware assigned them.
struct io_range {
    uint16_t base = 0;
    uint16_t length = 0;
};

struct pnp_node {
    uint32_t device_id = 0;
    uint8_t logical_device = 0;
    uint16_t flags = NODE_CONFIGURED;
    std::vector<io_range> io;
    std::vector<uint8_t> irq;
    std::vector<uint8_t> dma;
};

// One of the card's logical devices at power-on.
struct card_device_resources {
    bool enabled = false;
    std::vector<io_range> io;    // up to 3
    std::vector<uint8_t> irq;    // up to 1
    std::vector<uint8_t> dma;    // up to 2
};
using pnp_card_resources = std::array<card_device_resources, PNP_CARD_DEVICES>;

// What the firmware gives the card when the configuration data has no record of it.
pnp_card_resources default_card_resources();

// The same from the card model's power-on settings (machine.ini [card]), with the
// range lengths each logical device decodes.
pnp_card_resources pnp_resources_from_card(const std::array<card_resources, PNP_CARD_DEVICES>& devices);

struct pnp_config {
    bool manager = true;                  // no manager: no services at all
    bool card_present = true;
    std::array<bool, PNP_CARD_DEVICES> device_absent{};  // the card lacks it: no node
    std::vector<pnp_node> other_devices;  // the machine's own devices
    // The card's resources for a fresh block and a block without its record.
    pnp_card_resources card_defaults = default_card_resources();
    std::string escd_path;                // host file of the configuration data; empty: memory only
};

struct pnp_services {
    machine* owner = nullptr;
    pnp_config config;
    std::vector<uint8_t> escd;            // the configuration data, as last written
    pnp_card_resources card{};                // what the card took at power-on
    std::vector<pnp_node> nodes;          // fixed at power-on: the manager never moves resources
    far_addr previous_int2f = 0;
    far_addr cm_entry = 0;
    far_addr escd_entry = 0;
    bool escd_unsaved = false;            // the fresh data could not be written to escd_path
};

// Power-on: loads (or makes) the configuration data, gives the card its
// resources (and the attached card model, through its configure entry), builds
// the node table and hooks INT 2Fh; fills the machine's `pnp` slot. Attach once,
// after the DOS kernel, whose INT 2Fh handler this chains to, and after the card.
pnp_services& attach_pnp(machine& m, const pnp_config& config);

// One [pnp_devices] value: "PNP0400 378/8 irq7 dma3" (identifier, then hex
// base/length, irqN, dmaN). Returns false on a malformed entry.
bool parse_pnp_device(const std::string& text, pnp_node& out);

// The configuration data as a fresh machine has it: the card's record with the
// given resources (a disabled device has no descriptors and its mask bit set).
std::vector<uint8_t> build_default_escd(const pnp_card_resources& card, bool card_present);

// Checks a block as the service takes it: size inside 14..8192 bytes and the
// buffer, checksum word making the bytes sum to 0.
bool escd_block_valid(const std::vector<uint8_t>& block);

// The card's resources that a block's record selects; false when the block holds
// no usable record of the card (the firmware then uses the defaults).
bool card_resources_from_escd(const std::vector<uint8_t>& block, pnp_card_resources& out);

// Host persistence of the block, like NVRAM.
bool load_escd_file(const std::string& path, std::vector<uint8_t>& block);
bool save_escd_file(const std::string& path, const std::vector<uint8_t>& block);

uint16_t escd_checksum_of(const uint8_t* bytes, size_t n);

}  // namespace pc
