// Environment, program execution and ending, and time.
#include <cstring>

#include "platform/dosrt/far_record.h"
#include "platform/dosrt/runtime_state.h"
#include "platform/realmode/dos_exec.h"

namespace dos {

using namespace detail;

namespace {

using pc::ENVIRONMENT_MAX;
using pc::EXEC_IN_PLACE;
using pc::EXEC_LOAD_AND_RUN;
using pc::TAIL_MAX;

struct environment {
    std::vector<std::string> vars;  // "NAME=value"
    std::string program;            // the path after the variables
};

// The environment block the program's PSP names.
uint16_t env_segment(uint16_t psp) { return uint16_t(peek_field(MK_FP(psp, 0), pc::PSP_ENVIRONMENT)); }

// Walks the strings until an empty one, leaving `at` just past the zero that ends the list. For
// the bytes "A=1", 0, 0, 1, 0, path, it is 4 after the variable and 5 after the empty string, so
// the count word is read at 5 and the path at 7.
environment read_env(uint16_t seg) {
    environment env;
    const pc::memory& mem = mach().mem;
    size_t at = 0;
    while (at < ENVIRONMENT_MAX) {
        std::string s = pc::dos_read_asciiz(mem, MK_FP(seg, uint16_t(at)), ENVIRONMENT_MAX - at);
        at += s.size() + 1;
        if (s.empty()) break;
        env.vars.push_back(std::move(s));
    }
    if (env.vars.empty() && at == 1) at = 2;  // an empty block is two zero bytes
    // The word counts the strings that follow the variables. When it is zero the program path
    // stays empty.
    if (mem.get16(MK_FP(seg, uint16_t(at))) >= 1) env.program = pc::dos_read_asciiz(mem, MK_FP(seg, uint16_t(at + 2)), 128);
    return env;
}

// Writes the block back, moving it to a larger block when it no longer fits.
bool write_env(uint16_t psp, const environment& env) {
    std::vector<uint8_t> block;
    for (const std::string& s : env.vars) {
        block.insert(block.end(), s.begin(), s.end());
        block.push_back(0);
    }
    // With no variables the loop above adds nothing. This zero and the first one below make the
    // two zero bytes that read_env expects of an empty block.
    if (env.vars.empty()) block.push_back(0);
    // The first zero ends the variable list; 1, 0 is the count word 1, low byte first, and the
    // program path follows it.
    block.insert(block.end(), {0, 1, 0});
    block.insert(block.end(), env.program.begin(), env.program.end());
    block.push_back(0);
    if (block.size() > ENVIRONMENT_MAX) return false;
    // Rounds up to whole 16-byte paragraphs: 32 bytes take 2, 33 take 3.
    uint16_t paragraphs = uint16_t((block.size() + 15) / 16);
    uint16_t seg = env_segment(psp);
    // When resizing fails, a new block is taken before the old one is freed, so a failed
    // allocation leaves the old environment in place. alloc_mem puts the new segment in `seg`, so
    // the old one is read again from the PSP, which must happen before the PSP is changed.
    if (resize_mem(seg, paragraphs) != 0) {
        if (alloc_mem(paragraphs, seg) != 0) return false;
        free_mem(env_segment(psp));
        poke_field(MK_FP(psp, 0), pc::PSP_ENVIRONMENT, seg);
    }
    far_write(MK_FP(seg, 0), block.data(), block.size());
    return true;
}

// Puts a blank before each argument, the first included, and quotes those that hold blanks: {"a",
// "b c"} becomes ` a "b c"`.
std::string join_tail(const std::vector<std::string>& args) {
    std::string tail;
    for (const std::string& a : args) {
        tail += ' ';
        tail += a.find_first_of(" \t") == std::string::npos ? a : "\"" + a + "\"";
    }
    return tail;
}

// INT 21h 4Bh with the path, the command tail and the parameter block in a transfer slot.
int exec_call(uint8_t mode, const char* path, const std::vector<std::string>& args) {
    std::string tail = join_tail(args);
    // Checked before the slot is filled, because the tail's length is stored in a single byte.
    if (tail.size() > TAIL_MAX) return -1;
    transfer t;
    if (!t.ok() || !t.put_string(0, path)) return -1;
    // put_string lets the path take 128 bytes by default, so the tail starts at 0x80, and the
    // parameter block stands behind both at 0x100.
    constexpr uint16_t TAIL_AT = 0x80, BLOCK_AT = 0x100;
    pokeb(t.at(TAIL_AT), uint8_t(tail.size()));
    far_write(t.at(TAIL_AT + 1), tail.data(), tail.size());
    // A carriage return closes the tail; the length byte does not count it.
    pokeb(t.at(uint16_t(TAIL_AT + 1 + tail.size())), 0x0D);
    // The block is cleared first, so the fields not set here are zero. A zero environment segment
    // makes DOS give the new program a copy of its parent's environment.
    far_fill(t.at(BLOCK_AT), 0, pc::EXEC_BLOCK_BYTES);
    poke_field(t.at(BLOCK_AT), pc::EXEC_TAIL, t.at(TAIL_AT));
    regs r;
    r.ax = uint16_t(0x4B00 | mode);
    r.ds = t.seg();
    r.dx = t.off();
    r.es = t.seg();
    r.bx = t.off(BLOCK_AT);
    if (int21(r)) return -1;
    // 4Dh fetches the return code of the program that just ended. AL holds the code; AH, the way
    // it ended, is not passed on.
    r = regs{};
    r.ax = 0x4D00;
    int21(r);
    return r.al();
}

}  // namespace

// Reads the environment block of the running program, or the master environment when there is no
// PSP. Names are compared exactly, case included.
const char* getenv(const char* name) {
    if (!name || !*name) return nullptr;
    pc::dos_kernel& k = kernel();
    uint16_t psp = runtime().psp;
    std::string found;
    bool present = false;
    if (psp) {
        // The "=" belongs to the comparison, so asking for PATH does not match "PATHS=...".
        std::string prefix = std::string(name) + "=";
        for (const std::string& v : read_env(env_segment(psp)).vars) {
            if (v.compare(0, prefix.size(), prefix) == 0) {
                found = v.substr(prefix.size());
                present = true;
                break;
            }
        }
    } else {
        for (const auto& [n, v] : k.master_env) {
            if (n == name) {
                found = v;
                present = true;
            }
        }
    }
    // The caller gets a pointer into this map, not into the local `found`. Map entries do not move
    // when others are added, and an unchanged value is not assigned again, so earlier pointers
    // keep working.
    auto& cache = runtime().env_cache;
    if (!present) return nullptr;
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.emplace(name, found).first;
    else if (it->second != found) it->second = found;
    return it->second.c_str();
}

// Fails with -1 when there is no "=" or nothing before it. Any old entry is erased and the new one
// goes to the end of the block.
int putenv(const char* name_equals_value) {
    const char* eq = name_equals_value ? std::strchr(name_equals_value, '=') : nullptr;
    if (!eq || eq == name_equals_value) return -1;
    std::string name(name_equals_value, eq);
    std::string value(eq + 1);
    uint16_t psp = runtime().psp;
    if (!psp) {
        pc::dos_set_master_env(mach(), name, value);
        return 0;
    }
    environment env = read_env(env_segment(psp));
    std::string prefix = name + "=";
    auto& vars = env.vars;
    vars.erase(std::remove_if(vars.begin(), vars.end(),
                              [&](const std::string& v) { return v.compare(0, prefix.size(), prefix) == 0; }),
               vars.end());
    if (!value.empty()) vars.push_back(prefix + value);  // "NAME=" removes the variable
    return write_env(psp, env) ? 0 : -1;
}

void exit(int code) {
    fflush(nullptr);
    regs r;
    // Only the low byte reaches DOS: 256 ends as 0 and -1 as 255.
    r.ax = uint16_t(0x4C00 | uint8_t(code));
    int21(r);
    throw pc::program_exit{uint8_t(code), 0, 0};  // a hook swallowed 4Ch: end all the same
}

// Gives the program's return code, 0 to 255, or -1 when it could not be started. The flush puts
// this program's buffered output into its files before the other program runs.
int spawn(const char* path, const std::vector<std::string>& args) {
    fflush(nullptr);
    return exec_call(EXEC_LOAD_AND_RUN, path, args);
}

int exec_in_place(const char* path, const std::vector<std::string>& args) {
    fflush(nullptr);
    exec_call(EXEC_IN_PLACE, path, args);  // returns only when the callee cannot run
    return -1;
}

int system(const char* command) {
    pc::dos_kernel& k = kernel();
    if (!k.command_processor || !command) return -1;
    fflush(nullptr);
    return k.command_processor(mach(), command);
}

int program_argc() {
    pc::dos_process* p = pc::dos_current_process(kernel());
    return p ? int(p->argv.size()) : 0;
}

// The path is read from the environment block at the first request and kept; while it is empty, a
// later call looks again.
const char* program_path() {
    pc::program_runtime& rt = runtime();
    if (rt.psp && rt.program_path.empty()) rt.program_path = read_env(env_segment(rt.psp)).program;
    return rt.program_path.c_str();
}

// Milliseconds of machine time since the current process started, or since the machine clock's
// zero when there is no process.
long clock() {
    pc::machine& m = mach();
    pc::dos_process* p = pc::dos_current_process(kernel());
    return long((m.clock.now - (p ? p->start_ns : 0)) / pc::NS_PER_MS);
}

void delay(unsigned ms) { pc::run_for(mach(), pc::sim_ns(ms) * pc::NS_PER_MS); }

uint32_t bios_ticks() { return pc::bios_ticks(mach()); }

date_time get_date_time() {
    date_time t;
    regs r;
    r.ax = 0x2A00;
    int21(r);
    // CX holds the whole year, not an offset from 1980: 1993 comes as 0x07C9.
    t.year = r.cx;
    t.month = r.dh();
    t.day = r.dl();
    r = regs{};
    r.ax = 0x2C00;
    int21(r);
    t.hour = r.ch();
    t.minute = r.cl();
    t.second = r.dh();
    t.hundredths = r.dl();
    return t;
}

}  // namespace dos
