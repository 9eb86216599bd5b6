#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "chassis_impl.hpp"
#include "clock.hpp"

namespace korvane::zq4 {
namespace {

// Steering error below which the zero adjustment is finished: 1.5 degrees.
constexpr double rudder_zero_tolerance = 0.02617993950843811;
constexpr auto rudder_zero_settle = std::chrono::milliseconds(50);

void report_progress(double* progress, double value) noexcept {
    if (progress != nullptr) {
        std::atomic_ref<double>(*progress).store(value, std::memory_order_relaxed);
    }
}

}  // namespace

void chassis::impl::set_target(double speed, double rudder) {
    const parameter_values p = parameters.snapshot();
    std::lock_guard lock(target_mutex);
    target_time = now_ns();
    target = control::limit_target(speed, rudder, p);
}

void chassis::impl::control_step(float measured, std::int64_t now, float& speed_command) {
    control::step_result r;
    {
        std::lock_guard lock(target_mutex);
        r = control::step(target, target_time, now, measured, speed_command, parameters.snapshot());
        target = r.held;
    }
    speed_command = r.speed_command;
    frame_batch frames;
    frames.add(messages::drive_target(messages::left_drive, r.command.left));
    frames.add(messages::drive_target(messages::right_drive, r.command.right));
    frames.add(messages::steering_target(r.command.rudder));
    // The guardian hears of motion before the wheels get it, and of standing only after.
    const bool moving = r.command.left != 0 || r.command.right != 0;
    if (moving) port.heartbeat(true);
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

void chassis::impl::set_unlocked(bool value) {
    unlocked.store(value, std::memory_order_relaxed);
    send(value ? messages::unlock_all() : messages::lock_all());
}

}  // namespace korvane::zq4
