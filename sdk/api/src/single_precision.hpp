#pragma once

#include <limits>

namespace korvane::api {

// Narrows a double for the single-precision arithmetic of the motion functions. Every finite
// value is taken: one beyond the single-precision range becomes the largest single-precision
// value of its sign (converting it as it is would be undefined) and is limited like any other
// large value later. NaN and the infinities pass through unchanged.
inline float narrow_to_single(double value) noexcept {
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest && value <= std::numeric_limits<double>::max()) {
        return std::numeric_limits<float>::max();
    }
    if (value < -largest && value >= -std::numeric_limits<double>::max()) {
        return -std::numeric_limits<float>::max();
    }
    return static_cast<float>(value);
}

}  // namespace korvane::api
