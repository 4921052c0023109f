// Program loading and ending: a program file on a virtual disk is a host
// module; each run loads a private copy, so it starts with fresh globals.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/dos/internal.h"
#include "platform/dos/module_file.h"
#include "platform/realmode/dos_exec.h"

namespace pc {

namespace {

using program_entry = int (*)(int argc, char** argv);

// The host's module format begins with these four bytes; load_module tests them before the loader
// sees the file.
constexpr char ELF_MAGIC[4] = {0x7F, 'E', 'L', 'F'};

// Collects strings from the segment until an empty one ends the list or ENVIRONMENT_MAX bytes are
// passed, so a block without an end cannot run on. Segment 0 gives an empty environment.
std::vector<std::string> read_environment(const memory& mem, uint16_t seg) {
    std::vector<std::string> env;
    if (seg == 0) return env;
    size_t at = 0;
    while (at < ENVIRONMENT_MAX) {
        std::string s = dos_read_asciiz(mem, make_far(seg, uint16_t(at)), ENVIRONMENT_MAX - at);
        if (s.empty()) break;
        // Steps over the string and its closing zero.
        at += s.size() + 1;
        env.push_back(std::move(s));
    }
    return env;
}

// The environment a program's PSP names: a program may have moved it.
uint16_t environment_of(const memory& mem, uint16_t psp) {
    return uint16_t(get_field(mem, make_far(psp, 0), PSP_ENVIRONMENT));
}

std::vector<std::string> master_environment(const dos_kernel& k) {
    std::vector<std::string> env;
    for (const auto& [name, value] : k.master_env) env.push_back(name + "=" + value);
    return env;
}

// Builds an environment block owned by `owner`: strings, an empty one, 0001h, the path.
int make_environment(dos_kernel& k, const std::vector<std::string>& env, const std::string& path, uint16_t owner,
                     uint16_t& seg) {
    std::vector<uint8_t> block;
    for (const std::string& s : env) {
        block.insert(block.end(), s.begin(), s.end());
        block.push_back(0);
    }
    // With no strings the list must still show two zeros before the count word: this one stands
    // for the string terminator the loop did not write.
    if (env.empty()) block.push_back(0);
    block.push_back(0);
    // The count word 0001h, low byte first, tells that one string, the program's path, follows.
    block.push_back(1);
    block.push_back(0);
    block.insert(block.end(), path.begin(), path.end());
    block.push_back(0);
    if (block.size() > ENVIRONMENT_MAX) return DOSERR_BAD_ENVIRONMENT;
    uint16_t largest = 0;
    // Rounds up to 16-byte paragraphs. "A=1" with the path "C:\X.EXE" makes 4 + 1 + 2 + 9 = 16
    // bytes, one paragraph; one byte more would take two.
    if (int err = dos_mem_alloc(k, uint16_t((block.size() + 15) / 16), owner, seg, largest)) return err;
    k.m->mem.write_block(make_far(seg, 0), block);
    return DOS_OK;
}

// Splits at blanks and tabs outside quotes. Quotes are removed and may sit inside a word, so a "b
// c"d gives a and b cd. An unclosed quote runs to the end, and "" yields an empty argument.
std::vector<std::string> split_tail(const std::string& tail) {
    std::vector<std::string> args;
    size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
        if (i >= tail.size()) break;
        std::string arg;
        bool quoted = false;
        for (; i < tail.size() && (quoted || (tail[i] != ' ' && tail[i] != '\t')); ++i) {
            if (tail[i] == '"') quoted = !quoted;
            else arg.push_back(tail[i]);
        }
        args.push_back(arg);
    }
    return args;
}

// Builds a tail that split_tail can take apart again: an argument with a blank or tab is put in
// quotes, so a and b c become a "b c".
std::string join_tail(const std::vector<std::string>& args) {
    std::string tail;
    for (const std::string& a : args) {
        if (!tail.empty()) tail += ' ';
        tail += a.find_first_of(" \t") == std::string::npos ? a : "\"" + a + "\"";
    }
    return tail;
}

// Loads a private copy of the program file; 0 or the DOS error.
int load_module(dos_kernel& k, const std::string& host_path, size_t& index) {
    char magic[4] = {};
    int fd = ::open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return DOSERR_FILE_NOT_FOUND;
    ssize_t got = ::read(fd, magic, sizeof magic);
    ::close(fd);
    // A file shorter than four bytes fails here too.
    if (got != 4 || std::memcmp(magic, ELF_MAGIC, 4) != 0) return DOSERR_BAD_FORMAT;

    void* h = load_kit_module(host_path);
    if (!h || !::dlsym(h, "kit_program_entry")) {
        // A module without the entry point is no program; its handle is closed because k.modules
        // does not take it over.
        if (h) ::dlclose(h);
        return DOSERR_BAD_FORMAT;
    }
    // From here k.modules owns the handle, until dos_unload_modules. Callers keep the index, which
    // stays right when the vector grows and moves its elements.
    k.modules.push_back({h});
    index = k.modules.size() - 1;
    return DOS_OK;
}

// Finds and loads a program by DOS path; the full DOS path comes back in `full`.
int find_and_load(dos_kernel& k, const std::string& dos_path, size_t& index, std::string& full) {
    resolved_path p;
    if (int err = dos_resolve(k, dos_path, resolve_for::read, false, p)) return err;
    if (!p.exists || p.is_dir) return DOSERR_FILE_NOT_FOUND;
    full = dos_path_text(p.drive, p.parts);
    return load_module(k, p.host_path, index);
}

// Creates the PSP and environment and makes the program the running one.
int start_process(dos_kernel& k, const std::string& path, const std::string& tail,
                  const std::vector<std::string>& env) {
    machine& m = *k.m;
    // Tested before any allocation, so there is nothing to undo.
    if (tail.size() > TAIL_MAX) return DOSERR_BAD_ENVIRONMENT;
    uint16_t psp = 0, largest = 0;
    // The program's owner number is the segment of this very block, not known until it is
    // allocated. The system owns it meanwhile, and the owner is changed once the environment has
    // been made as well.
    if (int err = dos_mem_alloc(k, PSP_PARAGRAPHS, DOS_SYSTEM_OWNER, psp, largest)) return err;
    uint16_t env_seg = 0;
    if (int err = make_environment(k, env, path, psp, env_seg)) {
        // make_environment got no block or refused the strings, so the PSP's block is all there is
        // to give back.
        dos_mem_free(k, psp);
        return err;
    }
    dos_mem_set_owner(k, psp, psp);  // the PSP's own block belongs to the program

    far_addr a = make_far(psp, 0);
    m.mem.fill(a, 0, PSP_PARAGRAPHS * 16);
    // Stored low byte first, this is CD 20, the instruction INT 20h at the start of a PSP.
    set_field(m.mem, a, PSP_INT20, 0x20CD);
    set_field(m.mem, a, PSP_MEMORY_TOP, k.arena_end);
    // The three vectors are saved in the PSP itself; end_process puts them back from there, so the
    // program may change them freely while it runs.
    set_field(m.mem, a, PSP_TERMINATE, get_vector(m, 0x22));
    set_field(m.mem, a, PSP_BREAK, get_vector(m, 0x23));
    set_field(m.mem, a, PSP_CRITICAL, get_vector(m, 0x24));
    // Read before the new process is pushed below, while the launching program is still the
    // current one.
    const dos_process* parent = dos_current_process(k);
    set_field(m.mem, a, PSP_PARENT, parent ? parent->psp : 0);
    set_field(m.mem, a, PSP_ENVIRONMENT, env_seg);
    set_field(m.mem, a, PSP_TAIL_LENGTH, uint32_t(tail.size()));
    for (size_t i = 0; i < tail.size(); ++i) m.mem.put8(far_add(a, uint32_t(PSP_TAIL + i)), uint8_t(tail[i]));
    // The tail ends with a carriage return, which its length does not count.
    m.mem.put8(far_add(a, uint32_t(PSP_TAIL + tail.size())), 0x0D);

    dos_process p;
    p.psp = psp;
    p.path = path;
    p.argv.push_back(path);
    for (std::string& arg : split_tail(tail)) p.argv.push_back(std::move(arg));
    // The default DTA lies over the command tail at offset 80h, so the first search overwrites the
    // tail. argv holds its own copies.
    p.dta = make_far(psp, 0x80);
    p.start_ns = m.clock.now;
    // A program can leave by an exception out of nested interrupts or transfers. These saved
    // depths let end_process return to the state of the launch.
    p.saved_interrupts_enabled = m.interrupts_enabled;
    p.saved_interrupt_depth = m.interrupt_depth;
    p.saved_transfer_depth = k.transfer_depth;
    p.saved_critical_depth = k.critical_depth;
    k.processes.push_back(std::move(p));
    // Done once per kernel, after the first program has its memory; a negative setting turns it
    // off.
    if (k.settings.leave_free_paragraphs >= 0 && !k.leave_free_done) {
        k.leave_free_done = true;
        dos_mem_leave_free(k, uint16_t(k.settings.leave_free_paragraphs));
    }
    return DOS_OK;
}

// Ends the innermost process, so there must be one. The PSP is read before its memory is released,
// and the process is popped last, because p refers into the vector.
void end_process(dos_kernel& k, const program_exit& how) {
    machine& m = *k.m;
    dos_process& p = k.processes.back();
    bool resident = how.type == 3;
    // Runs while the process is still listed and its memory and files are still its own.
    if (p.runtime && k.program_runtime_end) k.program_runtime_end(k, p, resident);
    far_addr a = make_far(p.psp, 0);
    set_vector(m, 0x22, get_field(m.mem, a, PSP_TERMINATE));
    set_vector(m, 0x23, get_field(m.mem, a, PSP_BREAK));
    set_vector(m, 0x24, get_field(m.mem, a, PSP_CRITICAL));
    if (resident) {
        uint16_t largest = 0;
        // A resident program keeps its open files and its other blocks; only the PSP's block is
        // resized, to no less than 6 paragraphs (96 bytes).
        dos_mem_resize(k, p.psp, std::max<uint16_t>(how.keep_paragraphs, 6), largest);
    } else {
        dos_close_owned_files(k, p.psp);
        dos_mem_free_owned(k, p.psp);
    }
    m.interrupts_enabled = p.saved_interrupts_enabled;
    m.interrupt_depth = p.saved_interrupt_depth;
    k.transfer_depth = p.saved_transfer_depth;
    k.critical_depth = p.saved_critical_depth;
    // Kept for 4Dh, which the parent may call after the program has ended.
    k.last_exit_code = how.code;
    k.last_exit_type = how.type;
    k.processes.pop_back();
}

// Runs a loaded program to its end; a program that execs another in its place
// is followed by that one, and the last one's exit code is the run's.
int run_program(dos_kernel& k, size_t module, std::string path, std::string tail, std::vector<std::string> env) {
    for (;;) {
        // DOS errors come back negated, so they cannot be mixed up with exit codes, which are 0 to
        // 255.
        if (int err = start_process(k, path, tail, env)) return -err;
        auto entry = reinterpret_cast<program_entry>(::dlsym(k.modules[module].handle, "kit_program_entry"));
        // A copy of the strings: the program may write into its arguments, and a child it starts
        // can make k.processes move its elements.
        std::vector<std::string> args = k.processes.back().argv;
        std::vector<char*> argv;
        for (std::string& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        program_exit how;
        try {
            // The return value is cut to a byte, as in AL: -1 becomes 255 and 256 becomes 0.
            how.code = uint8_t(entry(int(args.size()), argv.data()));
        } catch (const program_exit& e) {
            how = e;
        } catch (const program_replace& next) {
            // Must come before end_process, which frees the block the strings are read from.
            env = read_environment(k.m->mem, environment_of(k.m->mem, k.processes.back().psp));
            // The replaced program counts as a normal exit. Its successor was loaded by svc_exec
            // before the throw, so a missing or bad file was reported while the old program could
            // still go on.
            end_process(k, program_exit{});
            module = next.module;
            path = next.path;
            tail = join_tail(next.args);
            continue;
        } catch (...) {
            // Any other exception still ends the process, so the process list and the saved depths
            // are right for whoever catches it.
            end_process(k, program_exit{});
            throw;
        }
        end_process(k, how);
        return how.code;
    }
}

}  // namespace

// Unmaps the code of every program run so far, including resident ones, so no handler from these
// modules may be called afterwards.
void dos_unload_modules(dos_kernel& k) {
    for (loaded_module& mod : k.modules) {
        if (mod.handle) ::dlclose(mod.handle);
    }
    k.modules.clear();
}

int svc_exec(dos_kernel& k, cpu_regs& r) {  // 4Bh
    uint8_t mode = r.al();
    if (mode != EXEC_LOAD_AND_RUN && mode != EXEC_IN_PLACE) return DOSERR_INVALID_FUNCTION;
    memory& mem = k.m->mem;
    std::string dos_path = dos_read_asciiz(mem, make_far(r.ds, r.dx), DOS_PATH_MAX + 1);
    far_addr block = make_far(r.es, r.bx);
    far_addr tail_at = get_field(mem, block, EXEC_TAIL);
    // The count byte comes from the caller's memory; it is cut to what a PSP can hold.
    uint8_t tail_len = std::min<uint8_t>(mem.get8(tail_at), TAIL_MAX);
    std::string tail;
    for (uint8_t i = 0; i < tail_len; ++i) tail.push_back(char(mem.get8(far_add(tail_at, 1u + i))));
    while (!tail.empty() && tail.front() == ' ') tail.erase(tail.begin());

    size_t module = 0;
    std::string full;
    if (int err = find_and_load(k, dos_path, module, full)) return err;
    // Unwinds the calling program up to the catch in run_program, which starts the new module in
    // the same loop. This service therefore does not return to its caller.
    if (mode == EXEC_IN_PLACE) throw program_replace{module, full, split_tail(tail)};

    uint16_t env_seg = uint16_t(get_field(mem, block, EXEC_ENVIRONMENT));
    const dos_process* parent = dos_current_process(k);
    // Segment 0 in the parameter block means a copy of the parent's environment; without a parent
    // the master environment serves.
    if (env_seg == 0 && parent) env_seg = environment_of(mem, parent->psp);
    std::vector<std::string> env = env_seg ? read_environment(mem, env_seg) : master_environment(k);
    int code = run_program(k, module, full, tail, env);
    // A negative code is a start error, made positive again for the caller. The child's own exit
    // code is fetched with 4Dh.
    if (code < 0) return -code;
    return DOS_OK;
}

// Thrown rather than returned, so the program's own C++ frames are unwound on the way to
// run_program.
int svc_terminate(dos_kernel&, cpu_regs& r) { throw program_exit{r.al(), 0, 0}; }  // 4Ch

// Type 3 makes end_process keep the memory; DX is the number of paragraphs to keep.
int svc_keep(dos_kernel&, cpu_regs& r) { throw program_exit{r.al(), 3, r.dx}; }  // 31h

int svc_return_code(dos_kernel& k, cpu_regs& r) {  // 4Dh
    r.set_al(k.last_exit_code);
    r.set_ah(k.last_exit_type);
    return DOS_OK;
}

int svc_get_psp(dos_kernel& k, cpu_regs& r) {  // 51h, 62h
    const dos_process* p = dos_current_process(k);
    // Answers 0 when no program is running.
    r.bx = p ? p->psp : 0;
    return DOS_OK;
}

// The host's way to run a program: returns its exit code, 0 to 255, or -1 for any failure to find,
// load or start it.
int dos_run_program(machine& m, const std::string& dos_path, const std::vector<std::string>& args) {
    dos_kernel& k = dos_of(m);
    size_t module = 0;
    std::string full;
    if (find_and_load(k, dos_path, module, full)) return -1;
    std::string tail = join_tail(args);
    if (tail.size() > TAIL_MAX) return -1;
    // Started from within a running program, the child gets that program's environment; otherwise
    // the master one.
    std::vector<std::string> env = k.processes.empty()
                                       ? master_environment(k)
                                       : read_environment(m.mem, environment_of(m.mem, k.processes.back().psp));
    int code = run_program(k, module, full, tail, env);
    return code < 0 ? -1 : code;
}

// Sets up a process without loading or running a module, for code that acts as the program itself.
// dos_leave_program is its counterpart.
void dos_enter_program(machine& m, const std::string& dos_path, const std::vector<std::string>& args) {
    dos_kernel& k = dos_of(m);
    start_process(k, dos_path, join_tail(args), master_environment(k));
}

void dos_leave_program(machine& m) {
    dos_kernel& k = dos_of(m);
    // Ends the innermost process as a normal exit with code 0; with none running it does nothing.
    if (!k.processes.empty()) end_process(k, program_exit{});
}

}  // namespace pc
