// DSKINIT.SYS as a loadable driver: a character device that sets the card's
// CD-ROM interface at INIT and keeps nothing resident.
#include "platform/core/machine.h"
#include "platform/realmode/device_request.h"
#include "platform/realmode/module.h"
#include "platform/sound/dskinit.h"

namespace {

constexpr uint16_t STRATEGY_OFFSET = 0x12, INTERRUPT_OFFSET = 0x13;  // past the 18-byte header
constexpr char DEVICE_NAME[] = "DSKINIT$";
constexpr uint16_t ERR_UNKNOWN_COMMAND = 0x03;
constexpr int COMMAND_LINE_MAX = 128;

uint16_t driver_segment = 0;
// DOS passes the request address to the strategy entry and then calls the interrupt entry without
// it, so it has to be kept between the two calls.
pc::far_addr request = 0;

void strategy(void*, pc::cpu_regs& r) { request = pc::make_far(r.es, r.bx); }

void interrupt(void*, pc::cpu_regs&) {
    using namespace pc;
    machine& m = current_machine();
    // INIT is the one command served; others are answered as done with an error, and the card is
    // left alone.
    if (get_field(m.mem, request, request_header::cmd) != init_request::COMMAND_INIT) {
        set_field(m.mem, request, request_header::stat,
                  request_header::STATUS_DONE | request_header::STATUS_ERROR | ERR_UNKNOWN_COMMAND);
        return;
    }
    char line[COMMAND_LINE_MAX];
    far_addr text = get_field(m.mem, request, init_request::command_line);
    // The line lies in the emulated memory, so it is copied out byte by byte. The copy may run
    // past the end of the text, which does no harm to the result because the decoder stops at the
    // first CR, LF or NUL.
    for (int i = 0; i < COMMAND_LINE_MAX; ++i) line[i] = char(m.mem.get8(far_add(text, uint32_t(i))));
    apply_dskinit_switches(m, decode_dskinit_switches(line, COMMAND_LINE_MAX));
    set_field(m.mem, request, init_request::units, 0);
    // The break address marks the end of what stays loaded; offset 0 of the load segment gives
    // back the header as well.
    set_field(m.mem, request, init_request::break_address, make_far(driver_segment, 0));  // nothing stays
    set_field(m.mem, request, request_header::stat, request_header::STATUS_DONE);
}

}  // namespace

extern "C" void kit_driver_load(uint16_t load_segment) {
    using namespace pc;
    machine& m = current_machine();
    driver_segment = load_segment;
    far_addr hdr = make_far(load_segment, 0);
    // FFFF:FFFF marks the last header in the driver file.
    set_field(m.mem, hdr, device_header::next, 0xFFFFFFFF);
    set_field(m.mem, hdr, device_header::attribute, device_header::ATTR_CHARACTER);
    set_field(m.mem, hdr, device_header::strategy, STRATEGY_OFFSET);
    set_field(m.mem, hdr, device_header::interrupt, INTERRUPT_OFFSET);
    // The name has exactly eight characters, so it fills the header field without padding and its
    // closing NUL is not copied.
    for (uint16_t i = 0; i < device_header::NAME_BYTES; ++i)
        m.mem.put8(make_far(load_segment, uint16_t(device_header::name.offset + i)), uint8_t(DEVICE_NAME[i]));
    // The native functions go at the same offsets the header names, so that calls through the
    // header reach them.
    m.natives.place(make_far(load_segment, STRATEGY_OFFSET), &strategy, nullptr);
    m.natives.place(make_far(load_segment, INTERRUPT_OFFSET), &interrupt, nullptr);
}
