#include "korvane/zq4/chassis.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include "chassis_impl.hpp"
#include "clock.hpp"

namespace korvane::zq4 {

chassis::impl::impl(const std::string& port_name, const std::function<bool()>& canceled)
    : port(port_name),
      left_wheel(now_ns(), encoder_period_ns),
      right_wheel(now_ns(), encoder_period_ns),
      steering(now_ns(), angle_period_ns) {
    // Replies are parsed as they arrive: waiting for a pause after the last byte would delay
    // every control step by that pause, and the parser joins frames split over reads.
    port.set_silence_interval(std::chrono::microseconds(0));
    handshake(port_name, canceled);
    // The port holds a chassis: from now on its guardian may command the drive wheels to stand.
    const can::frame stops[] = {messages::drive_target(messages::left_drive, 0),
                                messages::drive_target(messages::right_drive, 0)};
    const std::span<const std::uint8_t> stop_frames[] = {{stops[0].data(), stops[0].size},
                                                         {stops[1].data(), stops[1].size}};
    port.guard_with(stop_frames);
    // Known state for the nodes: drive setup, every node locked, states asked for.
    send(messages::drive_setup());
    send(messages::lock_all());
    first_states_asked_ns = now_ns();
    send(messages::state_request());
    start_threads();
    wait_for_node_states();
}

chassis::impl::~impl() {
    stop_threads();
    // Once no control step can follow, leave the drive wheels commanded to stand still.
    stop_wheels();
}

chassis::chassis(const std::string& port_name, std::function<bool()> canceled)
    : impl_(new impl(port_name, canceled)) {}

chassis::~chassis() {
    // A copy in a process forked from the one that connected has none of the threads, and
    // its port is inert: destroying the threads' handles would end the process, joining them
    // would wait for ever. The copy is kept, reachable, and nothing else happens.
    if (impl_->port.forked_copy()) {
        static std::vector<impl*> forked_copies;
        try {
            forked_copies.push_back(impl_);
        } catch (...) {
        }
        return;
    }
    delete impl_;
}

void chassis::stop_at_exit() noexcept {
    impl_->stop_at_exit();
}

void chassis::set_target(double speed, double rudder) {
    impl_->set_target(speed, rudder);
}

bool chassis::rudder_zero_step(double target, double* progress, double initial_error) {
    return impl_->rudder_zero_step(target, progress, initial_error);
}

void chassis::set_unlocked(bool unlocked) {
    impl_->set_unlocked(unlocked);
}

bool chassis::unlocked() const noexcept {
    return impl_->unlocked.load(std::memory_order_relaxed);
}

bool chassis::unlock_refused() const noexcept {
    if (!unlocked()) return false;
    for (const auto& refused : impl_->unlock_refused) {
        if (refused.load(std::memory_order_relaxed)) return true;
    }
    return false;
}

bool chassis::running() const noexcept {
    return impl_->running.load(std::memory_order_relaxed) && !impl_->port.forked_copy();
}

bool chassis::guarded() const noexcept {
    return impl_->port.guarded();
}

std::int64_t chassis::guardian_lapse_ns() const noexcept {
    return impl_->port.guardian_lapse_ns();
}

std::array<std::uint8_t, 3> chassis::node_states() const noexcept {
    if (!running()) return {0, 0, 0};
    // A state older than the lapse reads 0 also when nothing arrives any more to notice it:
    // a device that falls silent shows as offline instead of keeping its last states.
    const std::int64_t now = now_ns();
    std::array<std::uint8_t, 3> states{};
    for (std::size_t n = 0; n < states.size(); ++n) {
        // A process that was suspended counts from its return: the replies it could not read
        // meanwhile say nothing about the chassis.
        const std::int64_t seen = std::max(impl_->state_seen[n].load(std::memory_order_relaxed),
                                           impl_->awake_since.load(std::memory_order_relaxed));
        states[n] = now - seen > node_state_lapse_ns
                        ? std::uint8_t{0}
                        : impl_->node_states[n].load(std::memory_order_relaxed);
    }
    return states;
}

chassis_state chassis::state() const noexcept {
    const auto states = node_states();
    if (states[0] != states[1] || states[1] != states[2]) return chassis_state::error;
    return static_cast<chassis_state>(states[0]);
}

double chassis::parameter(parameter_id id) const {
    return impl_->parameters.get(id);
}

void chassis::set_parameter(parameter_id id, float value) {
    impl_->parameters.set(id, value);
}

odometry_t chassis::current_odometry() const noexcept {
    return impl_->current_odometry.load();
}

odometry_sample chassis::current_odometry_sample() const noexcept {
    return impl_->current_odometry.load_sample();
}

std::uint64_t chassis::encoder_faults() const noexcept {
    return impl_->encoder_faults.load(std::memory_order_relaxed);
}

motion_samples chassis::current_motion() const noexcept {
    return {impl_->left_wheel.sample(), impl_->right_wheel.sample(), impl_->steering.sample()};
}

double chassis::steering_angle() const noexcept {
    return impl_->steering.position.load(std::memory_order_relaxed);
}

}  // namespace korvane::zq4
