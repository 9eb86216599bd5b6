#pragma once

// The one status line of terminal teleop, redrawn in place.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "teleop_drive.hpp"

namespace zq4ctl {

struct teleop_status {
    drive_command command;  // what is sent now
    command_source source = command_source::keyboard;
    double measured_v = 0;   // m/s, from the odometry
    double measured_w = 0;   // rad/s
    double x = 0;            // m
    double y = 0;            // m
    double theta = 0;        // rad
    std::string_view state;  // "unlocked", "locked", ...
    bool hold = false;
    bool timed_out = false;
    std::optional<std::chrono::steady_clock::duration> time_left;
    std::string pad_name;  // empty: no pad connected
};

// "cmd v=0.15 w=0.10 | meas v=0.148 w=0.098 | x=0.512 y=0.003 theta=0.010 | unlocked | ..."
std::string render_teleop_status(const teleop_status& status);

// The text cut to fit a terminal line of `columns` (0: unknown, left whole), leaving the last
// column free so that the cursor never wraps.
std::string fit_to_width(std::string text, int columns);

}  // namespace zq4ctl
