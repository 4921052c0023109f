// The simulated PC: one record per machine, no file-scope state, so that two
// machines can live in one test process. Devices attach themselves to it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/memory.h"
#include "platform/core/natives.h"
#include "platform/core/ports.h"
#include "platform/realmode/cpu.h"

namespace pc {

// A device slot: created and destroyed by the device module's own attach function.
template <typename T>
struct slot_deleter {
    void (*destroy)(T*) = nullptr;
    void operator()(T* p) const {
        if (destroy) destroy(p);
    }
};

template <typename T>
using owned = std::unique_ptr<T, slot_deleter<T>>;

// Call where T is complete: the slot then deletes it without the machine knowing T.
template <typename T>
owned<T> make_owned(T* p) { return owned<T>(p, slot_deleter<T>{[](T* q) { delete q; }}); }

struct pic_pair;         // platform/core/pic.h
struct dma_controller;   // platform/chipset/dma.h
struct pit_timer;        // platform/chipset/pit.h
struct cmos_ram;         // platform/chipset/cmos.h
struct system_board;     // platform/chipset/sysboard.h
struct keyboard_state;   // platform/bios/keyboard.h
struct bios_state;       // platform/bios/bios.h
struct video_state;      // platform/bios/video.h
struct vga_adapter;      // platform/vga/vga.h
struct mouse_state;      // platform/bios/mouse.h
struct dos_kernel;       // platform/dos/kernel.h
struct ide_bus;          // platform/ide/ide.h
struct sound_card;       // platform/sound/card.h
struct isa_pnp_bus;      // platform/pnp/isapnp.h
struct pnp_services;     // platform/pnp/services.h
struct mscdex_state;     // platform/mscdex/mscdex.h
struct audio_mixer;      // platform/audio/mixer.h
struct device_chain;     // platform/dossys/drivers.h
struct command_processor_state;  // platform/dossys/command/command.h

// Cost of one port access or platform call in simulated time (about an ISA cycle).
constexpr sim_ns PLATFORM_CALL_COST_NS = 1000;

struct machine {
    machine();
    ~machine();
    machine(const machine&) = delete;
    machine& operator=(const machine&) = delete;

    // Core: declared first, destroyed last, since devices hold handles into them.
    memory mem;
    sim_clock clock;
    port_bus ports;
    native_table natives;
    bool interrupts_enabled = true;  // the CPU's IF
    int interrupt_depth = 0;         // > 0 while a hardware interrupt handler runs
    sim_ns host_start_ns = 0;        // host time at power-on, for the real clock

    // Host side: where console characters go (besides the text screen), and what
    // happens when a program waits for input that will never come.
    std::function<void(uint8_t ch)> console_sink;
    // Called when a program finds no key: blocking = it will wait for one (INT 16h
    // 00h, getch), else it only looks (kbhit). Returns false when no input will
    // come; a blocking wait then ends the run (machine_stop). Unset: none comes.
    std::function<bool(bool blocking)> input_starved;
    // Called at every poll point: an interactive display refreshes the screen,
    // takes host input and feeds the sound device from here. Unset: nothing.
    std::function<void()> host_tick;

    // Resident drivers from CONFIG.SYS: first, so that their code outlives every device.
    owned<device_chain> drivers;
    // Devices, attached by their modules (null when the machine has none).
    owned<pic_pair> pic;
    owned<dma_controller> dma;
    owned<pit_timer> pit;
    owned<cmos_ram> cmos;
    owned<system_board> sysboard;
    owned<keyboard_state> keyboard;
    owned<video_state> video;
    owned<vga_adapter> vga;
    owned<mouse_state> mouse;
    owned<bios_state> bios;
    owned<audio_mixer> audio;
    owned<ide_bus> ide;
    owned<isa_pnp_bus> isapnp;
    owned<sound_card> card;
    owned<pnp_services> pnp;
    owned<dos_kernel> dos;
    owned<mscdex_state> mscdex;
    owned<command_processor_state> shell;  // COMSPEC and the boot's batch files
    std::vector<std::shared_ptr<void>> extras;  // test devices and other odds
};

// --- time ------------------------------------------------------------------
// A platform call: costs a little simulated time, runs due events and delivers
// pending interrupts. Every port access and runtime service goes through it.
void platform_call(machine& m, sim_ns cost = PLATFORM_CALL_COST_NS);
// The poll point of a busy loop: under the fast clock, jumps to the next event;
// under the real clock, waits for the host clock to catch up.
void poll(machine& m);
// Lets simulated time pass (delay(), wait:SECONDS), events and interrupts included.
void run_for(machine& m, sim_ns duration);

// --- ports -----------------------------------------------------------------
uint8_t port_in(machine& m, uint16_t port);
void port_out(machine& m, uint16_t port, uint8_t value);
uint16_t port_inw(machine& m, uint16_t port);
void port_outw(machine& m, uint16_t port, uint16_t value);
// A string instruction on a word port (REP INSW / REP OUTSW): its word accesses
// in a row, events and interrupts between them included; words that change
// nothing but the data, with no event due, are moved at once.
void port_inw_block(machine& m, uint16_t port, uint16_t* words, size_t count);
void port_outw_block(machine& m, uint16_t port, const uint16_t* words, size_t count);

// --- interrupts and far calls ----------------------------------------------
far_addr get_vector(const machine& m, uint8_t n);
void set_vector(machine& m, uint8_t n, far_addr handler);
// Publishes a native handler and returns its far address.
far_addr publish_native(machine& m, native_fn fn, void* context);
// INT n through the vector table as it stands: hooks see and chain the call.
// A vector that points at no code returns as an IRET would.
void software_int(machine& m, uint8_t n, cpu_regs& regs);
// A far call to an entry point (driver strategy/interrupt, service entries).
void far_call(machine& m, far_addr entry, cpu_regs& regs);
// IRQ lines as device outputs, through the 8259 pair when one is attached.
void raise_irq(machine& m, int line);
void lower_irq(machine& m, int line);
// Delivers every interrupt the 8259 lets through while IF is set.
void deliver_interrupts(machine& m);

// --- the BIOS tick counter ---------------------------------------------------
uint32_t bios_ticks(const machine& m);

// --- the machine a running program sees ------------------------------------
// The DOS runtime and the native services find their machine here. Initial-exec
// and inline: the runtime asks on every port access, and a general-dynamic
// look-up across shared libraries would cost a call each time.
extern constinit thread_local machine* bound_machine __attribute__((tls_model("initial-exec")));
inline machine& current_machine() { return *bound_machine; }
inline machine* current_machine_or_null() { return bound_machine; }

// Binds a machine to the running thread for the scope's life.
class machine_scope {
public:
    explicit machine_scope(machine& m);
    ~machine_scope();
    machine_scope(const machine_scope&) = delete;
    machine_scope& operator=(const machine_scope&) = delete;

private:
    machine* previous_;
};

// --- ending things ----------------------------------------------------------
// Thrown by the platform only (never by the system's code): a far jump to the
// reset entry, and a run that cannot go on (a program waits for input that the
// key script no longer holds, a time bound passed).
struct machine_reboot {};
struct machine_stop {
    std::string reason;
};

}  // namespace pc
