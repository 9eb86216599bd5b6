#pragma once

#include <chrono>
#include <cstdint>

namespace korvane::zq4 {

// Monotonic time stamp in nanoseconds.
inline std::int64_t now_ns() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// System clock (wall time) in nanoseconds since the epoch.
inline std::int64_t system_now_ns() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

inline constexpr std::int64_t ms_to_ns(std::int64_t ms) noexcept {
    return ms * 1'000'000;
}

inline double ns_to_seconds(std::int64_t ns) noexcept {
    return static_cast<double>(ns) / 1e9;
}

}  // namespace korvane::zq4
