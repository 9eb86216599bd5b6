// The nodes obey lock control, targets and rudder zero, under the motor limits.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "helpers.hpp"
#include "korvane/sim/simulator.hpp"
#include "pty_client.hpp"

namespace {

namespace can = korvane::can;
namespace sim = korvane::sim;
namespace frames = sim::testing::frames;
using namespace std::chrono_literals;
using sim::testing::pty_client;
using sim::testing::radians_per_pulse;
using sim::testing::radians_per_rudder_unit;
using sim::testing::seconds_since;
using sim::testing::unregistered;
using sim::testing::wait_until;
using states = std::array<std::uint8_t, 3>;

constexpr std::uint8_t L = 0xFF;  // locked
constexpr std::uint8_t U = 0x01;  // unlocked

struct lock_case {
    const char* name;
    std::vector<can::frame> commands;
    states expected;
};

class LockControl : public ::testing::TestWithParam<lock_case> {};

TEST_P(LockControl, AddressedNodesLockAndUnlock) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    for (const auto& f : GetParam().commands) line.send(f);
    EXPECT_EQ(line.node_states(), GetParam().expected);
    EXPECT_EQ(s.node_states(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, LockControl,
    ::testing::Values(
        lock_case{"power_on_locked", {}, {L, L, L}},
        lock_case{"unlock_every_node", {frames::unlock()}, {U, U, U}},
        lock_case{"unlock_then_lock_every_node", {frames::unlock(), frames::lock()}, {L, L, L}},
        lock_case{"lock_left_alone", {frames::unlock(), frames::lock(0x11, 0)}, {L, U, U}},
        lock_case{"lock_right_alone", {frames::unlock(), frames::lock(0x11, 1)}, {U, L, U}},
        lock_case{"lock_both_drives", {frames::unlock(), frames::lock(0x11, 0x0F)}, {L, L, U}},
        lock_case{"lock_steering_alone", {frames::unlock(), frames::lock(0x12, 0)}, {U, U, L}},
        lock_case{"unlock_steering_alone", {frames::unlock(0x12, 0)}, {L, L, U}},
        lock_case{"unlock_every_steering_node", {frames::unlock(0x12, 0x0F)}, {L, L, U}},
        lock_case{"unlock_right_alone", {frames::unlock(0x11, 1)}, {L, U, L}},
        lock_case{"unlock_nobody_at_index_2", {frames::unlock(0x11, 2)}, {L, L, L}},
        lock_case{"long_lock_control_other_value_ignored",
                  {can::build_frame(0x3F, 0x0F, 0xFF, std::uint8_t{1})},
                  {L, L, L}},
        lock_case{"long_lock_control_value_ff_in_16_bits_is_not_0xff",
                  {can::build_frame(0x3F, 0x0F, 0xFF, std::int16_t{0xFF})},
                  {L, L, L}}),
    [](const auto& info) { return std::string(info.param.name); });

// Encoder pulses counted over an interval of encoder replies, with the shortest and longest
// time the interval can have lasted: each reply reads the counts at some moment between its
// request and its arrival, and a busy machine may stretch either.
struct counted_pulses {
    std::array<double, 2> pulses;
    double shortest;
    double longest;
};

counted_pulses count_pulses(pty_client& line, std::chrono::milliseconds interval) {
    const auto first_asked = std::chrono::steady_clock::now();
    const auto c0 = line.encoder_counts();
    const auto first_read = std::chrono::steady_clock::now();
    // The interval only sets how many pulses there are to count: the bounds come from the
    // times measured around the two replies.
    std::this_thread::sleep_for(interval);
    const auto second_asked = std::chrono::steady_clock::now();
    const auto c1 = line.encoder_counts();
    const double longest = seconds_since(first_asked);
    return {{static_cast<double>(c1[0] - c0[0]), static_cast<double>(c1[1] - c0[1])},
            std::chrono::duration<double>(second_asked - first_read).count(),
            longest};
}

// The pulses need between the shortest and longest time at the given rate, within 25 %.
void expect_rate(const counted_pulses& c, std::size_t wheel, double pulses_per_second) {
    const double needed = c.pulses[wheel] / pulses_per_second;
    EXPECT_GE(needed, c.shortest * 0.75) << "wheel " << wheel;
    EXPECT_LE(needed, c.longest * 1.25) << "wheel " << wheel;
}

TEST(Drive, EncodersCountAtTheCommandedRateOnlyWhileUnlocked) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    line.send(frames::wheel_target(0, 8000));
    line.send(frames::wheel_target(1, -16000));

    // Locked: the wheels stand whatever they are told, for as long as they stay locked.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(line.encoder_counts(), (std::array<std::int32_t, 2>{0, 0}));

    line.send(frames::unlock());
    // Up to speed first: a busy machine may hold the simulator back past any fixed wait.
    ASSERT_TRUE(wait_until([&] {
        return s.wheel_speeds() ==
               std::array<double, 2>{8000 * radians_per_pulse, -16000 * radians_per_pulse};
    }));
    const auto rate = count_pulses(line, 300ms);
    expect_rate(rate, 0, 8000);
    expect_rate(rate, 1, -16000);

    // Locked again: the wheels brake and the counts stand still.
    line.send(frames::lock());
    ASSERT_TRUE(wait_until([&] { return s.wheel_speeds() == std::array<double, 2>{0, 0}; }));
    const auto stopped = count_pulses(line, 200ms);
    EXPECT_EQ(stopped.pulses[0], 0);
    EXPECT_EQ(stopped.pulses[1], 0);
    EXPECT_EQ(s.wheel_speeds(), (std::array<double, 2>{0, 0}));
}

TEST(Drive, WheelSpeedFollowsTheCommandUnderTheAccelerationLimit) {
    sim::options o = unregistered();
    o.geo.max_wheel_acceleration = 4;  // rad/s^2
    sim::simulator s(o);
    pty_client line(s.port_path());
    line.send(frames::unlock());
    ASSERT_TRUE(wait_until([&] { return s.node_states() == states{U, U, U}; }));

    const std::int32_t pulses = 16000;  // pi rad/s
    const double goal = pulses * radians_per_pulse;
    const auto t0 = std::chrono::steady_clock::now();
    line.send(frames::wheel_target(0, pulses));
    line.send(frames::wheel_target(1, -pulses));
    // Well under way.
    ASSERT_TRUE(wait_until([&] { return s.wheel_speeds()[0] > 0.3; }));
    // The speeds are read before the time that bounds them: the simulator moves on in between.
    const auto speeds = s.wheel_speeds();
    const double upper = 4 * seconds_since(t0);
    // Still ramping: no faster than the limit allows since the command went out.
    EXPECT_GT(speeds[0], 0.3);
    EXPECT_LE(speeds[0], upper + 1e-9);
    EXPECT_LT(speeds[1], -0.3);
    EXPECT_GE(speeds[1], -upper - 1e-9);

    ASSERT_TRUE(wait_until([&] { return s.wheel_speeds()[0] == goal; }));
    EXPECT_GE(seconds_since(t0), goal / 4 - 0.05);

    // Locking brakes at the same limit.
    const auto t1 = std::chrono::steady_clock::now();
    line.send(frames::lock(0x11, 0));
    // Braking is waited for; the bound below is taken after the read.
    ASSERT_TRUE(wait_until([&] { return s.wheel_speeds()[0] < goal - 0.2; }));
    const double braking = s.wheel_speeds()[0];
    EXPECT_GE(braking, goal - 4 * seconds_since(t1) - 1e-9);
    EXPECT_LT(braking, goal - 0.2);
    EXPECT_EQ(s.wheel_speeds()[1], -goal);  // the right node is still unlocked
    ASSERT_TRUE(wait_until([&] { return s.wheel_speeds()[0] == 0; }));
}

TEST(Steering, MovesTowardItsTargetAtTheSteeringRate) {
    sim::options o = unregistered();
    o.geo.steering_rate = 1.0;  // rad/s
    sim::simulator s(o);
    pty_client line(s.port_path());
    line.send(frames::unlock());
    ASSERT_TRUE(wait_until([&] { return s.node_states() == states{U, U, U}; }));

    const std::int16_t units = 1565;  // about 0.6 rad
    const double target = units * radians_per_rudder_unit;
    const auto t0 = std::chrono::steady_clock::now();
    line.send(frames::steering_target(units));
    // Under way.
    ASSERT_TRUE(wait_until([&] { return s.steering_angle() > 0.1; }));
    // The angle is read before the time that bounds it: the simulator moves on in between.
    const double angle = s.steering_angle();
    const double upper = seconds_since(t0);
    EXPECT_GT(angle, 0.1);
    EXPECT_LE(angle, upper + 1e-9);
    // The reply carries the angle in rudder units.
    const std::int16_t reported = line.angle_units();
    EXPECT_GE(reported, static_cast<std::int16_t>(angle / radians_per_rudder_unit) - 1);

    ASSERT_TRUE(wait_until([&] { return s.steering_angle() == target; }));
    EXPECT_GE(seconds_since(t0), target - 0.05);
    EXPECT_EQ(line.angle_units(), units);

    // Negative targets, in the other direction.
    line.send(frames::steering_target(-300));
    ASSERT_TRUE(wait_until([&] { return line.angle_units() == -300; }));
}

TEST(Steering, ALockedSteeringNodeHoldsItsAngle) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    line.send(frames::steering_target(1000));
    // The locked node holds its angle for as long as it stays locked.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(line.angle_units(), 0);

