// The runtime's machine access: ports, interrupts, far memory, DOS memory
// blocks, and the start and end of a program's runtime state.
#include <cstring>

#include "platform/dosrt/runtime.h"
#include "platform/dosrt/runtime_state.h"

namespace dos::detail {

// Carries the program-facing runtime calls to the simulated machine: port, memory and vector calls
// go straight to it, while the memory block calls fill a fresh register set and issue INT 21h
// through int21. Per-program state hangs off the current DOS process; runtime() creates it on
// first use and dosrt_program_end winds up its streams. The transfer object holds a slot of DOS
// memory for as long as it lives, so calls that pass data to DOS keep one in scope.
pc::dos_kernel& kernel() { return pc::dos_of(mach()); }

// Looks up the current process on each call, so the reference belongs to that process and should
// not be kept across a switch to another. The end hook is stored before any state exists that
// would need winding up.
pc::program_runtime& runtime() {
    pc::dos_kernel& k = kernel();
    k.program_runtime_end = &pc::dosrt_program_end;
    if (pc::dos_process* p = pc::dos_current_process(k)) {
        if (!p->runtime) pc::dosrt_program_start(k, *p);
        return *p->runtime;
    }
    // With no current process, callers share one runtime. A temporary process goes through the
    // normal start routine, and the copied pointer keeps its runtime alive afterwards.
    if (!k.system_runtime) {
        pc::dos_process none;
        pc::dosrt_program_start(k, none);
        k.system_runtime = none.runtime;
    }
    return *k.system_runtime;
}

// Returns 0 or the DOS error. Carry is cleared first, so a function that leaves it alone reads as
// success, and a failure with AX 0 becomes 1 so that it cannot pass for success.
int int21(regs& r) {
    r.set_carry(false);
    pc::software_int(mach(), 0x21, r);
    return r.carry() ? (r.ax ? r.ax : 1) : 0;
}

transfer::transfer() : at_(pc::dos_transfer_acquire(kernel())) {}

// A slot that was never obtained must not be released, hence the test.
transfer::~transfer() {
    if (at_) pc::dos_transfer_release(kernel());
}

// Copies the terminating zero too, so max counts it: with max 128 the longest string accepted has
// 127 characters. Nothing is written on refusal.
bool transfer::put_string(uint16_t offset, const char* s, size_t max) {
    size_t n = std::strlen(s);
    if (!at_ || n >= max) return false;
    mach().mem.write_block(at(offset), std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s), n + 1));
    return true;
}

namespace {

// One native function serves all program handlers; the handler itself travels as the context
// pointer and is cast back here.
void program_handler(void* context, pc::cpu_regs& r) { reinterpret_cast<isr>(context)(r); }

void* context_of(isr handler) { return reinterpret_cast<void*>(handler); }

}  // namespace

}  // namespace dos::detail

namespace pc {

void dosrt_program_start(dos_kernel&, dos_process& p) {
    p.runtime = std::make_shared<program_runtime>();
    p.runtime->psp = p.psp;  // as DOS hands it to a program in DS and ES at its entry
    for (dos::FILE* f : {&p.runtime->std_out, &p.runtime->std_err}) {
        f->can_write = true;
        f->unbuffered = true;
    }
    p.runtime->std_out.handle = 1;
    p.runtime->std_err.handle = 2;
}

void dosrt_program_end(dos_kernel& k, dos_process& p, bool resident) {
    if (!p.runtime) return;
    machine_scope scope(*k.m);
    // fclose removes its stream from the list, so the loop runs over a copy of the pointers. A
    // resident program keeps its streams open and only has them flushed.
    std::vector<dos::FILE*> open;
    for (auto& f : p.runtime->streams) open.push_back(f.get());
    for (dos::FILE* f : open) {
        if (resident) dos::fflush(f);
        else dos::fclose(f);  // takes it out of the stream list
    }
}

}  // namespace pc

