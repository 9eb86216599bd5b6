#pragma once

// The odometry of the chassis as nav_msgs/msg/Odometry and as the transform on /tf.
// The messages point into the strings of `frames`, which must outlive them.

#include <chrono>

#include "geometry_msgs.h"
#include "nav_msgs.h"
#include "options.hpp"

namespace zq4ros {

// A pose in the plane, theta counterclockwise.
struct planar_pose {
    double x = 0;
    double y = 0;
    double theta = 0;
};

// `pose` given relative to `base`, expressed in the frame `base` is given in.
planar_pose compose(const planar_pose& base, const planar_pose& pose);

// Pose and velocity (forward vx, sideways vy, turning w) of the chassis in the odometry frame.
struct odometry_sample {
    planar_pose pose;
    double vx = 0;
    double vy = 0;
    double w = 0;
};

struct frame_names {
    std::string odom;
    std::string base;
};

builtin_interfaces_msg_dds__Time_ stamp_of(std::chrono::system_clock::time_point t);

nav_msgs_msg_dds__Odometry_ odometry_message(const odometry_sample& s, const frame_names& frames,
                                             const covariance_diagonal& pose_covariance,
                                             const covariance_diagonal& twist_covariance,
                                             builtin_interfaces_msg_dds__Time_ stamp);

geometry_msgs_msg_dds__TransformStamped_ transform_message(const planar_pose& pose,
                                                           const frame_names& frames,
                                                           builtin_interfaces_msg_dds__Time_ stamp);

}  // namespace zq4ros
