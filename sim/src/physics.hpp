#pragma once

#include <array>

#include "korvane/sim/simulator.hpp"

namespace korvane::sim {

// True motion of the chassis: two drive wheels under an acceleration limit, a steered wheel
// under a slew-rate limit, and the pose of the axle midpoint integrated from the wheels.
class physics {
  public:
    explicit physics(const geometry& geo) : geo_(geo) {}

    // What the nodes ask of the motors: wheel speeds in rad/s and the absolute steering angle.
    // A wheel or the steering that is not free to move holds still (a wheel brakes at the
    // acceleration limit).
    void set_wheel_command(int wheel, double speed) { wheel_command_[wheel] = speed; }
    void set_wheel_free(int wheel, bool free) { wheel_free_[wheel] = free; }
    void set_steering_target(double angle) { steering_target_ = angle; }
    void set_steering_free(bool free) { steering_free_ = free; }

    // Integrates the motion over the given seconds in steps of at most 1 ms. A rate or
    // acceleration limit that is not positive is no limit.
    void advance(double seconds);

    const pose& true_pose() const { return pose_; }
    double true_distance() const { return distance_; }
    std::array<double, 2> wheel_speeds() const { return wheel_speed_; }
    std::array<double, 2> wheel_angles() const { return wheel_angle_; }
    double steering_angle() const { return steering_angle_; }
    double steering_target() const { return steering_target_; }

  private:
    void step(double dt);

    geometry geo_;
    std::array<double, 2> wheel_command_{};
    std::array<bool, 2> wheel_free_{};
    std::array<double, 2> wheel_speed_{};
    std::array<double, 2> wheel_angle_{};
    double steering_target_ = 0;
    bool steering_free_ = false;
    double steering_angle_ = 0;
    pose pose_{};
    double distance_ = 0;
};

}  // namespace korvane::sim
