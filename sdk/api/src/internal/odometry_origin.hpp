#pragma once

#include "korvane/zq4/odometry.hpp"

namespace korvane::api {

// The origin the flat interface reports odometry from; read and written whole.
odometry_t odometry_origin() noexcept;
void set_odometry_origin(const odometry_t& origin) noexcept;

}  // namespace korvane::api
