#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "korvane/zq4/chassis_state.hpp"
#include "korvane/zq4/motion_sample.hpp"
#include "korvane/zq4/odometry.hpp"
#include "korvane/zq4/parameter_id.hpp"

namespace korvane::zq4 {

// A thread that wakes every 50 ms at most and finds itself this late did not run meanwhile: the
// process was suspended or starved for as long as the guardian's heartbeat lapse.
inline constexpr std::int64_t suspension_gap_ns = 500'000'000;

// The engine behind one connection: owns the serial port, proves the chassis by a handshake,
// runs the query and receive threads, the control step and the odometry.
// Neither copied nor moved; held through a shared handle by the interface.
class chassis {
  public:
    // Opens the port and performs the handshake; throws korvane::failure with the port's
    // failure or "it's not a zq4 chassis". The handshake asks `canceled` (when given) every
    // 50 ms and gives up with "action canceled" once it returns true.
    explicit chassis(const std::string& port_name, std::function<bool()> canceled = {});
    // Commands both drive wheels to zero, stops the threads and closes the port.
    ~chassis();

    // For a process that is ending while its other threads may have been stopped anywhere,
    // holding any lock (Windows ends them before it lets the library go): commands both drive
    // wheels to zero straight on the port and closes it, taking no lock and waiting for no
    // thread. A chassis whose threads were stopped that way must then never be destroyed.
    void stop_at_exit() noexcept;

    chassis(const chassis&) = delete;
    chassis& operator=(const chassis&) = delete;

    // New target: speed of the outer drive wheel (rad/s) and steering angle (rad). (0, NaN)
    // stops and holds the present steering angle. Must be renewed within 0.5 s. Throws
    // "guardian unavailable" for a speed other than 0 while not guarded().
    void set_target(double speed, double rudder);

    // One step of the steering zero adjustment; true when finished.
    bool rudder_zero_step(double target, double* progress, double initial_error);

    // Records the wish and sends unlock (true) or lock (false) to every node.
    void set_unlocked(bool unlocked);
    bool unlocked() const noexcept;
    // Whether, asked to unlock, a node still reported locked a second or more after the
    // request: a node that did not follow, or that locked again by itself.
    bool unlock_refused() const noexcept;

    // False once the threads have stopped after a port failure or during destruction, and in
    // a process forked from the one that connected (the copy there is inert).
    bool running() const noexcept;

    // False while the port's guardian has ended and no new one could be started: the wheels
    // stand, and set_target refuses to move them ("guardian unavailable").
    bool guarded() const noexcept;

    // When the guardian last stopped the turning wheels because the control step fell silent
    // for 0.5 s (the process suspended or starved), in steady-clock nanoseconds; 0 when never.
    std::int64_t guardian_lapse_ns() const noexcept;

    // Last state of left drive, right drive and steering: 0, 1 or 0xFF; all 0 while not running.
    std::array<std::uint8_t, 3> node_states() const noexcept;
    chassis_state state() const noexcept;

    // Parameters by id, widened on read and narrowed on write; throw "undefined id", and
    // set_parameter "parameter value out of range" for a value outside its parameter_ranges.
    double parameter(parameter_id id) const;
    void set_parameter(parameter_id id, float value);

    odometry_t current_odometry() const noexcept;
    // The same with the time of the encoder sample it was last advanced by.
    odometry_sample current_odometry_sample() const noexcept;
    // Encoder replies skipped so far because no wheel can make the step they report.
    std::uint64_t encoder_faults() const noexcept;

    // Measured steering angle, rad.
    double steering_angle() const noexcept;
    // The last encoder reply of each drive node and angle reply of the steering node; safe
    // from any thread.
    motion_samples current_motion() const noexcept;

  private:
    struct impl;
    // Members, threads and port: see src/chassis_impl.hpp.
    impl* impl_;
};

}  // namespace korvane::zq4
