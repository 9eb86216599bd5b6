#pragma once

#include "korvane/zq4_export.h"

namespace korvane::zq4 {

// Motion as the drive nodes see it: `speed` of the faster drive wheel (rad/s, signed) and the
// steering angle `rudder` (rad, positive turns right; NaN keeps the present angle).
struct physical {
    float speed = 0;
    float rudder = 0;
};

// Drive wheel angular speeds, rad/s.
struct wheels {
    float left = 0;
    float right = 0;
};

// Linear speed of the axle midpoint (m/s) and angular speed (rad/s, counterclockwise).
struct velocity {
    float v = 0;
    float w = 0;
};

// Splits a physical motion between the wheels with the given geometry; the outer wheel turns
// at `speed`.
wheels physical_to_wheels(physical p, float width, float length) noexcept;

// Converts wheel speeds with the fixed default geometry (half width 0.205, length 0.324).
ZQ4_API physical wheels_to_physical(wheels w) noexcept;

// Converts a chassis velocity with the fixed default geometry (half width 0.205, wheel radius
// 0.1).
ZQ4_API physical velocity_to_physical(velocity v) noexcept;

}  // namespace korvane::zq4
