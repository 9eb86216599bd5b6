/*
 * Shared groundwork for the simulator tests: options for an unregistered port, ready-made request
 * and command frames, and factors from raw units to radians. Tests send the frames over the line
 * and compare the replies with bytes_of a frame they build themselves.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "korvane/can/frame.hpp"
#include "korvane/sim/simulator.hpp"
#include "zq4_test/wait.hpp"

namespace korvane::sim::testing {

inline options unregistered(options o = {}) {
    o.register_port = false;
    return o;
}

inline std::vector<std::uint8_t> bytes_of(const can::frame& f) {
    // Copies only the used part of the array, the first size bytes.
    return {f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(f.size)};
}

using zq4_test::seconds_since;
using zq4_test::wait_until;

// Frequently used frames of the catalogue.
namespace frames {
inline can::frame encoder_request() {
    return can::build_frame(0x11, 0x0F, 0x06);
}
inline can::frame angle_request() {
    return can::build_frame(0x12, 0, 0x03);
}
inline can::frame state_request() {
    return can::build_frame(0x3F, 0x0F, 0x80);
}
inline can::frame lock(std::uint8_t type = 0x3F, std::uint8_t index = 0x0F) {
    return can::build_frame(type, index, 0xFF);
}
inline can::frame unlock(std::uint8_t type = 0x3F, std::uint8_t index = 0x0F) {
    // Same command as lock; the extra 0xFF data byte makes it an unlock.
    return can::build_frame(type, index, 0xFF, std::uint8_t{0xFF});
}
inline can::frame wheel_target(std::uint8_t index, std::int32_t pulses_per_second) {
    return can::build_frame(0x11, index, 0x01, pulses_per_second);
}
inline can::frame steering_target(std::int16_t units) {
    return can::build_frame(0x12, 0, 0x01, units);
}
inline can::frame rudder_zero() {
    return can::build_frame(0x12, 0, 0x06);
}
}  // namespace frames

// 32000 pulses make one turn, so 16000 pulses a second are pi radians a second.
constexpr double radians_per_pulse = 2 * 3.14159265358979323846 / 32000;
constexpr double radians_per_rudder_unit = 2 * 3.14159265358979323846 / 16384;

}  // namespace korvane::sim::testing
