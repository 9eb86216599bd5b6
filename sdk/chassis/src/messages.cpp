/*
 * Builds the frames sent to the chassis nodes and tells which node a received frame came from.
 * Frames with fixed bytes are built once, on first call, and then handed out by reference for the
 * rest of the program; frames carrying a target are built anew and returned by value. Per-node
 * commands and reply matching share one address table, so both directions agree on who is who.
 */
#include "messages.hpp"

#include <array>

namespace korvane::zq4::messages {
namespace {

using namespace can::node;
using namespace can::message;

struct node_address {
    std::uint8_t type;
    std::uint8_t index;
};
// The order must follow the node enum (left 0, right 1, steering 2): its values index this table,
// and source_node returns the position it finds.
constexpr std::array<node_address, node_count> addresses{
    node_address{drive_type, left_index},
    node_address{drive_type, right_index},
    node_address{steering_type, steering_index},
};

}  // namespace

const can::frame& encoder_request() {
    static const can::frame f = can::build_frame(drive_type, every_index, encoder);
    return f;
}

const can::frame& angle_request() {
    static const can::frame f = can::build_frame(steering_type, steering_index, angle);
    return f;
}

const can::frame& state_request() {
    static const can::frame f = can::build_frame(every_type, every_index, state);
    return f;
}

const can::frame& drive_setup() {
    // The message constant is qualified because the plain name would find this function first.
    static const can::frame f = can::build_frame(drive_type, every_index, can::message::drive_setup,
                                                 can::drive_setup_value);
    return f;
}

const can::frame& lock_all() {
    static const can::frame f = can::build_frame(every_type, every_index, lock_control);
    return f;
}

const can::frame& unlock_all() {
    static const can::frame f =
        can::build_frame(every_type, every_index, lock_control, can::unlock_value);
    return f;
}

const can::frame& rudder_zero() {
    static const can::frame f =
        can::build_frame(steering_type, steering_index, can::message::rudder_zero);
    return f;
}

// The index is not bounds-checked, so n must be one of the three nodes; handle_reply drops
// source_node's -1 before it gets here.
const can::frame& lock_node(node n) {
    static const std::array<can::frame, node_count> frames{
        can::build_frame(addresses[0].type, addresses[0].index, lock_control),
        can::build_frame(addresses[1].type, addresses[1].index, lock_control),
        can::build_frame(addresses[2].type, addresses[2].index, lock_control),
    };
    return frames[n];
}

const can::frame& unlock_node(node n) {
    static const std::array<can::frame, node_count> frames{
        can::build_frame(addresses[0].type, addresses[0].index, lock_control, can::unlock_value),
        can::build_frame(addresses[1].type, addresses[1].index, lock_control, can::unlock_value),
        can::build_frame(addresses[2].type, addresses[2].index, lock_control, can::unlock_value),
    };
    return frames[n];
}

can::frame drive_target(node n, std::int32_t pulses_per_second) {
    return can::build_frame(addresses[n].type, addresses[n].index, target, pulses_per_second);
}

can::frame steering_target(std::int16_t rudder_units) {
    return can::build_frame(steering_type, steering_index, target, rudder_units);
}

int source_node(const std::uint8_t* frame) noexcept {
    const std::uint8_t type = can::node_type(frame);
    const std::uint8_t index = can::node_index(frame);
    for (int n = 0; n < node_count; ++n) {
        // Both parts must match: the two drive nodes share a type and differ only in index.
        if (addresses[n].type == type && addresses[n].index == index) return n;
    }
    return -1;
}

}  // namespace korvane::zq4::messages
