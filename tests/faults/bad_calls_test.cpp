// Numbers that are not numbers: NaN, infinities and huge values into every flat function that
// takes one. Every call returns, nothing throws out, and the chassis never drives off.

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "connected_simulator.hpp"
#include "korvane/zq4_flat.h"

namespace faults {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

const std::vector<double> bad_numbers = {nan, inf, -inf, 1e308, -1e308, 5e-324};

std::string take(zq4_handler_t id) {
    std::string text = zq4_get_error_info(id);
    zq4_remove_error_info(id);
    return text;
}

// Calls every flat function that takes a number with x, quickly ending anything that blocks.
std::vector<std::string> call_everything_with(double x) {
    std::vector<std::string> texts;
    double progress = 0;
    double value = 0;
    texts.push_back(take(zq4_drive_physical(x, x)));
    texts.push_back(take(zq4_drive_physical(x, 0)));
    texts.push_back(take(zq4_drive_wheels(x, x)));
    texts.push_back(take(zq4_drive_wheels(x, 0)));
    texts.push_back(take(zq4_drive_velocity(x, x)));
    texts.push_back(take(zq4_drive_velocity(0, x)));
    texts.push_back(take(zq4_drive_spatial(x, 0, 0.01, &progress)));
    texts.push_back(take(zq4_drive_spatial(0.1, 0, x, &progress)));
    texts.push_back(take(zq4_drive_timing(x, x, 0.05, &progress)));
    texts.push_back(take(zq4_drive_timing(0.1, 0, x, &progress)));
    texts.push_back(take(zq4_adjust_rudder(x, &progress)));
    texts.push_back(take(zq4_get_parameter(std::isnan(x) ? 8 : -1, &value)));
    (void)zq4_calculate_spatium(x, x);
    (void)zq4_get_default_parameter(INT32_MIN);
    // Stop whatever a bad value may have left running.
    texts.push_back(take(zq4_drive_physical(0, nan)));
    return texts;
}

TEST(BadCalls, WithoutAChassisEveryCallReturnsAnId) {
    for (double x : bad_numbers) {
        for (const auto& text : call_everything_with(x)) {
            EXPECT_TRUE(text == "pointer is null" || text == "argument is not finite" ||
                        text == "undefined id" ||
                        (x < 0 && text == "action target argument must be positive"))
                << x << ": " << text;
        }
    }
    EXPECT_TRUE(std::isnan(zq4_calculate_spatium(nan, 0)));
}

TEST_F(ConnectedSimulator, BadNumbersAreRefusedAndTheChassisStaysStill) {
    connect();
    // A huge but finite distance or time is a valid, endless move: cancel whatever runs.
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        while (!done) {
            std::this_thread::sleep_for(300ms);
            zq4_cancel_action();
        }
    });
    for (double x : bad_numbers) {
        const auto texts = call_everything_with(x);
        // Non-finite numbers are refused outright; huge finite ones are limited like any other.
        if (!std::isfinite(x)) {
            EXPECT_EQ(texts[0], "argument is not finite") << x;
            EXPECT_EQ(texts[7], "argument is not finite") << x;
            EXPECT_EQ(texts[10], "argument is not finite") << x;
        }
        EXPECT_NE(zq4_check_state(), ZQ4_STATE_OFFLINE) << x;
    }
    done = true;
    canceller.join();
    // Nothing was left driving: the wheels come to rest.
    EXPECT_TRUE(wait_until(
        [&] {
            const auto w = sim_->wheel_speeds();
            return std::abs(w[0]) < 0.05 && std::abs(w[1]) < 0.05;
        },
        4000ms));
}

// Renews a driving command every 50 ms, as a driving caller does, until the wheels turn
// forwards at a speed that no longer changes (two looks in a row alike); their speeds then.
template <typename Command>
std::array<double, 2> renew_until_steady(korvane::sim::simulator& sim, Command command) {
    auto last = sim.wheel_speeds();
    const auto deadline = deadline_in();
    while (std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(take(command()), "");
        std::this_thread::sleep_for(50ms);
        const auto now = sim.wheel_speeds();
        if (now[0] > 1.0 && now == last) break;
        last = now;
    }
    return sim.wheel_speeds();
}

TEST_F(ConnectedSimulator, HugeSpeedIsLimitedToTheWheelSpeedLimit) {
    connect();
    const auto w = renew_until_steady(*sim_, [] { return zq4_drive_physical(1e308, 0); });
    EXPECT_LE(std::abs(w[0]), 11.1);
    EXPECT_LE(std::abs(w[1]), 11.1);
    EXPECT_GT(w[0], 1.0);  // it does drive, forwards
    ASSERT_EQ(take(zq4_drive_physical(0, nan)), "");
}

// One rule for every motion function: any finite number is taken, however large, and what lies
// beyond the chassis's reach is limited; numbers beyond single precision included.
TEST_F(ConnectedSimulator, HugeFiniteNumbersAreLimitedInEveryMotionFunction) {
    connect();
    struct huge_case {
        const char* call;
        std::function<zq4_handler_t()> command;
    };
    const huge_case cases[] = {
        {"drive_physical(1e39, 0)", [] { return zq4_drive_physical(1e39, 0); }},
        {"drive_velocity(1e39, 0)", [] { return zq4_drive_velocity(1e39, 0); }},
        {"drive_wheels(1e308, 1e308)", [] { return zq4_drive_wheels(1e308, 1e308); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const auto w = renew_until_steady(*sim_, c.command);
        EXPECT_LE(std::abs(w[0]), 11.1);
        EXPECT_LE(std::abs(w[1]), 11.1);
        EXPECT_GT(w[0], 1.0);
        EXPECT_GT(w[1], 1.0);
    }
    ASSERT_EQ(take(zq4_drive_physical(0, nan)), "");
    // A blocking move with a huge speed is limited alike and ends.
    double progress = 0;
    EXPECT_EQ(take(zq4_drive_spatial(1e39, 0, 0.2, &progress)), "");
    EXPECT_GE(progress, 1);
}

}  // namespace
}  // namespace faults
