#pragma once

// The chassis's joints for sensor_msgs/msg/JointState: the drive wheels' angles and speeds
// and the steering angle. The SDK reports odometry, not encoder counts or the steering
// reading, so they are taken from it: each drive wheel's travel is the signed path of the axle
// midpoint minus (left) or plus (right) half the track times the heading change, over the
// wheel radius; the wheel speeds follow from the forward and turning speed. The steering angle
// is the one the driver last commanded (the castor turns there at its slew rate and holds it
// when the chassis stops); wheel speeds imply it only while they do not change.

#include <korvane/zq4.hpp>

#include <array>
#include <string>

#include "builtin_interfaces.h"
#include "sensor_msgs.h"

namespace zq4ros {

struct wheel_geometry {
    double width = 0.41;        // m, between the drive wheels
    double wheel_radius = 0.1;  // m
};

struct joint_positions {
    double left = 0;       // rad
    double right = 0;      // rad
    double steering = 0;   // rad, counterclockwise seen from above (positive turns left)
    double left_rate = 0;  // rad/s
    double right_rate = 0;
};

class joint_tracker {
  public:
    // Takes the SDK's odometry; the first sample after a reset moves no joint.
    joint_positions update(const korvane::zq4::odometry& o, const wheel_geometry& g);
    // A velocity command sent to the chassis: sets the steering angle, unless it is a stop.
    void command(double v, double w);
    // The odometry starts again (a new connection, an odometry reset): joints keep their angles.
    void reset() { have_last_ = false; }

  private:
    bool have_last_ = false;
    korvane::zq4::odometry last_;
    joint_positions joints_;
};

// Owns the texts and numbers the message points to; neither copied nor moved.
class joint_state_message {
  public:
    // Joint names with `prefix` before them, as the robot model has them.
    explicit joint_state_message(const std::string& prefix);
    joint_state_message(const joint_state_message&) = delete;
    joint_state_message& operator=(const joint_state_message&) = delete;

    const sensor_msgs_msg_dds__JointState_& message(const joint_positions& j,
                                                    builtin_interfaces_msg_dds__Time_ stamp);

  private:
    std::array<std::string, 3> names_;
    std::array<char*, 3> name_pointers_{};
    std::array<double, 3> positions_{};
    std::array<double, 3> velocities_{};
    std::string frame_;
    sensor_msgs_msg_dds__JointState_ message_{};
};

}  // namespace zq4ros
