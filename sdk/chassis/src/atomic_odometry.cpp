#include "atomic_odometry.hpp"

namespace korvane::zq4 {

odometry_t atomic_odometry::load() const {
    std::lock_guard lock(mutex_);
    return value_;
}

odometry_t atomic_odometry::advance(const odometry_t& increment) {
    std::lock_guard lock(mutex_);
    value_ = add_increment(value_, increment);
    return value_;
}

}  // namespace korvane::zq4
