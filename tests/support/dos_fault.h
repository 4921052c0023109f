// INT 21h hooked in front of DOS for a test: each call goes to `fails` first,
// which answers the DOS error the call is to fail with, or 0 to pass it on.
#pragma once
#include <functional>
#include <utility>

#include "platform/core/machine.h"

namespace kit_test {

struct dos_fault {
    pc::machine& m;
    std::function<int(const pc::cpu_regs&)> fails;
    pc::far_addr previous = 0;

    dos_fault(pc::machine& machine, std::function<int(const pc::cpu_regs&)> f) : m(machine), fails(std::move(f)) {
        previous = pc::get_vector(m, 0x21);
        pc::set_vector(m, 0x21, pc::publish_native(m, &hook, this));
    }
    ~dos_fault() { pc::set_vector(m, 0x21, previous); }
    dos_fault(const dos_fault&) = delete;
    dos_fault& operator=(const dos_fault&) = delete;

    static void hook(void* ctx, pc::cpu_regs& r) {
        dos_fault& d = *static_cast<dos_fault*>(ctx);
        if (int error = d.fails(r)) {
            r.ax = uint16_t(error);
            r.set_carry(true);
            return;
        }
        pc::far_call(d.m, d.previous, r);
    }
};

}  // namespace kit_test
