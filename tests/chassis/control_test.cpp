/*
 * Checks the control arithmetic as plain function calls, with time passed in as nanoseconds, so no
 * device, thread or waiting is involved. A requested speed and steering angle are first limited to
 * a target. On a step, that target, its age, the measured angle and the previous speed command
 * give the next command, which is then split over the two wheels and converted to wire integers.
 * The caller carries the state: the held target and the speed command of one step must be handed
 * to the next. The ramp budget, tested last, keeps its own state and shares out the permitted
 * speed change between replies and new targets.
 */
#include "control.hpp"
#include "ramp_budget.hpp"

#include "korvane/can/frame.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace korvane::zq4;
using control::target;

constexpr double pi = std::numbers::pi;
constexpr std::int64_t step_ns = 20'000'000;  // one angle reply every 20 ms
// The expected numbers below follow from the default parameters, so changing a default means
// working them out again.
const parameter_values defaults{};
// The largest speed change in one 20 ms step: 10.995575 rad/s² over 50 steps a second is about
// 0.2199 rad/s.
const float acceleration_step = static_cast<float>(10.995575f / 50.0);

TEST(ControlLimit, TargetsWithDefaultParameters) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct limit_case {
        std::string name;
        double speed;
        double rudder;
        double expected_speed;
        double tolerance;
    };
    // A tolerance of 0 asks for the exact value, used where no limit should touch the speed or
    // where it must be exactly zero. The limits act one after the other: 20 first falls to 11 and
    // then to about 10.99557.
    const limit_case cases[] = {
        {"within every limit", 2, 0, 2, 0},
        {"within the limits on a curve", 3, 0.5, 3, 0},
        {"linear limit, then the wheel limit", 20, 0, 10.99557, 1e-4},
        {"reversing is limited alike", -20, 0, -10.99557, 1e-4},
        {"angular limit on a sharp curve", 5, pi / 2, 1.6098, 1e-3},
        {"infinite speed is limited like any other", inf, 0, 10.99557, 1e-4},
        {"huge speed is limited like any other", 1e300, 0.2, 10.99557, 1e-2},
        {"minus infinity", -inf, 0, -10.99557, 1e-4},
        {"NaN speed stands still", nan, 0.3, 0, 0},
        {"stop command", 0, nan, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const target t = control::limit_target(c.speed, c.rudder, defaults);
        EXPECT_NEAR(t.speed, c.expected_speed, c.tolerance);
    }
}

TEST(ControlLimit, WheelLimitIsNeverExceeded) {
    // 20 falls to 11 by the linear limit, then to 3.5 pi within single-precision rounding.
    for (const double speed : {20.0, 11.5, 1e6}) {
        SCOPED_TRACE(speed);
        const target t = control::limit_target(speed, 0, defaults);
        // This bound has no tolerance: the narrowing to float must not round the speed up past the
        // limit.
        EXPECT_LE(t.speed, defaults.max_wheel_speed);
        EXPECT_NEAR(t.speed, 3.5 * pi, 1e-5);
    }
}

TEST(ControlLimit, SteeringAngleIsKeptAsGiven) {
    EXPECT_EQ(control::limit_target(5, 1.3, defaults).rudder, 1.3f);
    // NaN stands for "no steering target" and has to pass through the limiting unchanged;
    // control::step later puts the measured angle in its place.
    EXPECT_TRUE(std::isnan(control::limit_target(0, std::nan(""), defaults).rudder));
    // An infinite angle is no usable steering target: it holds the present angle.
    EXPECT_TRUE(std::isnan(
        control::limit_target(1, std::numeric_limits<double>::infinity(), defaults).rudder));
    // 1e300 is finite as a double but beyond the range of a float, so it is treated like an
    // infinite angle.
    EXPECT_TRUE(std::isnan(control::limit_target(1, 1e300, defaults).rudder));
}

