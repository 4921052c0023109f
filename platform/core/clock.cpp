#include "platform/core/clock.h"

namespace pc {

event_handle& event_handle::operator=(event_handle&& o) noexcept {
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

event_handle sim_clock::schedule_at(sim_ns at, std::function<void()> fn) {
    if (at < now) at = now;
    uint64_t id = next_id++;
    events.emplace(id, entry{at, std::move(fn)});
    queue.emplace(at, id);
    return event_handle(this, id);
}

void sim_clock::cancel(uint64_t id) {
    auto it = events.find(id);
    if (it == events.end()) return;
    queue.erase({it->second.at, id});
    events.erase(it);
}

void sim_clock::advance_to(sim_ns target) {
    while (!queue.empty() && queue.begin()->first <= target) {
        auto [at, id] = *queue.begin();
        queue.erase(queue.begin());
        auto it = events.find(id);
        std::function<void()> fn = std::move(it->second.fn);
        events.erase(it);
        if (at > now) now = at;
        fn();  // may schedule or cancel other events
    }
    if (target > now) now = target;
}

}  // namespace pc
