/*
 * Builds driver requests in DOS memory, sends them through a device driver's two entry points and
 * copies the answers back. The poll, update and display requests put their own fields behind a
 * 13-byte header written by fill_header, and senddevrequest makes the calls. The link passed in
 * holds the entry addresses; with either one 0, no call is made. A failed allocation ends a
 * function early, so a caller's buffer keeps what it held.
 */
#include "discdeck/getptr.h"

#include "cdlib/cdrom.h"
#include "platform/dosrt/dos.h"
#include "platform/realmode/cdrom_requests.h"

namespace discdeck {

namespace {

constexpr uint8_t CMD_POLL = 0x19;
constexpr uint8_t CMD_UPDATE = 0x1A;
constexpr uint8_t CMD_DISPLAY = 0x1B;

namespace update_struct {
constexpr pc::field track{"track", 13, 1};
constexpr pc::field min{"min", 14, 1};
constexpr pc::field sec{"sec", 15, 1};
constexpr pc::field func{"func", 16, 1};
constexpr uint16_t BYTES = 17;
}  // namespace update_struct

namespace poll_struct {
constexpr pc::field input_function{"input_function", 13, 1};
constexpr uint16_t BYTES = POLL_STRUCT_BYTES;
}  // namespace poll_struct

namespace display_struct {
constexpr pc::field display_info{"display_info", 13, 1};
constexpr uint16_t BYTES = 14;
}  // namespace display_struct

namespace ioctlplaymode {
constexpr pc::field cmd{"cmd", 0, 1};
constexpr pc::field mode{"mode", 1, 1};
constexpr uint16_t BYTES = 2;
}  // namespace ioctlplaymode

// Remote requests: the header's length 13, unit 0, the command, status preset 0.
void fill_header(pc::far_addr at, uint8_t command) {
    dos::poke_field(at, pc::request_header::len, pc::request_header::BYTES);
    dos::poke_field(at, pc::request_header::unit, 0);
    dos::poke_field(at, pc::request_header::cmd, command);
    dos::poke_field(at, pc::request_header::stat, 0);
}

bool bound(const remote_link& link) { return link.strategy != 0 && link.interrupt != 0; }

}  // namespace

void senddevrequest(const remote_link& link, pc::far_addr request) {
    if (!bound(link) || !request) return;
    dos::regs r;
    // A DOS device driver takes the request's address in ES:BX at its strategy entry and does the
    // work at its interrupt entry, so the strategy call must come first.
    r.es = dos::FP_SEG(request);
    r.bx = dos::FP_OFF(request);
    dos::far_call(link.strategy, r);
    dos::regs i;
    dos::far_call(link.interrupt, i);
}

int pollremote(const remote_link& link) {
    if (!bound(link)) return 0;
    // Zeroed first because poll() returns without writing when it gets no memory; the caller then
    // sees 0, no key.
    uint8_t answer[POLL_STRUCT_BYTES] = {};
    poll(link, answer);
    return answer[poll_struct::input_function.offset];
}

int update(const remote_link& link, int sec, int min, int track, int func) {
    if (!bound(link)) return 0;
    cdlib::far_local req(update_struct::BYTES);
    if (!req.at) return 0;
    fill_header(req.at, CMD_UPDATE);
    dos::poke_field(req.at, update_struct::track, uint32_t(track));
    dos::poke_field(req.at, update_struct::min, uint32_t(min));
    dos::poke_field(req.at, update_struct::sec, uint32_t(sec));
    dos::poke_field(req.at, update_struct::func, uint32_t(func));
    senddevrequest(link, req.at);
    // The status is preset to 0, so 0 comes back both when the driver leaves it alone and when
    // nothing could be sent.
    return int(dos::peek_field(req.at, pc::request_header::stat));
}

void poll(const remote_link& link, uint8_t* result) {
    cdlib::far_local req(poll_struct::BYTES);
    if (!req.at) return;
    fill_header(req.at, CMD_POLL);
    senddevrequest(link, req.at);
    dos::far_read(req.at, result, poll_struct::BYTES);
}

namespace {

// IOCTL input of a `block_bytes` block whose first byte is `code`; the block
// comes back to `block_out`.
void remote_ioctl_in(const remote_link& link, uint8_t code, uint16_t block_bytes, uint8_t* block_out) {
    cdlib::far_local req(cdreq::ioctlrequest::BYTES);
    cdlib::far_local block(block_bytes);
    if (!req.at || !block.at) return;
    // The code must be in the block before the call, since its first byte tells the driver which
    // information is wanted.
    dos::pokeb(block.at, code);
    fill_header(req.at, cdreq::CMD_IOCTL_INPUT);
    dos::poke_field(req.at, cdreq::ioctlrequest::mdb, 0);
    dos::poke_field(req.at, cdreq::ioctlrequest::buffer, block.at);
    dos::poke_field(req.at, cdreq::ioctlrequest::size, 0);
    dos::poke_field(req.at, cdreq::ioctlrequest::ssn, 0);
    senddevrequest(link, req.at);
    dos::far_read(block.at, block_out, block_bytes);
}

}  // namespace

void readrethdr(const remote_link& link, uint8_t* result) { remote_ioctl_in(link, 0, RETHDR_BYTES, result); }

int readplaymode(const remote_link& link) {
    // Preset so that a failed allocation gives code 1 with mode 0. The shift binds tighter than
    // the or: a mode byte of 2 gives 1 | 2 << 8 = 513.
    uint8_t block[ioctlplaymode::BYTES] = {1, 0};
    remote_ioctl_in(link, 1, ioctlplaymode::BYTES, block);
    return block[ioctlplaymode::cmd.offset] | block[ioctlplaymode::mode.offset] << 8;
}

void display(const remote_link& link, int display_info) {
    cdlib::far_local req(display_struct::BYTES);
    if (!req.at) return;
    fill_header(req.at, CMD_DISPLAY);
    dos::poke_field(req.at, display_struct::display_info, uint32_t(display_info));
    // An unbound link needs no check of its own here, as senddevrequest drops the request.
    senddevrequest(link, req.at);
}

}  // namespace discdeck
