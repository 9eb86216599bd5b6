#pragma once

// The driver's loop: velocity commands to the chassis, odometry and transform with each new
// encoder sample (at most at the odometry rate), diagnostics once a second, until asked to
// stop.

#include <atomic>
#include <functional>

#include "options.hpp"

namespace zq4ros {

// Runs until `stop_requested` returns true (asked at least every 50 ms), then stops the
// chassis and locks it. `port` is the port to use (empty: scan). Throws std::runtime_error
// when DDS cannot be set up.
void run_driver(const options& o, const std::string& port,
                const std::function<bool()>& stop_requested);

}  // namespace zq4ros
