#pragma once

#include <atomic>
#include <cstdint>

namespace korvane::zq4 {

// Last encoder or angle reply of one node. Written by the receive thread (and the handshake),
// read by any thread; each value is its own atomic, relaxed.
struct motion_record {
    std::atomic<double> position{0};    // rad of wheel rotation, or steering angle
    std::atomic<double> speed{0};       // rad/s, from the last two replies
    std::atomic<std::int64_t> time{0};  // steady clock, ns, of the last reply

    explicit motion_record(std::int64_t start) noexcept : time(start) {}

    // Takes a new position measured at `now`; returns the change since the previous one.
    double update(double new_position, std::int64_t now) noexcept {
        const double delta = new_position - position.load(std::memory_order_relaxed);
        const double seconds =
            static_cast<double>(now - time.load(std::memory_order_relaxed)) / 1e9;
        speed.store(delta / seconds, std::memory_order_relaxed);
        time.store(now, std::memory_order_relaxed);
        position.store(new_position, std::memory_order_relaxed);
        return delta;
    }
};

}  // namespace korvane::zq4
