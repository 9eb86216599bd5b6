#pragma once

#include <cstdint>

namespace korvane::api {

// The single-precision default of a parameter widened to double; quiet NaN for an id that has
// no parameter.
double default_parameter(std::int32_t id) noexcept;

}  // namespace korvane::api
