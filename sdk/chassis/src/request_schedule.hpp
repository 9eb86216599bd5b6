#pragma once

#include <chrono>

namespace korvane::zq4 {

// When a periodic request is next due, after the one due at `due` went out at `now`. The
// schedule is a fixed grid: one period after the due time, not after the send, so that a late
// wake-up does not push every later request back; when whole periods have been missed (a
// machine that stalled), the next is the first grid point after `now`, never a burst of
// catch-up requests.
template <typename Clock>
typename Clock::time_point next_due(typename Clock::time_point due, typename Clock::duration period,
                                    typename Clock::time_point now) {
    const auto next = due + period;
    if (next > now) return next;
    return due + period * ((now - due) / period + 1);
}

}  // namespace korvane::zq4
