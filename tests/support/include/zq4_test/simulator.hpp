#pragma once

// A simulator in the test's process: the options for one of a test's own, and checks on the
// true speeds of its drive wheels.

#include <korvane/sim/simulator.hpp>

#include <cmath>
#include <string>

namespace zq4_test {

// Simulator options for a test: never registered in the ports directory, with these faults.
inline korvane::sim::options unregistered(korvane::sim::faults f = {}) {
    korvane::sim::options o;
    o.register_port = false;
    o.fault = f;
    return o;
}

// Both wheels turning faster than `speed` (rad/s), either way.
inline bool wheels_above(const korvane::sim::simulator& sim, double speed) {
    const auto w = sim.wheel_speeds();
    return std::abs(w[0]) > speed && std::abs(w[1]) > speed;
}

inline bool wheels_standing(const korvane::sim::simulator& sim) {
    const auto w = sim.wheel_speeds();
    return std::abs(w[0]) < 1e-3 && std::abs(w[1]) < 1e-3;
}

// Both wheels within `tolerance` of left and right (rad/s).
inline bool wheels_near(const korvane::sim::simulator& sim, double left, double right,
                        double tolerance) {
    const auto w = sim.wheel_speeds();
    return std::abs(w[0] - left) < tolerance && std::abs(w[1] - right) < tolerance;
}

inline std::string wheels_text(const korvane::sim::simulator& sim) {
    const auto w = sim.wheel_speeds();
    return "wheels " + std::to_string(w[0]) + ", " + std::to_string(w[1]);
}

}  // namespace zq4_test
