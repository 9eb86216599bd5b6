#include "odometry_pacer.hpp"

#include <algorithm>

namespace zq4ros {

bool odometry_pacer::take(clock::time_point sample_time) {
    if (sample_time == clock::time_point{} || sample_time <= last_) return false;
    if (sample_time < due_ - period_ / 2) return false;
    last_ = sample_time;
    due_ = std::max(due_, sample_time) + period_;
    return true;
}

}  // namespace zq4ros
