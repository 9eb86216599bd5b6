#pragma once

#include <cstdint>

namespace korvane::zq4 {

// Combined state of the three nodes.
enum class chassis_state : std::uint8_t {
    offline = 0x00,   // not running, or no node has a known state
    unlocked = 0x01,  // all three nodes report unlocked
    error = 0x7F,     // the nodes do not report the same state
    locked = 0xFF,    // all three nodes report locked
};

}  // namespace korvane::zq4
