/*
 * Reads the card's devices from the Plug and Play configuration manager and works out where their
 * ports, IRQs and DMA channels could go. current_devices keeps what the manager reported and
 * proposed_devices what is wanted; read_pnp_devices fills both, after which the set, assign and
 * release functions change only the proposal. An assign function tries its candidates in order of
 * preference against the manager and the proposal, and does nothing for a device that already has
 * a state. pnp_startup ties this together and reports whether the proposal differs; it does not
 * send it to the manager.
 */
#include "setup/pnp_client.h"

#include "platform/dosrt/dos.h"
#include "platform/dosrt/far_record.h"
#include "platform/realmode/ide_channels.h"

namespace setup {

pnp_device_table current_devices;
pnp_device_table proposed_devices;
// Zero until a manager has been found; the functions that need one then look for it themselves.
pc::far_addr cm_entry = 0;

namespace {

constexpr uint16_t CM_LOOKUP_ID = 0x0034;

// Device-information record (what function 1 fills).
constexpr pc::field DI_FLAGS{"flags", 0x10, 2};
constexpr pc::field DI_LOGICAL_DEVICE{"logical_device", 0x15, 1};
constexpr pc::field DI_IO_COUNT{"io_count", 0x74, 2};
constexpr uint16_t DI_IO_BASES = 0x76;
constexpr uint16_t DI_IO_LENGTHS = 0x9E;
constexpr pc::field DI_IRQ_COUNT{"irq_count", 0xC6, 2};
constexpr uint16_t DI_IRQS = 0xC8;
constexpr pc::field DI_DMA_COUNT{"dma_count", 0xD6, 2};
constexpr uint16_t DI_DMAS = 0xD8;

// Conflict query (function 4).
constexpr pc::field CQ_ONE{"one", 0x00, 4};
constexpr pc::field CQ_TYPE{"type", 0x04, 4};
constexpr pc::field CQ_ONE_AGAIN{"one_again", 0x08, 4};
constexpr pc::field CQ_FIRST{"first", 0x0C, 4};
constexpr pc::field CQ_LAST{"last", 0x10, 4};
constexpr pc::field CQ_COUNT{"count", 0x14, 4};
constexpr uint32_t CONFLICT_QUERY_BYTES = 24;
enum cq_type : uint32_t { CQ_IO = 1, CQ_IRQ = 2, CQ_DMA = 4 };

constexpr uint8_t NODE_CONFIGURED = 3;
constexpr uint16_t ISA_PORT_MASK = 0x03FF;
constexpr uint16_t CONTROL_ALIAS = 0x0C00;  // the control block answers at base OR 0C00h

bool valid_device(int d) { return d >= 0 && d < PNP_DEVICES; }

bool have_manager() {
    // The first success also fills both device tables, so a caller may use them right after this
    // returns true. Without a manager the search is repeated at each call.
    if (cm_entry == 0) find_config_manager();
    return cm_entry != 0;
}

uint16_t cm_call(uint16_t function, uint16_t bx, pc::far_addr buffer, uint16_t* bx_out = nullptr) {
    return call_config_manager(cm_entry, function, bx, buffer, bx_out);
}

int conflict_query(uint32_t type, uint32_t first, uint32_t last, uint32_t count) {
    // No manager or no memory gives -1. The callers test for 0, so a query that could not be made
    // counts as a conflict.
    if (!have_manager()) return -1;
    pc::far_addr q = dos::far_malloc(CONFLICT_QUERY_BYTES);
    if (q == 0) return -1;
    dos::poke_field(q, CQ_ONE, 1);
    dos::poke_field(q, CQ_TYPE, type);
    dos::poke_field(q, CQ_ONE_AGAIN, 1);
    dos::poke_field(q, CQ_FIRST, first);
    dos::poke_field(q, CQ_LAST, last);
    dos::poke_field(q, CQ_COUNT, count);
    int result = cm_call(CM_CONFLICT, 0, q);
    dos::far_free(q);
    return result;
}

// FFh becomes -1, while IRQ 10 stays 10.
int widened(uint8_t v) { return int(int8_t(v)); }

void clear_device(pnp_device_resources& r) {
    r.io_base = {PNP_NO_IO, PNP_NO_IO, PNP_NO_IO};
    r.io_length = {};
    r.irq = PNP_NONE;
    r.dma = {PNP_NONE, PNP_NONE};
    // State 0 means not placed, which is what makes an assign function start its search. `present`
    // is left alone, since a device that gives up its resources is still on the card.
    r.state = 0;
}

// The card decodes ten address bits, so 530h and 130h are one range: both
// sides are compared in that decode, a range running past 3FFh wrapping to 0.
bool overlaps(uint16_t other_base, uint8_t other_length, uint16_t base, uint16_t length) {
    // A length of zero marks an unused slot, which must not block any address.
    if (other_length == 0 || length == 0) return false;
    uint16_t other = other_base & ISA_PORT_MASK, asked = base & ISA_PORT_MASK;
    // Two ranges meet when either start lies inside the other, measured round the 1024 ports. For
    // 3F8h with length 10h against 000h with length 8, the distance from the first to the second
    // is 8, below 10h, so they overlap.
    return uint16_t((other - asked) & ISA_PORT_MASK) < length || uint16_t((asked - other) & ISA_PORT_MASK) < other_length;
}

// Looks through the device being placed too, so its own ranges cannot be laid over each other.
bool overlaps_card(const pnp_device_table& t, uint16_t base, uint16_t length) {
    for (const auto& d : t)
        for (int n = 0; n < 3; ++n)
            if (overlaps(d.io_base[size_t(n)], d.io_length[size_t(n)], base, length)) return true;
    return false;
}

bool card_has_irq(const pnp_device_table& t, uint8_t irq) {
    for (const auto& d : t)
        if (d.irq == irq) return true;
    return false;
}

bool card_has_dma(const pnp_device_table& t, uint8_t channel) {
    for (const auto& d : t)
        if (d.dma[0] == channel || d.dma[1] == channel) return true;
    return false;
}

// The start state of a device from what the manager reports.
uint8_t state_from_current(int d, const pnp_device_resources& r) {
    // The numbers are those the assign functions return: 1 for the preferred placement, higher for
    // a fallback. A device the manager has configured thus counts as already assigned.
    switch (d) {
    case PNP_AUDIO:
        // State 1 needs a single DMA channel, an IRQ other than 9 and 11, and the third range at
        // 380h; assign_audio tries to improve on state 2.
        return r.dma[1] == PNP_NONE && r.irq != 9 && r.irq != 11 && r.io_base[2] == 0x380 ? 1 : 2;
    case PNP_GAMEPORT: return r.io_base[0] == 0x200 ? 1 : 2;
    case PNP_MPU401: return 1;
    case PNP_IDE_CDROM:
        return r.io_base[0] == pc::CARD_CDROM_CONTROL_PORT && r.io_base[1] == pc::CARD_CDROM_COMMAND_PORT ? 1 : 2;
    case PNP_MODEM:
        if (r.io_base[0] == 0x3E8 || r.io_base[0] == 0x3F8) return 1;
        if (r.io_base[0] == 0x2E8 || r.io_base[0] == 0x2F8) return 2;
        return 3;
    default: return r.irq == PNP_NONE ? 1 : 2;
    }
}

// First free base of `list` for range n of device d, written to the proposed table.
template <size_t N>
bool place_range(int d, int n, const uint16_t (&list)[N], uint8_t length) {
    for (uint16_t base : list) {
        if (io_range_taken(d, n, base, length) == 0) {
            // Written at once, so the checks for later ranges and devices see this one as taken.
            set_device_io(d, n, base, length);
            return true;
        }
    }
    return false;
}

bool place_range_stepped(int d, int n, uint16_t first, uint16_t last, uint16_t step, uint8_t length) {
    // The counter is 32 bits wide so that adding the step cannot wrap past FFFFh and keep the loop
    // running.
    for (uint32_t base = first; base <= last; base += step) {
        if (io_range_taken(d, n, uint16_t(base), length) == 0) {
            set_device_io(d, n, uint16_t(base), length);
            return true;
        }
    }
    return false;
}

template <size_t N>
bool place_irq(int d, const uint8_t (&list)[N]) {
    for (uint8_t irq : list) {
        if (irq_taken(d, 0, irq) == 0) {
            set_device_irq(d, 0, irq);
            return true;
        }
    }
    return false;
}

template <size_t N>
bool place_dma(int d, int n, const uint8_t (&list)[N]) {
    for (uint8_t ch : list) {
        if (dma_taken(d, n, ch) == 0) {
            set_device_dma(d, n, ch);
            return true;
        }
    }
    return false;
}

// Ends an assignment that ran out of candidates.
int give_up(int d) {
    // The whole device is cleared, because a range placed before the failure would otherwise go on
    // blocking other devices.
    clear_device(proposed_devices[size_t(d)]);
    return 0;
}

// Returns a reference, so a state can be stored and returned in one expression.
uint8_t& state_of(int d) { return proposed_devices[size_t(d)].state; }

}  // namespace

void reset_pnp_client() {
    cm_entry = 0;
    for (auto* t : {&current_devices, &proposed_devices})
        for (auto& d : *t) {
            clear_device(d);
            // clear_device does not touch this field, so it is reset separately.
            d.present = 0;
        }
}

pc::far_addr lookup_config_manager() {
    dos::regs r;
    r.ax = 0x1684;
    r.bx = CM_LOOKUP_ID;
    // ES:DI is zeroed before the multiplex call: if nobody answers, the registers come back
    // unchanged and the result is a null entry.
    r.es = 0;
    r.di = 0;
    dos::int86(0x2F, r);
    return dos::MK_FP(r.es, r.di);
}

uint16_t call_config_manager(pc::far_addr entry, uint16_t function, uint16_t bx, pc::far_addr buffer,
                             uint16_t* bx_out) {
    dos::regs r;
    r.ax = function;
    r.bx = bx;
    r.es = dos::FP_SEG(buffer);
    r.di = dos::FP_OFF(buffer);
    dos::far_call(entry, r);
    // BX carries a second result, which read_pnp_devices uses for the number of nodes.
    if (bx_out) *bx_out = r.bx;
    return r.ax;
}

pc::far_addr find_config_manager() {
    pc::far_addr entry = lookup_config_manager();
    if (entry == 0) return 0;
    // Stored before the tables are read, since read_pnp_devices stops at once while the entry is
    // zero.
    cm_entry = entry;
    read_pnp_devices(CARD_PNP_ID);
    return entry;
}

void read_pnp_devices(uint32_t card_id) {
    for (auto* t : {&current_devices, &proposed_devices})
        for (auto& d : *t) {
            clear_device(d);
            d.present = 0;
        }
    // The tables are already cleared here, so a missing manager or a failed allocation leaves no
    // old devices in them.
    if (cm_entry == 0) return;
    pc::far_addr info = dos::far_malloc(DEVICE_INFO_BUFFER_BYTES);
    if (info == 0) return;
    uint16_t count = 0;
    cm_call(CM_NODE_COUNT, 0, 0, &count);
    for (uint16_t i = 0; i < count; ++i) {
        // One buffer serves all nodes; zeroing it keeps a node that fills in less from showing the
        // previous one's values.
        dos::far_fill(info, 0, DEVICE_INFO_BUFFER_BYTES);
        cm_call(CM_DEVICE_INFO, i, info);
        uint32_t ld = dos::peek_field(info, DI_LOGICAL_DEVICE);
        // Nodes of other cards are skipped, and the second test keeps `ld` inside the tables.
        if (dos::peek_field(info, DI_DEVICE_ID) != card_id || ld >= PNP_DEVICES) continue;
        pnp_device_resources& cur = current_devices[ld];
        cur.present = uint8_t(dos::peek_field(info, DI_FLAGS) & 3);
        proposed_devices[ld].present = cur.present;
        // A device that is not configured is still recorded as present, but its resources stay
        // empty and its state 0.
        if (cur.present != NODE_CONFIGURED) continue;
        uint32_t io = dos::peek_field(info, DI_IO_COUNT);
        // The record may list more ranges than the table's three slots; the rest are ignored.
        for (uint32_t n = 0; n < io && n < 3; ++n) {
            cur.io_base[n] = dos::peek(pc::far_add(info, DI_IO_BASES + 2 * n));
            cur.io_length[n] = uint8_t(dos::peek(pc::far_add(info, DI_IO_LENGTHS + 2 * n)));
        }
        if (dos::peek_field(info, DI_IRQ_COUNT) > 0) cur.irq = dos::peekb(pc::far_add(info, DI_IRQS));
        uint32_t dma = dos::peek_field(info, DI_DMA_COUNT);
        for (uint32_t n = 0; n < dma && n < 2; ++n) cur.dma[n] = dos::peekb(pc::far_add(info, DI_DMAS + n));
        cur.state = state_from_current(int(ld), cur);
        // Copied after the state is known, so the proposal starts as an exact copy of the current
        // placement.
        proposed_devices[ld] = cur;
    }
    dos::far_free(info);
}

// Two answers in one call: `base` and `length` get the proposal, the return value is the current
// base. Without a manager or with a bad device number the outputs are not written, so the caller
// must look at the result first.
int get_device_io(int d, int n, int& base, int* length) {
    if (!have_manager() || !valid_device(d)) return -1;
    if (n < 0 || n >= 3) {
        base = PNP_NO_IO;
        if (length) *length = 0;
        return -1;
    }
    base = proposed_devices[size_t(d)].io_base[size_t(n)];
    if (length) *length = proposed_devices[size_t(d)].io_length[size_t(n)];
    return current_devices[size_t(d)].io_base[size_t(n)];
}

int get_device_irq(int d, int n, int& irq) {
    if (!have_manager() || !valid_device(d)) return -1;
    if (n != 0) {
        irq = -1;
        return -1;
    }
    // The proposal goes into `irq` and the current value is returned, both with FFh widened to -1.
    irq = widened(proposed_devices[size_t(d)].irq);
    return widened(current_devices[size_t(d)].irq);
}

int get_device_dma(int d, int n, int& channel) {
    if (!have_manager() || !valid_device(d)) return -1;
    if (n < 0 || n >= 2) {
        channel = -1;
        return -1;
    }
    channel = widened(proposed_devices[size_t(d)].dma[size_t(n)]);
    return widened(current_devices[size_t(d)].dma[size_t(n)]);
}

void set_device_io(int d, int n, uint16_t base, uint8_t length) {
    if (!have_manager() || !valid_device(d) || n < 0 || n >= 3) return;
    proposed_devices[size_t(d)].io_base[size_t(n)] = base;
    proposed_devices[size_t(d)].io_length[size_t(n)] = length;
}

void set_device_irq(int d, int n, uint8_t irq) {
    if (!have_manager() || !valid_device(d) || n != 0) return;
    proposed_devices[size_t(d)].irq = irq;
}

void set_device_dma(int d, int n, uint8_t channel) {
    if (!have_manager() || !valid_device(d) || n < 0 || n >= 2) return;
    proposed_devices[size_t(d)].dma[size_t(n)] = channel;
}

int pnp_device_status(int d, int* flag) {
    if (!have_manager() || !valid_device(d)) return -1;
    uint8_t present = current_devices[size_t(d)].present;
    // The flag adds the proposal to the picture: 3 when the device is absent, 1 when it is present
    // but has no placement, 0 when it has one. The return value speaks only of what the manager
    // reported.
    if (flag) *flag = present == 0 ? 3 : proposed_devices[size_t(d)].state == 0 ? 1 : 0;
    switch (present) {
    case 0: return 3;
    case NODE_CONFIGURED: return 0;
    default: return present;
    }
}

int cm_io_conflict(uint16_t base, uint16_t length) {
    // The last port is inclusive: 220h with length 10h asks about 220h to 22Fh. The sum is made in
    // 32 bits, so a range near FFFFh does not wrap.
    return conflict_query(CQ_IO, base, uint32_t(base) + length - 1, length);
}

int cm_irq_conflict(uint8_t irq) { return conflict_query(CQ_IRQ, irq, irq, 1); }

int cm_dma_conflict(uint8_t channel) { return conflict_query(CQ_DMA, channel, channel, 1); }

// Each check: the device's own proposed value is free; a value the manager
// calls free is still taken by another proposed device; a value the manager
// calls taken is free only when it is the card's own present assignment and no
// proposed device holds it.
int io_range_taken(int d, int n, uint16_t base, uint16_t length) {
    if (!valid_device(d)) return IO_TAKEN;
    // Masked to ten bits so that 530h matches an own range stored as 130h.
    base &= ISA_PORT_MASK;
    const pnp_device_resources& own = proposed_devices[size_t(d)];
    if (n >= 0 && n < 3 && (own.io_base[size_t(n)] & ISA_PORT_MASK) == base && own.io_length[size_t(n)] == length)
        return 0;
    bool proposed = overlaps_card(proposed_devices, base, length);
    if (cm_io_conflict(base, length) == 0) return proposed ? IO_TAKEN : 0;
    // After release_audio, for example, the manager still reports the card's own 220h as taken.
    // The current table shows that the card is the one holding it, so it may be chosen again.
    if (!overlaps_card(current_devices, base, length)) return IO_TAKEN;
    return proposed ? IO_TAKEN : 0;
}

int irq_taken(int d, int, uint8_t irq) {
    if (!valid_device(d)) return IRQ_TAKEN;
    if (proposed_devices[size_t(d)].irq == irq) return 0;
    bool proposed = card_has_irq(proposed_devices, irq);
    if (cm_irq_conflict(irq) == 0) return proposed ? IRQ_TAKEN : 0;
    // The manager goes on counting the card's present IRQ as used after a release; it is free here
    // as long as no proposed device has picked it up.
    return card_has_irq(current_devices, irq) && !proposed ? 0 : IRQ_TAKEN;
}

int dma_taken(int d, int n, uint8_t channel) {
    if (!valid_device(d)) return DMA_TAKEN;
    if (n >= 0 && n < 2 && proposed_devices[size_t(d)].dma[size_t(n)] == channel) return 0;
    bool proposed = card_has_dma(proposed_devices, channel);
    if (cm_dma_conflict(channel) == 0) return proposed ? DMA_TAKEN : 0;
    return card_has_dma(current_devices, channel) && !proposed ? 0 : DMA_TAKEN;
}

int assign_gameport() {
    if (!have_manager()) return 0;
    // An existing placement is returned as it is; to have it searched for again, release the
    // device first.
    if (state_of(PNP_GAMEPORT) != 0) return state_of(PNP_GAMEPORT);
    static constexpr uint16_t DEFAULT[] = {0x200};
    if (place_range(PNP_GAMEPORT, 0, DEFAULT, 2)) return state_of(PNP_GAMEPORT) = 1;
    // Steps through 100h, 110h and so on up to 3F0h, taking the first two-port range that is free.
    if (place_range_stepped(PNP_GAMEPORT, 0, 0x100, 0x3F0, 0x10, 2)) return state_of(PNP_GAMEPORT) = 2;
    return give_up(PNP_GAMEPORT);
}

int assign_mpu401() {
    if (!have_manager()) return 0;
    if (state_of(PNP_MPU401) != 0) return state_of(PNP_MPU401);
    static constexpr uint16_t PORTS[] = {0x330, 0x320, 0x300, 0x310};
    static constexpr uint8_t IRQS[] = {9, 5, 7, 10};
    // The IRQ is tried only once a port range has been found, and failing on either gives both up.
    if (!place_range(PNP_MPU401, 0, PORTS, 2) || !place_irq(PNP_MPU401, IRQS)) return give_up(PNP_MPU401);
    state_of(PNP_MPU401) = 1;
    return 1;
}

int assign_ide_cdrom() {
    if (!have_manager()) return 0;
    if (state_of(PNP_IDE_CDROM) != 0) return state_of(PNP_IDE_CDROM);
    constexpr uint16_t CONTROL = pc::CARD_CDROM_CONTROL_PORT, COMMAND = pc::CARD_CDROM_COMMAND_PORT;
    constexpr uint8_t CONTROL_PORTS = pc::ATA_CONTROL_BLOCK_PORTS, COMMAND_PORTS = pc::ATA_COMMAND_BLOCK_PORTS;
    // There is only one IRQ to choose from, so it is tested before any range is placed.
    if (irq_taken(PNP_IDE_CDROM, 0, pc::CARD_CDROM_IRQ) != 0) return give_up(PNP_IDE_CDROM);
    uint8_t state = 1;
    // Both ranges are tested before either is written, so the usual pair is taken whole or not at
    // all.
    if (io_range_taken(PNP_IDE_CDROM, 0, CONTROL, CONTROL_PORTS) == 0 &&
        io_range_taken(PNP_IDE_CDROM, 1, COMMAND, COMMAND_PORTS) == 0) {
        set_device_io(PNP_IDE_CDROM, 0, CONTROL, CONTROL_PORTS);
        set_device_io(PNP_IDE_CDROM, 1, COMMAND, COMMAND_PORTS);
    } else {
        state = 2;
        // The control range is written before the command range is searched for, so the second
        // search steps round the first.
        if (!place_range_stepped(PNP_IDE_CDROM, 0, 0x100, 0x3F0, 0x10, CONTROL_PORTS) ||
            !place_range_stepped(PNP_IDE_CDROM, 1, 0x100, 0x3F0, 0x10, COMMAND_PORTS))
            return give_up(PNP_IDE_CDROM);
    }
    set_device_irq(PNP_IDE_CDROM, 0, pc::CARD_CDROM_IRQ);
    return state_of(PNP_IDE_CDROM) = state;
}

int assign_modem() {
    if (!have_manager()) return 0;
    if (state_of(PNP_MODEM) != 0) return state_of(PNP_MODEM);
    static constexpr uint16_t FIRST[] = {0x3E8, 0x3F8};
    static constexpr uint16_t SECOND[] = {0x2E8, 0x2F8};
    static constexpr uint8_t IRQS[] = {3, 4, 10, 11, 9, 5, 7};
    uint8_t state = 1;
    // The states match state_from_current: 1 for 3E8h or 3F8h, 2 for 2E8h or 2F8h, 3 for an
    // address found by stepping.
    if (!place_range(PNP_MODEM, 0, FIRST, 8)) {
        state = 2;
        if (!place_range(PNP_MODEM, 0, SECOND, 8)) {
            state = 3;
            if (!place_range_stepped(PNP_MODEM, 0, 0x100, 0x3F0, 0x10, 8)) return give_up(PNP_MODEM);
        }
    }
    if (!place_irq(PNP_MODEM, IRQS)) return give_up(PNP_MODEM);
    return state_of(PNP_MODEM) = state;
}

int assign_control_ports() {
    if (!have_manager()) return 0;
    if (state_of(PNP_CONTROL) == 2) {  // the manager gave it an IRQ it does not use
        set_device_irq(PNP_CONTROL, 0, PNP_NONE);
        state_of(PNP_CONTROL) = 1;
    }
    if (state_of(PNP_CONTROL) != 0) return state_of(PNP_CONTROL);
    static constexpr uint16_t DEFAULT[] = {0x38D};
    // The search keeps the low five bits of the default: 30Dh, 32Dh and on to 3EDh, a series that
    // also contains 38Dh.
    if (!place_range(PNP_CONTROL, 0, DEFAULT, 9) && !place_range_stepped(PNP_CONTROL, 0, 0x30D, 0x3ED, 0x20, 9))
        return give_up(PNP_CONTROL);
    return state_of(PNP_CONTROL) = 1;
}

int assign_audio() {
    if (!have_manager()) return 0;
    static constexpr uint8_t PREFERRED_IRQS[] = {7, 5, 10};
    if (state_of(PNP_AUDIO) == 2) {
        uint8_t irq = proposed_devices[PNP_AUDIO].irq;
        // Ports and first DMA channel are kept; only an IRQ of 9 or 11 is exchanged. If none of
        // the preferred ones is free, the proposal stays as it was, in state 2.
        if ((irq == 9 || irq == 11) && !place_irq(PNP_AUDIO, PREFERRED_IRQS)) return 2;
        set_device_dma(PNP_AUDIO, 1, PNP_NONE);
        return state_of(PNP_AUDIO) = 1;
    }
    if (state_of(PNP_AUDIO) != 0) return state_of(PNP_AUDIO);
    static constexpr uint16_t SB_PORTS[] = {0x220, 0x240};
    static constexpr uint16_t FM_DEFAULT[] = {0x380};
    static constexpr uint8_t OTHER_IRQS[] = {9, 11};
    static constexpr uint8_t DMAS[] = {1, 3, 0};
    uint8_t state = 1;
    if (!place_range(PNP_AUDIO, 0, SB_PORTS, 0x10)) return give_up(PNP_AUDIO);
    if (!place_range(PNP_AUDIO, 2, FM_DEFAULT, 0x0C)) {
        state = 2;
        if (!place_range_stepped(PNP_AUDIO, 2, 0x390, 0x3F0, 0x10, 0x0C)) return give_up(PNP_AUDIO);
    }
    // Placed after the third range, because this search passes 380h on its way up from 130h and
    // could otherwise take it.
    if (!place_range_stepped(PNP_AUDIO, 1, 0x130, 0x3F0, 0x10, 8)) return give_up(PNP_AUDIO);
    if (!place_irq(PNP_AUDIO, PREFERRED_IRQS)) {
        // State 2 records the second choice, so a later call tries the preferred IRQs again.
        state = 2;
        if (!place_irq(PNP_AUDIO, OTHER_IRQS)) return give_up(PNP_AUDIO);
    }
    if (!place_dma(PNP_AUDIO, 0, DMAS)) return give_up(PNP_AUDIO);
    set_device_dma(PNP_AUDIO, 1, PNP_NONE);
    return state_of(PNP_AUDIO) = state;
}

// A release empties the proposal and sets its state to 0, so the next assign call searches afresh;
// the current table keeps the old placement for the conflict checks.
void release_gameport() { clear_device(proposed_devices[PNP_GAMEPORT]); }
void release_mpu401() { clear_device(proposed_devices[PNP_MPU401]); }
void release_ide_cdrom() { clear_device(proposed_devices[PNP_IDE_CDROM]); }
void release_modem() { clear_device(proposed_devices[PNP_MODEM]); }
void release_control_ports() { clear_device(proposed_devices[PNP_CONTROL]); }
void release_audio() { clear_device(proposed_devices[PNP_AUDIO]); }

// The three bases are written only when the result is PNP_START_UNCHANGED or PNP_START_CHANGED; on
// the other results the caller's values stay.
int pnp_startup(int, const setup_settings& settings, int& control_base, int& fm_base, int& codec_base) {
    int s0 = 0, s5 = 0;
    // This first call also finds the manager and fills the tables that everything below relies on.
    if (pnp_device_status(PNP_AUDIO, &s0) == -1) return PNP_START_NO_MANAGER;
    if (s0 == 3) return PNP_START_CARD_MISSING;
    pnp_device_status(PNP_CONTROL, &s5);

    // With this setting on, the manager's placement is used as it is and nothing is assigned
    // again.
    if (settings.table[ROW_PNP].current != 0) {
        if (s0 == 1 || s5 == 1) return PNP_START_AUDIO_UNUSABLE;
        if (s5 == 3) return PNP_START_CARD_MISSING;
        // The alias turns 38Dh into F8Dh.
        control_base = proposed_devices[PNP_CONTROL].io_base[0] | CONTROL_ALIAS;
        fm_base = proposed_devices[PNP_AUDIO].io_base[2];
        codec_base = proposed_devices[PNP_AUDIO].io_base[1];
        return PNP_START_UNCHANGED;
    }

    bool modem_on = settings.table[ROW_COMM].current != 0;
    // Done before the audio search, so that the modem's ports and IRQ are free for it.
    if (!modem_on) release_modem();
    // Without the release, assign_audio would see a state other than 0 and would not search all
    // its candidates again.
    release_audio();
    assign_audio();
    release_control_ports();
    assign_control_ports();
    // A modem that already has a placement keeps it; otherwise it chooses from what audio and
    // control ports have left.
    if (modem_on) assign_modem();
    pnp_device_status(PNP_CONTROL, &s5);

    if (s0 != 0 || s5 != 0) {
        if (s0 != 0 && assign_audio() == 0) {
            // These devices give way so that audio gets a second search with more to choose from,
            // and are then placed again around it. The game port and modem keep their places.
            release_mpu401();
            release_control_ports();
            release_ide_cdrom();
            if (assign_audio() == 0) return PNP_START_AUDIO_UNUSABLE;
            assign_mpu401();
            assign_control_ports();
            assign_ide_cdrom();
        }
        if (s5 == 0 || assign_control_ports() == 0) return PNP_START_CONTROL_UNPLACEABLE;
        release_mpu401();
        release_ide_cdrom();
        if (assign_control_ports() == 0) return PNP_START_AUDIO_UNUSABLE;
        assign_mpu401();
        assign_ide_cdrom();
        return PNP_START_CONTROL_UNPLACEABLE;
    }

    const pnp_device_resources& cur5 = current_devices[PNP_CONTROL];
    const pnp_device_resources& cur0 = current_devices[PNP_AUDIO];
    const pnp_device_resources& new5 = proposed_devices[PNP_CONTROL];
    const pnp_device_resources& new0 = proposed_devices[PNP_AUDIO];
    // The bases come from the current table, not the proposal: nothing here has moved the card, so
    // it still answers there.
    control_base = cur5.io_base[0] | CONTROL_ALIAS;
    fm_base = cur0.io_base[2];
    codec_base = cur0.io_base[1];
    // Only the audio and control devices count for the result; a new place for the modem alone is
    // not reported as a change.
    bool changed = cur5.io_base[0] != new5.io_base[0] || cur5.irq != new5.irq || cur0.io_base[2] != new0.io_base[2] ||
                   cur0.io_base[0] != new0.io_base[0] || cur0.irq != new0.irq || cur0.dma[0] != new0.dma[0] ||
                   cur0.dma[1] != new0.dma[1] || cur0.io_base[1] != new0.io_base[1];
    return changed ? PNP_START_CHANGED : PNP_START_UNCHANGED;
}

}  // namespace setup
