/*
 * Turns raw encoder counts into wheel travel and wheel travel into a pose. encoder_track::take
 * filters each count into a believable step; once scaled to distance, the steps of both wheels go
 * through odometry_increment, whose result add_increment appends to a running pose. relative_to
 * expresses such a pose as seen from another one.
 */
#include "korvane/zq4/odometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "korvane/can/frame.hpp"
#include "korvane/zq4/parameter_defaults.hpp"
#include "korvane/zq4/parameter_id.hpp"

namespace korvane {

// Neither width nor dt may be zero, as both are divided by. With width 0.5, left 0.9 and right
// 1.1, dtheta is 0.4 and ds 1.0, so the radius is 2.5, dx about 0.974 and dy about 0.197.
odometry_t odometry_increment(double width, double left, double right, double dt) noexcept {
    const double dtheta = (right - left) / width;
    const double ds = (left + right) * 0.5;
    double dx = left;
    double dy = 0;
    if (dtheta != 0) {
        // Arc of radius ds / dtheta.
        const double radius = ds / dtheta;
        dx = radius * std::sin(dtheta);
        dy = radius * (1 - std::cos(dtheta));
    }
    const double per_second = 1 / dt;
    odometry_t d;
    // Path length and turning add up as magnitudes, so driving back does not undo them.
    d.s = std::fabs(ds);
    d.a = std::fabs(dtheta);
    d.x = dx;
    d.y = dy;
    d.theta = dtheta;
    d.vx = dx * per_second;
    d.vy = dy * per_second;
    d.w = dtheta * per_second;
    return d;
}

// The increment is in the frame of p, hence the rotation by p.theta; velocities are taken over
// from the step, not summed.
odometry_t add_increment(const odometry_t& p, const odometry_t& d) noexcept {
    const double c = std::cos(p.theta);
    const double s = std::sin(p.theta);
    odometry_t r;
    r.s = p.s + d.s;
    r.a = p.a + d.a;
    r.x = p.x + d.x * c - d.y * s;
    r.y = p.y + d.x * s + d.y * c;
    r.theta = p.theta + d.theta;
    r.vx = d.vx;
    r.vy = d.vy;
    r.w = d.w;
    return r;
}

// Rotates by -o.theta, the inverse of add_increment's rotation. With p at (1, 2) and o at (1, 1)
// facing pi/2, the result is (1, 0): straight ahead.
odometry_t relative_to(const odometry_t& p, const odometry_t& o) noexcept {
    const double c = std::cos(o.theta);
    const double s = std::sin(o.theta);
    const double dx = p.x - o.x;
    const double dy = p.y - o.y;
    odometry_t r;
    r.s = p.s - o.s;
    r.a = p.a - o.a;
    r.x = dx * c + dy * s;
    r.y = dy * c - dx * s;
    r.theta = p.theta - o.theta;
    r.vx = p.vx;
    r.vy = p.vy;
    r.w = p.w;
    return r;
}

namespace {

// How much later than its predecessor a reply may arrive, beyond their true interval, and
// still be believed: covers reply delays and a receive thread that falls behind for a while.
constexpr double reply_jitter_s = 0.25;

bool plausible(std::int32_t pulses, std::int64_t since_ns, double max_pulses_per_second) {
    const double seconds = static_cast<double>(std::max<std::int64_t>(since_ns, 0)) / 1e9;
    // At 1000 pulses/s, a reply 20 ms after the last may differ by up to 270 pulses.
    const double allowed = max_pulses_per_second * (seconds + reply_jitter_s);
    // NaN allowed (no limit at all) believes everything.
    return !(std::abs(static_cast<double>(pulses)) > allowed);
}

}  // namespace

double velocity_interval(double seconds_since_last_step, double request_period_s) noexcept {
    return std::fmax(seconds_since_last_step, request_period_s);
}

std::int32_t count_step(std::int32_t from, std::int32_t to) noexcept {
    // Unsigned subtraction wraps, so a counter passing from 2147483647 to -2147483648 gives a step
    // of 1, where signed arithmetic would overflow.
    const std::uint32_t step = static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from);
    return static_cast<std::int32_t>(step);
}

double fastest_wheel_pulses_per_second(float max_wheel_speed) noexcept {
    constexpr float default_limit =
        zq4::default_parameters[static_cast<int>(zq4::parameter_id::max_wheel_speed)];
    // Lowering the parameter below its default does not tighten the check; only a higher value
    // widens it.
    const float limit = std::fmax(std::fabs(max_wheel_speed), default_limit);
    return 2.0 * static_cast<double>(limit) / static_cast<double>(can::radians_per_pulse);
}

std::optional<std::int32_t> encoder_track::take(std::int32_t count, std::int64_t time_ns,
                                                double max_pulses_per_second) noexcept {
    if (!last_) {
        last_ = sample{count, time_ns};
        return 0;
    }
    const std::int32_t step = count_step(last_->count, count);
    if (plausible(step, time_ns - last_->time_ns, max_pulses_per_second)) {
        last_ = sample{count, time_ns};
        suspect_.reset();
        return step;
    }
    // A second count that fits the refused one shows that the counter itself jumped. After 1000, a
    // count of 900000 is refused, and 900050 then returns 50: tracking resumes there and the jump
    // is never reported as travel. Had 1020 come instead, it would have fitted last_ and returned
    // 20.
    if (suspect_) {
        const std::int32_t from_suspect = count_step(suspect_->count, count);
        if (plausible(from_suspect, time_ns - suspect_->time_ns, max_pulses_per_second)) {
            last_ = sample{count, time_ns};
            suspect_.reset();
            return from_suspect;
        }
    }
    // last_ stays as it was, so the allowance measured from it grows with time.
    suspect_ = sample{count, time_ns};
    return std::nullopt;
}

}  // namespace korvane
