#include "move_plan.hpp"

#include <cmath>

#include "korvane/can/frame.hpp"
#include "korvane/common/failure.hpp"
#include "korvane/zq4/kinematics.hpp"
#include "single_precision.hpp"
#include "spatium.hpp"

namespace korvane::api {
namespace {

using zq4::error;

// The speed of the faster wheel that drive_spatial commands for (v, w), in single precision as
// it is commanded: a speed too small for single precision is no speed at all.
float commanded_speed(double v, double w) {
    return zq4::velocity_to_physical({narrow_to_single(v), narrow_to_single(w)}).speed;
}

// Whether the control step's wire command for a wheel at this speed is 0 pulses/s: the wire
// carries whole pulses a second, truncated.
bool commanded_as_zero(float wheel_speed) {
    return can::radians_per_second_to_pulses(wheel_speed) == 0;
}

bool has_radius(move_kind kind) {
    return kind >= move_kind::arc_vs && kind <= move_kind::arc_wt;
}

bool timed(move_kind kind) {
    return kind == move_kind::straight_timing || kind == move_kind::turn_timing ||
           kind == move_kind::arc_vt || kind == move_kind::arc_wt;
}

struct velocity_pair {
    double v;
    double w;
};

// The velocity of a move: an arc's other speed follows from its radius (w = v / r, v = w r).
velocity_pair velocity_of(move_kind kind, double speed, double r) {
    switch (kind) {
        case move_kind::straight:
        case move_kind::straight_timing:
            return {speed, 0};
        case move_kind::turn:
        case move_kind::turn_timing:
            return {0, speed};
        case move_kind::arc_vs:
        case move_kind::arc_va:
        case move_kind::arc_vt:
            return {speed, speed / r};
        case move_kind::arc_ws:
        case move_kind::arc_wa:
        case move_kind::arc_wt:
            return {speed * r, speed};
    }
    throw failure(error::illegal_parameter);
}

// A distance or angle target as the spatium it is measured by: along an arc, a = s / r and
// s = r a.
double spatium_of(move_kind kind, double r, double target) {
    switch (kind) {
        case move_kind::straight:
            return spatium(target, 0);
        case move_kind::turn:
            return spatium(0, target);
        case move_kind::arc_vs:
        case move_kind::arc_ws:
            return spatium(target, target / r);
        case move_kind::arc_va:
        case move_kind::arc_wa:
            return spatium(r * target, target);
        default:
            throw failure(error::illegal_parameter);
    }
}

}  // namespace

move_plan plan_move(move_kind kind, double speed, double radius, double target) {
    if (kind < move_kind::straight || kind > move_kind::arc_wt) {
        throw failure(error::illegal_parameter);
    }
    const bool arc = has_radius(kind);
    if (!std::isfinite(speed) || !std::isfinite(target) || (arc && !std::isfinite(radius))) {
        throw failure(error::not_finite);
    }
    if (arc && radius == 0) throw failure(error::illegal_parameter);
    const velocity_pair velocity = velocity_of(kind, speed, arc ? radius : 0);
    move_plan plan;
    plan.v = velocity.v;
    plan.w = velocity.w;
    plan.timed = timed(kind);
    // A zero target is done at once, whatever the speed.
    if (target == 0) return plan;
    if (!plan.timed) {
        // A speed that is commanded as zero (too small for single precision, or for the
        // wire's whole pulses a second) would never arrive; an arc whose radius is zero in
        // single precision, or whose wheel speeds overflow it, would be driven as a spin in
        // place that never covers the arc. Timed moves take any speed, 0 included.
        const float fastest = commanded_speed(plan.v, plan.w);
        if (commanded_as_zero(fastest)) throw failure(error::never_complete);
        if (arc && (narrow_to_single(radius) == 0 || std::isinf(fastest))) {
            throw failure(error::never_complete);
        }
    }
    if (target < 0) throw failure(error::not_positive);
    plan.amount = plan.timed ? target : spatium_of(kind, arc ? radius : 0, target);
    return plan;
}

}  // namespace korvane::api
