/*
 * Keeps events in reusable slots and orders them with a binary min-heap of slot numbers, by time
 * and then by order of scheduling. schedule_at fills a slot and returns a handle to it; run_due
 * takes due events off the front, bringing now up to an event's time before its callback runs. A
 * queued slot records its heap position, so cancelling needs no search, and moves within the heap
 * go through place to keep the two in step.
 */
#include "platform/core/clock.h"

namespace pc {

event_handle& event_handle::operator=(event_handle&& o) noexcept {
    // Moving a handle onto itself must not cancel its own event.
    if (this != &o) {
        cancel();
        clock_ = std::exchange(o.clock_, nullptr);
        id_ = o.id_;
    }
    return *this;
}

void event_handle::cancel() {
    if (clock_) clock_->cancel(id_);
    clock_ = nullptr;
}

bool event_handle::pending() const { return clock_ && clock_->pending(id_); }

namespace {

// An id names a slot and the scheduling that used it, so that a stale handle
// never touches the slot's next event.
constexpr unsigned SLOT_BITS = 24;
// Sequence 5 in slot 2 gives the id (5 << 24) | 2 = 83886082; the mask takes back the 2 and the
// shift the 5.
constexpr uint64_t SLOT_MASK = (uint64_t(1) << SLOT_BITS) - 1;

}  // namespace

bool sim_clock::earlier(uint32_t a, uint32_t b) const {
    const event& x = slots_[a];
    const event& y = slots_[b];
    return x.at != y.at ? x.at < y.at : x.seq < y.seq;
}

void sim_clock::place(size_t pos, uint32_t slot) {
    heap_[pos] = slot;
    slots_[slot].heap_pos = uint32_t(pos);
}

void sim_clock::sift_up(size_t pos) {
    uint32_t slot = heap_[pos];
    while (pos > 0) {
        size_t parent = (pos - 1) / 2;
        if (!earlier(slot, heap_[parent])) break;
        place(pos, heap_[parent]);
        pos = parent;
    }
    place(pos, slot);
}

void sim_clock::sift_down(size_t pos) {
    uint32_t slot = heap_[pos];
    for (;;) {
        size_t child = 2 * pos + 1;
        if (child >= heap_.size()) break;
        if (child + 1 < heap_.size() && earlier(heap_[child + 1], heap_[child])) ++child;
        if (!earlier(heap_[child], slot)) break;
        place(pos, heap_[child]);
        pos = child;
    }
    place(pos, slot);
}

uint32_t sim_clock::slot_of(uint64_t id) const {
    uint64_t slot = id & SLOT_MASK;
    // The zero test matters for id 0, which would otherwise match slot 0 whenever that is free.
    if (slot >= slots_.size() || slots_[slot].seq == 0 || slots_[slot].seq != id >> SLOT_BITS) return UINT32_MAX;
    return uint32_t(slot);
}

void sim_clock::release(uint32_t slot) {
    size_t pos = slots_[slot].heap_pos;
    uint32_t last = heap_.back();
    heap_.pop_back();
    if (pos < heap_.size()) {
        place(pos, last);
        sift_up(pos);
        // sift_up may have moved the entry, so its position is read afresh; at most one of the two
        // sifts moves it.
        sift_down(slots_[last].heap_pos);
    }
    slots_[slot].seq = 0;
    free_.push_back(slot);
}

event_handle sim_clock::schedule_at(sim_ns at, std::function<void()> fn) {
    if (at < now) at = now;
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = uint32_t(slots_.size());
        slots_.emplace_back();
    }
    event& e = slots_[slot];
    e.at = at;
    e.seq = next_seq_++;
    e.fn = std::move(fn);
    heap_.push_back(slot);
    sift_up(heap_.size() - 1);
    return event_handle(this, (e.seq << SLOT_BITS) | slot);
}

bool sim_clock::pending(uint64_t id) const { return slot_of(id) != UINT32_MAX; }

void sim_clock::cancel(uint64_t id) {
    uint32_t slot = slot_of(id);
    if (slot == UINT32_MAX) return;
    std::function<void()> gone = std::move(slots_[slot].fn);
    release(slot);
}  // what the event held goes only now, with the clock consistent again

void sim_clock::run_due(sim_ns target) {
    while (!heap_.empty() && slots_[heap_.front()].at <= target) {
        uint32_t slot = heap_.front();
        sim_ns at = slots_[slot].at;
        // The callback leaves the slot before the release, since fn may schedule an event that
        // reuses the slot or makes slots_ grow.
        std::function<void()> fn = std::move(slots_[slot].fn);
        release(slot);
        if (at > now) now = at;
        fn();  // may schedule or cancel other events
    }
}

}  // namespace pc
