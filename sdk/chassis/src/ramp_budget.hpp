#pragma once

#include <cstdint>

namespace korvane::zq4::control {

// Nominal time between two steps on steering replies: one angle request per 20 ms.
inline constexpr std::int64_t step_period_ns = 20'000'000;

// The wheel speed ramp as a budget over time. Between two steps on steering replies the wheel
// speed command moves by at most one nominal step (max_wheel_acceleration / 50) in all, as when
// only replies ran steps. A step on a new target spends part of it, in proportion to the time
// since the last step of either kind (a whole period earns all of it), within what is left;
// the next step on a reply gets the rest. Without steps on new targets every reply gets the
// whole nominal step, exactly.
class ramp_budget {
  public:
    explicit ramp_budget(std::int64_t start) noexcept : last_step_(start) {}

    // The allowance of a step on a steering reply at `now`: the rest of the budget. Starts the
    // next period.
    float on_reply(float nominal, std::int64_t now) noexcept;

    // The allowance of a step on a new target at `now`; `spend` then records what the step used.
    float on_target(float nominal, std::int64_t now) noexcept;
    void spend(float moved) noexcept { spent_ += moved; }

  private:
    std::int64_t last_step_;
    float spent_ = 0;  // by steps on new targets since the last reply
};

}  // namespace korvane::zq4::control
