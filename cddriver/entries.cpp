// Native entries bound to one loaded copy: a real driver finds its data in its
// own segment; here each copy's entries are instantiated for its slot.
#include "cddriver/entries.h"

#include <utility>

#include "cddriver/requests.h"

namespace cddriver {

namespace {

// Keeps the driver records in a fixed array and gives each array position its own set of plain
// handler functions, because a handler receives only the registers and cannot be told which record
// to use. load_driver picks the position, resets the record there and places its strategy and
// interrupt handlers. The channel and INT 13h handlers are looked up later from the record's
// address.
struct copy_slots {
    std::array<driver, LOADED_COPIES> copies{};
    int next = 0;
};

copy_slots& slots() {
    static copy_slots s;
    return s;
}

template <int SLOT>
void strategy_isr(dos::regs& r) { strategy_entry(slots().copies[SLOT], r); }

template <int SLOT>
void interrupt_isr(dos::regs&) { dispatch_request(slots().copies[SLOT]); }

template <int SLOT, int CHANNEL>
void channel_isr(dos::regs& r) { irq_handler(slots().copies[SLOT], CHANNEL, r); }

template <int SLOT>
void int13_isr(dos::regs& r) { int13_hook(slots().copies[SLOT], r); }

struct slot_entries {
    dos::isr strategy;
    dos::isr interrupt;
    std::array<dos::isr, CHANNELS> channels;
    dos::isr int13;
};

template <int SLOT>
constexpr slot_entries entries_for() {
    return {strategy_isr<SLOT>, interrupt_isr<SLOT>,
            {channel_isr<SLOT, 0>, channel_isr<SLOT, 1>, channel_isr<SLOT, 2>, channel_isr<SLOT, 3>},
            int13_isr<SLOT>};
}

template <size_t... I>
constexpr std::array<slot_entries, sizeof...(I)> make_entries(std::index_sequence<I...>) {
    return {entries_for<int(I)>()...};
}

constexpr std::array<slot_entries, LOADED_COPIES> ENTRIES = make_entries(std::make_index_sequence<LOADED_COPIES>{});

// The subtraction only works on a record inside the array, as load_driver returns it; a copied
// driver would give a meaningless index into ENTRIES.
size_t slot_of(const driver& d) { return size_t(&d - slots().copies.data()); }

}  // namespace

driver& load_driver(const revision& rev, uint16_t segment) {
    copy_slots& s = slots();
    int slot = s.next;
    // Wraps from 7 to 0, so a ninth load resets slot 0 and references to the first copy then see
    // the new one.
    s.next = (s.next + 1) % LOADED_COPIES;
    driver& d = s.copies[size_t(slot)];
    reset_driver(d, rev, segment);
    write_device_header(d, ENTRIES[size_t(slot)].strategy, ENTRIES[size_t(slot)].interrupt);
    return d;
}

dos::isr channel_handler_entry(const driver& d, int channel) { return ENTRIES[slot_of(d)].channels[size_t(channel)]; }

dos::isr int13_hook_entry(const driver& d) { return ENTRIES[slot_of(d)].int13; }

}  // namespace cddriver
