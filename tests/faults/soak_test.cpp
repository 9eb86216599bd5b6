// Random commands against the simulator for a bounded time. ZQ4_SOAK_SECONDS sets the length
// (default 10 s); the sanitizer jobs run it for longer.

#include <cstdlib>
#include <random>
#include <string>

#include "connected_simulator.hpp"

namespace faults {
namespace {

// Drives the connected, unlocked simulator with a stream of randomly chosen SDK calls until a
// deadline passes. Each pass draws a command and its arguments from one generator, keeps only the
// returned error text and stops the test at the first unexpected one. Moves, velocity commands,
// odometry and parameter calls follow each other in arbitrary order on the same connection, so
// state left by one call meets the next.
double soak_seconds() {
    const char* text = std::getenv("ZQ4_SOAK_SECONDS");
    const double s = text ? std::atof(text) : 10.0;
    // atof gives 0 for text that is not a number, so such text, zero and negatives all fall back
    // to 10 s.
    return s > 0 ? s : 10.0;
}

TEST_F(ConnectedSimulator, RandomCommandsForABoundedTime) {
    connect();
    // The fixed seed repeats the same draws on each run; only how many are used depends on the
    // time.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(-1, 1);
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(soak_seconds());
    int commands = 0;
    // The deadline is checked between commands only, so the last one may finish after it.
    while (std::chrono::steady_clock::now() < end) {
        std::string error;
        switch (rng() % 10) {
            case 0:
                error = zq4::go_straight(0.3 * unit(rng), 0.05).error_info;
                break;
            case 1:
                error = zq4::turn_around(0.5 * unit(rng), 0.1).error_info;
                break;
            case 2:
                error = zq4::go_arc_vs(0.2, unit(rng) < 0 ? -0.5 : 0.5, 0.05).error_info;
                break;
            case 3:
                error = zq4::go_straight_timing(0.2 * unit(rng), 0.1).error_info;
                break;
            case 4:
                error = zq4::drive_velocity(0.2 * unit(rng), 0.3 * unit(rng)).error_info;
                break;
            case 5:
                error = zq4::get_odometry().error_info;
                break;
            case 6:
                error = zq4::reset_odometry().error_info;
                break;
            case 7:
                error = zq4::set_parameter(zq4::parameter_id::max_linear_speed, 1.0).error_info;
                break;
            case 8:
                error = zq4::reset_parameter(zq4::parameter_id::max_linear_speed).error_info;
                break;
            default:
                // A remainder of 9 lands here: a NaN rudder angle at zero speed has to pass the
                // same error check as ordinary commands.
                error = zq4::drive_physical(0, std::nan("")).error_info;
                break;
        }
        // "action never complete" comes from a zero speed drawn at random.
        ASSERT_TRUE(error.empty() || error == "action never complete") << error;
        ++commands;
    }
    EXPECT_GT(commands, 10);
    EXPECT_EQ(zq4::check_state(), zq4::chassis_state::unlocked);
}

}  // namespace
}  // namespace faults
