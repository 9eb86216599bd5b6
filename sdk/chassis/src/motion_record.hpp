#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "clock.hpp"
#include "korvane/zq4/motion_sample.hpp"

namespace korvane::zq4 {

// Last encoder or angle reply of one node. Written by the receive thread (and the handshake)
// under a small lock; each value is also its own atomic, so that a thread wanting one of them
// (the control step, the action loop: the steering position) reads it without the lock, and
// `sample` reads all of them as one reply left them.
struct motion_record {
    std::atomic<double> position{0};           // rad of wheel rotation, or steering angle
    std::atomic<double> speed{0};              // rad/s, from the last two replies
    std::atomic<std::int64_t> time{0};         // steady clock, ns, of the last reply
    std::atomic<std::int64_t> system_time{0};  // system clock, ns since 1970, at that instant

    // `request_period_ns`: how often the node is asked. A reply that comes soon after a late
    // one still answers a request a period after that one's, so the speed never divides by
    // less than the period.
    motion_record(std::int64_t start, std::int64_t request_period_ns) noexcept
        : time(start), request_period_ns_(request_period_ns) {}

    // Takes a new position measured at `now`; returns the change since the previous one. The
    // first reply has no speed: the position it follows is no reading.
    double update(double new_position, std::int64_t now) noexcept {
        std::lock_guard lock(mutex_);
        const double delta = new_position - position.load(std::memory_order_relaxed);
        const std::int64_t interval =
            std::max(now - time.load(std::memory_order_relaxed), request_period_ns_);
        speed.store(heard_ ? delta / ns_to_seconds(interval) : 0, std::memory_order_relaxed);
        time.store(now, std::memory_order_relaxed);
        system_time.store(system_now_ns() - (now_ns() - now), std::memory_order_relaxed);
        position.store(new_position, std::memory_order_relaxed);
        heard_ = true;
        return delta;
    }

    // The last reply, whole.
    motion_sample sample() const noexcept {
        std::lock_guard lock(mutex_);
        return {
            position.load(std::memory_order_relaxed),
            speed.load(std::memory_order_relaxed),
            {time.load(std::memory_order_relaxed), system_time.load(std::memory_order_relaxed)}};
    }

  private:
    mutable std::mutex mutex_;
    const std::int64_t request_period_ns_;
    bool heard_ = false;
};

}  // namespace korvane::zq4
