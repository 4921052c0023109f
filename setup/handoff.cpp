#include "setup/handoff.h"

#include <span>
#include <string>

#include "platform/dosrt/dos.h"

namespace setup {

namespace {

constexpr pc::field HR_SIGNATURE_1{"signature_1", 0, 2};
constexpr pc::field HR_SIGNATURE_2{"signature_2", 2, 2};
constexpr pc::field HR_CARD_ID{"card_id", 4, 4};
constexpr pc::field HR_MODE{"mode", 8, 2};
constexpr pc::field HR_DEVICES{"devices", 10, 1};
constexpr pc::field HR_IO_COUNT{"io_count", 11, 1};
constexpr pc::field HR_IRQ_COUNT{"irq_count", 12, 1};
constexpr pc::field HR_DMA_COUNT{"dma_count", 13, 1};
constexpr uint16_t HR_ENTRIES = 14;
constexpr uint16_t HR_ENTRY_BYTES = 13;
// In each device entry:
constexpr uint16_t HE_STATE = 0;
constexpr uint16_t HE_IO_BASES = 1;    // 3 words
constexpr uint16_t HE_IO_LENGTHS = 7;  // 3 bytes
constexpr uint16_t HE_IRQ = 10;
constexpr uint16_t HE_DMAS = 11;       // 2 bytes

constexpr uint16_t SIGNATURE_1 = 0x4350;  // "PC"
constexpr uint16_t SIGNATURE_2 = 0x5720;  // " W"
constexpr uint16_t MODE_UPDATE = 0x0010;

void put(pnp_update_record& rec, uint16_t offset, uint8_t width, uint32_t value) {
    pc::set_field(std::span<uint8_t>(rec), pc::field{"entry", offset, width}, value);
}

[[noreturn]] void fail() {
    dos::printf("\nFAILED to update Sound card's PNP information");
    dos::printf(" \nHit any key to continue.");
    dos::getch();
    dos::exit(1);
}

}  // namespace

pnp_update_record build_pnp_update_record(const pnp_device_table& devices) {
    pnp_update_record rec{};
    std::span<uint8_t> r(rec);
    pc::set_field(r, HR_SIGNATURE_1, SIGNATURE_1);
    pc::set_field(r, HR_SIGNATURE_2, SIGNATURE_2);
    pc::set_field(r, HR_CARD_ID, CARD_PNP_ID);
    pc::set_field(r, HR_MODE, MODE_UPDATE);
    pc::set_field(r, HR_DEVICES, PNP_DEVICES);
    pc::set_field(r, HR_IO_COUNT, 3);
    pc::set_field(r, HR_IRQ_COUNT, 1);
    pc::set_field(r, HR_DMA_COUNT, 2);
    for (uint16_t d = 0; d < PNP_DEVICES; ++d) {
        const pnp_device_resources& dev = devices[d];
        uint16_t e = uint16_t(HR_ENTRIES + d * HR_ENTRY_BYTES);
        put(rec, uint16_t(e + HE_STATE), 1, dev.state);
        for (uint16_t n = 0; n < 3; ++n) {
            put(rec, uint16_t(e + HE_IO_BASES + 2 * n), 2, dev.io_base[n]);
            put(rec, uint16_t(e + HE_IO_LENGTHS + n), 1, dev.io_length[n]);
        }
        put(rec, uint16_t(e + HE_IRQ), 1, dev.irq);
        for (uint16_t n = 0; n < 2; ++n) put(rec, uint16_t(e + HE_DMAS + n), 1, dev.dma[n]);
    }
    return rec;
}

void hand_off_pnp_update(const char* home_dir) {
    dos::printf("Updating sound card's PNP information...\n");
    pnp_update_record rec = build_pnp_update_record(proposed_devices);
    int handle = -1;
    if (dos::create_file(HANDOFF_FILE, 0, handle) != 0) fail();
    uint16_t written = 0;
    int error = dos::write_file(handle, rec.data(), uint16_t(rec.size()), written);
    int closed = dos::close_file(handle);
    // A short write would hand escdfix a foreign record: report it instead.
    if (error != 0 || written != rec.size() || closed != 0) fail();
    std::string program = std::string(home_dir) + "\\escdfix.exe";
    dos::exec_in_place(program.c_str(), {});
    fail();
}

}  // namespace setup
