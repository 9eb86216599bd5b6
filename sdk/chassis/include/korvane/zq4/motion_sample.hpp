#pragma once

#include "korvane/zq4/odometry.hpp"

namespace korvane {

// The last encoder reply of a drive node or angle reply of the steering node, as the chassis
// took it.
struct motion_sample {
    double position = 0;  // rad: the wheel's angle as its encoder counts it (forward positive),
                          // or the steering angle (positive turns right)
    double speed = 0;     // rad/s, from this reply and the one before
    sample_time time;     // when the reply arrived
};

// The three nodes' last replies, each read whole.
struct motion_samples {
    motion_sample left_wheel;
    motion_sample right_wheel;
    motion_sample steering;
};

}  // namespace korvane
