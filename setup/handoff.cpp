/*
 * Packs the proposed PNP resources of the card's devices into a binary record, writes it to the
 * hand-off file and starts escdfix.exe from the home directory in this program's place. The file
 * has to be written before the start, because it carries the settings across. A failed write and a
 * start that returns end alike: message, key press, exit code 1.
 */
#include "setup/handoff.h"

#include <span>
#include <string>

#include "platform/doslib/safe_write.h"
#include "platform/dosrt/dos.h"

namespace setup {

namespace {

namespace hl = handoff_layout;

[[noreturn]] void fail() {
    dos::printf("\nFAILED to update Sound card's PNP information");
    dos::printf(" \nHit any key to continue.");
    dos::getch();
    dos::exit(1);
}

}  // namespace

pnp_update_record build_pnp_update_record(const pnp_device_table& devices) {
    pnp_update_record rec{};
    // The span views rec itself, so fields set through it land in the returned record; bytes that
    // no field covers keep their initial zero.
    std::span<uint8_t> r(rec);
    pc::set_field(r, hl::signature_1, hl::SIGNATURE_1);
    pc::set_field(r, hl::signature_2, hl::SIGNATURE_2);
    pc::set_field(r, hl::card_id, CARD_PNP_ID);
    pc::set_field(r, hl::mode, hl::MODE_UPDATE);
    pc::set_field(r, hl::devices, PNP_DEVICES);
    pc::set_field(r, hl::io_count, hl::IO);
    pc::set_field(r, hl::irq_count, hl::IRQS);
    pc::set_field(r, hl::dma_count, hl::DMAS);
    for (int d = 0; d < PNP_DEVICES; ++d) {
        const pnp_device_resources& dev = devices[size_t(d)];
        uint16_t e = hl::entry(d);
        pc::set_field(r, hl::state(e), dev.state);
        for (int n = 0; n < hl::IO; ++n) {
            pc::set_field(r, hl::io_base(e, n), dev.io_base[size_t(n)]);
            pc::set_field(r, hl::io_length(e, n), dev.io_length[size_t(n)]);
        }
        pc::set_field(r, hl::irq(e), dev.irq);
        for (int n = 0; n < hl::DMAS; ++n) pc::set_field(r, hl::dma(e, n), dev.dma[size_t(n)]);
    }
    return rec;
}

void hand_off_pnp_update(const char* home_dir) {
    dos::printf("Updating sound card's PNP information...\n");
    pnp_update_record rec = build_pnp_update_record(proposed_devices);
    // The record is made whole under a name of its own before it takes the
    // hand-off name: escdfix never finds half of one.
    if (safe_write::write_whole_file(HANDOFF_FILE, rec.data(), rec.size()) != 0) fail();
    std::string program = std::string(home_dir) + "\\escdfix.exe";
    dos::exec_in_place(program.c_str(), {});
    // Any return from the start counts as failure, so the caller never gets control back.
    fail();
}

}  // namespace setup
