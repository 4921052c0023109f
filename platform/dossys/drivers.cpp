/*
 * Turns a DEVICE= line into a resident driver whose code lives in a host module.
 * load_device_driver opens the module, has it set itself up in a block of DOS memory, reads the
 * device header there, sends INIT through call_device_driver and cuts the block down to what the
 * driver keeps. The chain hangs off the machine and holds both the driver records and the module
 * handles. A record joins the chain only after INIT has left something resident, so
 * find_device_driver never returns a half-loaded driver.
 */
#include "platform/dossys/drivers.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/dos/kernel.h"
#include "platform/dos/module_file.h"
#include "platform/dosrt/dos.h"

namespace pc {

namespace {

constexpr uint16_t PARAGRAPH = 16;
constexpr uint16_t INIT_TEXT_OFFSET = 0x20;  // the command line follows the request
constexpr size_t MAX_LINE_BYTES = 512;
using driver_load_fn = void (*)(uint16_t);

// Rounds up: 1 and 16 bytes both take 1 paragraph, 17 take 2.
uint16_t paragraphs_for(uint32_t bytes) { return uint16_t((bytes + PARAGRAPH - 1) / PARAGRAPH); }

// A slash ends the word as a blank does, so "A.SYS/X" gives "A.SYS"; text that starts with a slash
// gives an empty word, which the loader refuses.
std::string first_word(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_first_of(" \t/", b);
    return s.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

std::string header_name(const memory& mem, uint16_t segment) {
    std::string name;
    for (uint16_t i = 0; i < device_header::NAME_BYTES; ++i)
        name.push_back(char(mem.get8(make_far(segment, uint16_t(device_header::name.offset + i)))));
    return name;
}

// Paragraphs from the driver's segment to its break address; 0 when the
// break lies at or before the start (nothing stays resident).
uint16_t resident_paragraphs(uint16_t segment, far_addr brk, uint16_t limit) {
    uint32_t start = uint32_t(segment) * PARAGRAPH;
    // With segment 1000h and a break at 1000:0123, 291 bytes stay, which is 19 paragraphs.
    uint32_t end = far_linear(brk);
    if (end <= start) return 0;
    return std::min<uint16_t>(limit, paragraphs_for(end - start));
}

}  // namespace

device_chain::~device_chain() {
    // Handles of drivers that INIT left unloaded are on this list too.
    for (void* h : module_handles) dlclose(h);
}

device_chain& device_chain_of(machine& m) {
    if (!m.drivers) m.drivers = make_owned(new device_chain);
    return *m.drivers;
}

const device_driver* find_device_driver(machine& m, const std::string& name) {
    // "EMM" becomes "EMM" and five blanks, the form header_name stores; case counts. The pointer
    // returned goes into the vector, so a later load may leave it dangling.
    std::string padded = name.substr(0, device_header::NAME_BYTES);
    padded.resize(device_header::NAME_BYTES, ' ');
    for (const auto& d : device_chain_of(m).drivers)
        if (d.name == padded) return &d;
    return nullptr;
}

void call_device_driver(machine& m, const device_driver& d, far_addr request) {
    cpu_regs r;
    r.es = far_seg(request);
    r.bx = far_off(request);
    platform_call(m);
    far_call(m, d.strategy, r);
    // Set again so that the interrupt entry gets the request's address whatever the first call
    // left in r.
    r.es = far_seg(request);
    r.bx = far_off(request);
    far_call(m, d.interrupt, r);
}

driver_load_result load_device_driver(machine& m, const std::string& line_text) {
    device_chain& chain = device_chain_of(m);
    std::string path = first_word(line_text);
    if (path.empty()) return driver_load_result::bad_or_missing;
    std::string host = dos_host_path(m, path);
    std::error_code ec;
    if (host.empty() || !std::filesystem::is_regular_file(host, ec)) return driver_load_result::bad_or_missing;

    // A private copy: the file on the virtual disk may be replaced (an
    // installer copies a new driver) while this one stays resident.
    void* handle = load_kit_module(host);
    if (!handle) return driver_load_result::bad_or_missing;
    auto load = reinterpret_cast<driver_load_fn>(dlsym(handle, "kit_driver_load"));
    if (!load) {
        dlclose(handle);
        return driver_load_result::bad_or_missing;
    }

    // Starting at the path drops leading blanks: "  A.SYS /X" is sent as "A.SYS /X" and CR LF.
    std::string text = line_text.substr(line_text.find(path)).substr(0, MAX_LINE_BYTES);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    text += "\r\n";
    // The extra byte is for the zero after the text. Ten bytes of text need 32 + 10 + 1 = 43
    // bytes, or 3 paragraphs.
    uint16_t request_seg = dos_alloc_system_block(m, paragraphs_for(uint32_t(INIT_TEXT_OFFSET + text.size() + 1)));
    // The driver gets the largest block, as DOS loads it, and keeps what it asks for.
    uint16_t available = request_seg ? dos::largest_free_block() : 0;
    // Measured after the request block is taken, so that both fit; a failure of either ends in the
    // one clean-up below.
    uint16_t segment = available ? dos_alloc_system_block(m, available) : 0;
    if (!segment) {
        if (request_seg) dos::free_mem(request_seg);
        dlclose(handle);
        return driver_load_result::bad_or_missing;
    }
    // From here the chain owns the handle, so the later returns must not close it.
    chain.module_handles.push_back(handle);
    load(segment);

    memory& mem = m.mem;
    far_addr header = make_far(segment, 0);
    device_driver d;
    d.dos_path = path;
    d.segment = segment;
    d.attribute = uint16_t(get_field(mem, header, device_header::attribute));
    d.strategy = make_far(segment, uint16_t(get_field(mem, header, device_header::strategy)));
    d.interrupt = make_far(segment, uint16_t(get_field(mem, header, device_header::interrupt)));
    // Noted before INIT, as the driver may change its attribute word while it runs.
    bool character = d.attribute & device_header::ATTR_CHARACTER;

    far_addr request = make_far(request_seg, 0);
    mem.fill(request, 0, INIT_TEXT_OFFSET);
    far_addr text_at = make_far(request_seg, INIT_TEXT_OFFSET);
    for (size_t i = 0; i < text.size(); ++i) mem.put8(far_add(text_at, uint32_t(i)), uint8_t(text[i]));
    mem.put8(far_add(text_at, uint32_t(text.size())), 0);
    set_field(mem, request, request_header::len, init_request::BYTES);
    set_field(mem, request, request_header::cmd, init_request::COMMAND_INIT);
    set_field(mem, request, init_request::command_line, text_at);
    // A driver that leaves the break untouched therefore keeps 0 paragraphs and is unloaded.
    set_field(mem, request, init_request::break_address, make_far(segment, 0));
    int next_letter = 0;
    for (int i = 0; i < 26; ++i)
        if (m.dos && m.dos->drives[size_t(i)].present) next_letter = i + 1;
    set_field(mem, request, init_request::first_drive, uint32_t(next_letter));
    call_device_driver(m, d, request);

    d.attribute = uint16_t(get_field(mem, header, device_header::attribute));
    far_addr brk = get_field(mem, request, init_request::break_address);
    uint8_t units = uint8_t(get_field(mem, request, init_request::units));
    // The break and the units live in this block, so they are read before it goes.
    dos::free_mem(request_seg);

    d.paragraphs = resident_paragraphs(segment, brk, available);
    // A character driver stays by still having its character bit after INIT, a block driver by
    // reporting at least one unit.
    bool keeps_units = character ? (d.attribute & device_header::ATTR_CHARACTER) != 0 : units > 0;
    if (!keeps_units || d.paragraphs == 0) {
        dos::free_mem(segment);
        return driver_load_result::unloaded;
    }
    dos::resize_mem(segment, d.paragraphs);
    d.name = header_name(mem, segment);
    d.units = character ? uint8_t(get_field(mem, header, device_header::units)) : units;
    // DOS links the newest driver first; the chain's last header ends it.
    set_field(mem, header, device_header::next,
              chain.drivers.empty() ? 0xFFFFFFFFu : make_far(chain.drivers.back().segment, 0));
    // Added after the link is written, since back() there must still be the previous driver.
    chain.drivers.push_back(d);
    return driver_load_result::resident;
}

}  // namespace pc
