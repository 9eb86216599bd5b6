#pragma once

#include <functional>

#include "internal/covered_amount.hpp"
#include "internal/handler_counter.hpp"
#include "korvane/zq4/chassis.hpp"

namespace korvane::api {

// Speed profile of a blocking action: speeds in rad/s of the faster drive wheel, rates per unit
// of the action measure.
struct action_profile {
    double start_speed;
    double end_speed;
    double rise_rate;
    double fall_rate;
};

inline constexpr action_profile spatial_profile{0.5, 0.1, 12.0, 4.0};
inline constexpr action_profile timing_profile{0.5, 0.1, 5.0, 2.0};

// Steering error below which a move proceeds and a rudder adjustment ends (1.5 degrees in
// single precision).
inline constexpr double rudder_tolerance = 0.02617993950843811;

// A value that grows while the action runs, evaluated on the current chassis, whether what
// it gains while the action is paused counts (travel does; time does not), and the least
// growth that counts as progress in a move of any length (see least_advance).
struct action_measure {
    std::function<double(zq4::chassis&)> read;
    covered_amount::while_paused paused;
    double least_advance;
};

// The least advance of a travel measure (spatium, the two wheels' travel added up, m): half of
// what the slowest wheel speed that can be commanded, one pulse a second, turns a wheel in the
// stall limit's 5 s (0.098 mm), so that every move the wheels can be commanded gets on.
inline constexpr double travel_least_advance = 0.00005;
// That of a time measure, s.
inline constexpr double time_least_advance = 0.001;

// Drives with velocity (v, w) until the measure has grown by `amount`, writing the progress,
// with pause, resume and cancel; ends with "action stalled" when it does not get on (see
// stall_watch). Returns
// the handler id of the action. The velocity is narrowed to single precision as by
// narrow_to_single.
handler_t run_action(const action_profile& profile, const action_measure& measure, double v,
                     double w, double amount, double* progress) noexcept;

// The stop command: wheels to zero, steering held where it stands.
void send_stop(zq4::chassis& c);

}  // namespace korvane::api
