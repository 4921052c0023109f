// The DOS memory arena: a chain of memory control blocks in conventional
// memory, first-fit allocation, free blocks merged as the chain is walked.
#include <algorithm>

#include "platform/dos/internal.h"

namespace pc {

namespace {

// Memory control block, one paragraph before the block it describes.
constexpr field MCB_TYPE{"type", 0, 1};    // 'M' more follow, 'Z' last
constexpr field MCB_OWNER{"owner", 1, 2};  // PSP of the owner, 0 = free
constexpr field MCB_SIZE{"size", 3, 2};    // paragraphs, header excluded
constexpr uint8_t MCB_MORE = 'M', MCB_LAST = 'Z';

// A decoded copy of a header; changes reach emulated memory only through write_mcb.
struct mcb {
    uint16_t seg;
    uint8_t type;
    uint16_t owner;
    uint16_t size;
};

mcb read_mcb(const dos_kernel& k, uint16_t seg) {
    far_addr a = make_far(seg, 0);
    return {seg, uint8_t(get_field(k.m->mem, a, MCB_TYPE)), uint16_t(get_field(k.m->mem, a, MCB_OWNER)),
            uint16_t(get_field(k.m->mem, a, MCB_SIZE))};
}

void write_mcb(dos_kernel& k, const mcb& b) {
    far_addr a = make_far(b.seg, 0);
    set_field(k.m->mem, a, MCB_TYPE, b.type);
    set_field(k.m->mem, a, MCB_OWNER, b.owner);
    set_field(k.m->mem, a, MCB_SIZE, b.size);
}

bool valid(const mcb& b) { return b.type == MCB_MORE || b.type == MCB_LAST; }

// The extra 1 is the header paragraph: a block at 1000h of size 10h is followed by one at 1011h.
uint16_t next_seg(const mcb& b) { return uint16_t(b.seg + 1 + b.size); }

// Merges every free block with the free blocks after it. False: the chain is broken.
bool coalesce(dos_kernel& k) {
    uint16_t seg = k.arena_first;
    // The headers lie in memory that programs can write, so a damaged chain may loop; the guard
    // bounds the walk to as many steps as there are segments.
    for (int guard = 0; guard < 0x10000; ++guard) {
        mcb b = read_mcb(k, seg);
        if (!valid(b)) return false;
        if (b.type == MCB_LAST) return true;
        mcb n = read_mcb(k, next_seg(b));
        if (!valid(n)) return false;
        if (b.owner == 0 && n.owner == 0) {
            // The absorbed header becomes usable space too: 10h and 20h paragraphs merge into 31h.
            b.size = uint16_t(b.size + 1 + n.size);
            b.type = n.type;
            write_mcb(k, b);
            // seg stays put, so the grown block is tried against its new neighbour and a whole run
            // of free blocks folds into one.
            continue;
        }
        seg = n.seg;
    }
    return false;
}

// Splits block b so that it keeps `paragraphs`; the rest becomes a free block.
void split(dos_kernel& k, mcb& b, uint16_t paragraphs) {
    // On an exact fit nothing is written, so a caller that changes other fields of b must write it
    // itself.
    if (b.size <= paragraphs) return;
    // Keeping 40h of 100h paragraphs leaves a rest of BFh, one paragraph going to its header. The
    // rest takes over b's type, so the end of the chain stays marked. One spare paragraph makes a
    // free block of size 0.
    mcb rest{uint16_t(b.seg + 1 + paragraphs), b.type, 0, uint16_t(b.size - paragraphs - 1)};
    b.size = paragraphs;
    b.type = MCB_MORE;
    write_mcb(k, b);
    write_mcb(k, rest);
}

template <typename F>
void for_each_block(dos_kernel& k, F&& f) {
    uint16_t seg = k.arena_first;
    for (int guard = 0; guard < 0x10000; ++guard) {
        mcb b = read_mcb(k, seg);
        if (!valid(b) || !f(b) || b.type == MCB_LAST) return;
        // Steps by the copy read before f ran, so a block that f splits is passed over whole and
        // its new tail is not visited.
        seg = next_seg(b);
    }
}

bool find_block(dos_kernel& k, uint16_t data_seg, mcb& out) {
    bool found = false;
    for_each_block(k, [&](const mcb& b) {
        // Callers know a block by its first usable segment, one past its header.
        if (uint16_t(b.seg + 1) == data_seg) {
            out = b;
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

}  // namespace

void dos_arena_init(dos_kernel& k) {
    k.arena_first = DOS_ARENA_START;
    // A kilobyte is 64 paragraphs, so 640 KB ends the arena at segment A000h.
    k.arena_end = uint16_t(std::min<unsigned>(k.settings.conventional_kb, 640) * 64);
    write_mcb(k, mcb{k.arena_first, MCB_LAST, 0, uint16_t(k.arena_end - k.arena_first - 1)});
}

uint16_t dos_current_owner(dos_kernel& k) {
    const dos_process* p = dos_current_process(k);
    return p ? p->psp : DOS_SYSTEM_OWNER;
}

uint16_t dos_mem_largest(dos_kernel& k) {
    if (!coalesce(k)) return 0;
    uint16_t largest = 0;
    for_each_block(k, [&](const mcb& b) {
        if (b.owner == 0) largest = std::max(largest, b.size);
        return true;
    });
    return largest;
}

int dos_mem_alloc(dos_kernel& k, uint16_t paragraphs, uint16_t owner, uint16_t& segment, uint16_t& largest) {
    largest = 0;
    if (!coalesce(k)) return DOSERR_MCB_DESTROYED;
    bool done = false;
    for_each_block(k, [&](const mcb& found) {
        if (found.owner != 0) return true;
        if (found.size < paragraphs) {
            largest = std::max(largest, found.size);
            return true;
        }
        mcb b = found;
        split(k, b, paragraphs);
        // split wrote b as still free, or wrote nothing on an exact fit, so the owner has to be
        // stored here.
        b.owner = owner;
        write_mcb(k, b);
        segment = uint16_t(b.seg + 1);
        done = true;
        return false;
    });
    if (done) return DOS_OK;
    // Programs commonly ask for FFFFh paragraphs just to learn this figure from the failure.
    largest = dos_mem_largest(k);
    return DOSERR_NO_MEMORY;
}

int dos_mem_free(dos_kernel& k, uint16_t segment) {
    mcb b;
    if (!find_block(k, segment, b)) return DOSERR_INVALID_BLOCK;
    b.owner = 0;
    // Free neighbours are not merged here; the next allocation, resize or size query does that
    // before it looks at the chain.
    write_mcb(k, b);
    return DOS_OK;
}

int dos_mem_resize(dos_kernel& k, uint16_t segment, uint16_t paragraphs, uint16_t& largest) {
    largest = 0;
    // Merging first puts all free space directly after the block into one neighbour, so the growth
    // below needs to look at a single header.
    if (!coalesce(k)) return DOSERR_MCB_DESTROYED;
    mcb b;
    if (!find_block(k, segment, b)) return DOSERR_INVALID_BLOCK;
    if (paragraphs <= b.size) {
        split(k, b, paragraphs);
        // Joins the tail just cut off with a free block that may follow it.
        coalesce(k);
        return DOS_OK;
    }
    // Held in 32 bits because two sizes and a header can exceed 16 bits in sum.
    uint32_t available = b.size;
    if (b.type == MCB_MORE) {
        mcb n = read_mcb(k, next_seg(b));
        if (n.owner == 0) available += 1u + n.size;
        if (available >= paragraphs) {
            // Takes the whole neighbour, then gives back the excess: a block of 20h before a free
            // 30h becomes 51h, and a request for 40h leaves a free block of 10h.
            b.size = uint16_t(available);
            b.type = n.type;
            write_mcb(k, b);
            split(k, b, paragraphs);
            return DOS_OK;
        }
    }
    // On failure this is the size this block could grow to where it lies, not the largest free
    // block elsewhere.
    largest = uint16_t(available);
    return DOSERR_NO_MEMORY;
}

void dos_mem_set_owner(dos_kernel& k, uint16_t segment, uint16_t owner) {
    mcb b;
    if (!find_block(k, segment, b)) return;
    b.owner = owner;
    write_mcb(k, b);
}

void dos_mem_free_owned(dos_kernel& k, uint16_t owner) {
    for_each_block(k, [&](const mcb& found) {
        if (found.owner == owner) {
            mcb b = found;
            b.owner = 0;
            // Only the owner changes during the walk; merging waits until it is over, because the
            // walk steps by sizes it has already read.
            write_mcb(k, b);
        }
        return true;
    });
    coalesce(k);
}

void dos_mem_leave_free(dos_kernel& k, uint16_t paragraphs) {
    if (!coalesce(k)) return;
    // Take the tail of every larger free block, the header included.
    for_each_block(k, [&](const mcb& found) {
        if (found.owner != 0 || found.size <= paragraphs) return true;
        mcb b = found;
        // A split at 0 would leave an empty free block behind, so the system takes the block
        // whole.
        if (paragraphs == 0) {
            b.owner = DOS_SYSTEM_OWNER;
            write_mcb(k, b);
            return true;
        }
        split(k, b, paragraphs);
        // split has set b.size to the kept part, so next_seg now leads to the tail: with 40h to
        // leave, a free block of 100h keeps 40h and the system owns BFh.
        mcb rest = read_mcb(k, next_seg(b));
        rest.owner = DOS_SYSTEM_OWNER;
        write_mcb(k, rest);
        return true;
    });
}

int svc_alloc(dos_kernel& k, cpu_regs& r) {
    uint16_t seg = 0, largest = 0;
    int err = dos_mem_alloc(k, r.bx, dos_current_owner(k), seg, largest);
    if (err) {
        // Also reached when the chain is broken, in which case BX becomes 0.
        r.bx = largest;
        return err;
    }
    r.ax = seg;
    return DOS_OK;
}

int svc_free(dos_kernel& k, cpu_regs& r) { return dos_mem_free(k, r.es); }

// ES names the block and BX the wanted paragraphs; BX is overwritten only on failure.
int svc_resize(dos_kernel& k, cpu_regs& r) {
    uint16_t largest = 0;
    int err = dos_mem_resize(k, r.es, r.bx, largest);
    if (err) r.bx = largest;
    return err;
}

}  // namespace pc
