#pragma once

// Locking and unlocking with confirmation: the SDK returns as soon as the request is sent; the
// nodes' answer shows later in check_state.

#include <korvane/zq4.hpp>

#include <chrono>

#include "context.hpp"

namespace zq4ctl {

// Long enough for the chassis's once-a-second state requests on a busy machine.
inline constexpr std::chrono::seconds state_change_timeout{5};

// Waits until check_state reports `wanted`. Throws std::runtime_error after the time-out and
// interrupted_error when a signal arrives first.
void wait_for_state(context& ctx, korvane::zq4::chassis_state wanted);

// Locks (unlocked = false) or unlocks the chassis and waits until it reports so.
void set_unlocked(context& ctx, bool unlocked);

// Unlocks a chassis that is not unlocked, unless --no-unlock was given.
void ensure_unlocked(context& ctx);

}  // namespace zq4ctl
