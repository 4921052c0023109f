// The one simulated clock and its event queue.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>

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

    struct entry {
        sim_ns at;
        std::function<void()> fn;
    };
    std::map<uint64_t, entry> events;               // by id
    std::set<std::pair<sim_ns, uint64_t>> queue;    // by time, then id (FIFO for equal times)
    uint64_t next_id = 1;

    // Schedules fn at absolute time `at` (not before now).
    [[nodiscard]] event_handle schedule_at(sim_ns at, std::function<void()> fn);
    [[nodiscard]] event_handle schedule_in(sim_ns delay, std::function<void()> fn) { return schedule_at(now + delay, std::move(fn)); }
    void cancel(uint64_t id);
    bool pending(uint64_t id) const { return events.count(id) != 0; }
    // Time of the earliest pending event, or -1 when none.
    sim_ns next_event_at() const { return queue.empty() ? -1 : queue.begin()->first; }
    // Moves time forward to `target`, running every event due on the way, in order.
    void advance_to(sim_ns target);
};

}  // namespace pc
