#include "parameter_defaults.hpp"

#include <array>
#include <limits>
#include <numbers>

namespace korvane::api {

namespace {

// Computed in single precision, as the chassis keeps them.
constexpr std::array<float, 8> defaults{
    0.41f,                             // width
    0.324f,                            // length
    0.1f,                              // wheel_radius
    3.5f * std::numbers::pi_v<float>,  // max_wheel_speed
    1.1f,                              // max_linear_speed
    std::numbers::pi_v<float> / 4,     // max_angular_speed
    std::numbers::pi_v<float> / 4,     // rudder_error_span
    3.5f * std::numbers::pi_v<float>,  // max_wheel_acceleration
};

}  // namespace

double default_parameter(std::int32_t id) noexcept {
    if (id < 0 || id >= static_cast<std::int32_t>(defaults.size())) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return static_cast<double>(defaults[static_cast<std::size_t>(id)]);
}

}  // namespace korvane::api
