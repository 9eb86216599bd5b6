// Runs the built zq4-ros as a child process against a simulator behind a real
// pseudo-terminal, with a DDS participant of the test as teleop and monitor.

#include <gtest/gtest.h>
#include <unistd.h>

#include <korvane/sim/simulator.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "probe.hpp"

namespace {

using namespace std::chrono_literals;
using zq4ctl_test::child_process;
using zq4ros_test::probe;
using zq4ros_test::twist;

constexpr auto discovery = 15s;
constexpr auto settle = 10s;

// A simulator registered under a name of this test program, so that a new one comes back
// under the same port name.
std::unique_ptr<korvane::sim::simulator> start_simulator() {
    korvane::sim::options o;
    o.port_name = "zq4-ros-test-" + std::to_string(::getpid());
    return std::make_unique<korvane::sim::simulator>(o);
}

std::unique_ptr<child_process> start_driver(const std::vector<std::string>& arguments) {
    return std::make_unique<child_process>(ZQ4_ROS_PATH, arguments);
}

double wheel_speed(const korvane::sim::simulator& s) {
    const auto w = s.wheel_speeds();
    return std::max(std::fabs(w[0]), std::fabs(w[1]));
}

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Sends `t` every 50 ms for `duration`, as a teleop node does.
void drive_for(probe& p, const twist& t, std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        p.send(t);
        std::this_thread::sleep_for(50ms);
    }
}

auto state_is(const std::string& state) {
    return [state](const zq4ros_test::diagnostics_seen& d) { return d.message == state; };
}

TEST(Driver, TwistDrivesTheChassisAndOdometryAndTfFollowItsTruePose) {
    auto sim = start_simulator();
    auto driver = start_driver({"--port", sim->registered_path()});
    probe p("", false);
    ASSERT_TRUE(p.wait_for_driver(discovery));

    const auto unlocked = p.diagnostics(settle, state_is("unlocked"));
    ASSERT_TRUE(unlocked) << driver->finish(5s).err;
    EXPECT_EQ(unlocked->level, 0);
    EXPECT_EQ(unlocked->hardware_id, sim->registered_path());
    EXPECT_EQ(unlocked->values.at("port"), sim->registered_path());
    EXPECT_EQ(unlocked->values.at("state"), "unlocked");

    // Only linear.x and angular.z count.
    const twist arc{0.3, 5, 5, 1, 1, 0.4};
    drive_for(p, arc, 1500ms);
    EXPECT_GT(wheel_speed(*sim), 2.0);
    // No more commands: the time-out (0.5 s) stops the wheels.
    EXPECT_TRUE(eventually([&] { return wheel_speed(*sim) < 0.01; }, 5s));
    std::this_thread::sleep_for(200ms);

    const auto truth = sim->true_pose();
    EXPECT_GT(sim->true_distance(), 0.2);
    EXPECT_NEAR(truth.theta / sim->true_distance(), 0.4 / 0.3, 0.2);
    const auto odom = p.latest_odometry(settle);
    ASSERT_TRUE(odom);
    EXPECT_EQ(odom->frame_id, "odom");
    EXPECT_EQ(odom->child_frame_id, "base_link");
    EXPECT_NEAR(odom->x, truth.x, 0.03);
    EXPECT_NEAR(odom->y, truth.y, 0.03);
    EXPECT_NEAR(odom->yaw, truth.theta, 0.03);
    EXPECT_EQ(odom->qx, 0);
    EXPECT_EQ(odom->qy, 0);
    EXPECT_NEAR(odom->vx, 0, 1e-3);
    EXPECT_NEAR(odom->w, 0, 1e-3);
    const double default_diagonal[6] = {0.001, 0.001, 0.001, 0.001, 0.001, 0.01};
    for (int i = 0; i < 36; ++i) {
        const double expected = i % 7 == 0 ? default_diagonal[i / 7] : 0;
        EXPECT_EQ(odom->pose_covariance[i], expected) << i;
        EXPECT_EQ(odom->twist_covariance[i], expected) << i;
    }
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    EXPECT_NEAR(odom->sec, now, 5);

    const auto tf = p.latest_transform(500ms);
    ASSERT_TRUE(tf);
    EXPECT_EQ(tf->frame_id, "odom");
    EXPECT_EQ(tf->child_frame_id, "base_link");
    EXPECT_NEAR(tf->x, truth.x, 0.03);
    EXPECT_NEAR(tf->y, truth.y, 0.03);
    EXPECT_NEAR(tf->yaw, truth.theta, 0.03);

    // About 30 commands were sent, every 50 ms for 1.5 s.
    const auto counted = p.diagnostics(settle, [](const zq4ros_test::diagnostics_seen& d) {
        return std::stoi(d.values.at("commands received")) >= 20;
    });
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->values.at("commands refused"), "0");
}

