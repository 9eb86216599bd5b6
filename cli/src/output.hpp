#pragma once

// Texts zq4ctl prints for the chassis's state and odometry and the simulator's true motion.

#include <korvane/zq4.hpp>

#include <string>
#include <string_view>

namespace korvane::sim {
class simulator;
}

namespace zq4ctl {

// Writes a line to standard output and flushes it, so a pipe sees it at once. Throws as
// check_standard_output does.
void print_line(std::string_view text);

// The same for a text that brings its own line feeds.
void print_text(std::string_view text);

// Flushes standard output and throws std::runtime_error("write error on standard output: ...")
// when anything written to it so far was lost (a full disk, a reader gone).
void check_standard_output();

// At exit: flushes and closes standard output. When that shows lost output not yet reported,
// says so on standard error and turns a successful exit code into 1; returns the exit code.
int close_standard_output(int exit_code);

// "x=0.5000 y=0.0000 theta=0.0000 vx=0.0000 vy=0.0000 w=0.0000" (m, rad, m/s, rad/s).
std::string odometry_text(const korvane::zq4::odometry& odometry);

// The odometry from the SDK; throws sdk_error on failure.
korvane::zq4::odometry read_odometry();

// "x=0.5012 y=0.0003 theta=0.0010 wheels=0.0000,0.0000" (m, rad, wheel speeds in rad/s).
std::string true_motion_text(const korvane::sim::simulator& simulator);

}  // namespace zq4ctl
