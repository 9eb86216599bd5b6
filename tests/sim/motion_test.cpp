// True motion: wheel ramps, steering slew and the pose of a differential drive.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "helpers.hpp"
#include "korvane/sim/simulator.hpp"
#include "physics.hpp"
#include "pty_client.hpp"

namespace {

namespace sim = korvane::sim;
namespace frames = sim::testing::frames;
using namespace std::chrono_literals;
using sim::testing::pty_client;
using sim::testing::radians_per_pulse;
using sim::testing::unregistered;
using sim::testing::wait_until;

sim::physics free_running(sim::geometry geo = {}) {
    sim::physics p(geo);
    p.set_wheel_free(0, true);
    p.set_wheel_free(1, true);
    p.set_steering_free(true);
    return p;
}

TEST(Physics, WheelRampIsExact) {
    sim::geometry geo;
    geo.max_wheel_acceleration = 10;
    auto p = free_running(geo);
    p.set_wheel_command(0, 5);
    p.set_wheel_command(1, -2);
    p.advance(0.3);
    // Left: 0.5 s to full speed; right: 0.2 s, then 0.1 s at speed.
    EXPECT_NEAR(p.wheel_speeds()[0], 3, 1e-12);
    EXPECT_NEAR(p.wheel_angles()[0], 0.5 * 10 * 0.09, 1e-9);
    EXPECT_NEAR(p.wheel_speeds()[1], -2, 1e-12);
    EXPECT_NEAR(p.wheel_angles()[1], -(0.5 * 10 * 0.04 + 2 * 0.1), 1e-9);
    // Braking when no longer free, at the same limit.
    p.set_wheel_free(0, false);
    p.advance(0.1);
    EXPECT_NEAR(p.wheel_speeds()[0], 2, 1e-12);
    p.advance(1);
    EXPECT_EQ(p.wheel_speeds()[0], 0);
}

TEST(Physics, SteeringSlewsAtItsRateAndHoldsWhenNotFree) {
    sim::geometry geo;
    geo.steering_rate = 2;
    auto p = free_running(geo);
    p.set_steering_target(1);
    p.advance(0.25);
    EXPECT_NEAR(p.steering_angle(), 0.5, 1e-9);
    p.set_steering_free(false);
    p.advance(1);
    EXPECT_NEAR(p.steering_angle(), 0.5, 1e-9);
    p.set_steering_free(true);
    p.advance(1);
    EXPECT_EQ(p.steering_angle(), 1);
    p.set_steering_target(-0.2);
    p.advance(1);
    EXPECT_EQ(p.steering_angle(), -0.2);
}

TEST(Physics, LimitsThatAreNotPositiveAreNoLimits) {
    sim::geometry geo;
    geo.max_wheel_acceleration = 0;
    geo.steering_rate = -1;
    auto p = free_running(geo);
    p.set_wheel_command(0, 2);
    p.set_steering_target(0.7);
    p.advance(0.01);
    EXPECT_EQ(p.wheel_speeds()[0], 2);
    EXPECT_NEAR(p.wheel_angles()[0], 0.02, 1e-12);
    EXPECT_EQ(p.steering_angle(), 0.7);
}

struct pose_case {
    const char* name;
    double left, right;  // rad/s
};

class DifferentialDrive : public ::testing::TestWithParam<pose_case> {};

TEST_P(DifferentialDrive, PoseFollowsTheKinematics) {
    sim::geometry geo;
    geo.width = 0.5;
    geo.wheel_radius = 0.08;
    geo.max_wheel_acceleration = 1e9;  // speeds at once, so the path is one arc
    auto p = free_running(geo);
    const auto& c = GetParam();
    p.set_wheel_command(0, c.left);
    p.set_wheel_command(1, c.right);
    const double t = 3.7;
    p.advance(t);

    const double v = geo.wheel_radius * (c.left + c.right) / 2;
    const double w = geo.wheel_radius * (c.right - c.left) / geo.width;
    const double theta = w * t;
    double x = v * t, y = 0;
    if (w != 0) {
        x = v / w * std::sin(theta);
        y = v / w * (1 - std::cos(theta));
    }
    EXPECT_NEAR(p.true_pose().theta, theta, 1e-6);
    EXPECT_NEAR(p.true_pose().x, x, 1e-6);
    EXPECT_NEAR(p.true_pose().y, y, 1e-6);
    EXPECT_NEAR(p.true_distance(), std::abs(v) * t, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DifferentialDrive,
    ::testing::Values(pose_case{"straight", 4, 4}, pose_case{"reverse", -3, -3},
                      pose_case{"spin_left", -2, 2}, pose_case{"spin_right", 2.5, -2.5},
                      pose_case{"arc_left", 2, 5}, pose_case{"arc_right", 6, 1},
                      pose_case{"pivot_on_left_wheel", 0, 3}, pose_case{"reverse_arc", -1, -4}),
    [](const auto& info) { return std::string(info.param.name); });

// End to end: what the encoders report and the true pose agree with the kinematics.
TEST(TruePose, StraightDriveMatchesTheEncoders) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    // Both wheels start and stop together with the one unlock and lock frame.
    line.send(frames::wheel_target(0, 10000));
    line.send(frames::wheel_target(1, 10000));
    line.send(frames::unlock());
    // Driving for a while; the travel is whatever the encoders say it was.
    std::this_thread::sleep_for(400ms);
    line.send(frames::lock());
    ASSERT_TRUE(wait_until([&] { return s.wheel_speeds()[0] == 0; }));

    const auto counts = line.encoder_counts();
    EXPECT_EQ(counts[0], counts[1]);
    const double travel = 0.1 * counts[0] * radians_per_pulse;  // wheel radius 0.1
    EXPECT_GT(travel, 0.04);
    const auto pose = s.true_pose();
    EXPECT_NEAR(pose.x, travel, 1e-4);
    EXPECT_NEAR(pose.y, 0, 1e-12);
    EXPECT_NEAR(pose.theta, 0, 1e-12);
    EXPECT_NEAR(s.true_distance(), travel, 1e-4);
}

TEST(TruePose, SpinInPlaceMatchesTheEncoders) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    // Both wheels start and stop together with the one unlock and lock frame.
    line.send(frames::wheel_target(0, -12000));
    line.send(frames::wheel_target(1, 12000));
    line.send(frames::unlock());
    // Driving for a while; the travel is whatever the encoders say it was.
    std::this_thread::sleep_for(400ms);
    line.send(frames::lock());
    ASSERT_TRUE(wait_until([&] { return s.wheel_speeds()[1] == 0; }));

