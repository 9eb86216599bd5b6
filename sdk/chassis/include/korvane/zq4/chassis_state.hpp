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

// "offline", "unlocked", "error" or "locked"; "unknown" for a value outside the four.
constexpr const char* state_name(chassis_state state) noexcept {
    switch (state) {
        case chassis_state::offline:
            return "offline";
        case chassis_state::unlocked:
            return "unlocked";
        case chassis_state::error:
            return "error";
        case chassis_state::locked:
            return "locked";
    }
    return "unknown";
}

}  // namespace korvane::zq4
