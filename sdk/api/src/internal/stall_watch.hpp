#pragma once

#include <chrono>

namespace korvane::api {

// Tells when a move's progress has stood still for too long while the move was meant to go
// on: a steering that never reaches its angle, wheels that never turn. Only the time spent
// moving counts; restart it whenever the move starts moving again (at its start and after a
// pause).
class stall_watch {
  public:
    using clock = std::chrono::steady_clock;

    // How long a moving action's progress may stay the same.
    static constexpr std::chrono::seconds limit{5};

    // The move starts moving at `now` with this progress.
    void restart(double progress, clock::time_point now) noexcept;

    // The progress at `now`; true once it has not changed for `limit`.
    bool stalled(double progress, clock::time_point now) noexcept;

  private:
    double progress_ = 0;
    clock::time_point changed_{};
};

}  // namespace korvane::api