// Each encoder sample goes out once, as it arrives, stamped with its own time: while the
// chassis moves no two messages in a row carry the same pose, and each stamp names the
// instant the simulator took the counts of a pose that is the message's.
TEST(Driver, OdometryGoesOutWithEachSampleStampedWithItsTime) {
    auto sim = start_simulator();
    auto driver = start_driver({"--port", sim->registered_path()});
    probe p("", false);
    ASSERT_TRUE(p.wait_for_driver(discovery));
    ASSERT_TRUE(p.diagnostics(settle, state_is("unlocked"))) << driver->finish(5s).err;

    std::vector<zq4ros_test::odometry_seen> seen;
    const auto collect = [&](const zq4ros_test::odometry_seen& o) {
        seen.push_back(o);
        return false;
    };
    p.odometry(200ms, collect);
    seen.clear();
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 1500ms) {
        p.send({0.3, 0, 0, 0, 0, 0});
        p.odometry(50ms, collect);
    }
    const auto steady_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    const auto system_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    const std::int64_t offset = system_ns - steady_ns;
    const auto log = sim->pose_log();

    int moving = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const auto& o = seen[i];
        if (o.vx < 0.05) continue;  // still starting
        ++moving;
        if (i > 0) {
            EXPECT_NE(o.x, seen[i - 1].x) << "message " << i << " repeats the pose";
            EXPECT_GT(o.sec * 1'000'000'000LL + o.nanosec,
                      seen[i - 1].sec * 1'000'000'000LL + seen[i - 1].nanosec);
        }
        const std::int64_t stamp = o.sec * 1'000'000'000LL + o.nanosec - offset;
        const auto nearest = std::min_element(log.begin(), log.end(), [&](auto& a, auto& b) {
            return std::llabs(a.time_ns - stamp) < std::llabs(b.time_ns - stamp);
        });
        ASSERT_NE(nearest, log.end());
        // The stamp is the time of this sample, not of publishing: within a quarter of the
        // 50 ms encoder period of the sample's request, so that it names this sample and no
        // other; the reply's way back through a loaded machine fills the rest.
        EXPECT_LE(std::llabs(nearest->time_ns - stamp), 12'500'000) << "message " << i;
        // One sample's travel at 0.3 m/s is 15 mm: the pose is the one of this sample.
        EXPECT_NEAR(o.x, nearest->at.x, 0.005) << "message " << i;
    }
    // 20 samples a second, each published.
    EXPECT_GE(moving, 20);
    EXPECT_LE(seen.size(), 35u);
}

