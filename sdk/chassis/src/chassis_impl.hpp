#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "atomic_odometry.hpp"
#include "clock.hpp"
#include "control.hpp"
#include "frame_batch.hpp"
#include "korvane/can/frame.hpp"
#include "korvane/zq4/chassis.hpp"
#include "messages.hpp"
#include "motion_record.hpp"
#include "parameters.hpp"
#include "ramp_budget.hpp"
#include "serial/serial_port.hpp"

namespace korvane::zq4 {

// A node's last state counts for this long after its state reply.
inline constexpr std::int64_t node_state_lapse_ns = ms_to_ns(2000);
// The drive nodes are asked for their encoder counts this often.
inline constexpr std::int64_t encoder_period_ns = ms_to_ns(50);
// The steering node is asked for its angle this often.
inline constexpr std::int64_t angle_period_ns = ms_to_ns(20);
// A node has this long after the chassis was asked to unlock before a locked state reply of
// it counts as a refusal: the nodes confirm an unlock slowly, and a state reply under way when
// the request went out still tells the old state.
inline constexpr std::int64_t unlock_grace_ns = ms_to_ns(1000);

struct receive_state;

struct chassis::impl {
    impl(const std::string& port_name, const std::function<bool()>& canceled);
    ~impl();

    impl(const impl&) = delete;
    impl& operator=(const impl&) = delete;

    // Writes one frame; port failures propagate.
    void send(const can::frame& f) { port.write(std::span(f.bytes.data(), f.size)); }
    void send(const frame_batch& frames) { port.write(frames.bytes()); }

    // Construction steps (handshake.cpp).
    void handshake(const std::string& port_name, const std::function<bool()>& canceled);
    void wait_for_node_states();

    // Threads (query_thread.cpp, receive_thread.cpp).
    void start_threads();
    void stop_threads() noexcept;
    void query_loop();
    void receive_loop();
    void handle_reply(receive_state& state, const std::uint8_t* frame);
    // Ends both threads after a port failure in either of them.
    void fail() noexcept;

    // Targets (target.cpp).
    void set_target(double speed, double rudder);
    // The control step on a steering reply, with the measured angle.
    void control_step(float measured, std::int64_t now);
    // The control step on a new target, with the latest measured angle; target_mutex held.
    void target_step(std::int64_t now);
    // Steps, ramps by at most `allowance` and sends the three targets; target_mutex held.
    void run_step(float measured, std::int64_t now, float allowance, const parameter_values& p);
    bool rudder_zero_step(double target, double* progress, double initial_error);
    // Commands both drive wheels to zero; a failing port is ignored.
    void stop_wheels() noexcept;
    // The same, at the end of the process, and closes the port (chassis::stop_at_exit).
    void stop_at_exit() noexcept;

    void set_unlocked(bool value);

    parameter_set parameters;
    serial::serial_port port;
    std::array<std::atomic<std::uint8_t>, messages::node_count> node_states{};
    // When each node last sent a state reply (0: never); its state counts only within the
    // lapse after.
    std::array<std::atomic<std::int64_t>, messages::node_count> state_seen{};
    // When the process last came back after it had not run for suspension_gap_ns (stopped,
    // frozen): the query thread's wake-up was that late. Node states lapse from here at the
    // earliest.
    std::atomic<std::int64_t> awake_since{0};
    // When the constructor asked for the first states; the query thread repeats that request
    // as it does its own.
    std::int64_t first_states_asked_ns = 0;
    motion_record left_wheel;
    motion_record right_wheel;
    motion_record steering;
    // Counts of the encoder replies; the handshake, then the receive thread alone.
    encoder_track left_encoder;
    encoder_track right_encoder;
    // Encoder replies skipped as faults: a step no wheel can make.
    std::atomic<std::uint64_t> encoder_faults{0};
    // When the present round of encoder replies began with one wheel's reply that still waits
    // for the other's (0: none); the receive thread sets it, the query thread asks again.
    std::atomic<std::int64_t> encoder_round_partial{0};
    // When the query thread last sent an encoder request: replies after it answer it.
    std::atomic<std::int64_t> encoder_asked{0};
    atomic_odometry current_odometry;
    std::atomic<bool> running{true};

    // Wakes the query thread early when it has to stop.
    std::mutex wake_mutex;
    std::condition_variable wake;

    std::thread receive_thread;
    std::thread query_thread;

    // Guarded by target_mutex: the target, when it was set and what was asked for (before the
    // hold rule), the ramped wheel speed command and the ramp's budget. Steps send their frames
    // holding it, so that the wire carries the commands in the order they were computed.
    std::mutex target_mutex;
    control::target target;
    std::int64_t target_time = 0;  // clock origin at first
    control::target requested;
    float speed_command = 0;
    control::ramp_budget ramp{0};
    std::int64_t last_target_step = 0;
    std::atomic<bool> unlocked{false};
    // When the chassis was last asked to unlock, and per node whether a state reply received
    // at least unlock_grace_ns after that said locked (the node did not follow). Cleared by
    // every lock or unlock request and by the node's next unlocked reply.
    std::atomic<std::int64_t> unlock_requested{0};
    std::array<std::atomic<bool>, messages::node_count> unlock_refused{};
};

}  // namespace korvane::zq4
