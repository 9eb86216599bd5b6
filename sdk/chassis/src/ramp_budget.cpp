#include "ramp_budget.hpp"

#include <algorithm>

namespace korvane::zq4::control {

// Comparisons below are written so that a NaN nominal step (no usable acceleration limit)
// stays NaN, which the ramp treats as no limit, as it does on replies.

float ramp_budget::on_reply(float nominal, std::int64_t now) noexcept {
    float allowance = nominal - spent_;
    if (allowance < 0) allowance = 0;
    spent_ = 0;
    last_step_ = now;
    return allowance;
}

float ramp_budget::on_target(float nominal, std::int64_t now) noexcept {
    const double elapsed =
        std::clamp(static_cast<double>(now - last_step_) / step_period_ns, 0.0, 1.0);
    const auto earned = static_cast<float>(static_cast<double>(nominal) * elapsed);
    const float left = nominal - spent_;
    float allowance = earned < left ? earned : left;
    if (allowance < 0) allowance = 0;
    last_step_ = now;
    return allowance;
}

}  // namespace korvane::zq4::control
