#include "korvane/zq4/kinematics.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include "korvane/zq4/parameter_defaults.hpp"

namespace korvane::zq4 {
namespace {

// The conversions of the panel and the flat interface use the default geometry, not the
// chassis's parameters.
constexpr float fixed_half_width = default_parameters[static_cast<int>(parameter_id::width)] / 2;
constexpr float fixed_length = default_parameters[static_cast<int>(parameter_id::length)];
constexpr float fixed_wheel_radius =
    default_parameters[static_cast<int>(parameter_id::wheel_radius)];
constexpr float half_pi = static_cast<float>(std::numbers::pi / 2);

// tan and atan are evaluated in double on the single-precision argument, then narrowed.
float tan_single(float x) noexcept {
    return static_cast<float>(std::tan(static_cast<double>(x)));
}
float atan_single(float x) noexcept {
    return static_cast<float>(std::atan(static_cast<double>(x)));
}

}  // namespace

wheels physical_to_wheels(physical p, float width, float length) noexcept {
    if (p.speed == 0) return {0, 0};
    if (p.rudder == 0) return {p.speed, p.speed};
    // Signed turning radius: y of the centre of rotation relative to the axle midpoint.
    const float rho = -length / tan_single(p.rudder);
    const float h = width * 0.5f;
    if (p.rudder > 0) return {p.speed, p.speed * (rho + h) / (rho - h)};
    return {p.speed * (rho - h) / (rho + h), p.speed};
}

physical wheels_to_physical(wheels w) noexcept {
    const float left = w.left;
    const float right = w.right;
    const float abs_left = std::fabs(left);
    const float abs_right = std::fabs(right);
    if (abs_left == abs_right) {
        if (abs_left == 0) return {0, std::numeric_limits<float>::quiet_NaN()};
        if (left > right) return {abs_left, half_pi};    // clockwise on the spot
        if (right > left) return {abs_right, -half_pi};  // counterclockwise on the spot
        return {left, 0};
    }
    float rho = 0;
    float speed = 0;
    if (abs_left > abs_right) {
        const float k = right / left;
        rho = (k + 1) * fixed_half_width / (k - 1);
        speed = left;
    } else {
        const float k = left / right;
        rho = (k + 1) * fixed_half_width / (1 - k);
        speed = right;
    }
    return {speed, -atan_single(fixed_length / rho)};
}

physical velocity_to_physical(velocity v) noexcept {
    const float left = (v.v - v.w * fixed_half_width) / fixed_wheel_radius;
    const float right = (v.v + v.w * fixed_half_width) / fixed_wheel_radius;
    return wheels_to_physical({left, right});
}

}  // namespace korvane::zq4