TEST(Driver, StampedCommandsInANamespaceWithPrefixNonFiniteIgnoredLimitsKept) {
    auto sim = start_simulator();
    auto driver =
        start_driver({"--port", sim->registered_path(), "--cmd-vel-stamped", "--namespace",
                      "/robot1/", "--frame-prefix", "robot1/", "--cmd-timeout", "1"});
    probe p("robot1", true);
    probe root("", false);
    ASSERT_TRUE(p.wait_for_driver(discovery));
    ASSERT_TRUE(p.diagnostics(settle, state_is("unlocked")));

    const auto odom = p.odometry(settle);
    ASSERT_TRUE(odom);
    EXPECT_EQ(odom->frame_id, "robot1/odom");
    EXPECT_EQ(odom->child_frame_id, "robot1/base_link");
    const auto tf = p.latest_transform(500ms);
    ASSERT_TRUE(tf);
    EXPECT_EQ(tf->frame_id, "robot1/odom");
    EXPECT_EQ(tf->child_frame_id, "robot1/base_link");

    drive_for(p, {0.2, 0, 0, 0, 0, 0}, 600ms);
    EXPECT_GT(wheel_speed(*sim), 1.5);
    // Non-finite commands change nothing: the chassis keeps the last good command.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 4; ++i) {
        p.send({nan, 0, 0, 0, 0, 0});
        p.send({0.1, 0, 0, 0, 0, -inf});
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GT(wheel_speed(*sim), 1.5);
    EXPECT_TRUE(p.diagnostics(settle, [](const zq4ros_test::diagnostics_seen& d) {
        return d.values.at("commands refused") == "8";
    }));

    // Topics in the namespace only: nothing reaches the root namespace's odom.
    EXPECT_FALSE(root.odometry(300ms));

    // A command beyond the limits is limited as the SDK limits it: 1.1 m/s, 11 rad/s at the
    // wheels (the simulator itself would go on accelerating).
    drive_for(p, {5, 0, 0, 0, 0, 0}, 1500ms);
    EXPECT_GT(wheel_speed(*sim), 8);
    EXPECT_LT(wheel_speed(*sim), 11.1);
}

TEST(Driver, HungUpChassisShowsOfflineAndANewOneUnderTheSamePortNameIsPickedUp) {
    auto sim = start_simulator();
    const std::string port = sim->registered_path();
    auto driver = start_driver({"--port", port});
    probe p("", false);
    ASSERT_TRUE(p.wait_for_driver(discovery));
    ASSERT_TRUE(p.diagnostics(settle, state_is("unlocked")));
    drive_for(p, {0.3, 0, 0, 0, 0, 0}, 500ms);
    ASSERT_TRUE(eventually([&] { return wheel_speed(*sim) < 0.01; }, 5s));
    std::this_thread::sleep_for(200ms);
    const auto before = p.latest_odometry(settle);
    ASSERT_TRUE(before);
    ASSERT_GT(before->x, 0.05);

    sim->hang_up();
    const auto offline = p.diagnostics(settle, state_is("offline"));
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->level, 2);
    EXPECT_EQ(offline->values.at("port"), port);
    // Commands meanwhile are refused.
    p.send({0.2, 0, 0, 0, 0, 0});
    ASSERT_TRUE(p.diagnostics(settle, [](const zq4ros_test::diagnostics_seen& d) {
        return d.values.at("commands refused") == "1";
    }));
    sim.reset();
    while (p.odometry(0ms)) {
    }

    auto again = start_simulator();
    ASSERT_EQ(again->registered_path(), port);
    const auto back = p.diagnostics(settle, state_is("unlocked"));
    ASSERT_TRUE(back) << driver->finish(5s).err;
    EXPECT_EQ(back->level, 0);
    // The odometry carries on from where it was, not from the new connection's origin.
    const auto resumed = p.odometry(settle);
    ASSERT_TRUE(resumed);
    EXPECT_NEAR(resumed->x, before->x, 0.01);
    EXPECT_NEAR(resumed->y, before->y, 0.01);
    drive_for(p, {0.2, 0, 0, 0, 0, 0}, 500ms);
    EXPECT_GT(wheel_speed(*again), 1.5);
}

TEST(Driver, NoUnlockLeavesTheChassisLockedAndSaysSo) {
    auto sim = start_simulator();
    auto driver = start_driver({"--port", sim->registered_path(), "--no-unlock"});
    probe p("", false);
    ASSERT_TRUE(p.wait_for_driver(discovery));
    const auto locked = p.diagnostics(settle, state_is("locked"));
    ASSERT_TRUE(locked) << driver->finish(5s).err;
    EXPECT_EQ(locked->level, 1);
    drive_for(p, {0.3, 0, 0, 0, 0, 0}, 500ms);
    EXPECT_EQ(wheel_speed(*sim), 0);
    const std::array<std::uint8_t, 3> all_locked{0xFF, 0xFF, 0xFF};
    EXPECT_EQ(sim->node_states(), all_locked);
}