    const auto counts = line.encoder_counts();
    EXPECT_EQ(counts[0], -counts[1]);
    const double turn = 0.1 * (counts[1] - counts[0]) * radians_per_pulse / 0.41;
    EXPECT_GT(turn, 0.3);
    const auto pose = s.true_pose();
    EXPECT_NEAR(pose.theta, turn, 1e-3);
    EXPECT_NEAR(pose.x, 0, 1e-9);
    EXPECT_NEAR(pose.y, 0, 1e-9);
    EXPECT_NEAR(s.true_distance(), 0, 1e-9);
}

TEST(TruePose, UsesTheGeometryGiven) {
    sim::options o = unregistered();
    o.geo.width = 0.2;
    o.geo.wheel_radius = 0.05;
    sim::simulator s(o);
    pty_client line(s.port_path());
    // Both wheels start and stop together with the one unlock and lock frame.
    line.send(frames::wheel_target(0, 0));
    line.send(frames::wheel_target(1, 16000));
    line.send(frames::unlock());
    // Driving for a while; the travel is whatever the encoders say it was.
    std::this_thread::sleep_for(300ms);
    line.send(frames::lock());
    ASSERT_TRUE(wait_until([&] { return s.wheel_speeds()[1] == 0; }));

    const auto counts = line.encoder_counts();
    EXPECT_EQ(counts[0], 0);
    const double right = 0.05 * counts[1] * radians_per_pulse;
    const double theta = right / 0.2;  // pivot on the left wheel
    const auto pose = s.true_pose();
    EXPECT_NEAR(pose.theta, theta, 1e-3);
    EXPECT_NEAR(pose.x, 0.1 * std::sin(theta), 1e-4);
    EXPECT_NEAR(pose.y, 0.1 * (1 - std::cos(theta)), 1e-4);
}

}  // namespace
