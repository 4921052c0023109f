// The CD-ROM extensions: drive letters for CD-ROM device drivers and the INT 2Fh
// functions 1500h-1510h, answered by sending the drivers their own requests.
#include "platform/mscdex/mscdex.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "platform/dos/kernel.h"
#include "platform/dosrt/dos.h"
#include "platform/realmode/cd_address.h"
#include "platform/realmode/cdrom_requests.h"

namespace pc {

namespace {

// ---- options ---------------------------------------------------------------------

std::string upper(std::string s) {
    // The cast keeps bytes of 80h and above from reaching toupper as negative values, for which it
    // is undefined.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool parse_decimal(const std::string& text, int& out) {
    // Four digits at most, so the sum below stays within 9999 and cannot overflow. A bare "/M:"
    // fails here, and `out` keeps its old value on any failure.
    if (text.empty() || text.size() > 4) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// ---- ISO 9660 volume descriptors and directories ------------------------------

constexpr uint32_t FIRST_DESCRIPTOR_SECTOR = 16;
constexpr uint32_t MAX_DESCRIPTORS = 32;  // a disc with more is not walked further
constexpr uint8_t DESCRIPTOR_PRIMARY = 1;
constexpr uint8_t DESCRIPTOR_TERMINATOR = 0xFF;
constexpr uint16_t PVD_ROOT_RECORD = 156;
// The three identifiers lie back to back in the descriptor: 702 + 37 = 739 and 739 + 37 = 776.
constexpr uint16_t FILE_ID_BYTES = 37;
constexpr uint16_t PVD_COPYRIGHT_ID = 702;
constexpr uint16_t PVD_ABSTRACT_ID = 739;
constexpr uint16_t PVD_BIBLIOGRAPHIC_ID = 776;

namespace dir_record {
constexpr field length{"length", 0, 1};
constexpr field extent{"extent", 2, 4};
constexpr field size{"size", 10, 4};
constexpr field flags{"flags", 25, 1};
constexpr field name_length{"name_length", 32, 1};
// Also the length of a record's fixed part, so find_in_directory takes anything shorter as no
// record.
constexpr uint16_t NAME = 33;
constexpr uint8_t FLAG_DIRECTORY = 0x02;
}  // namespace dir_record
constexpr uint32_t MAX_DIRECTORY_SECTORS = 64;
constexpr size_t MAX_PATH_PARTS = 8;

using sector = std::array<uint8_t, CD_COOKED_SECTOR_BYTES>;

// The request record and the sector buffer share one block that every driver call reuses. The
// buffer starts at offset 20h, so a request built here must fit in 32 bytes, and a sector must be
// copied out before the next read.
far_addr work_request(const mscdex_state& s) { return make_far(s.work_segment, 0); }
far_addr work_buffer(const mscdex_state& s) { return make_far(s.work_segment, 0x20); }

// READ LONG of cooked sectors into `buffer`; 0, or "not ready" for any error
// the driver answers (no disc, tray open, a sector past the disc's end).
uint16_t read_sectors(mscdex_state& s, const mscdex_drive& d, uint32_t start, uint16_t count, far_addr buffer) {
    memory& mem = s.m->mem;
    far_addr req = work_request(s);
    // The record still holds the previous request, including its status word, so it is cleared
    // before the fields are filled in.
    mem.fill(req, 0, cdreq::ioctlreadlong::BYTES);
    set_field(mem, req, pc::request_header::len, cdreq::ioctlreadlong::BYTES);
    set_field(mem, req, pc::request_header::unit, d.subunit);
    set_field(mem, req, pc::request_header::cmd, cdreq::CMD_READ_LONG);
    set_field(mem, req, cdreq::ioctlreadlong::addr_mode, cdreq::ADDR_HSG);
    set_field(mem, req, cdreq::ioctlreadlong::transfer, buffer);
    set_field(mem, req, cdreq::ioctlreadlong::count, count);
    set_field(mem, req, cdreq::ioctlreadlong::start, start);
    call_device_driver(*s.m, d.driver, req);
    uint16_t status = uint16_t(get_field(mem, req, pc::request_header::stat));
    // Only the error bit is looked at; the driver's own error number in the status word is
    // dropped.
    return (status & cdreq::STATUS_ERROR) ? MSCDEX_ERR_NOT_READY : 0;
}

uint16_t read_one(mscdex_state& s, const mscdex_drive& d, uint32_t lba, sector& out) {
    // The driver can only write to an address in the machine's memory, so the sector lands in the
    // work buffer first and is then copied to `out`. On an error `out` is left as it was.
    if (uint16_t err = read_sectors(s, d, lba, 1, work_buffer(s))) return err;
    s.m->mem.read_block(work_buffer(s), out);
    return 0;
}

// Reads volume descriptor `index`; past the set's terminator the terminator
// itself answers.
uint16_t read_descriptor(mscdex_state& s, const mscdex_drive& d, uint16_t index, sector& out) {
    // The walk starts at sector 16 each time, because only reading the earlier descriptors shows
    // where the set ends. With the terminator in sector 17, index 5 reads sectors 16 and 17 and
    // answers the terminator. An index above 32 is treated as 32, so sector 48 is the last one
    // touched.
    uint32_t last = std::min<uint32_t>(index, MAX_DESCRIPTORS);
    for (uint32_t i = 0; i <= last; ++i) {
        if (uint16_t err = read_one(s, d, FIRST_DESCRIPTOR_SECTOR + i, out)) return err;
        if (out[0] == DESCRIPTOR_TERMINATOR) return 0;
    }
    return 0;
}

// Takes the first primary descriptor. A set that ends without one gives "file not found", which
// file_id tells apart from a driver error; `out` then holds the last descriptor read.
uint16_t read_primary(mscdex_state& s, const mscdex_drive& d, sector& out) {
    for (uint16_t i = 0; i < MAX_DESCRIPTORS; ++i) {
        if (uint16_t err = read_descriptor(s, d, i, out)) return err;
        if (out[0] == DESCRIPTOR_PRIMARY) return 0;
        if (out[0] == DESCRIPTOR_TERMINATOR) break;
    }
    return MSCDEX_ERR_FILE_NOT_FOUND;
}

struct found_record {
    // A record's length is one byte, so 255 at most, and any record fits.
    std::array<uint8_t, 256> bytes{};
    uint8_t length = 0;
};

// `wanted` must already be in upper case, since only the disc's name is folded here. The version
// goes first and then one trailing dot, so "README.;1" compares as "README"; the other order would
// leave the dot in place.
bool name_matches(const uint8_t* name, uint8_t length, const std::string& wanted) {
    std::string n(reinterpret_cast<const char*>(name), length);
    if (size_t semi = n.find(';'); semi != std::string::npos) n.resize(semi);
    if (!n.empty() && n.back() == '.') n.pop_back();
    return upper(n) == wanted;
}

// Looks `part` up in the directory at extent/size; fills `rec`.
uint16_t find_in_directory(mscdex_state& s, const mscdex_drive& d, uint32_t extent, uint32_t size,
                           const std::string& part, found_record& rec) {
    // Rounds up to whole sectors: a size of 2048 gives 1 and 2049 gives 2. A size of 0 gives none,
    // and the lookup ends as not found.
    uint32_t sectors =
        std::min<uint32_t>((size + CD_COOKED_SECTOR_BYTES - 1) / CD_COOKED_SECTOR_BYTES, MAX_DIRECTORY_SECTORS);
    sector buf{};
    for (uint32_t n = 0; n < sectors; ++n) {
        if (uint16_t err = read_one(s, d, extent + n, buf)) return err;
        uint32_t at = 0;
        while (at < CD_COOKED_SECTOR_BYTES) {
            std::span<const uint8_t> r(buf.data() + at, CD_COOKED_SECTOR_BYTES - at);
            uint8_t len = uint8_t(get_field(r, dir_record::length));
            // Records do not cross a sector boundary, so a zero length means the rest of this
            // sector is padding and the search goes on in the next one. The other two tests ensure
            // that the fixed fields, the name length at byte 32 among them, lie inside the buffer
            // before they are read.
            if (len == 0 || len > r.size() || len < dir_record::NAME) break;
            uint8_t name_len = uint8_t(get_field(r, dir_record::name_length));
            // The name must end within its own record before it is compared. The first match wins,
            // and the whole record is copied because function 0Fh hands it to the caller.
            if (dir_record::NAME + name_len <= len && name_matches(r.data() + dir_record::NAME, name_len, part)) {
                std::copy_n(r.data(), len, rec.bytes.begin());
                rec.length = len;
                return 0;
            }
            at += len;
        }
    }
    return MSCDEX_ERR_FILE_NOT_FOUND;
}

// ---- the services ------------------------------------------------------------------

// Each answers 0 or an error code for AX with the carry set.
using service = uint16_t (*)(mscdex_state& s, cpu_regs& r);

// Compares the whole 16-bit number, so a CX with anything in its high byte finds no drive. The
// pointer leads into s.drives, which the services never resize.
mscdex_drive* drive_of(mscdex_state& s, uint16_t number) {
    for (mscdex_drive& d : s.drives)
        if (d.drive == number) return &d;
    return nullptr;
}

uint16_t svc_install_check(mscdex_state& s, cpu_regs& r) {  // 00h
    // BX takes the number of drives and CX the first one, 0 meaning A:. Drives D: and E: answer BX
    // = 2 and CX = 3.
    r.bx = uint16_t(s.drives.size());
    r.cx = s.drives.empty() ? 0 : s.drives.front().drive;
    return 0;
}

uint16_t svc_drive_list(mscdex_state& s, cpu_regs& r) {  // 01h
    far_addr at = make_far(r.es, r.bx);
    for (const mscdex_drive& d : s.drives) {
        // Five bytes for each drive: the subunit, then a far pointer to offset 0 of the driver's
        // segment. The caller's buffer at ES:BX must have room for all of them, 10 bytes for two
        // drives.
        s.m->mem.put8(at, d.subunit);
        s.m->mem.put32(far_add(at, 1), make_far(d.driver.segment, 0));
        at = far_add(at, 5);
    }
    return 0;
}

uint16_t file_id(mscdex_state& s, cpu_regs& r, uint16_t offset) {  // 02h-04h
    mscdex_drive* d = drive_of(s, r.cx);
    if (!d) return MSCDEX_ERR_INVALID_DRIVE;
    sector pvd{};
    uint16_t err = read_primary(s, *d, pvd);
    // A disc without a primary descriptor is no error here: the caller gets an empty string. Only
    // a failed read is passed on.
    if (err && err != MSCDEX_ERR_FILE_NOT_FOUND) return err;
    std::string id;
    if (!err) id.assign(reinterpret_cast<const char*>(pvd.data() + offset), FILE_ID_BYTES);
    while (!id.empty() && (id.back() == ' ' || id.back() == '\0')) id.pop_back();
    // At most 37 characters and the closing zero, so the caller's buffer needs up to 38 bytes.
    dos_write_asciiz(s.m->mem, make_far(r.es, r.bx), id);
    return 0;
}
uint16_t svc_copyright(mscdex_state& s, cpu_regs& r) { return file_id(s, r, PVD_COPYRIGHT_ID); }
uint16_t svc_abstract(mscdex_state& s, cpu_regs& r) { return file_id(s, r, PVD_ABSTRACT_ID); }
uint16_t svc_bibliographic(mscdex_state& s, cpu_regs& r) { return file_id(s, r, PVD_BIBLIOGRAPHIC_ID); }

uint16_t svc_read_vtoc(mscdex_state& s, cpu_regs& r) {  // 05h
    mscdex_drive* d = drive_of(s, r.cx);
    if (!d) return MSCDEX_ERR_INVALID_DRIVE;
    sector desc{};
    if (uint16_t err = read_descriptor(s, *d, r.dx, desc)) return err;
    s.m->mem.write_block(make_far(r.es, r.bx), desc);
    // AX is a result here, not an error code: int2f_handler overwrites it only when a service
    // fails. An index past the end of the set therefore shows up as FFh with the carry clear.
    r.ax = desc[0] == DESCRIPTOR_PRIMARY ? 1 : desc[0] == DESCRIPTOR_TERMINATOR ? 0xFF : 0;
    return 0;
}

uint16_t svc_absolute_read(mscdex_state& s, cpu_regs& r) {  // 08h
    mscdex_drive* d = drive_of(s, r.cx);
    if (!d) return MSCDEX_ERR_INVALID_DRIVE;
    // SI is the high word and DI the low one: SI = 1 and DI = 2 give sector 65538.
    uint32_t start = (uint32_t(r.si) << 16) | r.di;
    // The driver fills the caller's buffer directly; only the request record uses the work block.
    // DX sectors must fit at ES:BX.
    return read_sectors(s, *d, start, r.dx, make_far(r.es, r.bx));
}

uint16_t svc_absolute_write(mscdex_state& s, cpu_regs& r) {  // 09h: a CD-ROM takes no writes
    // The drive is checked first, so a wrong drive number is told apart from a refused write.
    return drive_of(s, r.cx) ? MSCDEX_ERR_INVALID_FUNCTION : MSCDEX_ERR_INVALID_DRIVE;
}

uint16_t svc_drive_check(mscdex_state& s, cpu_regs& r) {  // 0Bh
    // An unknown drive is an answer and not an error: AX is 0 and the carry stays clear. The
    // signature in BX is set either way and shows that the extensions replied.
    r.ax = drive_of(s, r.cx) ? 0xFFFF : 0;
    r.bx = MSCDEX_DRIVE_CHECK_SIGNATURE;
    return 0;
}

uint16_t svc_version(mscdex_state&, cpu_regs& r) {  // 0Ch
    r.bx = MSCDEX_VERSION;
    return 0;
}

uint16_t svc_drive_letters(mscdex_state& s, cpu_regs& r) {  // 0Dh
    far_addr at = make_far(r.es, r.bx);
    for (const mscdex_drive& d : s.drives) {
        // One byte for each drive, in the same order as the entries of function 01h, so a caller
        // can pair the two lists by position.
        s.m->mem.put8(at, d.drive);
        at = far_add(at, 1);
    }
    return 0;
}

uint16_t svc_preference(mscdex_state& s, cpu_regs& r) {  // 0Eh
    mscdex_drive* d = drive_of(s, r.cx);
    if (!d) return MSCDEX_ERR_INVALID_DRIVE;
    // BX 0 reads the preference into DX and BX 1 sets it from DX. A refused value leaves the
    // stored one unchanged.
    if (r.bx == 0) {
        r.dx = d->preference;
        return 0;
    }
    // Primary descriptor (DH 1, DL 0) or supplementary (DH 2, DL 1).
    if (r.bx != 1 || (r.dx != 0x0100 && r.dx != 0x0201)) return MSCDEX_ERR_INVALID_FUNCTION;
    d->preference = r.dx;
    return 0;
}

uint16_t svc_directory_entry(mscdex_state& s, cpu_regs& r) {  // 0Fh
    mscdex_drive* d = drive_of(s, r.cx);
    if (!d) return MSCDEX_ERR_INVALID_DRIVE;
    // Folded to upper case because name_matches expects it so.
    std::string path = upper(dos_read_asciiz(s.m->mem, make_far(r.es, r.bx), 128));
    // The letter in the path is ignored; CX alone selects the drive.
    if (path.size() >= 2 && path[1] == ':') path.erase(0, 2);
    std::vector<std::string> parts;
    size_t from = 0;
    // Splits at backslashes and drops empty parts, so leading, doubled and trailing ones do no
    // harm. "\DOS\A.TXT" gives "DOS" and "A.TXT"; the last part ends at the string's end, which
    // puts `from` one past it and stops the loop.
    while (from <= path.size()) {
        size_t to = path.find('\\', from);
        if (to == std::string::npos) to = path.size();
        if (to > from) parts.push_back(path.substr(from, to - from));
        from = to + 1;
    }
    // The root directory has no name to look up, so a path of "\" alone is answered as not found.
    if (parts.empty() || parts.size() > MAX_PATH_PARTS) return MSCDEX_ERR_FILE_NOT_FOUND;

    sector pvd{};
    if (uint16_t err = read_primary(s, *d, pvd)) return err;
    // The root's record sits inside the primary descriptor: 33 fixed bytes and a one-byte name.
    // Its extent and size start the descent below.
    std::span<const uint8_t> root(pvd.data() + PVD_ROOT_RECORD, 34);
    uint32_t extent = get_field(root, dir_record::extent);
    uint32_t size = get_field(root, dir_record::size);
    found_record rec;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (uint16_t err = find_in_directory(s, *d, extent, size, parts[i], rec)) return err;
        std::span<const uint8_t> found(rec.bytes.data(), rec.length);
        bool directory = get_field(found, dir_record::flags) & dir_record::FLAG_DIRECTORY;
        // Each part but the last must be a directory, since its extent is searched next. The last
        // may be a file or a directory.
        if (i + 1 < parts.size() && !directory) return MSCDEX_ERR_FILE_NOT_FOUND;
        extent = get_field(found, dir_record::extent);
        size = get_field(found, dir_record::size);
    }
    // The record goes to SI:DI exactly as it stands on the disc, up to 255 bytes; the path was
    // read from ES:BX.
    s.m->mem.write_block(make_far(r.si, r.di), std::span<const uint8_t>(rec.bytes.data(), rec.length));
    r.ax = 1;  // ISO 9660
    return 0;
}

uint16_t svc_send_request(mscdex_state& s, cpu_regs& r) {  // 10h
    mscdex_drive* d = drive_of(s, r.cx);
    if (!d) return MSCDEX_ERR_INVALID_DRIVE;
    far_addr req = make_far(r.es, r.bx);
    // The caller names the drive in CX, so the unit it left in the request is replaced by the one
    // this driver knows the drive by.
    set_field(s.m->mem, req, pc::request_header::unit, d->subunit);
    call_device_driver(*s.m, d->driver, req);
    // Carry clear means only that the request was delivered. The driver's own outcome is in the
    // request's status word, for the caller to check.
    return 0;
}

uint16_t svc_unsupported(mscdex_state&, cpu_regs&) { return MSCDEX_ERR_INVALID_FUNCTION; }

// Indexed by AL, so an entry's position is its function number and gaps must be filled with
// svc_unsupported. A shorter list would still compile and leave null pointers at the end.
constexpr std::array<service, 0x11> SERVICES = {
    svc_install_check, svc_drive_list,    svc_copyright,      svc_abstract,    svc_bibliographic,
    svc_read_vtoc,     svc_unsupported,   svc_unsupported,    svc_absolute_read, svc_absolute_write,
    svc_unsupported,   svc_drive_check,   svc_version,        svc_drive_letters, svc_preference,
    svc_directory_entry, svc_send_request,
};

void int2f_handler(void* ctx, cpu_regs& r) {
    mscdex_state& s = *static_cast<mscdex_state*>(ctx);
    // The range test guards the table index below. Calls meant for others go on to the previous
    // handler, which keeps the INT 2Fh chain whole.
    if (r.ah() != 0x15 || r.al() >= SERVICES.size()) {
        far_call(*s.m, s.previous_int2f, r);
        return;
    }
    uint16_t err = SERVICES[r.al()](s, r);
    r.set_carry(err != 0);
    if (err) r.ax = err;
}

// ---- installation ----------------------------------------------------------------------

// The first letter from `from` on that DOS does not use, up to LASTDRIVE; 0 when none.
char next_free_letter(machine& m, char from) {
    char last = device_chain_of(m).last_drive;
    // The bound at 'Z' keeps the table index within 0 to 25. A `from` just past 'Z' skips the loop
    // and yields 0. With no DOS kernel attached each letter counts as free.
    for (char c = from; c <= last && c <= 'Z'; ++c)
        if (!m.dos || !m.dos->drives[size_t(c - 'A')].present) return c;
    return 0;
}

// Pads with blanks to the fixed width of a driver header's name field, so "mscd001" becomes
// "MSCD001" and one blank.
std::string name8(const std::string& name) {
    std::string n = upper(name.substr(0, device_header::NAME_BYTES));
    n.resize(device_header::NAME_BYTES, ' ');
    return n;
}

}  // namespace

bool mscdex_parse_options(const std::vector<std::string>& args, mscdex_options& out, std::string& error) {
    out = {};
    for (const std::string& raw : args) {
        std::string a = upper(raw);
        bool ok = true;
        if (a.rfind("/D:", 0) == 0) {
            // Rejects an empty name, one longer than the header field and a driver beyond the
            // limit, all with the same message.
            ok = a.size() > 3 && a.size() <= 3 + device_header::NAME_BYTES &&
                 out.device_names.size() < MSCDEX_MAX_DRIVERS;
            if (ok) out.device_names.push_back(a.substr(3));
        } else if (a.rfind("/L:", 0) == 0) {
            ok = a.size() == 4 && a[3] >= 'A' && a[3] <= 'Z';
            if (ok) out.first_letter = a[3];
        } else if (a.rfind("/M:", 0) == 0) {
            ok = parse_decimal(a.substr(3), out.buffers);
        } else if (a == "/V") {
            out.verbose = true;
        } else {
            ok = false;
        }
        if (!ok) {
            // Quotes the argument as typed, not the upper-case copy used for matching.
            error = "Invalid switch - " + raw;
            return false;
        }
    }
    if (out.device_names.empty()) {
        error = "No drivers named (/D:)";
        return false;
    }
    return true;
}

bool mscdex_install(machine& m, const mscdex_options& options, std::string& report, std::string& error) {
    if (m.mscdex) {
        error = "CD-ROM extensions already installed";
        return false;
    }
    // The state stays local until the end, so an early return discards it with no vector changed.
    // The memory block is the last step that can fail, so a failure leaves none allocated.
    auto state = make_owned(new mscdex_state);
    state->m = &m;
    char letter = options.first_letter ? options.first_letter : 'D';
    for (const std::string& name : options.device_names) {
        const device_driver* d = find_device_driver(m, name8(name));
        if (!d) {
            error = "Device driver not found: '" + name + "'";
            return false;
        }
        for (uint8_t unit = 0; unit < d->units; ++unit) {
            // Once the letters run out `letter` stays 0, so each later driver with units is
            // reported and gets none. That is no failure as long as one drive has been assigned.
            letter = letter ? next_free_letter(m, letter) : 0;
            if (!letter) {
                report += "Not enough drive letters for " + name + " unit " + std::to_string(unit) + "\n";
                break;
            }
            state->drives.push_back(mscdex_drive{uint8_t(letter - 'A'), *d, unit, MSCDEX_DEFAULT_PREFERENCE});
            report += std::string("Drive ") + letter + ": = Driver " + name + " unit " + std::to_string(unit) + "\n";
            // Needed because next_free_letter looks only at DOS's own drives, where the letters
            // given out here are not entered; without it the next unit would get the same letter.
            ++letter;
        }
    }
    if (state->drives.empty()) {
        error = "No CD-ROM drive letters assigned";
        return false;
    }
    // (32 + 2048) / 16 = 130 paragraphs with nothing left over.
    constexpr uint16_t WORK_PARAGRAPHS = (0x20 + CD_COOKED_SECTOR_BYTES) / 16;
    state->work_segment = dos_alloc_system_block(m, WORK_PARAGRAPHS);
    if (!state->work_segment) {
        error = "Not enough memory";
        return false;
    }
    if (options.verbose) report += "Sector buffers: " + std::to_string(std::max(options.buffers, 1)) + "\n";
    // The old vector must be saved before the new one is set, since int2f_handler passes foreign
    // calls on to it.
    state->previous_int2f = get_vector(m, 0x2F);
    state->entry = publish_native(m, &int2f_handler, state.get());
    set_vector(m, 0x2F, state->entry);
    // The handler was registered with the state's address. The move hands over ownership without
    // moving the object, so that address stays good.
    m.mscdex = std::move(state);
    return true;
}

int mscdex_main(int argc, char** argv) {
    dos::printf("CD-ROM Extensions Version %d.%02d\n", MSCDEX_VERSION >> 8, MSCDEX_VERSION & 0xFF);
    std::vector<std::string> args(argv + 1, argv + argc);
    mscdex_options options;
    std::string report, error;
    // Installation is tried only when the options parse, so `error` comes from whichever step
    // failed. The load report is printed only on success.
    if (!mscdex_parse_options(args, options, error) || !mscdex_install(current_machine(), options, report, error)) {
        dos::printf("%s\n", error.c_str());
        return 1;
    }
    dos::printf("%s", report.c_str());
    dos::regs r;
    r.ax = 0x3100;  // stay resident with the PSP alone
    // DX counts 16-byte paragraphs, so 10h keeps 256 bytes. The handler's data lives in the
    // machine object and the system block, not in the program's own memory.
    r.dx = 0x10;
    dos::int86(0x21, r);
    return 0;
}

}  // namespace pc
