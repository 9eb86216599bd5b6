#pragma once

#include <cstdint>

#include "korvane/zq4/kinematics.hpp"
#include "parameters.hpp"

namespace korvane::zq4::control {

// A motion target: speed of the outer drive wheel (rad/s) and steering angle (rad; NaN: no
// steering target, keep the present angle).
struct target {
    float speed = 0;
    float rudder = 0;
};

// What one control step sends: wheel speeds in pulses/s and the steering angle in rudder units.
struct drive_command {
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int16_t rudder = 0;
};

struct step_result {
    target held;          // the target after the hold rule
    float speed_command;  // the ramped wheel speed
    drive_command command;
};

// A target left alone longer than this is dropped.
inline constexpr std::int64_t target_lapse_ns = 500'000'000;

// Narrows a requested target and scales its speed down so that neither the linear nor the
// angular speed it implies, nor the wheel speed, exceeds its limit. The steering angle is not
// limited. A NaN speed means standing still, an infinite steering angle means no steering
// target, and speeds beyond any wheel's reach are cut before the limits apply.
target limit_target(double speed, double rudder, const parameter_values& p) noexcept;

// Hold rule: without a steering target, or when the target is older than 0.5 s, stand still
// and hold the measured angle.
target hold(target t, std::int64_t target_time, std::int64_t now, float measured) noexcept;

// Speed goal that lets the steering reach its target first: full speed on target, none at an
// error of rudder_error_span or more.
float speed_goal(target t, float measured, float rudder_error_span) noexcept;

// The nominal ramp step: max_wheel_acceleration / 50, divided in double, narrowed to single.
float nominal_step(float max_wheel_acceleration) noexcept;

// Moves the wheel speed command toward the goal by at most `allowance` (NaN: no limit).
float ramp_by(float speed_command, float goal, float allowance) noexcept;

// Moves the wheel speed command toward the goal by at most max_wheel_acceleration / 50.
float ramp(float speed_command, float goal, float max_wheel_acceleration) noexcept;

// Whether two targets are the same request (a NaN steering angle equals a NaN one).
bool same(target a, target b) noexcept;

// Scales both wheel speeds by one factor so that neither exceeds the wheel speed limit (its
// magnitude; a NaN limit limits nothing, as in limit_target). The ratio, and so the path, is
// kept; a NaN wheel speed stops both wheels.
wheels limit_wheels(wheels w, float max_wheel_speed) noexcept;

// Splits the speed command between the wheels with the measured angle, limits the wheel speeds
// (a measured angle beyond a quarter turn would make the inner wheel race) and converts to wire
// units.
drive_command wire_command(float speed_command, float measured, float target_rudder,
                           const parameter_values& p) noexcept;

// One whole control step on a measured steering angle.
step_result step(target t, std::int64_t target_time, std::int64_t now, float measured,
                 float speed_command, const parameter_values& p) noexcept;

// The same with the ramp limited to `allowance` instead of the nominal step.
step_result step_by(target t, std::int64_t target_time, std::int64_t now, float measured,
                    float speed_command, float allowance, const parameter_values& p) noexcept;

}  // namespace korvane::zq4::control
