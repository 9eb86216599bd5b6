#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "korvane/can/frame.hpp"
#include "korvane/zq4/chassis.hpp"
#include "sim_support.hpp"

namespace {

using namespace chassis_test;
using korvane::sim::simulator;
using korvane::zq4::chassis;
using korvane::zq4::parameter_id;

constexpr double pi = std::numbers::pi;

bytes drive_target(std::uint8_t index, std::int32_t pulses) {
    const auto f = korvane::can::build_frame(0x11, index, 0x01, pulses);
    return bytes(f.bytes.begin(), f.bytes.begin() + f.size);
}

TEST(ChassisMotion, RudderZeroStep) {
    simulator sim(unregistered());
    chassis c(sim.port_path());
    ASSERT_NEAR(c.steering_angle(), 0, 1e-9);

    double progress = -1;
    EXPECT_FALSE(c.rudder_zero_step(0.5, &progress, 0.5));
    EXPECT_NEAR(progress, 0, 1e-9);
    EXPECT_EQ(count_frames(frames_received(sim), rudder_zero), 0);

    sim.clear_received();
    const auto start = clock::now();
    EXPECT_TRUE(c.rudder_zero_step(0.01, &progress, 0.02));
    EXPECT_GE(seconds_since(start), 0.045);  // lets the steering settle first
    EXPECT_EQ(progress, 1);
    EXPECT_TRUE(wait_until([&] { return count_frames(frames_received(sim), rudder_zero) == 1; }));
    // Without anyone watching the progress.
    EXPECT_TRUE(c.rudder_zero_step(0.01, nullptr, 0.02));
}

TEST(ChassisMotion, SteeringFollowsTheTargetAndZeroAdjustmentFinishes) {
    simulator sim(unregistered());
    chassis c(sim.port_path());
    ASSERT_TRUE(unlock_and_wait(c));
    const double target = 0.3;
    c.set_target(0, target);
    const double initial = std::fabs(target - c.steering_angle());
    double progress = 0;
    // A step every 50 ms, as a caller adjusting the zero makes them, until one finishes.
    ASSERT_TRUE(wait_until([&] {
        if (c.rudder_zero_step(target, &progress, initial)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return false;
    }));
    EXPECT_EQ(progress, 1);
    EXPECT_TRUE(wait_until([&] { return std::fabs(sim.steering_zero() - target) < 0.03; }))
        << sim.steering_zero();
    // The node's present angle is zero now, and the steering stays there: the wait is what is
    // tested.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NEAR(sim.steering_angle(), 0, 0.01);
}

TEST(ChassisMotion, DestroyedWhileDrivingLeavesTheWheelsCommandedToZero) {
    simulator sim(unregistered());
    auto c = std::make_unique<chassis>(sim.port_path());
    ASSERT_TRUE(unlock_and_wait(*c));
    ASSERT_TRUE(drive_until(*c, 8, 0, [&] { return sim.wheel_speeds()[0] > 3; }));
    c.reset();
    // The last two frames written, once the simulator has read them.
    EXPECT_TRUE(wait_until([&] {
        const auto frames = frames_received(sim);
        return frames.size() >= 2 && frames[frames.size() - 2] == drive_target(0, 0) &&
               frames[frames.size() - 1] == drive_target(1, 0);
    }));
    EXPECT_TRUE(sim.wait_until_standing(deadline_in()));
}

bool at_rest(const korvane::odometry_t& o) {
    return o.vx == 0 && o.vy == 0 && o.w == 0;
}

TEST(ChassisMotion, StraightOdometryAgreesWithTheTruePose) {
    simulator sim(unregistered());
    chassis c(sim.port_path());
    ASSERT_TRUE(unlock_and_wait(c));
    ASSERT_TRUE(drive_until(c, 6, 0, [&] { return sim.true_pose().x > 0.4; }));
    c.set_target(0, std::nan(""));
    ASSERT_TRUE(sim.wait_until_standing(deadline_in()));
    // The last encoder replies are in once an increment shows no motion; a busy machine may
    // hold them back past any fixed wait.
    ASSERT_TRUE(wait_until([&] { return at_rest(c.current_odometry()); }));
    const auto truth = sim.true_pose();
    const auto odo = c.current_odometry();
    ASSERT_GT(truth.x, 0.3);
    EXPECT_NEAR(odo.x, truth.x, 0.01 * truth.x);
    EXPECT_NEAR(odo.y, truth.y, 0.01 * truth.x);
    EXPECT_NEAR(odo.s, sim.true_distance(), 0.01 * truth.x);
    EXPECT_NEAR(odo.theta, truth.theta, 0.01);
}

TEST(ChassisMotion, FullCircleReturnsToTheStart) {
    korvane::sim::options o = unregistered();
    o.geo.max_wheel_acceleration = 200;  // stops within a few steps
    simulator sim(o);
    chassis c(sim.port_path());
    c.set_parameter(parameter_id::max_angular_speed, 3.0f);
    c.set_parameter(parameter_id::max_wheel_acceleration, 100.0f);
    ASSERT_TRUE(unlock_and_wait(c));
    // A left turn about a centre length / tan(0.6) to the left of the axle midpoint; the stop
    // is sent a little early, as the chassis turns on while it stops.
    const double rudder = -0.6;
    const double radius = 0.324 / std::tan(0.6);
    const double circumference = 2 * pi * radius;
    ASSERT_TRUE(
        drive_until(c, 10, rudder, [&] { return c.current_odometry().theta >= 2 * pi - 0.2; }));
    c.set_target(0, std::nan(""));
    ASSERT_TRUE(sim.wait_until_standing(deadline_in()));
    // The last encoder replies are in once an increment shows no motion; a busy machine may
    // hold them back past any fixed wait.
    ASSERT_TRUE(wait_until([&] { return at_rest(c.current_odometry()); }));
    const auto odo = c.current_odometry();
    const auto truth = sim.true_pose();
    EXPECT_NEAR(odo.theta, 2 * pi, 0.25);
    EXPECT_NEAR(odo.a, odo.theta, 1e-9);
    EXPECT_NEAR(odo.x, 0, 0.15);
    EXPECT_NEAR(odo.y, 0, 0.15);
    // On the circle at the heading reached, with s the arc travelled.
    EXPECT_NEAR(odo.x, radius * std::sin(odo.theta), 0.05);
    EXPECT_NEAR(odo.y, radius * (1 - std::cos(odo.theta)), 0.05);
    EXPECT_NEAR(odo.s, radius * odo.theta, 0.05 * circumference);
    EXPECT_NEAR(odo.s, circumference, 0.1 * circumference);
    // And where the simulated chassis really is.
    EXPECT_NEAR(odo.x, truth.x, 0.02);
    EXPECT_NEAR(odo.y, truth.y, 0.02);
    EXPECT_NEAR(odo.theta, truth.theta, 0.02);
}

}  // namespace

namespace {

// Targets far faster than the steering replies, alternating between two speeds: the wheel
// command on the wire moves by no more in all than one nominal ramp step per angle request,
// as with one step per reply; and it still ramps.
TEST(ChassisMotion, TargetsFasterThanRepliesKeepTheAccelerationOnTheWire) {
    simulator sim(unregistered());
    chassis c(sim.port_path());
    ASSERT_TRUE(unlock_and_wait(c));
    sim.clear_received();
    const double nominal = static_cast<double>(static_cast<float>(10.995575f / 50.0));
    const double pulse = static_cast<double>(korvane::can::radians_per_pulse);
    const bytes left_target = drive_target(0, 0);
    const bytes left_header(left_target.begin(), left_target.begin() + 4);
    const auto is_left_target = [&](const bytes& b) {
        return std::equal(left_header.begin(), left_header.end(), b.begin());
    };
    const auto highest_left = [&] {
        double highest = 0;
        for (const auto& b : frames_received(sim)) {
            if (is_left_target(b))
                highest = std::max(highest, korvane::can::read_i32(b.data()) * pulse);
        }
        return highest;
    };
    // Targets every millisecond, far faster than the replies (the stream of targets is the
    // case), until the command on the wire has ramped by more than ten nominal steps. How many
    // replies that takes depends on how soon a busy machine handles them; the bound below holds
    // for every command on the way.
    const auto deadline = deadline_in();
    for (int i = 0; i % 20 != 0 || highest_left() <= 10 * nominal; ++i) {
        ASSERT_LT(clock::now(), deadline) << "the command does not ramp";
        c.set_target(i % 2 == 0 ? 8.0 : 4.0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    c.set_target(0, std::nan(""));

    double previous = 0;  // standing before
    double travel = 0;    // of the command, summed over every change
    int requests = 0;
    int commands = 0;
    for (const auto& b : frames_received(sim)) {
        if (b == angle_request) ++requests;
        if (!is_left_target(b)) continue;  // only the left wheel's targets
        const double command = korvane::can::read_i32(b.data()) * pulse;
        travel += std::fabs(command - previous);
        previous = command;
        ++commands;
        // Each command is truncated to whole pulses: one pulse of slack per command.
        EXPECT_LE(travel, nominal * (requests + 1) + commands * 2 * pulse)
            << "command " << commands << " after " << requests << " angle requests";
    }
    EXPECT_GT(commands, requests);  // steps on targets went out between the replies
}

}  // namespace
