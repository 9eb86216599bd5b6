#pragma once

// The arguments of the arc command: a speed (v= linear or w= angular), a radius r= and one
// target (s= distance, a= angle or t= time), as key=value pairs in any order.

#include <span>
#include <string>

namespace zq4ctl {

struct arc_arguments {
    enum class speed_kind { linear, angular };
    enum class target_kind { distance, angle, time };

    speed_kind speed_by = speed_kind::linear;
    double speed = 0;   // m/s or rad/s
    double radius = 0;  // m, the sign gives the side
    target_kind target_by = target_kind::distance;
    double target = 0;  // m, rad or s
};

// Throws usage_error for a missing, repeated, conflicting or unknown key or a bad value.
arc_arguments parse_arc_arguments(std::span<const std::string> tokens);

}  // namespace zq4ctl
