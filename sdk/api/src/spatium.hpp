#pragma once

#include <cmath>

#include "korvane/zq4/parameter_defaults.hpp"

namespace korvane::api {

// Half the wheel distance used to count spatium: the default width's, whatever the width
// parameter says.
inline constexpr double spatium_half_width =
    static_cast<double>(zq4::default_parameters[static_cast<int>(zq4::parameter_id::width)] / 2);

// The travel of both drive wheels added up for a path of length s turning by the angle a.
inline double spatium(double s, double a) noexcept {
    return std::abs(s - spatium_half_width * a) + std::abs(s + spatium_half_width * a);
}

}  // namespace korvane::api