TEST(ControlStep, StopCommandHoldsTheMeasuredAngle) {
    const target stop = control::limit_target(0, std::nan(""), defaults);
    const auto r = control::step(stop, 0, step_ns, 0.25f, 0, defaults);
    EXPECT_EQ(r.held.speed, 0);
    EXPECT_EQ(r.held.rudder, 0.25f);
    EXPECT_EQ(r.speed_command, 0);
    // The NaN angle must be replaced before the conversion to an integer. Here the measured 0.25
    // rad gives 0.25 / 0.0003834952, about 651.9, which is cut to 651.
    EXPECT_EQ(r.command.rudder, static_cast<std::int16_t>(0.25f / 0.0003834952f));
}

TEST(ControlStep, RampReachesTenAfterFortySixSteps) {
    target t = control::limit_target(10, 0, defaults);
    float command = 0;
    int steps = 0;
    std::int64_t now = 0;
    // The bound of 100 steps ends the loop with a failed expectation if the ramp never reaches 10.
    while (command < 10 && steps < 100) {
        now += step_ns;
        // The target is renewed before every step.
        const auto r = control::step(t, now - 1, now, 0, command, defaults);
        // The first 45 steps are full ones and reach about 9.896. The 46th has only about 0.104
        // left to go and must land on 10 exactly instead of passing it.
        if (steps < 45) {
            EXPECT_NEAR(r.speed_command - command, acceleration_step, 1e-5);
        }
        command = r.speed_command;
        ++steps;
    }
    EXPECT_EQ(steps, 46);
    EXPECT_EQ(command, 10);
}

// The speed goal shrinks as the steering error grows, so the wheels slow down while the steering
// is still turning to its target. An error of 0.5 rad leaves about 36 % of the speed, no error
// leaves all of it, and errors of 0.8 or 1.0 rad leave none, whichever way the steering is off.
TEST(ControlStep, SteeringErrorScalesTheSpeedGoal) {
    const target t{10, 0.5f};
    EXPECT_NEAR(control::speed_goal(t, 0, defaults.rudder_error_span) / 10, 0.363, 1e-3);
    EXPECT_EQ(control::speed_goal(t, 0.5f, defaults.rudder_error_span), 10);
    EXPECT_EQ(control::speed_goal({10, 1.0f}, 0.2f, defaults.rudder_error_span), 0);
    EXPECT_EQ(control::speed_goal({10, -1.0f}, 0, defaults.rudder_error_span), 0);
}

TEST(ControlStep, TargetNotRenewedDecaysAfterHalfASecond) {
    // Set once at time 0; a step every 20 ms.
    const target t = control::limit_target(5, 0, defaults);
    target current = t;
    float command = 0;
    std::int64_t now = 0;
    for (int i = 1; i <= 25; ++i) {  // up to 0.5 s the target still counts
        now = i * step_ns;
        // The set time stays 0 while now advances, so the target ages. At step 25 its age is
        // exactly 0.5 s, which still counts; the ramp to 5 needs 23 steps and is finished by then.
        const auto r = control::step(current, 0, now, 0, command, defaults);
        current = r.held;
        command = r.speed_command;
    }
    EXPECT_EQ(current.speed, 5);
    EXPECT_EQ(command, 5);
    int steps = 0;
    while (command > 0) {
        now += step_ns;
        const auto r = control::step(current, 0, now, 0.1f, command, defaults);
        EXPECT_EQ(r.held.speed, 0);
        EXPECT_EQ(r.held.rudder, 0.1f);  // holds the measured angle
        // The expired target becomes a stop, but the command still comes down along the ramp. The
        // last step removes only what is left, about 0.162, so the command ends at zero and does
        // not go negative.
        EXPECT_NEAR(command - r.speed_command, std::fmin(acceleration_step, command), 1e-6);
        current = r.held;
        command = r.speed_command;
        ++steps;
    }
    EXPECT_EQ(steps, 23);  // 5 / 0.2199 rounded up
}

