#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "chassis_impl.hpp"
#include "clock.hpp"
#include "korvane/common/failure.hpp"

namespace korvane::zq4 {
namespace {

// Steering error below which the zero adjustment is finished: 1.5 degrees.
constexpr double rudder_zero_tolerance = 0.02617993950843811;
constexpr auto rudder_zero_settle = std::chrono::milliseconds(50);
// Steps on new targets come at most this often (a flood of targets would otherwise fill the
// line: three target frames take 3.6 ms at 115200 baud); a target that comes sooner waits for
// the next step, on a reply or on a later target.
constexpr std::int64_t target_step_spacing_ns = 10'000'000;

void report_progress(double* progress, double value) noexcept {
    if (progress != nullptr) {
        std::atomic_ref<double>(*progress).store(value, std::memory_order_relaxed);
    }
}

}  // namespace

void chassis::impl::set_target(double speed, double rudder) {
    if (speed != 0 && !port.guarded()) throw failure(error::guardian_unavailable);
    const parameter_values p = parameters.snapshot();
    bool failed = false;
    {
        std::lock_guard lock(target_mutex);
        const std::int64_t now = now_ns();
        const control::target t = control::limit_target(speed, rudder, p);
        // New: another request than the last, or any request after the last one lapsed.
        const bool fresh =
            !control::same(t, requested) || now - target_time > control::target_lapse_ns;
        target_time = now;
        target = t;
        requested = t;
        if (fresh && now - last_target_step >= target_step_spacing_ns &&
            running.load(std::memory_order_relaxed)) {
            try {
                target_step(now);
            } catch (...) {
                failed = true;
            }
        }
    }
    // A failing port ends the threads, as a failure of a step on a reply does.
    if (failed) fail();
}

void chassis::impl::target_step(std::int64_t now) {
    last_target_step = now;
    const parameter_values p = parameters.snapshot();
    const float measured = static_cast<float>(steering.position.load(std::memory_order_relaxed));
    const float before = speed_command;
    run_step(measured, now, ramp.on_target(control::nominal_step(p.max_wheel_acceleration), now),
             p);
    ramp.spend(std::fabs(speed_command - before));
}

void chassis::impl::control_step(float measured, std::int64_t now) {
    const parameter_values p = parameters.snapshot();
    std::lock_guard lock(target_mutex);
    run_step(measured, now, ramp.on_reply(control::nominal_step(p.max_wheel_acceleration), now), p);
}

void chassis::impl::run_step(float measured, std::int64_t now, float allowance,
                             const parameter_values& p) {
    control::step_result r =
        control::step_by(target, target_time, now, measured, speed_command, allowance, p);
    target = r.held;
    // The guardian hears of motion before the wheels get it, and of standing only after.
    bool moving = r.command.left != 0 || r.command.right != 0;
    if (moving && !port.heartbeat(true)) {
        // No guardian watches over the wheels: they stand, and start again from standing
        // once one does.
        r.command.left = 0;
        r.command.right = 0;
        r.speed_command = 0;
        moving = false;
    }
    speed_command = r.speed_command;
    frame_batch frames;
    frames.add(messages::drive_target(messages::left_drive, r.command.left));
    frames.add(messages::drive_target(messages::right_drive, r.command.right));
    frames.add(messages::steering_target(r.command.rudder));
    send(frames);
    if (!moving) port.heartbeat(false);
}

bool chassis::impl::rudder_zero_step(double target_angle, double* progress, double initial_error) {
    const double error =
        std::fabs(target_angle - steering.position.load(std::memory_order_relaxed));
    if (error < rudder_zero_tolerance) {
        report_progress(progress, 1);
        std::this_thread::sleep_for(rudder_zero_settle);
        send(messages::rudder_zero());
        // The node's present angle is angle 0 from now on: hold the steering there.
        std::lock_guard lock(target_mutex);
        target.rudder = 0;
        return true;
    }
    report_progress(progress, 1 - error / initial_error);
    set_target(0, target_angle);
    return false;
}

void chassis::impl::stop_wheels() noexcept {
    for (const auto wheel : {messages::left_drive, messages::right_drive}) {
        try {
            send(messages::drive_target(wheel, 0));
        } catch (...) {
            // The port may be gone; nothing more can be done for the wheels.
            return;
        }
    }
    port.heartbeat(false);
}

void chassis::impl::stop_at_exit() noexcept {
    // Both frames in one write: there may be no time for a second.
    frame_batch frames;
    frames.add(messages::drive_target(messages::left_drive, 0));
    frames.add(messages::drive_target(messages::right_drive, 0));
    running.store(false);
    port.write_and_close_at_exit(frames.bytes());
}

void chassis::impl::set_unlocked(bool value) {
    unlock_requested.store(now_ns(), std::memory_order_relaxed);
    for (auto& refused : unlock_refused) refused.store(false, std::memory_order_relaxed);
    unlocked.store(value, std::memory_order_relaxed);
    send(value ? messages::unlock_all() : messages::lock_all());
}

}  // namespace korvane::zq4
