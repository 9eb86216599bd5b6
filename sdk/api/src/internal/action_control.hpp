#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace korvane::api {

// Shared by the motion commands: the mutex held by the command that runs (only ever tried,
// except by cancel_action), and the paused and cancel flags read by a running action.
struct action_control {
    std::mutex mutex;
    std::atomic<bool> paused{false};
    std::atomic<bool> cancel{false};
    // Counts the calls of cancel_action: a connection attempt that sees it change gives up.
    std::atomic<std::uint64_t> cancels{0};
};

action_control& the_action_control() noexcept;

}  // namespace korvane::api
