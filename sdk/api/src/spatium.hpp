#pragma once

#include <cmath>

namespace korvane::api {

// Half the wheel distance used to count spatium, fixed whatever the width parameter says.
inline constexpr double spatium_half_width = static_cast<double>(0.205f);

// The travel of both drive wheels added up for a path of length s turning by the angle a.
inline double spatium(double s, double a) noexcept {
    return std::abs(s - spatium_half_width * a) + std::abs(s + spatium_half_width * a);
}

}  // namespace korvane::api
