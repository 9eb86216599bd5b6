#pragma once

#include <cstdint>

namespace korvane::api {

// The straight, turning and arc moves: each one of the SDK's two blocking actions (drive_spatial
// or drive_timing) with the velocity and amount it works out, or a refusal before anything is
// commanded. The numbers are those of zq4_plan_move (ZQ4_MOVE_*).
enum class move_kind : std::int32_t {
    straight = 0,         // speed v (m/s), target distance s (m)
    straight_timing = 1,  // speed v, target time t (s)
    turn = 2,             // speed w (rad/s), target angle a (rad)
    turn_timing = 3,      // speed w, target time t
    arc_vs = 4,           // speed v, radius r (m), target distance s
    arc_va = 5,           // speed v, radius r, target angle a
    arc_ws = 6,           // speed w, radius r, target distance s
    arc_wa = 7,           // speed w, radius r, target angle a
    arc_vt = 8,           // speed v, radius r, target time t
    arc_wt = 9,           // speed w, radius r, target time t
};

struct move_plan {
    double v = 0;
    double w = 0;
    // The spatium of a distance or angle move, the seconds of a timed one; 0: nothing to do.
    double amount = 0;
    bool timed = false;
};

// The plan of a move; throws korvane::failure with the code of the refusal: not_finite,
// illegal_parameter (an arc of radius 0, or no such kind), never_complete (a speed the wheels
// are commanded as zero, or an arc single precision turns into a spin), not_positive. The
// radius is ignored by the moves without one. A target of 0 is nothing to do, whatever else.
move_plan plan_move(move_kind kind, double speed, double radius, double target);

}  // namespace korvane::api
