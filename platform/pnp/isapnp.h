// The ISA Plug-and-Play port logic: the ADDRESS port, where a register number
// is latched, and the WRITE_DATA port, whose byte goes to that register of every
// card on the bus. The cards supply their logical devices' resources and receive
// each device "configured" with its decoded ports, IRQ and DMA.
//
// No initiation key and no isolation are modelled: a card takes the writes only
// while it says it accepts them without the key (the chip's Plug-and-Play write
// mode), and a card that has no select number yet answers any Wake.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/ports.h"
#include "platform/sound/card.h"

namespace pc {

struct machine;

constexpr uint16_t ISAPNP_ADDRESS_PORT = 0x279;     // w: register number
constexpr uint16_t ISAPNP_WRITE_DATA_PORT = 0xA79;  // w: data for the latched register

// Card registers, by the number written to the ADDRESS port.
enum isapnp_register : uint8_t {
    PNP_REG_CONFIG_CONTROL = 0x02,  // w: bit 1 Wait for Key (every card)
    PNP_REG_WAKE = 0x03,            // w: the select number of the card to wake
    PNP_REG_CSN = 0x06,             // w: card select number
    PNP_REG_LOGICAL_DEVICE = 0x07,  // w: logical device the registers below reach
    PNP_REG_ACTIVATE = 0x30,        // w: bit 0 active
    PNP_REG_IO_BASE_HIGH0 = 0x60,   // w: I/O descriptor k at 60h + 2k (bits 15-8), 61h + 2k (bits 7-0)
    PNP_REG_IRQ0 = 0x70,            // w: IRQ level select 0, bits 3-0
    PNP_REG_DMA0 = 0x74,            // w: DMA channel select k at 74h + k, bits 2-0 (4 none)
};
constexpr uint8_t PNP_CONFIG_WAIT_FOR_KEY = 0x02;
constexpr uint8_t PNP_ACTIVATE_ON = 0x01;

enum class isapnp_card_state { wait_for_key, sleep, config };

// What the bus needs of a card; every member is set.
struct isapnp_card_ops {
    std::function<bool()> accepts_writes;  // the card takes writes without the initiation key
    std::function<uint8_t()> csn;
    std::function<void(uint8_t)> set_csn;
    int logical_devices = 0;
    std::function<card_resources(int)> resources;  // the device's registers as they stand
    std::function<void(int, const card_resources&)> configure;
};

struct isapnp_card {
    isapnp_card_ops ops;
    isapnp_card_state state = isapnp_card_state::wait_for_key;
    int logical_device = 0;
};

struct isa_pnp_bus {
    machine* m = nullptr;
    uint8_t address = 0;  // the latched register number
    std::vector<isapnp_card> cards;
    port_handle address_port, write_data_port;
};

// Power-on: claims the two ports and fills the machine's `isapnp` slot.
isa_pnp_bus& attach_isapnp(machine& m);
void isapnp_add_card(isa_pnp_bus& bus, const isapnp_card_ops& ops);
// A byte at the WRITE_DATA port: to the latched register of every card.
void isapnp_write_data(isa_pnp_bus& bus, uint8_t value);
// The machine's sound card as a card on the bus (the card must outlive the bus's use).
isapnp_card_ops sound_card_isapnp_ops(sound_card& card);

}  // namespace pc
