#include "joint_states.hpp"

#include <cmath>

namespace zq4ros {
joint_positions joint_tracker::update(const korvane::zq4::odometry& o, const wheel_geometry& g) {
    if (have_last_) {
        const double dx = o.x - last_.x;
        const double dy = o.y - last_.y;
        const double mid = (o.theta + last_.theta) / 2;
        // Signed travel of the axle midpoint: the step along the mean heading.
        const double ds = dx * std::cos(mid) + dy * std::sin(mid);
        const double turn = (o.theta - last_.theta) * g.width / 2;
        joints_.left += (ds - turn) / g.wheel_radius;
        joints_.right += (ds + turn) / g.wheel_radius;
    }
    have_last_ = true;
    last_ = o;
    joints_.left_rate = (o.vx - o.w * g.width / 2) / g.wheel_radius;
    joints_.right_rate = (o.vx + o.w * g.width / 2) / g.wheel_radius;
    return joints_;
}

void joint_tracker::command(double v, double w) {
    if (v == 0 && w == 0) return;
    const auto p =
        korvane::zq4::velocity_to_physical({static_cast<float>(v), static_cast<float>(w)});
    // The SDK's rudder angle is positive to the right.
    if (std::isfinite(p.rudder)) joints_.steering = -p.rudder;
}

joint_state_message::joint_state_message(const std::string& prefix)
    : names_{prefix + "left_wheel_joint", prefix + "right_wheel_joint", prefix + "steering_joint"} {
    for (std::size_t i = 0; i < names_.size(); ++i) name_pointers_[i] = names_[i].data();
    message_.header_.frame_id_ = frame_.data();
    message_.name_ = {3, 3, name_pointers_.data(), false};
    message_.position_ = {3, 3, positions_.data(), false};
    message_.velocity_ = {3, 3, velocities_.data(), false};
    message_.effort_ = {0, 0, nullptr, false};
}

const sensor_msgs_msg_dds__JointState_& joint_state_message::message(
    const joint_positions& j, builtin_interfaces_msg_dds__Time_ stamp) {
    positions_ = {j.left, j.right, j.steering};
    velocities_ = {j.left_rate, j.right_rate, 0};
    message_.header_.stamp_ = stamp;
    return message_;
}

}  // namespace zq4ros