TEST(Driver, EndingSignalsStopTheChassisAndLockIt) {
    struct signal_case {
        int signal;
        int exit_code;
    };
    // SIGINT and SIGTERM are the ordinary ends; a closed session (SIGHUP) and Ctrl-\ (SIGQUIT)
    // stop and lock the same way and say which signal it was.
    const signal_case cases[] = {
        {SIGINT, 0},
        {SIGTERM, 0},
        {SIGHUP, 128 + SIGHUP},
        {SIGQUIT, 128 + SIGQUIT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        auto sim = start_simulator();
        auto driver = start_driver({"--port", sim->registered_path(), "--cmd-timeout", "5"});
        probe p("", false);
        ASSERT_TRUE(p.wait_for_driver(discovery));
        ASSERT_TRUE(p.diagnostics(settle, state_is("unlocked")));
        drive_for(p, {0.3, 0, 0, 0, 0, 0}, 500ms);
        ASSERT_GT(wheel_speed(*sim), 2.0);

        driver->send_signal(c.signal);
        const auto outcome = driver->finish(10s);
        EXPECT_EQ(outcome.exit_code, c.exit_code) << outcome.err;
        const std::array<std::uint8_t, 3> locked{0xFF, 0xFF, 0xFF};
        EXPECT_EQ(sim->node_states(), locked);
        EXPECT_TRUE(eventually([&] { return wheel_speed(*sim) < 0.01; }, 2s));
    }
}

TEST(Driver, JointStatesFollowTheWheelsAndTheSteering) {
    auto sim = start_simulator();
    auto driver = start_driver({"--port", sim->registered_path(), "--frame-prefix", "r1/"});
    probe p("", false);
    ASSERT_TRUE(p.wait_for_driver(discovery));
    ASSERT_TRUE(p.state_becomes("unlocked", settle));
    // The newest message of those that came within 200 ms; the first may take a moment.
    auto before = p.latest_joint_states(200ms);
    for (const auto start = std::chrono::steady_clock::now();
         !before && std::chrono::steady_clock::now() - start < settle;) {
        before = p.latest_joint_states(200ms);
    }
    ASSERT_TRUE(before);
    ASSERT_EQ(before->position.size(), 3u);

    // A left arc: the right wheel travels further, the castor steers left, which is positive
    // about the joint's upward axis and negative as the steering node counts it.
    drive_for(p, {0.3, 0, 0, 0, 0, 0.5}, 1500ms);
    const auto moving = p.latest_joint_states(200ms);
    ASSERT_TRUE(moving);
    const std::vector<std::string> names{"r1/left_wheel_joint", "r1/right_wheel_joint",
                                         "r1/steering_joint"};
    EXPECT_EQ(moving->names, names);
    ASSERT_EQ(moving->position.size(), 3u);
    ASSERT_EQ(moving->velocity.size(), 3u);
    EXPECT_EQ(moving->efforts, 0u);
    const auto speeds = sim->wheel_speeds();
    EXPECT_NEAR(moving->velocity[0], speeds[0], 0.3);
    EXPECT_NEAR(moving->velocity[1], speeds[1], 0.3);
    EXPECT_GT(moving->position[2], 0.1);
    EXPECT_NEAR(moving->position[2], -sim->steering_angle(), 0.05);

    EXPECT_TRUE(eventually([&] { return wheel_speed(*sim) < 0.01; }, 5s));
    std::this_thread::sleep_for(200ms);
    const auto still = p.latest_joint_states(200ms);
    ASSERT_TRUE(still);
    // Standing, each wheel's angle is its encoder's count, and it has turned by the wheel's
    // travel: the midpoint's path minus (left) or plus (right) half the track times the
    // heading change.
    constexpr double radians_per_pulse = 2 * std::numbers::pi / 32000;
    const auto counts = sim->encoder_counts();
    EXPECT_FLOAT_EQ(still->position[0], counts[0] * radians_per_pulse);
    EXPECT_FLOAT_EQ(still->position[1], counts[1] * radians_per_pulse);
    constexpr double radius = 0.1;
    constexpr double width = 0.41;
    const double path = sim->true_distance();
    const double theta = sim->true_pose().theta;
    EXPECT_NEAR((still->position[0] - before->position[0]) * radius, path - theta * width / 2,
                0.005);
    EXPECT_NEAR((still->position[1] - before->position[1]) * radius, path + theta * width / 2,
                0.005);
    EXPECT_NEAR(still->velocity[0], 0, 1e-3);
    EXPECT_NEAR(still->velocity[1], 0, 1e-3);
    // Standing, the castor keeps its angle: the one the steering node measures.
    EXPECT_GT(still->position[2], 0.1);
    EXPECT_NEAR(still->position[2], -sim->steering_angle(), 0.002);
}

TEST(Driver, ATwistPublisherAgainstAStampedDriverIsAWarningAndStaleStampsAreRefused) {
    auto sim = start_simulator();
    auto driver = start_driver({"--port", sim->registered_path(), "--cmd-vel-stamped"});
    probe p("", true);
    ASSERT_TRUE(p.wait_for_driver(discovery));
    ASSERT_TRUE(p.diagnostics(settle, state_is("unlocked")));

    {
        // A Twist publisher appears: the warning follows within 2 s.
        probe wrong("", false);
        const auto warned = p.diagnostics(2s, [](const zq4ros_test::diagnostics_seen& d) {
            return !d.values.at("command problem").empty();
        });
        ASSERT_TRUE(warned);
        EXPECT_EQ(warned->level, 1);
        EXPECT_EQ(warned->values.at("state"), "unlocked");
        EXPECT_EQ(warned->values.at("command type"), "geometry_msgs/msg/TwistStamped");
        EXPECT_NE(warned->message.find("geometry_msgs/msg/Twist,"), std::string::npos)
            << warned->message;
        EXPECT_NE(warned->message.find("without --cmd-vel-stamped"), std::string::npos);
    }
    // The warning goes with the publisher.
    EXPECT_TRUE(p.diagnostics(settle, [](const zq4ros_test::diagnostics_seen& d) {
        return d.level == 0 && d.values.at("command problem").empty();
    }));

    // Stamps older than the time-out (0.5 s) or from the future are refused and counted.
    const auto now = std::chrono::system_clock::now();
    for (const auto stamp : {now - 2s, now + 2s}) {
        for (int i = 0; i < 5; ++i) {
            p.send({0.3, 0, 0, 0, 0, 0}, stamp);
            std::this_thread::sleep_for(50ms);
        }
    }
    EXPECT_EQ(wheel_speed(*sim), 0);
    EXPECT_TRUE(p.diagnostics(settle, [](const zq4ros_test::diagnostics_seen& d) {
        return d.values.at("commands refused") == "10" && d.values.at("commands received") == "10";
    }));
    // Fresh stamps drive.
    const auto end = std::chrono::steady_clock::now() + 600ms;
    while (std::chrono::steady_clock::now() < end) {
        p.send({0.3, 0, 0, 0, 0, 0}, std::chrono::system_clock::now());
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GT(wheel_speed(*sim), 2.0);
}

TEST(Driver, EnableResetOdometryAndStateOverRos) {
    auto sim = start_simulator();
    // The port by the bare name the simulator registered, as zq4-sim --port-name gives it.
    auto driver = start_driver({"--port", "zq4-ros-test-" + std::to_string(::getpid()),
                                "--no-unlock", "--ros-args", "-r", "__node:=base"});
    probe p("", false, {"", "", "base"});
    ASSERT_TRUE(p.wait_for_driver(discovery));
    ASSERT_TRUE(p.wait_for_control(discovery));
    ASSERT_TRUE(p.state_becomes("locked", settle)) << driver->finish(5s).err;

    // Commands to a locked chassis are refused.
    drive_for(p, {0.3, 0, 0, 0, 0, 0}, 300ms);
    EXPECT_EQ(wheel_speed(*sim), 0);
    const auto refused = p.diagnostics(settle, [](const zq4ros_test::diagnostics_seen& d) {
        return std::stoi(d.values.at("commands received")) >= 4;
    });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->values.at("commands refused"), refused->values.at("commands received"));

    p.enable(true);
    ASSERT_TRUE(p.state_becomes("unlocked", settle));
    const std::array<std::uint8_t, 3> unlocked{1, 1, 1};
    EXPECT_EQ(sim->node_states(), unlocked);
    drive_for(p, {0.3, 0, 0, 0, 0, 0}, 800ms);
    EXPECT_GT(wheel_speed(*sim), 2.0);
    ASSERT_TRUE(eventually([&] { return wheel_speed(*sim) < 0.01; }, 5s));
    std::this_thread::sleep_for(200ms);
    const auto before = p.latest_odometry(settle);
    ASSERT_TRUE(before);
    ASSERT_GT(before->x, 0.1);

    p.reset_odometry();
    EXPECT_TRUE(eventually(
        [&] {
            const auto o = p.latest_odometry(100ms);
            return o && std::fabs(o->x) < 1e-3 && std::fabs(o->y) < 1e-3;
        },
        5s));

    // false stops and locks, also while driving.
    drive_for(p, {0.3, 0, 0, 0, 0, 0}, 400ms);
    p.enable(false);
    ASSERT_TRUE(p.state_becomes("locked", settle));
    const std::array<std::uint8_t, 3> locked{0xFF, 0xFF, 0xFF};
    EXPECT_EQ(sim->node_states(), locked);
    EXPECT_TRUE(eventually([&] { return wheel_speed(*sim) < 0.01; }, 2s));
}

TEST(Driver, AFailedOpenSaysInWordsWhichPortAndWhy) {
    const std::string missing = "zq4-ros-missing-" + std::to_string(::getpid());
    auto driver = start_driver({"--port", missing});
    probe p("", false);
    ASSERT_TRUE(p.wait_for_driver(discovery));
    // The driver says offline from its start; the failure comes with the first attempt's end.
    const auto offline = p.diagnostics(settle, [](const zq4ros_test::diagnostics_seen& d) {
        const auto failure = d.values.find("last failure");
        return d.message == "offline" && failure != d.values.end() && !failure->second.empty();
    });
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->values.at("last failure").rfind(missing + ": no such port (", 0), 0u)
        << offline->values.at("last failure");
    driver->send_signal(SIGTERM);
    const auto outcome = driver->finish(10s);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_NE(outcome.err.find("zq4-ros: cannot connect: " + missing + ": no such port"),
              std::string::npos)
        << outcome.err;
    // No source location, no error number.
    EXPECT_EQ(outcome.err.find("sdk/"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("code"), std::string::npos) << outcome.err;

    // --log-level fatal leaves the failures out of stderr; /diagnostics still has them.
    while (p.diagnostics(0ms)) {
    }
    auto quiet = start_driver({"--port", missing, "--ros-args", "--log-level", "fatal"});
    ASSERT_TRUE(p.wait_for_driver(discovery));
    ASSERT_TRUE(p.diagnostics(settle, [&](const zq4ros_test::diagnostics_seen& d) {
        return d.values.at("last failure").starts_with(missing);
    }));
    quiet->send_signal(SIGTERM);
    const auto quiet_outcome = quiet->finish(10s);
    EXPECT_EQ(quiet_outcome.exit_code, 0);
    EXPECT_EQ(quiet_outcome.err, "");
}

TEST(Driver, UsageErrorsExitWithTwo) {
    struct usage_case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const usage_case cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--sim", "--port", "x"}, "--sim and --port exclude each other"},
        {{"--odom-rate", "0"}, "--odom-rate must be positive, not '0'"},
        {{"--namespace", "1robot"}, "invalid namespace '1robot'"},
        {{"--ros-args", "-r", "__node:=zq4", "--frobnicate"},
         "unknown ROS argument '--frobnicate'"},
        {{"--ros-args", "-p", "use_sim_time:=true"}, "use_sim_time:=true is not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        child_process run(ZQ4_ROS_PATH, c.arguments);
        const auto o = run.finish(10s);
        EXPECT_EQ(o.exit_code, 2);
        EXPECT_EQ(o.err.rfind("zq4-ros: " + c.message, 0), 0u) << o.err;
    }
    child_process help(ZQ4_ROS_PATH, {"--help"});
    const auto o = help.finish(10s);
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.out.rfind("Usage: zq4-ros", 0), 0u);
}

}  // namespace
