#pragma once

#include <array>
#include <limits>

#include "korvane/zq4/parameter_id.hpp"

namespace korvane::zq4 {

// Defaults of the parameters, single precision, indexed by parameter_id.
inline constexpr std::array<float, parameter_count> default_parameters{
    0.41f,       // width
    0.324f,      // length
    0.1f,        // wheel_radius
    10.995575f,  // max_wheel_speed (3.5 pi)
    1.1f,        // max_linear_speed
    0.7853982f,  // max_angular_speed (pi / 4)
    0.7853982f,  // rudder_error_span (pi / 4)
    10.995575f,  // max_wheel_acceleration (3.5 pi)
};

// True when the id names a parameter.
constexpr bool is_defined(parameter_id id) noexcept {
    const auto index = static_cast<int>(id);
    return index >= 0 && index < parameter_count;
}

// The default widened to double; NaN for an id that names no parameter.
constexpr double default_parameter(parameter_id id) noexcept {
    return is_defined(id) ? static_cast<double>(default_parameters[static_cast<int>(id)])
                          : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace korvane::zq4
