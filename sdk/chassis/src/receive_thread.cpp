#include <array>

#include "chassis_impl.hpp"
#include "clock.hpp"
#include "korvane/can/parser.hpp"

namespace korvane::zq4 {

// What the receive thread keeps between replies.
struct receive_state {
    explicit receive_state(std::int64_t start) noexcept : last_step_time(start) {}

    // Travel of each wheel not yet in the odometry, and whether the wheel has answered the
    // present round of encoder requests, which began with its first reply at round_start.
    double left_delta = 0;
    double right_delta = 0;
    bool left_reported = false;
    bool right_reported = false;
    std::int64_t round_start = 0;
    std::int64_t last_step_time;
};

void chassis::impl::receive_loop() {
    receive_state state(now_ns());
    can::parser parser([&](const can::parser::result& r) {
        if (r.type == can::parser::result::long_frame) handle_reply(state, r.bytes.data());
    });
    try {
        std::array<std::uint8_t, serial::serial_port::read_size> buffer{};
        while (running.load()) {
            const std::size_t count = port.read(buffer);
            for (std::size_t i = 0; i < count; ++i) parser.push(buffer[i]);
        }
    } catch (...) {
        fail();
    }
    for (auto& s : node_states) s.store(0, std::memory_order_relaxed);
}

void chassis::impl::handle_reply(receive_state& state, const std::uint8_t* frame) {
    // A node's state lapses in chassis::node_states, which judges the time of its last reply.
    const std::int64_t now = now_ns();

    const int node = messages::source_node(frame);
    if (node < 0) return;
    const auto which = static_cast<messages::node>(node);
    const std::uint8_t message = can::message_type(frame);

    if (message == can::message::state) {
        state_seen[node].store(now, std::memory_order_relaxed);
        const std::uint8_t value = can::read_u8(frame);
        const std::uint8_t reported =
            (value == can::node_state::unlocked || value == can::node_state::locked)
                ? value
                : can::node_state::unknown;
        node_states[node].store(reported, std::memory_order_relaxed);
        const bool wanted_unlocked = unlocked.load(std::memory_order_relaxed);
        unlock_refused[node].store(
            wanted_unlocked && reported == can::node_state::locked &&
                now - unlock_requested.load(std::memory_order_relaxed) >= unlock_grace_ns,
            std::memory_order_relaxed);
        if (reported == can::node_state::unlocked && !wanted_unlocked) {
            send(messages::lock_node(which));
        } else if (reported != can::node_state::unlocked && wanted_unlocked) {
            send(messages::unlock_node(which));
        }
        return;
    }

    const auto odometry_step = [&] {
        const float radius = parameters.wheel_radius();
        const double seconds = ns_to_seconds(now - state.last_step_time);
        const odometry_t increment = odometry_increment(
            parameters.width(), state.left_delta * radius, state.right_delta * radius,
            velocity_interval(seconds, ns_to_seconds(encoder_period_ns)));
        // The system clock's reading for the same instant as `now`.
        const std::int64_t system = system_now_ns() - (now_ns() - now);
        current_odometry.advance(increment, {now, system});
        state.last_step_time = now;
    };

    const auto encoder_reply = [&](bool left) {
        const std::int32_t count = can::read_i32(frame);
        auto& track = left ? left_encoder : right_encoder;
        const auto pulses =
            track.take(count, now, fastest_wheel_pulses_per_second(parameters.max_wheel_speed()));
        if (!pulses) {
            // A step no wheel can make is no travel: the reply is skipped.
            encoder_faults.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        (left ? left_wheel : right_wheel).update(can::pulses_to_radians(count), now);
        // Both replies to one encoder request arrive together. A reply well after the first of
        // its round belongs to the next request: the partner's reply to the last one was lost
        // or refused. Its travel comes with its next reply, which counts from the last one it
        // gave, so the travel waiting here waits for it; pairing this reply with the partner's
        // earlier one instead would set one wheel a request ahead of the other for good.
        // A reply that arrives after a later request went out (one sent again because a reply
        // was lost) belongs to that request in the same way.
        const bool waiting = state.left_reported || state.right_reported;
        if (waiting && (now - state.round_start > encoder_period_ns / 2 ||
                        encoder_asked.load(std::memory_order_relaxed) > state.round_start)) {
            state.left_reported = false;
            state.right_reported = false;
        }
        if (!state.left_reported && !state.right_reported) state.round_start = now;
        (left ? state.left_delta : state.right_delta) += can::pulses_to_radians(*pulses);
        (left ? state.left_reported : state.right_reported) = true;
        if (state.left_reported && state.right_reported) {
            odometry_step();
            state.left_delta = 0;
            state.right_delta = 0;
            state.left_reported = false;
            state.right_reported = false;
            encoder_round_partial.store(0, std::memory_order_relaxed);
        } else {
            encoder_round_partial.store(state.round_start, std::memory_order_relaxed);
        }
    };

    if (message == can::message::encoder && which == messages::left_drive) {
        encoder_reply(true);
    } else if (message == can::message::encoder && which == messages::right_drive) {
        encoder_reply(false);
    } else if (message == can::message::angle && which == messages::steering) {
        const double angle = can::rudder_units_to_radians(can::read_i16(frame));
        steering.update(angle, now);
        control_step(static_cast<float>(angle), now);
    }
}

}  // namespace korvane::zq4
