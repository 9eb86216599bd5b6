#pragma once

#include <mutex>

#include "korvane/zq4/odometry.hpp"

namespace korvane::zq4 {

// The integrated odometry with the time of its last sample, read and written as a whole under
// a small lock, so that every reader sees one consistent snapshot.
class atomic_odometry {
  public:
    odometry_t load() const;
    odometry_sample load_sample() const;

    // Advances the stored pose by an increment given in that pose's frame, taken from a sample
    // of `time`; returns the result.
    odometry_t advance(const odometry_t& increment, sample_time time = {});

  private:
    mutable std::mutex mutex_;
    odometry_sample value_{};
};

}  // namespace korvane::zq4
