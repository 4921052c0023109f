// The one simulated clock and its event queue.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace pc {

using sim_ns = int64_t;  // simulated nanoseconds since power-on

constexpr sim_ns NS_PER_US = 1000;
constexpr sim_ns NS_PER_MS = 1000 * NS_PER_US;
constexpr sim_ns NS_PER_S = 1000 * NS_PER_MS;

enum class clock_mode { fast, real };

struct sim_clock;

// Owning handle of a scheduled event: cancels it when destroyed or reassigned.
class event_handle {
public:
    event_handle() = default;
    event_handle(sim_clock* clock, uint64_t id) : clock_(clock), id_(id) {}
    event_handle(event_handle&& o) noexcept : clock_(std::exchange(o.clock_, nullptr)), id_(o.id_) {}
    event_handle& operator=(event_handle&& o) noexcept;
    event_handle(const event_handle&) = delete;
    event_handle& operator=(const event_handle&) = delete;
    ~event_handle() { cancel(); }
    void cancel();
    bool pending() const;

private:
    sim_clock* clock_ = nullptr;
    uint64_t id_ = 0;
};

struct sim_clock {
    sim_ns now = 0;
    clock_mode mode = clock_mode::fast;

    // Schedules fn at absolute time `at` (not before now).
    [[nodiscard]] event_handle schedule_at(sim_ns at, std::function<void()> fn);
    [[nodiscard]] event_handle schedule_in(sim_ns delay, std::function<void()> fn) { return schedule_at(now + delay, std::move(fn)); }
    void cancel(uint64_t id);
    bool pending(uint64_t id) const;
    // Time of the earliest pending event, or -1 when none.
    sim_ns next_event_at() const { return heap_.empty() ? -1 : slots_[heap_.front()].at; }
    // Moves time forward to `target`, running every event due on the way, in order.
    void advance_to(sim_ns target) {
        if (!heap_.empty() && slots_[heap_.front()].at <= target) run_due(target);
        if (target > now) now = target;
    }

private:
    // Event records are reused and the queue is a heap over them, so that
    // scheduling and running an event allocate nothing once the clock is warm.
    struct event {
        sim_ns at = 0;
        uint64_t seq = 0;          // order of scheduling (FIFO for equal times); 0: free
        uint32_t heap_pos = 0;
        std::function<void()> fn;
    };
    std::vector<event> slots_;
    std::vector<uint32_t> free_;
    std::vector<uint32_t> heap_;   // slot indices, earliest first
    uint64_t next_seq_ = 1;

    bool earlier(uint32_t a, uint32_t b) const;
    void place(size_t pos, uint32_t slot);
    void sift_up(size_t pos);
    void sift_down(size_t pos);
    uint32_t slot_of(uint64_t id) const;  // the live slot of an id, or UINT32_MAX
    void release(uint32_t slot);          // out of the heap, back to the free list
    void run_due(sim_ns target);
};

}  // namespace pc
