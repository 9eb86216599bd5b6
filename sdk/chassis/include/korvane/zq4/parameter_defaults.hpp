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

// The values each parameter may take, both ends included, indexed by parameter_id: those of a
// chassis of this kind, from a toy to a cart, with the defaults well inside. Outside them a move
// would never end or end elsewhere than asked (a wheel radius of 1e-45 m drives on for ever, a
// width of 1e39 m turns on the spot); docs/design.md gives the reasons for each.
struct parameter_range {
    float min;
    float max;
};
inline constexpr std::array<parameter_range, parameter_count> parameter_ranges{{
    {0.05f, 5.0f},        // width, m
    {0.05f, 5.0f},        // length, m
    {0.01f, 1.0f},        // wheel_radius, m
    {0.1f, 100.0f},       // max_wheel_speed, rad/s
    {0.01f, 10.0f},       // max_linear_speed, m/s
    {0.01f, 10.0f},       // max_angular_speed, rad/s
    {0.01f, 3.1415927f},  // rudder_error_span, rad (pi)
    {0.1f, 1000.0f},      // max_wheel_acceleration, rad/s^2
}};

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

// True when `value` lies within the range of the parameter `id` names; false for NaN and for an
// id that names no parameter.
constexpr bool in_range(parameter_id id, float value) noexcept {
    if (!is_defined(id)) return false;
    const parameter_range range = parameter_ranges[static_cast<int>(id)];
    return value >= range.min && value <= range.max;
}

// Every default lies well inside its range: at least twice the least and half the most.
static_assert([] {
    for (int i = 0; i < parameter_count; ++i) {
        const float value = default_parameters[i];
        if (!(value >= 2 * parameter_ranges[i].min && value <= parameter_ranges[i].max / 2)) {
            return false;
        }
    }
    return true;
}());

}  // namespace korvane::zq4