TEST(ControlStep, WireValues) {
    struct wire_case {
        std::string name;
        float speed_command;
        float measured;
        float target_rudder;
        std::int32_t left;
        std::int32_t right;
        std::int16_t rudder;
    };
    // In the last row the measured angle splits the speed: the left wheel keeps 1 rad/s and the
    // right one gets about 0.486. The rudder value comes from the target angle alone, as the row
    // before it shows with a measured angle of 0.
    const wire_case cases[] = {
        {"1 rad/s straight", 1, 0, 0, 5092, 5092, 0},
        {"-1 rad/s straight", -1, 0, 0, -5092, -5092, 0},
        {"steering target -0.1 rad", 0, 0, -0.1f, 0, 0, -260},
        {"split by the measured angle", 1, 0.5f, 0.5f, 5092, 2476, 1303},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w =
            control::wire_command(c.speed_command, c.measured, c.target_rudder, defaults);
        EXPECT_EQ(w.left, c.left);
        EXPECT_EQ(w.right, c.right);
        EXPECT_EQ(w.rudder, c.rudder);
    }
}

// Whatever the steering reports, no wheel is commanded beyond the wheel speed limit; the split
// keeps its ratio where it has to be scaled down.
TEST(ControlStep, WheelCommandsStayWithinTheWheelSpeedLimit) {
    // The limit goes through the same truncating conversion as the wheel commands, so the
    // comparison below is between whole pulses.
    const std::int32_t limit_pulses =
        korvane::can::radians_per_second_to_pulses(defaults.max_wheel_speed);
    struct measured_case {
        std::string name;
        float speed_command;
        float measured;
    };
    const measured_case cases[] = {
        {"spinning, steering reported beyond a quarter turn", 2.05f, -2.135f},
        {"spinning the other way", 2.05f, 2.135f},
        {"full speed, steering just past a quarter turn", 10.99f, 1.6f},
        {"full speed, the turning centre on the inner wheel", 10.99f, -2.1356f},
        {"reversing, steering reported half a turn off", -10.99f, 3.0f},
        {"full speed, steering at the limit of the sensor", 10.99f, -12.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The split before any limiting, kept as the reference for the direction and ratio of the
        // commands.
        const auto split =
            physical_to_wheels({c.speed_command, c.measured}, defaults.width, defaults.length);
        const auto w = control::wire_command(c.speed_command, c.measured, 0, defaults);
        EXPECT_LE(std::abs(w.left), limit_pulses);
        EXPECT_LE(std::abs(w.right), limit_pulses);
        // Same directions and, where both turn noticeably, the same ratio as the raw split.
        EXPECT_GE(static_cast<double>(w.left) * split.left, 0);
        EXPECT_GE(static_cast<double>(w.right) * split.right, 0);
        // Truncation can shift a command by nearly one pulse. Above 1000 pulses that is less than
        // 0.1 %, in line with the relative tolerance below; for smaller commands the ratio would
        // say little.
        if (std::abs(w.left) > 1000 && std::abs(w.right) > 1000) {
            EXPECT_NEAR(static_cast<double>(w.left) / w.right,
                        static_cast<double>(split.left) / split.right,
                        1e-3 * std::abs(split.left / split.right));
        }
    }
    // A limit lowered while the wheels turn applies at once, not only to the next target.
    parameter_values slow = defaults;
    // No target is limited again here: a command of 5 passed straight to wire_command must come
    // out as 2 on both wheels.
    slow.max_wheel_speed = 2;
    const auto w = control::wire_command(5, 0, 0, slow);
    EXPECT_EQ(w.left, korvane::can::radians_per_second_to_pulses(2));
    EXPECT_EQ(w.right, korvane::can::radians_per_second_to_pulses(2));
}

TEST(ControlStep, LimitWheelsEdgeCases) {
    const float inf = std::numeric_limits<float>::infinity();
    struct limit_case {
        std::string name;
        korvane::zq4::wheels in;
        float limit;
        korvane::zq4::wheels out;
    };
    // Both wheels are scaled by one factor, which keeps the curve being driven: 22 and -11 under a
    // limit of 11 are halved to 11 and -5.5. Beside an infinite wheel a finite one shrinks to 0. A
    // NaN wheel stops both, while a NaN limit leaves the speeds as they are.
    const limit_case cases[] = {
        {"within the limit", {3, -2}, 11, {3, -2}},
        {"scaled with its ratio", {22, -11}, 11, {11, -5.5f}},
        {"negative limit counts by its size", {22, 11}, -11, {11, 5.5f}},
        {"an infinite wheel keeps its direction", {-inf, 4}, 11, {-11, 0}},
        {"NaN stops both", {std::nanf(""), 4}, 11, {0, 0}},
        {"no limit", {1e30f, 2}, std::nanf(""), {1e30f, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = control::limit_wheels(c.in, c.limit);
        EXPECT_EQ(w.left, c.out.left);
        EXPECT_EQ(w.right, c.out.right);
    }
}

TEST(ControlStep, NonsenseParametersNeverLeaveTheWheelsRunningAway) {
    parameter_values p;
    p.max_wheel_acceleration = std::nanf("");
    const auto r = control::step({3, 0}, 0, step_ns, 0, 0, p);
    // The command is the starting point of the next step, so a NaN here could carry over into
    // later ones.
    EXPECT_FALSE(std::isnan(r.speed_command));
}

}  // namespace

namespace {

// The ramp as a budget: steps on new targets take what the time since the last step earns,
// the next reply the rest; without them every reply gets the whole nominal step.
TEST(RampBudget, StepsOnTargetsShareThePeriodWithTheNextReply) {
    using korvane::zq4::control::ramp_budget;
    const float nominal = acceleration_step;
    struct event {
        bool reply;
        int at_ms;
        float allowance;  // as a fraction of the nominal step
        float moved;      // by the step, as a fraction of the nominal step
    };
    struct row {
        const char* name;
        std::vector<event> events;
    };
    // A new target earns the share of 20 ms gone by since the last step, capped at one whole step:
    // 5 ms give 0.25, and 25 ms still give only 1. The next reply gets what remains of the nominal
    // step, 0.75 in the second row and 0 in the third, and the reply after it starts afresh.
    const std::vector<row> rows = {
        {"replies only", {{true, 20, 1, 1}, {true, 40, 1, 1}, {true, 60, 1, 1}}},
        {"target a quarter period after a reply",
         {{true, 20, 1, 1}, {false, 25, 0.25f, 0.25f}, {true, 40, 0.75f, 0.75f}}},
        {"target after a whole period: the reply gets nothing",
         {{true, 20, 1, 1}, {false, 45, 1, 1}, {true, 60, 0, 0}, {true, 80, 1, 1}}},
        {"two targets",
         {{true, 20, 1, 1},
          {false, 25, 0.25f, 0.25f},
          {false, 30, 0.25f, 0.25f},
          {true, 40, 0.5f, 0.5f}}},
        {"a target that did not move the command spends nothing",
         {{true, 20, 1, 1}, {false, 30, 0.5f, 0}, {true, 40, 1, 1}}},
    };
    for (const row& r : rows) {
        // Each row gets a new budget starting at time 0, so nothing spent in one row reduces the
        // next.
        ramp_budget budget(0);
        for (const event& e : r.events) {
            const std::int64_t now = e.at_ms * 1'000'000LL;
            const float allowance =
                e.reply ? budget.on_reply(nominal, now) : budget.on_target(nominal, now);
            EXPECT_NEAR(allowance, e.allowance * nominal, 1e-6) << r.name << " at " << e.at_ms;
            // Only the change actually made is charged, not the allowance granted: in the last row
            // half a step is offered, none is used, and the reply still gets a whole one. Replies
            // are not charged here, as the budget starts over with them.
            if (!e.reply) budget.spend(e.moved * nominal);
        }
    }
    // Exactly the nominal step on replies alone: the wire carries the same commands as before.
    ramp_budget budget(0);
    EXPECT_EQ(budget.on_reply(nominal, 20'000'000), nominal);
    // No usable limit stays no limit.
    EXPECT_TRUE(std::isnan(budget.on_target(std::nanf(""), 30'000'000)));
}

}  // namespace
