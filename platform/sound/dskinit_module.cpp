// DSKINIT.SYS as a loadable driver: a character device that sets the card's
// CD-ROM interface at INIT and keeps nothing resident.
#include "platform/core/machine.h"
#include "platform/dosrt/module.h"
#include "platform/sound/dskinit.h"

namespace {

constexpr pc::field HDR_NEXT = {"next", 0, 4};
constexpr pc::field HDR_ATTRIBUTE = {"attribute", 4, 2};
constexpr pc::field HDR_STRATEGY = {"strategy", 6, 2};
constexpr pc::field HDR_INTERRUPT = {"interrupt", 8, 2};
constexpr uint16_t HDR_NAME = 10;
constexpr uint16_t HDR_BYTES = 18;
constexpr uint16_t ATTR_CHARACTER = 0x8000;
constexpr uint16_t STRATEGY_OFFSET = HDR_BYTES, INTERRUPT_OFFSET = HDR_BYTES + 1;

constexpr pc::field REQ_COMMAND = {"command", 2, 1};
constexpr pc::field REQ_STATUS = {"status", 3, 2};
constexpr pc::field REQ_UNITS = {"units", 13, 1};
constexpr pc::field REQ_BREAK = {"break address", 14, 4};
constexpr pc::field REQ_COMMAND_LINE = {"command line", 18, 4};
constexpr uint8_t CMD_INIT = 0;
constexpr uint16_t STATUS_DONE = 0x0100, STATUS_ERROR = 0x8000, ERR_UNKNOWN_COMMAND = 0x03;
constexpr int COMMAND_LINE_MAX = 128;

uint16_t driver_segment = 0;
pc::far_addr request = 0;

void strategy(void*, pc::cpu_regs& r) { request = pc::make_far(r.es, r.bx); }

void interrupt(void*, pc::cpu_regs&) {
    pc::machine& m = pc::current_machine();
    if (pc::get_field(m.mem, request, REQ_COMMAND) != CMD_INIT) {
        pc::set_field(m.mem, request, REQ_STATUS, STATUS_DONE | STATUS_ERROR | ERR_UNKNOWN_COMMAND);
        return;
    }
    char line[COMMAND_LINE_MAX];
    for (int i = 0; i < COMMAND_LINE_MAX; ++i)
        line[i] = char(m.mem.get8(pc::far_add(pc::get_field(m.mem, request, REQ_COMMAND_LINE), uint32_t(i))));
    pc::apply_dskinit_switches(m, pc::decode_dskinit_switches(line, COMMAND_LINE_MAX));
    pc::set_field(m.mem, request, REQ_UNITS, 0);
    pc::set_field(m.mem, request, REQ_BREAK, pc::make_far(driver_segment, 0));  // nothing stays
    pc::set_field(m.mem, request, REQ_STATUS, STATUS_DONE);
}

}  // namespace

extern "C" void kit_driver_load(uint16_t load_segment) {
    pc::machine& m = pc::current_machine();
    driver_segment = load_segment;
    pc::far_addr hdr = pc::make_far(load_segment, 0);
    pc::set_field(m.mem, hdr, HDR_NEXT, 0xFFFFFFFF);
    pc::set_field(m.mem, hdr, HDR_ATTRIBUTE, ATTR_CHARACTER);
    pc::set_field(m.mem, hdr, HDR_STRATEGY, STRATEGY_OFFSET);
    pc::set_field(m.mem, hdr, HDR_INTERRUPT, INTERRUPT_OFFSET);
    for (int i = 0; i < 8; ++i) m.mem.put8(pc::make_far(load_segment, uint16_t(HDR_NAME + i)), uint8_t("DSKINIT$"[i]));
    m.natives.place(pc::make_far(load_segment, STRATEGY_OFFSET), &strategy, nullptr);
    m.natives.place(pc::make_far(load_segment, INTERRUPT_OFFSET), &interrupt, nullptr);
}
