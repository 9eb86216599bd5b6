#pragma once

#include <cstdint>

#include "korvane/can/frame.hpp"

namespace korvane::zq4::messages {

// The three nodes in the order the chassis keeps them.
enum node : int { left_drive = 0, right_drive = 1, steering = 2 };
inline constexpr int node_count = 3;

// Requests and commands with fixed bytes.
const can::frame& encoder_request();  // to both drive nodes
const can::frame& angle_request();    // to the steering node
const can::frame& state_request();    // to every node
const can::frame& drive_setup();      // value 2 to both drive nodes
const can::frame& lock_all();
const can::frame& unlock_all();
const can::frame& rudder_zero();
const can::frame& lock_node(node n);
const can::frame& unlock_node(node n);

// Targets with a value.
can::frame drive_target(node n, std::int32_t pulses_per_second);
can::frame steering_target(std::int16_t rudder_units);

// Which node a received frame comes from: -1 when it is none of the three.
int source_node(const std::uint8_t* frame) noexcept;

}  // namespace korvane::zq4::messages