    line.send(frames::unlock(0x12, 0));
    ASSERT_TRUE(wait_until([&] { return line.angle_units() == 1000; }));
    line.send(frames::lock(0x12, 0));
    line.send(frames::steering_target(-1000));
    // Locked again, it holds the angle it has.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(line.angle_units(), 1000);
}

TEST(Steering, RudderZeroMakesThePresentAngleZero) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    line.send(frames::unlock());
    line.send(frames::steering_target(800));
    ASSERT_TRUE(wait_until([&] { return s.steering_angle() == 800 * radians_per_rudder_unit; }));

    line.send(frames::rudder_zero());
    EXPECT_EQ(line.angle_units(), 0);
    EXPECT_NEAR(s.steering_zero(), 800 * radians_per_rudder_unit, 1e-9);
    EXPECT_NEAR(s.steering_angle(), 0, 1e-9);
    // The steering stays where it is for a while, and later targets count from the new zero.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(line.angle_units(), 0);
    line.send(frames::steering_target(-200));
    ASSERT_TRUE(wait_until([&] { return line.angle_units() == -200; }));
    EXPECT_NEAR(s.steering_zero() + s.steering_angle(), 600 * radians_per_rudder_unit,
                radians_per_rudder_unit);
}

TEST(Drive, DriveSetupChangesNothing) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    line.send(frames::unlock());
    line.send(can::build_frame(0x11, 0x0F, 0x0A, std::uint8_t{2}));
    EXPECT_TRUE(line.read_frames(1, 100ms).empty());
    EXPECT_EQ(line.node_states(), (states{U, U, U}));
    EXPECT_EQ(s.wheel_speeds(), (std::array<double, 2>{0, 0}));
}

}  // namespace
