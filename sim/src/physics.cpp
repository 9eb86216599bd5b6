#include "physics.hpp"

#include <algorithm>
#include <cmath>

namespace korvane::sim {
namespace {

constexpr double max_step = 1e-3;  // s

struct wheel_motion {
    double speed;
    double travel;  // rad of wheel rotation
};

// A speed that approaches its goal at a bounded acceleration, integrated exactly over dt.
wheel_motion ramp(double speed, double goal, double acceleration, double dt) {
    const double gap = goal - speed;
    if (!(acceleration > 0)) return {goal, goal * dt};  // no limit given
    const double reach = std::abs(gap) / acceleration;
    if (reach <= dt) {
        return {goal, (speed + goal) * 0.5 * reach + goal * (dt - reach)};
    }
    const double end = speed + std::copysign(acceleration * dt, gap);
    return {end, (speed + end) * 0.5 * dt};
}

}  // namespace

void physics::advance(double seconds) {
    if (!(seconds > 0)) return;
    const auto steps = static_cast<long>(std::ceil(seconds / max_step));
    const double dt = seconds / static_cast<double>(steps);
    for (long i = 0; i < steps; ++i) step(dt);
}

void physics::step(double dt) {
    std::array<double, 2> travel{};
    for (int w = 0; w < 2; ++w) {
        const double goal = wheel_free_[w] ? wheel_command_[w] : 0.0;
        const wheel_motion m = ramp(wheel_speed_[w], goal, geo_.max_wheel_acceleration, dt);
        wheel_speed_[w] = m.speed;
        wheel_angle_[w] += m.travel;
        travel[w] = m.travel;
    }

    if (steering_free_) {
        const double gap = steering_target_ - steering_angle_;
        const double reach = geo_.steering_rate * dt;
        steering_angle_ = !(reach > 0) || std::abs(gap) <= reach
                              ? steering_target_
                              : steering_angle_ + std::copysign(reach, gap);
    }

    // Differential drive over one step: the midpoint moves on an arc whose length and turn
    // follow from the two wheel travels (exact while their ratio holds within the step).
    const double ds = geo_.wheel_radius * (travel[0] + travel[1]) * 0.5;
    const double dtheta = geo_.wheel_radius * (travel[1] - travel[0]) / geo_.width;
    const double theta = pose_.theta;
    if (std::abs(dtheta) < 1e-12) {
        pose_.x += ds * std::cos(theta + dtheta * 0.5);
        pose_.y += ds * std::sin(theta + dtheta * 0.5);
    } else {
        const double radius = ds / dtheta;
        pose_.x += radius * (std::sin(theta + dtheta) - std::sin(theta));
        pose_.y -= radius * (std::cos(theta + dtheta) - std::cos(theta));
    }
    pose_.theta = theta + dtheta;
    distance_ += std::abs(ds);
}

}  // namespace korvane::sim
