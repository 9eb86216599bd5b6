#pragma once

#include <chrono>

namespace korvane::api {

// Tells when a move has not got on for too long while it was meant to go on: a steering that
// never reaches its angle, wheels that never turn or turn too slowly to count. Getting on is
// the covered amount growing by at least the least advance, or the steering closing on its
// target by at least steering_closing, since the move last got on; a change smaller than that
// (rounding, a measure creeping by 1e-40, a reading that jitters) is none. Only the time spent
// moving counts; restart it whenever the move starts moving again (at its start and after a
// pause).
class stall_watch {
  public:
    using clock = std::chrono::steady_clock;

    // How long a moving action may go without getting on.
    static constexpr std::chrono::seconds limit{5};

    // How far the steering must close on its target to count as getting on (rad, about 13 of
    // the node's units): a turning steering covers that many times over in `limit`, one that
    // stands still only jitters by a unit or two.
    static constexpr double steering_closing = 0.005;

    // What a move has done so far: the amount it covered in its measure's unit, and how far
    // the steering is from the move's angle (rad; NaN when the move has none).
    struct reading {
        double covered;
        double steering_error;
    };

    // `least_advance`: the least growth of the covered amount that counts (see least_advance).
    explicit stall_watch(double least_advance) noexcept : least_advance_(least_advance) {}

    // The move starts moving at `now` with this reading.
    void restart(reading r, clock::time_point now) noexcept;

    // The reading at `now`; true once the move has not got on for `limit`.
    bool stalled(reading r, clock::time_point now) noexcept;

  private:
    double least_advance_;
    reading last_{0, 0};  // when the move last got on
    clock::time_point got_on_{};
};

// The least advance that counts for a move of `amount`: 0.1 % of it, and no more than `floor`,
// the measure's own least meaningful step, so that a long move is not held to a great speed.
double least_advance(double amount, double floor) noexcept;

}  // namespace korvane::api
