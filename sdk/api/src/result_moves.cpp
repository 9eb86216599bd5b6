// Straight, turning and arc moves on top of drive_spatial and drive_timing.

#include <cmath>
#include <optional>

#include "korvane/can/frame.hpp"
#include "korvane/common/error_texts.hpp"
#include "korvane/zq4.hpp"
#include "single_precision.hpp"

namespace korvane::zq4 {

namespace {

// A move refused before anything is commanded.
result<void> refusal(error code) {
    result<void> r;
    r.error_info = error_text::text_of(code);
    r.code = code;
    return r;
}

// The speed of the faster wheel that drive_spatial commands for (v, w), in single precision as
// it is commanded: a speed too small for single precision is no speed at all.
float commanded_speed(double v, double w) {
    return velocity_to_physical({api::narrow_to_single(v), api::narrow_to_single(w)}).speed;
}

// Whether the control step's wire command for a wheel at this speed is 0 pulses/s: the wire
// carries whole pulses a second, truncated.
bool commanded_as_zero(float wheel_speed) {
    return can::radians_per_second_to_pulses(wheel_speed) == 0;
}

// Checks shared by the distance and angle moves, with the velocity they will command: a zero
// target is done at once, a speed that is commanded as zero (too small for single precision,
// or for the wire's whole pulses a second) would never arrive, a negative
// target is refused. An arc's radius is given for the arcs: one that is zero in single
// precision, or whose wheel speeds overflow it, would be driven as a spin in place that never
// covers the arc's angle. Empty when the move may start.
std::optional<result<void>> check_spatial(double v, double w, double target,
                                          std::optional<double> radius = std::nullopt) {
    if (target == 0) {
        return result<void>{};
    }
    const float speed = commanded_speed(v, w);
    if (commanded_as_zero(speed)) {
        return refusal(error::never_complete);
    }
    if (radius && (api::narrow_to_single(*radius) == 0 || std::isinf(speed))) {
        return refusal(error::never_complete);
    }
    if (target < 0) {
        return refusal(error::not_positive);
    }
    return std::nullopt;
}

// Checks of the timed moves: any speed goes, including 0.
std::optional<result<void>> check_timing(double t) {
    if (t == 0) {
        return result<void>{};
    }
    if (t < 0) {
        return refusal(error::not_positive);
    }
    return std::nullopt;
}

std::optional<result<void>> check_radius(double r) {
    if (r == 0) {
        return refusal(error::illegal_parameter);
    }
    return std::nullopt;
}

}  // namespace

result<void> go_straight(double v, double s, double* progress) {
    if (auto refused = check_spatial(v, 0, s)) {
        return *refused;
    }
    return drive_spatial(v, 0, calculate_spatium(s, 0), progress);
}

result<void> go_straight_timing(double v, double t, double* progress) {
    if (auto refused = check_timing(t)) {
        return *refused;
    }
    return drive_timing(v, 0, t, progress);
}

result<void> turn_around(double w, double a, double* progress) {
    if (auto refused = check_spatial(0, w, a)) {
        return *refused;
    }
    return drive_spatial(0, w, calculate_spatium(0, a), progress);
}

result<void> turn_around_timing(double w, double t, double* progress) {
    if (auto refused = check_timing(t)) {
        return *refused;
    }
    return drive_timing(0, w, t, progress);
}

result<void> go_arc_vs(double v, double r, double s, double* progress) {
    if (auto refused = check_radius(r)) {
        return *refused;
    }
    if (auto refused = check_spatial(v, v / r, s, r)) {
        return *refused;
    }
    return drive_spatial(v, v / r, calculate_spatium(s, s / r), progress);
}

result<void> go_arc_va(double v, double r, double a, double* progress) {
    if (auto refused = check_radius(r)) {
        return *refused;
    }
    if (auto refused = check_spatial(v, v / r, a, r)) {
        return *refused;
    }
    return drive_spatial(v, v / r, calculate_spatium(r * a, a), progress);
}

result<void> go_arc_ws(double w, double r, double s, double* progress) {
    if (auto refused = check_radius(r)) {
        return *refused;
    }
    if (auto refused = check_spatial(w * r, w, s, r)) {
        return *refused;
    }
    return drive_spatial(w * r, w, calculate_spatium(s, s / r), progress);
}

result<void> go_arc_wa(double w, double r, double a, double* progress) {
    if (auto refused = check_radius(r)) {
        return *refused;
    }
    if (auto refused = check_spatial(w * r, w, a, r)) {
        return *refused;
    }
    return drive_spatial(w * r, w, calculate_spatium(r * a, a), progress);
}

result<void> go_arc_vt(double v, double r, double t, double* progress) {
    if (auto refused = check_radius(r)) {
        return *refused;
    }
    if (auto refused = check_timing(t)) {
        return *refused;
    }
    return drive_timing(v, v / r, t, progress);
}

result<void> go_arc_wt(double w, double r, double t, double* progress) {
    if (auto refused = check_radius(r)) {
        return *refused;
    }
    if (auto refused = check_timing(t)) {
        return *refused;
    }
    return drive_timing(w * r, w, t, progress);
}

}  // namespace korvane::zq4
