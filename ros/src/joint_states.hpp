#pragma once

// The chassis's joints for sensor_msgs/msg/JointState: the drive wheels' angles and speeds as
// their encoders count them, and the steering angle the steering node measures, all from the
// SDK's records of the nodes' last replies.

#include <korvane/zq4.hpp>

#include <array>
#include <string>

#include "builtin_interfaces.h"
#include "sensor_msgs.h"

namespace zq4ros {

struct joint_positions {
    double left = 0;       // rad
    double right = 0;      // rad
    double steering = 0;   // rad, counterclockwise seen from above (positive turns left)
    double left_rate = 0;  // rad/s
    double right_rate = 0;
};

// The joints of the nodes' last replies. The SDK's steering angle is positive to the right,
// the steering joint's axis points up: the angle changes sign.
joint_positions joints_of(const korvane::zq4::motion_records& m);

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
