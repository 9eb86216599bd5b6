#pragma once

// The command of terminal teleop: keys step the speed and the turn rate, space stops, a pad
// that is engaged takes over, and without a key for the time-out the chassis stops (unless the
// user chose to hold the speed).

#include <chrono>
#include <optional>

#include "pad_source.hpp"
#include "teleop_keys.hpp"

namespace zq4ctl {

inline constexpr double teleop_speed_step = 0.05;  // m/s per key press
inline constexpr double teleop_turn_step = 0.1;    // rad/s per key press

struct drive_command {
    double v = 0;  // m/s
    double w = 0;  // rad/s
    bool standing() const { return v == 0 && w == 0; }
};

enum class command_source { keyboard, pad };

class teleop_drive {
  public:
    using clock = std::chrono::steady_clock;

    // `timeout`: how long the keyboard's command lasts after the last key; none holds it.
    teleop_drive(drive_limits limits, std::optional<clock::duration> timeout,
                 clock::time_point now);

    // Applies a key pressed at `now`; returns false for quit.
    bool press(teleop_key key, clock::time_point now);

    // The command for this period, given the pad's reading.
    drive_command step(const pad_reading& pad, clock::time_point now);

    command_source source() const { return source_; }
    // Keyboard command only: time left before it stops by itself; none when holding or
    // standing.
    std::optional<clock::duration> time_left(clock::time_point now) const;
    // The keyboard's command ended by the time-out since the last key.
    bool timed_out() const { return timed_out_; }
    const drive_limits& limits() const { return limits_; }
    void set_limits(const drive_limits& limits);

  private:
    drive_command keyboard_command() const;

    drive_limits limits_;
    std::optional<clock::duration> timeout_;
    clock::time_point last_key_;
    int speed_steps_ = 0;
    int turn_steps_ = 0;
    command_source source_ = command_source::keyboard;
    bool timed_out_ = false;
};

}  // namespace zq4ctl
