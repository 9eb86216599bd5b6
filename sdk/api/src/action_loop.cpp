#include "action_loop.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

#include "internal/action_control.hpp"
#include "internal/chassis_slot.hpp"
#include "internal/invoke_with_handler.hpp"
#include "internal/progress.hpp"
#include "internal/stall_watch.hpp"
#include "korvane/common/failure.hpp"
#include "korvane/zq4/kinematics.hpp"
#include "single_precision.hpp"

namespace korvane::api {

namespace {

constexpr auto poll_period = std::chrono::milliseconds(50);

constexpr std::uint8_t node_offline = 0x00;
constexpr std::uint8_t node_locked = 0xFF;

// Ends the action when the chassis cannot follow: a node offline, or a node locked while
// the chassis has not been asked to unlock.
void check_nodes(zq4::chassis& c) {
    const auto states = c.node_states();
    const auto any = [&](std::uint8_t s) {
        return std::find(states.begin(), states.end(), s) != states.end();
    };
    if (any(node_offline)) {
        throw failure(zq4::error::critical_error);
    }
    if (any(node_locked) && (!c.running() || !c.unlocked())) {
        throw failure(zq4::error::chassis_is_locked);
    }
    // Asked to unlock, a node that stays locked holds its wheel while the other turns: the
    // chassis would pivot on it. The nodes' grace for confirming has passed; stop the others.
    if (c.unlock_refused()) {
        send_stop(c);
        throw failure(zq4::error::chassis_is_locked);
    }
}

class action {
  public:
    action(const action_control::turn& turn, const action_profile& profile,
           const action_measure& measure, double v, double w, double amount, double* progress)
        : turn_(turn),
          profile_(profile),
          measure_(measure),
          amount_(amount),
          progress_(progress),
          covered_(measure.paused),
          stall_(least_advance(amount, measure.least_advance)) {
        const auto commanded =
            zq4::velocity_to_physical(zq4::velocity{narrow_to_single(v), narrow_to_single(w)});
        speed_bound_ = static_cast<double>(commanded.speed);
        rudder_ = static_cast<double>(commanded.rudder);
    }

    // Runs the passes until completion; throws on cancel or failure.
    void run() {
        auto& control = the_action_control();
        auto last_pass = std::chrono::steady_clock::now();
        for (;;) {
            // A pass this late: the process did not run meanwhile.
            const auto now = std::chrono::steady_clock::now();
            away_ = now - last_pass >= std::chrono::nanoseconds(zq4::suspension_gap_ns);
            last_pass = now;
            if (turn_.canceled()) {
                chassis_(send_stop);
                throw failure(zq4::error::action_canceled);
            }
            if (waiting_) {
                waiting_ = control.paused.load();
                if (!waiting_) {
                    chassis_([this](zq4::chassis& c) {
                        const double current = measure_.read(c);
                        covered_.start_segment(current);
                        stall_.restart({covered_.covered(current), steering_error(c)},
                                       stall_watch::clock::now());
                    });
                }
            } else if (chassis_([this](zq4::chassis& c) { return step(c); })) {
                chassis_(send_stop);
                return;
            }
            std::this_thread::sleep_for(poll_period);
        }
    }

  private:
    // One pass while moving; true when the action is complete.
    bool step(zq4::chassis& c) {
        // The guardian stopped the wheels while this process did not run: the move ends here
        // rather than finding the chassis's states out of date. (The guardian also stops them
        // when the control step falls silent with the steering node's replies; the process
        // ran then, and the node is offline.)
        if (away_ && c.guardian_lapse_ns() > started_ns_) {
            send_stop(c);
            throw failure(zq4::error::program_suspended);
        }
        check_nodes(c);
        const double current = measure_.read(c);
        const double covered = covered_.covered(current);
        // An action with nothing to cover is done at once.
        const double progress = amount_ > 0 ? covered / amount_ : 1.0;
        write_progress(progress_, progress);
        if (progress >= 1.0) {
            return true;
        }
        waiting_ = the_action_control().paused.load();
        if (waiting_) {
            covered_.pause(current);
            c.set_target(0, rudder_);
            return false;
        }
        if (stall_.stalled({covered, steering_error(c)}, stall_watch::clock::now())) {
            send_stop(c);
            throw failure(zq4::error::action_stalled);
        }
        double speed = 0;
        if (std::abs(rudder_ - c.steering_angle()) < rudder_tolerance) {
            // The speed rises again from the start speed in every segment and falls towards
            // the end speed as the whole amount comes near.
            const double up =
                profile_.start_speed + profile_.rise_rate * covered_.in_segment(current);
            const double down =
                profile_.end_speed + profile_.fall_rate * std::max(0.0, amount_ - covered);
            const double magnitude = std::min({std::abs(speed_bound_), up, down});
            speed = speed_bound_ > 0 ? magnitude : -magnitude;
        }
        c.set_target(speed, rudder_);
        return false;
    }

    // How far the steering is from the move's angle.
    double steering_error(const zq4::chassis& c) const {
        return std::abs(rudder_ - c.steering_angle());
    }

    const action_control::turn& turn_;
    command_chassis chassis_;
    action_profile profile_;
    const action_measure& measure_;
    double amount_;
    double* progress_;
    covered_amount covered_;
    stall_watch stall_;
    double speed_bound_ = 0;
    double rudder_ = 0;
    bool away_ = false;  // the process did not run for a while before this pass
    std::int64_t started_ns_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
    bool waiting_ = true;
};

}  // namespace

void send_stop(zq4::chassis& c) {
    c.set_target(0, std::numeric_limits<double>::quiet_NaN());
}

handler_t run_action(const action_profile& profile, const action_measure& measure, double v,
                     double w, double amount, double* progress) noexcept {
    const handler_t id = next_handler();
    try {
        write_progress(progress, 0);
        const auto turn = the_action_control().try_take_turn();
        if (!turn) {
            set_error_info(id, zq4::error::another_action);
            return id;
        }
        try {
            action(*turn, profile, measure, v, w, amount, progress).run();
        } catch (...) {
            store_current_failure(id);
        }
    } catch (...) {
        store_current_failure(id);
    }
    return id;
}

}  // namespace korvane::api
