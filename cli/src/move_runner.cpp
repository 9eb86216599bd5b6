#include "move_runner.hpp"

#include <korvane/sim/simulator.hpp>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "chassis_lock.hpp"
#include "connection.hpp"
#include "errors.hpp"
#include "output.hpp"

namespace zq4ctl {
namespace {

constexpr auto cancel_retry = std::chrono::milliseconds(10);
constexpr auto wheel_stop_timeout = std::chrono::milliseconds(1500);
constexpr double standing_wheel_speed = 1e-3;  // rad/s

void wait_for_wheels_to_stop(const korvane::sim::simulator& simulator) {
    const auto deadline = std::chrono::steady_clock::now() + wheel_stop_timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto speeds = simulator.wheel_speeds();
        if (std::abs(speeds[0]) < standing_wheel_speed &&
            std::abs(speeds[1]) < standing_wheel_speed) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

void action_canceller::cancel_running() {
    // cancel_action returns at once when no action runs; a move may be about to start, so
    // keep cancelling until the moving thread has left run_move's call.
    while (active_.load()) {
        korvane::zq4::cancel_action();
        std::this_thread::sleep_for(cancel_retry);
    }
}

korvane::zq4::result<void> stop_chassis() {
    return korvane::zq4::drive_physical(0, std::numeric_limits<double>::quiet_NaN());
}

void print_outcome(context& ctx) {
    // Shown when available: a failed move reports its own error, not the odometry's.
    const auto odometry = korvane::zq4::get_odometry();
    if (odometry.error_info.empty()) print_line("odometry: " + odometry_text(odometry.value));
    if (ctx.link != nullptr && ctx.link->simulator() != nullptr) {
        wait_for_wheels_to_stop(*ctx.link->simulator());
        print_line("simulator: " + true_motion_text(*ctx.link->simulator()));
    }
}

void run_move(context& ctx, const std::string& label, const move_call& move) {
    ensure_unlocked(ctx);
    progress_value progress;
    korvane::zq4::result<void> outcome;
    bool started = false;
    {
        progress_reporter reporter(label, progress, ctx.style);
        {
            action_canceller::scope running(ctx.canceller);
            // With the move marked as running, a signal from now on cancels it.
            if (!ctx.interrupt.raised()) {
                started = true;
                outcome = move(&progress.value);
            }
        }
        reporter.finish();
    }
    if (ctx.interrupt.raised()) {
        // The canceled action has sent the stop command; repeat it in case the signal came
        // between two actions or after the last step.
        stop_chassis();
        if (started) print_outcome(ctx);
        throw interrupted_error(ctx.interrupt.signal(),
                                outcome.error_info.empty() ? "interrupted" : outcome.error_info);
    }
    print_outcome(ctx);
    if (!outcome.error_info.empty()) throw sdk_error(outcome.error_info);
}

}  // namespace zq4ctl
