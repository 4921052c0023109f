// The kernel record, INT 21h dispatch with the error convention in one place,
// the console functions, INT 23h/24h, and the base INT 2Fh handler.
#include "platform/dos/kernel.h"

#include <array>
#include <ctime>

#include "platform/bios/bios.h"
#include "platform/bios/keyboard.h"
#include "platform/dos/internal.h"
#include "platform/realmode/bios_keys.h"
#include "platform/realmode/device_request.h"

namespace pc {

namespace {

// ---- console ---------------------------------------------------------------------

enum : uint8_t { KEY_CTRL_C = 0x03, KEY_CR = 0x0D, KEY_LF = 0x0A, KEY_BACKSPACE = 0x08, KEY_TAB = 0x09 };
constexpr uint8_t CONSOLE_TAB_STOP = 8;

// The word the keyboard BIOS stores for Ctrl-Break is no key: DOS drops it and
// acts on the break instead.
bool key_available(dos_kernel& k) {
    machine& m = *k.m;
    if (k.pending_scan >= 0) return true;
    if (!m.keyboard) return false;
    for (int guard = 0; guard < 16; ++guard) {
        cpu_regs r;
        r.ax = 0x0100;
        software_int(m, 0x16, r);
        if (r.flags & FLAG_ZERO) return false;
        if (r.ax != KEY_WORD_CTRL_BREAK) return true;
        r.ax = 0x0000;
        software_int(m, 0x16, r);
        k.break_pending = true;
        dos_check_break(k);
    }
    return false;
}

// A BIOS key word (scan code high, character low); the BIOS waits for it.
uint16_t read_key_word(dos_kernel& k) {
    machine& m = *k.m;
    if (!m.keyboard) throw machine_stop{"a program waits for a key and no keyboard is attached"};
    cpu_regs r;
    r.ax = 0x0000;
    software_int(m, 0x16, r);
    return r.ax;
}

// One character as DOS reads it: an extended key comes as 00h, then its scan code.
uint8_t read_char(dos_kernel& k, bool check_break) {
    if (k.pending_scan >= 0) {
        uint8_t scan = uint8_t(k.pending_scan);
        k.pending_scan = -1;
        return scan;
    }
    uint16_t word = read_key_word(k);
    for (int guard = 0; guard < 16 && word == KEY_WORD_CTRL_BREAK; ++guard) {
        k.break_pending = true;
        dos_check_break(k);
        word = read_key_word(k);
    }
    uint8_t ch = uint8_t(word);
    if (ch == 0x00 || ch == 0xE0) {
        k.pending_scan = word >> 8;
        return 0;
    }
    if (check_break && ch == KEY_CTRL_C) {
        k.break_pending = true;
        dos_check_break(k);
    }
    return ch;
}

// On its console calls DOS looks at the keyboard for ^C and Ctrl-Break, and
// takes only those: any other key stays for the program.
void take_break_key(dos_kernel& k) {
    uint16_t word = 0;
    if (k.pending_scan >= 0 || !keyboard_peek(*k.m, word)) return;
    if (word != KEY_WORD_CTRL_BREAK && uint8_t(word) != KEY_CTRL_C) return;
    read_key_word(k);
    k.break_pending = true;
}

void flush_keys(dos_kernel& k) {
    k.pending_scan = -1;
    for (int guard = 0; guard < 256 && key_available(k); ++guard) read_key_word(k);
}

// ---- date and time from the simulated clock -------------------------------------

struct now_parts {
    int year;
    unsigned month, day, weekday, hour, minute, second, hundredths;
};

// The power-on date and time plus the simulated clock, in the host's calendar.
now_parts dos_now(const dos_kernel& k) {
    const dos_date_time& p = k.settings.power_on;
    struct tm base {};
    base.tm_year = p.year - 1900;
    base.tm_mon = p.month - 1;
    base.tm_mday = p.day;
    base.tm_hour = p.hour;
    base.tm_min = p.minute;
    base.tm_sec = p.second;
    int64_t cs = k.m->clock.now / (10 * NS_PER_MS);
    time_t t = timegm(&base) + time_t(cs / 100);
    struct tm now {};
    gmtime_r(&t, &now);
    return now_parts{now.tm_year + 1900, unsigned(now.tm_mon + 1), unsigned(now.tm_mday), unsigned(now.tm_wday),
                     unsigned(now.tm_hour), unsigned(now.tm_min), unsigned(now.tm_sec), unsigned(cs % 100)};
}

// ---- INT 21h services that live here ------------------------------------------------

int svc_char_in_echo(dos_kernel& k, cpu_regs& r) {  // 01h
    uint8_t ch = read_char(k, true);
    dos_console_out(k, ch);
    r.set_al(ch);
    return DOS_OK;
}

int svc_char_out(dos_kernel& k, cpu_regs& r) {  // 02h
    dos_console_out(k, r.dl());
    r.set_al(r.dl());
    return DOS_OK;
}

int svc_direct_console(dos_kernel& k, cpu_regs& r) {  // 06h
    if (r.dl() != 0xFF) {
        dos_console_out(k, r.dl());
        r.set_al(r.dl());
        return DOS_OK;
    }
    if (!key_available(k)) {
        r.flags |= FLAG_ZERO;
        r.set_al(0);
        return DOS_OK;
    }
    r.flags &= uint16_t(~FLAG_ZERO);
    r.set_al(read_char(k, false));
    return DOS_OK;
}

int svc_char_in_raw(dos_kernel& k, cpu_regs& r) {  // 07h
    r.set_al(read_char(k, false));
    return DOS_OK;
}

int svc_char_in(dos_kernel& k, cpu_regs& r) {  // 08h
    r.set_al(read_char(k, true));
    return DOS_OK;
}

int svc_print_string(dos_kernel& k, cpu_regs& r) {  // 09h
    far_addr at = make_far(r.ds, r.dx);
    for (int n = 0; n < 0x10000; ++n) {
        uint8_t ch = k.m->mem.get8(far_add(at, uint32_t(n)));
        if (ch == '$') break;
        dos_console_out(k, ch);
    }
    r.set_al('$');
    return DOS_OK;
}

int svc_input_status(dos_kernel& k, cpu_regs& r) {  // 0Bh
    r.set_al(key_available(k) ? 0xFF : 0x00);
    return DOS_OK;
}

int svc_flush_and_read(dos_kernel& k, cpu_regs& r) {  // 0Ch
    flush_keys(k);
    switch (r.al()) {
        case 0x01: return svc_char_in_echo(k, r);
        case 0x06: return svc_direct_console(k, r);
        case 0x07: return svc_char_in_raw(k, r);
        case 0x08: return svc_char_in(k, r);
        default: r.set_al(0); return DOS_OK;
    }
}

int svc_select_drive(dos_kernel& k, cpu_regs& r) {  // 0Eh
    if (r.dl() < 26 && k.drives[r.dl()].present) k.current_drive = r.dl();
    r.set_al(26);
    return DOS_OK;
}

int svc_current_drive(dos_kernel& k, cpu_regs& r) {  // 19h
    r.set_al(uint8_t(k.current_drive));
    return DOS_OK;
}

int svc_set_dta(dos_kernel& k, cpu_regs& r) {  // 1Ah
    (dos_current_process(k) ? dos_current_process(k)->dta : k.system_dta) = make_far(r.ds, r.dx);
    return DOS_OK;
}

int svc_get_dta(dos_kernel& k, cpu_regs& r) {  // 2Fh
    dos_process* p = dos_current_process(k);
    far_addr dta = p ? p->dta : k.system_dta;
    r.es = far_seg(dta);
    r.bx = far_off(dta);
    return DOS_OK;
}

int svc_set_vector(dos_kernel& k, cpu_regs& r) {  // 25h
    set_vector(*k.m, r.al(), make_far(r.ds, r.dx));
    return DOS_OK;
}

int svc_get_vector(dos_kernel& k, cpu_regs& r) {  // 35h
    far_addr v = get_vector(*k.m, r.al());
    r.es = far_seg(v);
    r.bx = far_off(v);
    return DOS_OK;
}

int svc_get_date(dos_kernel& k, cpu_regs& r) {  // 2Ah
    now_parts n = dos_now(k);
    r.cx = uint16_t(n.year);
    r.set_dh(uint8_t(n.month));
    r.set_dl(uint8_t(n.day));
    r.set_al(uint8_t(n.weekday));
    return DOS_OK;
}

int svc_get_time(dos_kernel& k, cpu_regs& r) {  // 2Ch
    now_parts n = dos_now(k);
    r.set_ch(uint8_t(n.hour));
    r.set_cl(uint8_t(n.minute));
    r.set_dh(uint8_t(n.second));
    r.set_dl(uint8_t(n.hundredths));
    return DOS_OK;
}

int svc_version(dos_kernel& k, cpu_regs& r) {  // 30h
    r.set_al(k.settings.version_major);
    r.set_ah(k.settings.version_minor);
    r.bx = 0;
    r.cx = 0;
    return DOS_OK;
}

int svc_break_flag(dos_kernel& k, cpu_regs& r) {  // 33h
    if (r.al() == 0x00) r.set_dl(k.break_checking ? 1 : 0);
    else if (r.al() == 0x01) k.break_checking = r.dl() != 0;
    else return DOSERR_INVALID_FUNCTION;
    return DOS_OK;
}

// The service table, indexed by AH; empty entries are unsupported.
std::array<dos_service, 256> make_services() {
    std::array<dos_service, 256> t{};
    t[0x01] = svc_char_in_echo;
    t[0x02] = svc_char_out;
    t[0x06] = svc_direct_console;
    t[0x07] = svc_char_in_raw;
    t[0x08] = svc_char_in;
    t[0x09] = svc_print_string;
    t[0x0B] = svc_input_status;
    t[0x0C] = svc_flush_and_read;
    t[0x0E] = svc_select_drive;
    t[0x19] = svc_current_drive;
    t[0x1A] = svc_set_dta;
    t[0x25] = svc_set_vector;
    t[0x2A] = svc_get_date;
    t[0x2C] = svc_get_time;
    t[0x2F] = svc_get_dta;
    t[0x30] = svc_version;
    t[0x31] = svc_keep;
    t[0x33] = svc_break_flag;
    t[0x35] = svc_get_vector;
    t[0x36] = svc_free_space;
    t[0x39] = svc_mkdir;
    t[0x3A] = svc_rmdir;
    t[0x3B] = svc_chdir;
    t[0x3C] = svc_create;
    t[0x3D] = svc_open;
    t[0x3E] = svc_close;
    t[0x3F] = svc_read;
    t[0x40] = svc_write;
    t[0x41] = svc_delete;
    t[0x42] = svc_seek;
    t[0x43] = svc_attributes;
    t[0x44] = svc_ioctl;
    t[0x47] = svc_getcwd;
    t[0x48] = svc_alloc;
    t[0x49] = svc_free;
    t[0x4A] = svc_resize;
    t[0x4B] = svc_exec;
    t[0x4C] = svc_terminate;
    t[0x4D] = svc_return_code;
    t[0x4E] = svc_find_first;
    t[0x4F] = svc_find_next;
    t[0x51] = svc_get_psp;
    t[0x56] = svc_rename;
    t[0x57] = svc_file_time;
    t[0x5A] = svc_create_unique;
    t[0x5B] = svc_create_new;
    t[0x60] = svc_truename;
    t[0x62] = svc_get_psp;
    return t;
}

const std::array<dos_service, 256> SERVICES = make_services();

// Functions 01h..0Ch, and handle reads and writes on the console device, are
// console I/O: the points where DOS looks for Ctrl-Break.
bool is_console_call(const dos_kernel& k, const cpu_regs& r) {
    uint8_t ah = r.ah();
    if (ah >= 0x01 && ah <= 0x0C) return true;
    if (ah != 0x3F && ah != 0x40) return false;
    return r.bx < k.files.size() && k.files[r.bx].used && k.files[r.bx].kind == dos_file_kind::console;
}

// Direct console input and raw input hand ^C to the program.
bool is_raw_console_call(const cpu_regs& r) { return r.ah() == 0x06 || r.ah() == 0x07; }

void int21_handler(void* ctx, cpu_regs& r) {
    dos_kernel& k = *static_cast<dos_kernel*>(ctx);
    uint8_t ah = r.ah();
    if (is_console_call(k, r) || k.break_checking) {
        if (!is_raw_console_call(r)) take_break_key(k);
        dos_check_break(k);
    }
    dos_service svc = SERVICES[ah];
    int result = svc ? svc(k, r) : SERVICE_UNSUPPORTED;
    if (result == DOS_OK) {
        r.set_carry(false);
        return;
    }
    r.set_carry(true);
    r.ax = result == SERVICE_UNSUPPORTED ? uint16_t(DOSERR_INVALID_FUNCTION) : uint16_t(result);
}

// ---- the other vectors -------------------------------------------------------------

void int2f_handler(void* ctx, cpu_regs& r) {
    const dos_kernel& k = *static_cast<dos_kernel*>(ctx);
    windows_mode w = k.settings.windows;
    if (r.ax == 0x1600) {
        if (w == windows_mode::enhanced) r.ax = uint16_t(k.settings.windows_major);
        else r.set_al(0x00);
    } else if (r.ax == 0x4680) {
        if (w == windows_mode::standard) r.ax = 0x0000;
        else r.set_al(0x80);
    }
}

// The system's critical-error handler answers "fail": the call returns the error.
void int24_default(void*, cpu_regs& r) { r.set_al(3); }

// The system's Ctrl-Break handler ends the program (carry set = abort).
void int23_default(void*, cpu_regs& r) { r.set_carry(true); }

// INT 1Bh from the keyboard BIOS: remember the break until DOS can act on it.
void int1b_handler(void* ctx, cpu_regs&) { static_cast<dos_kernel*>(ctx)->break_pending = true; }

// INT 29h, fast console output: AL to the console as CON writes it.
void int29_handler(void* ctx, cpu_regs& r) { dos_console_out(*static_cast<dos_kernel*>(ctx), r.al()); }

}  // namespace

void dos_current_stamp(const dos_kernel& k, uint16_t& date, uint16_t& time) {
    now_parts n = dos_now(k);
    date = uint16_t(((n.year - 1980) << 9) | (n.month << 5) | n.day);
    time = uint16_t((n.hour << 11) | (n.minute << 5) | (n.second / 2));
}

dos_kernel::~dos_kernel() {
    dos_files_close_all(*this);
    dos_unload_modules(*this);
}

dos_kernel& dos_of(machine& m) { return *m.dos; }

dos_process* dos_current_process(dos_kernel& k) { return k.processes.empty() ? nullptr : &k.processes.back(); }

dos_kernel& attach_dos(machine& m, const dos_settings& s) {
    m.dos = make_owned(new dos_kernel);
    dos_kernel& k = *m.dos;
    k.m = &m;
    k.settings = s;
    dos_files_init(k);
    dos_arena_init(k);
    far_addr dev = make_far(DOS_DEVICE_SEGMENT, 0);
    // A block device header for BP:SI of INT 24h.
    set_field(m.mem, dev, device_header::next, 0xFFFFFFFF);
    set_field(m.mem, dev, device_header::attribute, 0x0000);
    set_field(m.mem, dev, device_header::block_units, 2);
    k.int21_entry = publish_native(m, &int21_handler, &k);
    k.int2f_entry = publish_native(m, &int2f_handler, &k);
    k.int24_entry = publish_native(m, &int24_default, &k);
    k.int23_entry = publish_native(m, &int23_default, &k);
    set_vector(m, 0x21, k.int21_entry);
    set_vector(m, 0x2F, k.int2f_entry);
    set_vector(m, 0x24, k.int24_entry);
    set_vector(m, 0x23, k.int23_entry);
    set_vector(m, 0x1B, publish_native(m, &int1b_handler, &k));
    set_vector(m, 0x29, publish_native(m, &int29_handler, &k));
    return k;
}

void dos_map_drive(machine& m, char letter, const std::string& host_folder, unsigned flags) {
    dos_kernel& k = dos_of(m);
    int n = (letter & ~0x20) - 'A';
    if (n < 0 || n >= 26) return;
    dos_drive& d = k.drives[size_t(n)];
    d = dos_drive{};
    d.present = true;
    d.host_root = host_folder;
    d.removable = flags & DRIVE_REMOVABLE;
    d.remote = flags & DRIVE_REMOTE;
    d.write_protected = flags & DRIVE_WRITE_PROTECTED;
    if (m.bios && n < 2) {  // the diskette drive's own view, without a change
        m.bios->floppy[size_t(n)].present = true;
        m.bios->floppy[size_t(n)].inserted = !host_folder.empty();
    }
}

void dos_insert_diskette(machine& m, char letter, const std::string& host_folder) {
    dos_kernel& k = dos_of(m);
    int n = (letter & ~0x20) - 'A';
    if (n < 0 || n >= 26 || !k.drives[size_t(n)].present) return;
    dos_drive& d = k.drives[size_t(n)];
    d.host_root = host_folder;
    d.cwd.clear();
    d.used_clusters = -1;
    if (m.bios && n < 2) bios_floppy_insert(m, n, !host_folder.empty());
}

void dos_set_drive_size(machine& m, char letter, uint32_t size_kb) {
    int n = (letter & ~0x20) - 'A';
    if (n < 0 || n >= 26) return;
    dos_drive& d = dos_of(m).drives[size_t(n)];
    d.size_kb = std::min(size_kb, DOS_DRIVE_MAX_KB);
    d.used_clusters = -1;
}

void dos_set_write_protect(machine& m, char letter, bool on) {
    int n = (letter & ~0x20) - 'A';
    if (n >= 0 && n < 26) dos_of(m).drives[size_t(n)].write_protected = on;
}

void dos_set_master_env(machine& m, const std::string& name, const std::string& value) {
    auto& env = dos_of(m).master_env;
    for (auto it = env.begin(); it != env.end(); ++it) {
        if (it->first != name) continue;
        if (value.empty()) env.erase(it);
        else it->second = value;
        return;
    }
    if (!value.empty()) env.emplace_back(name, value);
}

std::string dos_get_master_env(machine& m, const std::string& name) {
    for (const auto& [n, v] : dos_of(m).master_env)
        if (n == name) return v;
    return {};
}

uint16_t dos_alloc_system_block(machine& m, uint16_t paragraphs) {
    uint16_t seg = 0, largest = 0;
    if (dos_mem_alloc(dos_of(m), paragraphs, DOS_SYSTEM_OWNER, seg, largest)) return 0;
    return seg;
}

std::string dos_host_path(machine& m, const std::string& dos_path) {
    resolved_path p;
    if (dos_resolve(dos_of(m), dos_path, resolve_for::read, false, p) || !p.exists) return {};
    return p.host_path;
}

far_addr dos_transfer_acquire(dos_kernel& k) {
    if (k.transfer_depth >= DOS_TRANSFER_SLOTS) return 0;
    uint16_t seg = uint16_t(DOS_TRANSFER_SEGMENT + k.transfer_depth * (DOS_TRANSFER_SLOT_BYTES / 16));
    ++k.transfer_depth;
    return make_far(seg, 0);
}

void dos_transfer_release(dos_kernel& k) {
    if (k.transfer_depth > 0) --k.transfer_depth;
}

namespace {

void console_put(dos_kernel& k, uint8_t ch) {
    if (ch == KEY_CR) k.console_column = 0;
    else if (ch == KEY_BACKSPACE) {
        if (k.console_column > 0) --k.console_column;
    } else if (ch >= 0x20) ++k.console_column;
    machine& m = *k.m;
    if (!m.video) {
        if (m.console_sink) m.console_sink(ch);
        return;
    }
    cpu_regs r;  // the BIOS teletype also feeds the console sink
    r.ax = uint16_t(0x0E00 | ch);
    r.bx = 0x0007;
    software_int(m, 0x10, r);
}

}  // namespace

void dos_console_out(dos_kernel& k, uint8_t ch) {
    if (ch != KEY_TAB) {
        console_put(k, ch);
        return;
    }
    // CON turns a TAB into blanks up to the next stop; the BIOS would draw its glyph.
    do console_put(k, ' ');
    while (k.console_column % CONSOLE_TAB_STOP != 0);
}

uint8_t dos_critical_error(dos_kernel& k, int drive, uint8_t code, bool writing) {
    if (k.critical_depth > 0) return 3;  // DOS fails a critical error raised inside the handler
    cpu_regs r;
    // AH: a disk error in the data area, fail/retry/ignore allowed, the write flag.
    r.set_ah(uint8_t(0x38 | 0x06 | (writing ? 0x01 : 0x00)));
    r.set_al(uint8_t(drive));
    r.di = code;
    r.bp = DOS_DEVICE_SEGMENT;
    r.si = 0;
    k.critical_return_code = -1;
    ++k.critical_depth;
    try {
        software_int(*k.m, 0x24, r);
    } catch (...) {
        --k.critical_depth;
        throw;
    }
    --k.critical_depth;
    uint8_t answer = r.al();
    if (k.critical_return_code >= 0) return 3;
    if (answer == 2) throw program_exit{0, 2, 0};
    return answer > 3 ? 3 : answer;
}

int dos_critical_failure(dos_kernel& k, int error) {
    int code = k.critical_return_code >= 0 ? k.critical_return_code : error;
    k.critical_return_code = -1;
    return code;
}

void dos_check_break(dos_kernel& k) {
    if (!k.break_pending) return;
    k.break_pending = false;
    // The word the keyboard BIOS stored for the break is this same break: left
    // in the buffer, it would stop the next program too.
    uint16_t word = 0;
    if (keyboard_peek(*k.m, word) && word == KEY_WORD_CTRL_BREAK) read_key_word(k);
    dos_console_out(k, '^');
    dos_console_out(k, 'C');
    dos_console_out(k, KEY_CR);
    dos_console_out(k, KEY_LF);
    if (k.processes.empty()) return;  // a driver's start-up: no program to end
    cpu_regs r;
    software_int(*k.m, 0x23, r);
    if (r.carry()) throw program_exit{0, 1, 0};
}

std::string dos_read_asciiz(const memory& mem, far_addr at, size_t max) {
    std::string s;
    for (size_t i = 0; i < max; ++i) {
        uint8_t c = mem.get8(far_add(at, uint32_t(i)));
        if (c == 0) break;
        s.push_back(char(c));
    }
    return s;
}

void dos_write_asciiz(memory& mem, far_addr at, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) mem.put8(far_add(at, uint32_t(i)), uint8_t(s[i]));
    mem.put8(far_add(at, uint32_t(s.size())), 0);
}

}  // namespace pc
