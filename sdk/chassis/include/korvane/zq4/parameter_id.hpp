#pragma once

#include <cstdint>

namespace korvane::zq4 {

// Tunable parameters of the kinematic model, by id.
enum class parameter_id : std::int32_t {
    width = 0,                   // m, distance between the drive wheels
    length = 1,                  // m, drive axle to the steered wheel
    wheel_radius = 2,            // m
    max_wheel_speed = 3,         // rad/s
    max_linear_speed = 4,        // m/s
    max_angular_speed = 5,       // rad/s
    rudder_error_span = 6,       // rad
    max_wheel_acceleration = 7,  // rad/s^2
};

inline constexpr int parameter_count = 8;

}  // namespace korvane::zq4
