#pragma once

#include <mutex>

#include "korvane/zq4/odometry.hpp"

namespace korvane::zq4 {

// The integrated odometry, read and written as a whole 64-byte record under a small lock, so
// that every reader sees one consistent snapshot.
class atomic_odometry {
  public:
    odometry_t load() const;

    // Advances the stored pose by an increment given in that pose's frame; returns the result.
    odometry_t advance(const odometry_t& increment);

  private:
    mutable std::mutex mutex_;
    odometry_t value_{};
};

}  // namespace korvane::zq4
