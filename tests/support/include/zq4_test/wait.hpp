#pragma once

// Waiting for an event in a test. A deadline only ends the wait for something that does not
// happen: it is far beyond what any awaited event takes on the slowest machine that runs the
// suite (a sanitizer build beside other builds), so it never decides a passing test. A test
// that bounds how long an event may take states that bound itself, as the behaviour's own
// limit plus a busy machine's margin.

#include <chrono>
#include <thread>

namespace zq4_test {

using clock = std::chrono::steady_clock;

// The wait for an event that should come, and the one the simulator's hooks take by default.
inline constexpr std::chrono::seconds generous_wait{20};

// The deadline `wait` from now.
inline clock::time_point deadline_in(clock::duration wait = generous_wait) {
    return clock::now() + wait;
}

// Looks at the predicate every millisecond until it holds or the deadline passes; returns
// whether it held.
template <typename Predicate>
bool wait_until(Predicate predicate, clock::time_point deadline = deadline_in()) {
    for (;;) {
        if (predicate()) return true;
        if (clock::now() >= deadline) return predicate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The same with the deadline given as the longest wait from now.
template <typename Predicate>
bool wait_until(Predicate predicate, clock::duration wait) {
    return wait_until(predicate, deadline_in(wait));
}

inline double seconds_since(clock::time_point start) {
    return std::chrono::duration<double>(clock::now() - start).count();
}

}  // namespace zq4_test