namespace dos {

using namespace detail;

uint8_t inp(uint16_t port) { return pc::port_in(mach(), port); }
void outp(uint16_t port, uint8_t value) { pc::port_out(mach(), port, value); }
uint16_t inpw(uint16_t port) { return pc::port_inw(mach(), port); }
void outpw(uint16_t port, uint16_t value) { pc::port_outw(mach(), port, value); }
void insw(uint16_t port, uint16_t* words, size_t count) { pc::port_inw_block(mach(), port, words, count); }
void outsw(uint16_t port, const uint16_t* words, size_t count) { pc::port_outw_block(mach(), port, words, count); }

void disable() { mach().interrupts_enabled = false; }

void enable() {
    pc::machine& m = mach();
    m.interrupts_enabled = true;
    // Interrupts held back while the flag was off are delivered here, so handlers may run before
    // enable() returns.
    pc::deliver_interrupts(m);
}

bool interrupts_enabled() { return mach().interrupts_enabled; }

void idle() { pc::poll(mach()); }

void int86(uint8_t n, regs& r) { pc::software_int(mach(), n, r); }
far_addr getvect(uint8_t n) { return pc::get_vector(mach(), n); }
void setvect(uint8_t n, isr handler) { pc::set_vector(mach(), n, entry_address(handler)); }
void setvect_addr(uint8_t n, far_addr handler) { pc::set_vector(mach(), n, handler); }

far_addr entry_address(isr handler) {
    return pc::publish_native(mach(), &program_handler, context_of(handler));
}

void place_entry(far_addr at, isr handler) { mach().natives.place(at, &program_handler, context_of(handler)); }

void far_call(far_addr entry, regs& r) { pc::far_call(mach(), entry, r); }
void chain_intr(far_addr previous, regs& r) { pc::far_call(mach(), previous, r); }

void reboot() {
    regs r;
    pc::far_call(mach(), pc::RESET_ENTRY, r);
    // Leaves through every caller even if the reset entry returns, which keeps the noreturn
    // promise.
    throw pc::machine_reboot{};
}

void hardretn(int code) {
    pc::dos_kernel& k = kernel();
    // Outside a critical-error handler the depth is 0 and the call does nothing.
    if (k.critical_depth > 0) k.critical_return_code = code;
}

uint8_t peekb(far_addr a) { return mach().mem.get8(a); }
uint16_t peek(far_addr a) { return mach().mem.get16(a); }
uint32_t peekl(far_addr a) { return mach().mem.get32(a); }
void pokeb(far_addr a, uint8_t v) { mach().mem.put8(a, v); }
void poke(far_addr a, uint16_t v) { mach().mem.put16(a, v); }
void pokel(far_addr a, uint32_t v) { mach().mem.put32(a, v); }

void far_read(far_addr from, void* to, size_t n) {
    mach().mem.read_block(from, std::span<uint8_t>(static_cast<uint8_t*>(to), n));
}

void far_write(far_addr to, const void* from, size_t n) {
    mach().mem.write_block(to, std::span<const uint8_t>(static_cast<const uint8_t*>(from), n));
}

void far_fill(far_addr to, uint8_t v, size_t n) { mach().mem.fill(to, v, n); }

int alloc_mem(uint16_t paragraphs, uint16_t& segment, uint16_t* largest) {
    regs r;
    r.ax = 0x4800;
    r.bx = paragraphs;
    int err = int21(r);
    if (err) {
        // On failure BX holds the largest block available, and segment keeps its old value.
        if (largest) *largest = r.bx;
        return err;
    }
    segment = r.ax;
    return 0;
}

int free_mem(uint16_t segment) {
    regs r;
    r.ax = 0x4900;
    r.es = segment;
    return int21(r);
}

int resize_mem(uint16_t segment, uint16_t paragraphs, uint16_t* largest) {
    regs r;
    r.ax = 0x4A00;
    r.es = segment;
    r.bx = paragraphs;
    int err = int21(r);
    if (err && largest) *largest = r.bx;
    return err;
}

uint16_t largest_free_block() {
    regs r;
    r.ax = 0x4800;
    r.bx = 0xFFFF;
    if (int21(r) == 0) {  // a whole 1 MB block cannot exist; give it back all the same
        free_mem(r.ax);
        return 0xFFFF;
    }
    return r.bx;
}

// Rounds up to whole paragraphs: 17 bytes give (17 + 15) / 16 = 2. The limit FFFF0h gives FFFFh
// paragraphs, the most BX can carry; one byte more would give 10000h and wrap to 0.
far_addr far_malloc(uint32_t bytes) {
    if (bytes == 0 || bytes > 0xFFFF0) return 0;
    uint16_t seg = 0;
    if (alloc_mem(uint16_t((bytes + 15) / 16), seg)) return 0;
    return MK_FP(seg, 0);
}

void far_free(far_addr block) {
    // Only the segment is used, so the address must be one far_malloc returned, whose offset is 0.
    // A zero address is ignored.
    if (block) free_mem(FP_SEG(block));
}

}  // namespace dos
