// Moves on a simulated chassis: what the chassis really did, progress, pause, resume,
// cancel, and the ways an action ends early.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "connected_chassis.hpp"
#include "korvane/zq4.hpp"
#include "korvane/zq4_flat.h"

namespace zq4 = korvane::zq4;
namespace sim = korvane::sim;
using api_test::read_progress;
using api_test::seconds_since;
using api_test::take_text;
using api_test::wait_until;
using zq4_test::deadline_in;
using zq4_test::generous_wait;

namespace {

constexpr double one_degree = std::numbers::pi / 180;

// Pose b seen from pose a.
sim::pose relative(const sim::pose& a, const sim::pose& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double c = std::cos(a.theta);
    const double s = std::sin(a.theta);
    return {dx * c + dy * s, dy * c - dx * s, b.theta - a.theta};
}

// Runs a flat action on its own thread; the text of its id is the future's value.
template <typename F>
std::future<std::string> start_action(F action) {
    return std::async(std::launch::async, [action] { return take_text(action()); });
}

}  // namespace

class Motion : public api_test::ConnectedChassis {
  protected:
    void SetUp() override {
        ConnectedChassis::SetUp();
        if (!HasFatalFailure()) {
            unlock();
        }
    }

    bool standing() {
        const auto w = sim().wheel_speeds();
        return std::abs(w[0]) < 1e-3 && std::abs(w[1]) < 1e-3;
    }

    // Waits until both wheels truly stand.
    bool comes_to_rest() { return sim().wait_until_standing(deadline_in()); }
};

TEST_F(Motion, GoStraightCoversTheDistance) {
    const double before = sim().true_distance();
    const auto start_pose = sim().true_pose();
    double progress = -1;
    EXPECT_EQ(zq4::go_straight(0.3, 1.0, &progress).error_info, "");
    EXPECT_GE(progress, 1);
    ASSERT_TRUE(comes_to_rest());
    EXPECT_NEAR(sim().true_distance() - before, 1.0, 0.01);
    const auto moved = relative(start_pose, sim().true_pose());
    EXPECT_NEAR(moved.x, 1.0, 0.02);
    EXPECT_NEAR(moved.y, 0, 0.02);

    const auto odometry = zq4::get_odometry();
    EXPECT_EQ(odometry.error_info, "");
    EXPECT_NEAR(odometry.value.x, 1.0, 0.02);
}

TEST_F(Motion, TurnAroundTurnsByTheAngle) {
    const auto start_pose = sim().true_pose();
    EXPECT_EQ(zq4::turn_around(0.5, std::numbers::pi / 2).error_info, "");
    ASSERT_TRUE(comes_to_rest());
    const auto moved = relative(start_pose, sim().true_pose());
    EXPECT_NEAR(moved.theta, std::numbers::pi / 2, one_degree);
    EXPECT_NEAR(moved.x, 0, 0.02);
    EXPECT_NEAR(moved.y, 0, 0.02);
}

TEST_F(Motion, ArcWithNegativeRadiusEndsOnTheRight) {
    const double before = sim().true_distance();
    const auto start_pose = sim().true_pose();
    // Half a metre on a circle of radius 1 to the right: 0.5 rad clockwise.
    EXPECT_EQ(zq4::go_arc_vs(0.3, -1, 0.5).error_info, "");
    ASSERT_TRUE(comes_to_rest());
    EXPECT_NEAR(sim().true_distance() - before, 0.5, 0.02);
    const auto moved = relative(start_pose, sim().true_pose());
    EXPECT_NEAR(moved.theta, -0.5, 3 * one_degree);
    EXPECT_NEAR(moved.x, std::sin(0.5), 0.03);
    EXPECT_NEAR(moved.y, -(1 - std::cos(0.5)), 0.03);
}

TEST_F(Motion, TimedMoveWithoutSpeedWaitsOutTheTime) {
    const double before = sim().true_distance();
    double progress = -1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(zq4::go_straight_timing(0, 3, &progress).error_info, "");
    const double took = seconds_since(start);
    EXPECT_GT(took, 2.9);
    EXPECT_LT(took, 4.5);
    EXPECT_GE(progress, 1);
    EXPECT_LT(sim().true_distance() - before, 0.001);
}

TEST_F(Motion, PauseHoldsTheProgressAndResumeCoversTheRest) {
    const double before = sim().true_distance();
    double progress = -1;
    auto action = start_action([&] { return zq4_drive_spatial(0.3, 0, 2, &progress); });
    ASSERT_TRUE(wait_until([&] { return read_progress(progress) >= 0.5; }));
    zq4_set_paused(1);
    // The next pass sees the flag; then the chassis comes to rest.
    ASSERT_TRUE(comes_to_rest());
    const double held = read_progress(progress);
    EXPECT_GE(held, 0.5);
    EXPECT_LT(held, 0.75);
    // Nothing moves while paused: the progress and the wheels stay as they are for a while.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(read_progress(progress), held);
    EXPECT_TRUE(standing());

    zq4_set_paused(0);
    EXPECT_EQ(action.get(), "");
    EXPECT_GE(progress, 1);
    ASSERT_TRUE(comes_to_rest());
    // The distance rolled while stopping for the pause belongs to the move: 1 m in all.
    EXPECT_NEAR(sim().true_distance() - before, 1.0, 0.01);
}

// A 1 m move paused twice, each time until the chassis stands, ends within a centimetre of
// 1 m, as an unpaused move does; its progress never goes backwards.
TEST_F(Motion, MovePausedTwiceEndsWithinACentimetre) {
    for (const double speed : {0.3, 0.5}) {
        SCOPED_TRACE(speed);
        const auto start_pose = sim().true_pose();
        const double before = sim().true_distance();
        double progress = 0;
        auto action = start_action([&] { return zq4_drive_spatial(speed, 0, 2, &progress); });
        double last = 0;
        bool backwards = false;
        const auto watch_until = [&](double reached) {
            return wait_until([&] {
                const double now = read_progress(progress);
                backwards = backwards || now < last;
                last = now;
                return now >= reached;
            });
        };
        for (const double pause_at : {0.3, 0.65}) {
            ASSERT_TRUE(watch_until(pause_at));
            zq4_set_paused(1);
            ASSERT_TRUE(comes_to_rest());
            // The chassis stands paused for a while before it resumes.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            zq4_set_paused(0);
        }
        ASSERT_TRUE(watch_until(1));
        EXPECT_EQ(action.get(), "");
        EXPECT_FALSE(backwards);
        ASSERT_TRUE(comes_to_rest());
        EXPECT_NEAR(sim().true_distance() - before, 1.0, 0.01);
        EXPECT_NEAR(relative(start_pose, sim().true_pose()).x, 1.0, 0.01);
    }
}

// A timed move counts moving time only: a pause lengthens it by the time paused.
TEST_F(Motion, PausedTimedMoveCountsMovingTimeOnly) {
    double progress = -1;
    const auto start = std::chrono::steady_clock::now();
    auto action = start_action([&] { return zq4_drive_timing(0.2, 0, 0.6, &progress); });
    ASSERT_TRUE(wait_until([&] { return read_progress(progress) >= 0.4; }));
    zq4_set_paused(1);
    // The pass that sees the flag writes its last progress, then commands the stop: standing
    // shows it has happened, however long a busy machine took over it.
    ASSERT_TRUE(comes_to_rest());
    const double held = read_progress(progress);
    // The progress stays where it is for as long as the pause lasts.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(read_progress(progress), held);
    EXPECT_LT(held, 0.8);
    zq4_set_paused(0);
    EXPECT_EQ(action.get(), "");
    EXPECT_GE(seconds_since(start), 0.6 + 0.7);
}

TEST_F(Motion, PausedBeforeTheStartWaitsWithoutCommanding) {
    zq4_set_paused(1);
    double progress = -1;
    auto action = start_action([&] { return zq4_drive_timing(0.2, 0, 0.5, &progress); });
    // Nothing is commanded and no time counts for as long as the pause lasts.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(read_progress(progress), 0);
    EXPECT_TRUE(standing());
    const auto resumed = std::chrono::steady_clock::now();
    zq4_set_paused(0);
    EXPECT_EQ(action.get(), "");
    EXPECT_GT(seconds_since(resumed), 0.45);
}

TEST_F(Motion, CancelDuringAPauseEndsTheAction) {
    double progress = -1;
    auto action = start_action([&] { return zq4_drive_timing(0.2, 0, 10, &progress); });
    ASSERT_TRUE(wait_until([&] { return read_progress(progress) > 0.05; }));
    zq4::pause();
    // The action has seen the pause once it has stopped the wheels.
    ASSERT_TRUE(comes_to_rest());
    const auto start = std::chrono::steady_clock::now();
    zq4::cancel_action();
    // A paused action looks at the cancel on its next pass (20 ms); the rest is a busy
    // machine's margin.
    EXPECT_LT(seconds_since(start), 1.0);
    // The action mutex is free again at once: a stop command goes through.
    EXPECT_EQ(take_text(zq4_drive_physical(0, std::nan(""))), "");
    // cancel_action returns once the action has let go of the action mutex; the action's
    // thread then only hands back its id (given time, as a busy machine may not run it at once).
    ASSERT_EQ(action.wait_for(generous_wait), std::future_status::ready);
    EXPECT_EQ(action.get(), "action canceled");
    EXPECT_LT(progress, 1);
    EXPECT_TRUE(zq4::is_paused()) << "the action leaves the paused flag alone";
}

TEST_F(Motion, SecondCommandDuringAnActionIsRefusedAtOnce) {
    double progress = -1;
    auto action = start_action([&] { return zq4_drive_timing(0.2, 0, 10, &progress); });
    ASSERT_TRUE(wait_until([&] { return read_progress(progress) > 0.02; }));

    const auto start = std::chrono::steady_clock::now();
    double second = -1;
    EXPECT_EQ(take_text(zq4_drive_timing(0.1, 0, 1, &second)), "another action is invoking");
    EXPECT_EQ(second, 0);
    EXPECT_EQ(take_text(zq4_drive_physical(1, 0)), "another action is invoking");
    EXPECT_EQ(zq4::go_straight(0.1, 1).error_info, "another action is invoking");
    EXPECT_EQ(zq4::adjust_rudder(0.2).error_info, "another action is invoking");
    // Refused without waiting for anything; the bound is a busy machine's margin.
    EXPECT_LT(seconds_since(start), 0.5);

    zq4::cancel_action();
    EXPECT_EQ(action.get(), "action canceled");
}

TEST_F(Motion, LockDuringAMoveEndsIt) {
    double progress = -1;
    auto action = start_action([&] { return zq4_drive_timing(0.2, 0, 10, &progress); });
    ASSERT_TRUE(wait_until([&] { return read_progress(progress) > 0.02; }));
    EXPECT_EQ(take_text(zq4_lock()), "");
    // The next state reply (one a second) shows the lock; the rest is a busy machine's margin.
    ASSERT_EQ(action.wait_for(std::chrono::seconds(4)), std::future_status::ready);
    EXPECT_EQ(action.get(), "chassis is locked");
    EXPECT_LT(progress, 0.8);
}

// Asked to unlock, a drive node that stays locked would hold its wheel while the other turns
// the chassis round it. The nodes get a second to confirm the unlock; a locked reply after that
// ends the move with the wheels stopped.
TEST_F(Motion, ANodeThatStaysLockedEndsTheMove) {
    auto f = sim().get_faults();
    f.stuck_state[0] = 0xFF;  // the left drive node
    sim().set_faults(f);
    EXPECT_EQ(take_text(zq4_unlock()), "");
    double progress = -1;
    auto action = start_action([&] { return zq4_drive_timing(0.3, 0, 20, &progress); });
    // The grace, the 1 s between state replies and a busy machine's margin.
    ASSERT_EQ(action.wait_for(std::chrono::seconds(6)), std::future_status::ready);
    EXPECT_EQ(action.get(), "chassis is locked");
    ASSERT_TRUE(comes_to_rest());
    const double heading = sim().true_pose().theta;
    // The chassis stays where it stopped for a while (longer than the SDK's 0.5 s target lapse).
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(sim().true_pose().theta, heading) << "the chassis still turns on its locked wheel";
    EXPECT_EQ(sim().wheel_speeds()[1], 0);
    EXPECT_LT(progress, 0.2);
}

TEST_F(Motion, NodeGoingSilentIsACriticalError) {
    double progress = -1;
    auto action = start_action([&] { return zq4_drive_timing(0.2, 0, 15, &progress); });
    ASSERT_TRUE(wait_until([&] { return read_progress(progress) > 0.02; }));
    auto f = sim().get_faults();
    f.only_drive_nodes = true;  // the steering node stops answering
    sim().set_faults(f);
    // The SDK's reply time-out and a busy machine's margin.
    ASSERT_EQ(action.wait_for(std::chrono::seconds(6)), std::future_status::ready);
    EXPECT_EQ(action.get(), "critical error");
}

TEST_F(Motion, AdjustRudderMakesTheAngleTheNewZero) {
    sim().clear_received();
    double progress = -1;
    EXPECT_EQ(zq4::adjust_rudder(0.3, &progress).error_info, "");
    EXPECT_EQ(progress, 1);
    // The rudder zero message is the last thing sent; the node takes it a moment later.
    EXPECT_TRUE(
        wait_until([this] { return std::abs(sim().steering_zero() - 0.3) < 1.5 * one_degree; }));
    EXPECT_NEAR(sim().steering_zero(), 0.3, 1.5 * one_degree);
    // The steering stays at the new zero for a while.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NEAR(sim().steering_angle(), 0, 1.5 * one_degree);

    const auto frames = sim().received();
    const std::array<std::uint8_t, 6> rudder_zero{0xFE, 0x01, 0x20, 0x06, 0x00, 0xB1};
    const bool sent = std::any_of(frames.begin(), frames.end(), [&](const sim::received_frame& f) {
        return f.size == 6 && std::equal(rudder_zero.begin(), rudder_zero.end(), f.bytes.begin());
    });
    EXPECT_TRUE(sent);

    // Back to where it stands now, without progress reports.
    EXPECT_EQ(take_text(zq4_adjust_rudder(0, nullptr)), "");
}

TEST_F(Motion, DirectDrivingHoldsOnlyWhileRenewed) {
    // drive is drive_velocity under a second name: 0.3 m/s is 3 rad/s on both wheels.
    // The command is renewed every 50 ms, as a driving caller does, until the wheels turn at
    // the speeds asked, and for half a second more: they hold them while renewed.
    const auto renew = [this](const std::function<zq4::result<void>()>& command, double left,
                              double right) {
        const auto near = [&] {
            const auto w = sim().wheel_speeds();
            return std::abs(w[0] - left) < 0.2 && std::abs(w[1] - right) < 0.2;
        };
        std::optional<std::chrono::steady_clock::time_point> reached;
        const auto deadline = deadline_in();
        while (std::chrono::steady_clock::now() < deadline) {
            EXPECT_EQ(command().error_info, "");
            if (!reached && near()) reached = std::chrono::steady_clock::now();
            if (reached && seconds_since(*reached) > 0.5) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const auto speeds = sim().wheel_speeds();
        EXPECT_NEAR(speeds[0], left, 0.2);
        EXPECT_NEAR(speeds[1], right, 0.2);
    };
    renew([] { return zq4::drive(0.3, 0); }, 3, 3);
    renew([] { return zq4::drive_wheels(2, 1); }, 2, 1);

    // Left alone, the target lapses and the chassis comes to rest.
    EXPECT_TRUE(comes_to_rest());
}

TEST_F(Motion, SpatialActionWithoutSpeedRunsUntilCanceled) {
    double progress = -1;
    auto action = start_action([&] { return zq4_drive_spatial(0, 0, 1, &progress); });
    // It keeps running, at progress 0, for a while.
    EXPECT_EQ(action.wait_for(std::chrono::milliseconds(600)), std::future_status::timeout);
    EXPECT_EQ(read_progress(progress), 0);
    zq4_cancel_action();
    // The cancel returns once the action has let go of the action mutex; its thread then only
    // hands back its id, when a busy machine gets round to running it.
    ASSERT_EQ(action.wait_for(generous_wait), std::future_status::ready);
    EXPECT_EQ(action.get(), "action canceled");
}

TEST_F(Motion, ActionWithNothingToCoverCompletesAtOnce) {
    double progress = -1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(take_text(zq4_drive_spatial(0.3, 0, 0, &progress)), "");
    EXPECT_EQ(progress, 1);
    progress = -1;
    EXPECT_EQ(take_text(zq4_drive_timing(0.3, 0, 0, &progress)), "");
    EXPECT_EQ(progress, 1);
    // Nothing to wait for; the bound is a busy machine's margin.
    EXPECT_LT(seconds_since(start), 1.0);
    EXPECT_TRUE(standing());
}

// An action counts upwards only: a negative amount could never be reached and is refused
// before anything moves.
TEST_F(Motion, NegativeAmountsAreRefused) {
    constexpr const char* refused = "action target argument must be positive";
    for (const double amount : {-1.0, -1e-300}) {
        SCOPED_TRACE(amount);
        double progress = -1;
        EXPECT_EQ(take_text(zq4_drive_spatial(0.3, 0, amount, &progress)), refused);
        EXPECT_EQ(take_text(zq4_drive_timing(0.3, 0, amount, &progress)), refused);
        EXPECT_EQ(zq4::drive_spatial(-0.3, 0.1, amount, &progress).error_info, refused);
        EXPECT_EQ(zq4::drive_timing(0, 0, amount).error_info, refused);
        EXPECT_EQ(progress, -1);
    }
    // Nothing starts to move afterwards either.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(standing());
}

// A steering that turns at a micro-radian a second never reaches the angle of a turn: the
// move stands at progress 0 with its wheels commanded to wait for it.
class StalledSteering : public Motion {
  protected:
    sim::options simulator_options() const override {
        sim::options options;
        options.geo.steering_rate = 1e-6;
        return options;
    }
};

TEST_F(StalledSteering, AMoveThatCannotProgressEndsAsStalledWithTheWheelsStopped) {
    struct stalled_case {
        const char* name;
        std::function<zq4::result<void>(double*)> move;
    };
    const stalled_case cases[] = {
        {"turn_around", [](double* p) { return zq4::turn_around(0.3, 1, p); }},
        {"adjust_rudder", [](double* p) { return zq4::adjust_rudder(0.5, p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double progress = -1;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.move(&progress).error_info, "action stalled");
        const double took = seconds_since(start);
        // The 5 s stall limit, plus a busy machine's margin.
        EXPECT_GE(took, 4.9);
        EXPECT_LT(took, 6.0);
        EXPECT_LT(progress, 0.01);
        EXPECT_TRUE(standing());
        // The stop command holds the steering where it stands.
        EXPECT_NEAR(sim().steering_angle(), 0, 1e-3);
    }
}

TEST_F(StalledSteering, TimePausedDoesNotCountTowardsAStall) {
    double progress = -1;
    const auto start = std::chrono::steady_clock::now();
    auto action = start_action([&] { return zq4_drive_spatial(0, 0.3, 0.41, &progress); });
    // Two seconds without progress, unpaused.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    zq4_set_paused(1);
    // Six seconds without progress in all, four of them paused.
    EXPECT_EQ(action.wait_for(std::chrono::seconds(4)), std::future_status::timeout);
    const auto resumed = std::chrono::steady_clock::now();
    zq4_set_paused(0);
    ASSERT_EQ(action.wait_for(std::chrono::seconds(7)), std::future_status::ready);
    EXPECT_EQ(action.get(), "action stalled");
    // The stall is counted from the resumption, not from the start.
    EXPECT_GE(seconds_since(resumed), 4.9);
    EXPECT_GT(seconds_since(start), 10.9);
    EXPECT_TRUE(standing());
}

// A steering that turns slowly, but turns: a tenth of its usual rate.
class SlowSteering : public Motion {
  protected:
    sim::options simulator_options() const override {
        sim::options options;
        options.geo.steering_rate = 0.3;
        return options;
    }
};

// The steering needs more than the stall limit's 5 s to reach a spin's quarter turn, and the
// wheels wait for it all that time: the move gets on all the same, and ends where asked.
TEST_F(SlowSteering, AMoveWaitingForATurningSteeringIsNoStall) {
    const auto start_pose = sim().true_pose();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(zq4::turn_around(-0.5, std::numbers::pi / 2).error_info, "");
    // A quarter turn of the steering at 0.3 rad/s alone takes 5.2 s.
    EXPECT_GT(seconds_since(start), 5.2);
    ASSERT_TRUE(comes_to_rest());
    const auto moved = relative(start_pose, sim().true_pose());
    EXPECT_NEAR(moved.theta, -std::numbers::pi / 2, one_degree);
    EXPECT_NEAR(moved.x, 0, 0.02);
    EXPECT_NEAR(moved.y, 0, 0.02);
}

// A speed whose wheel commands the wire truncates to 0 pulses/s would never arrive: refused
// before anything is commanded, while a speed a little above it drives the wheels.
TEST_F(Motion, SpeedsTheWheelsCannotBeCommandedAreRefusedAtTheStart) {
    const auto commands = sim().wheel_command_count();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(zq4::go_straight(0.00001, 0.0005).error_info, "action never complete");
    // At once: nothing to wait for; the bound is a busy machine's margin.
    EXPECT_LT(seconds_since(start), 1.0);
    EXPECT_TRUE(standing());

    // 30 um/s: one and a half pulses a second, which the wire carries as one.
    double progress = -1;
    auto action = start_action([&] { return zq4_drive_spatial(0.00003, 0, 1, &progress); });
    EXPECT_TRUE(sim().wait_for_wheel_command(1, commands, deadline_in()));
    EXPECT_TRUE(wait_until([&] {
        const auto w = sim().wheel_speeds();
        return w[0] > 0 && w[1] > 0;
    }));
    zq4_cancel_action();
    ASSERT_EQ(action.wait_for(generous_wait), std::future_status::ready);
    EXPECT_EQ(action.get(), "action canceled");
    EXPECT_TRUE(comes_to_rest());
}

// About one byte in fifty arrives with a flipped bit: most damaged frames fail their CRC and
// are lost, about one in 256 passes it with a wrong value. The seed makes the damage the same
// in every run.
class NoisyLine : public Motion {
  protected:
    sim::options simulator_options() const override {
        sim::options options;
        options.fault.corruption_rate = 0.02;
        options.seed = 20;
        return options;
    }
};

TEST_F(NoisyLine, MovesEndWhereAskedAndOdometryFollowsTheTruePose) {
    struct noisy_case {
        const char* name;
        std::function<zq4::result<void>()> move;
        sim::pose expected;  // in the start pose's frame
        double distance;     // true path length
        double tolerance;    // of the end position, as on a clean line
    };
    const noisy_case cases[] = {
        {"1 m straight", [] { return zq4::go_straight(0.3, 1.0); }, {1.0, 0, 0}, 1.0, 0.01},
        {"quarter circle of radius 0.5 to the left",
         [] { return zq4::go_arc_va(0.3, 0.5, std::numbers::pi / 2); },
         {0.5, 0.5, std::numbers::pi / 2},
         0.25 * std::numbers::pi,
         0.02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(comes_to_rest());
        ASSERT_EQ(zq4::reset_odometry().error_info, "");
        const auto start_pose = sim().true_pose();
        const double start_distance = sim().true_distance();
        EXPECT_EQ(c.move().error_info, "");
        ASSERT_TRUE(comes_to_rest());
        const auto moved = relative(start_pose, sim().true_pose());
        // The odometry follows once the replies read after the stop have come through (some
        // are lost on this line): waited for, and then checked for the figures.
        wait_until([&] {
            const auto o = zq4::get_odometry();
            return o.error_info.empty() && std::abs(o.value.x - moved.x) < 0.01 &&
                   std::abs(o.value.y - moved.y) < 0.01 &&
                   std::abs(o.value.theta - moved.theta) < 0.01;
        });
        EXPECT_NEAR(sim().true_distance() - start_distance, c.distance, c.tolerance);
        EXPECT_NEAR(moved.x, c.expected.x, c.tolerance);
        EXPECT_NEAR(moved.y, c.expected.y, c.tolerance);
        EXPECT_NEAR(moved.theta, c.expected.theta, 3 * one_degree);
        // The odometry says where the chassis really is.
        const auto odometry = zq4::get_odometry();
        ASSERT_EQ(odometry.error_info, "");
        EXPECT_NEAR(odometry.value.x, moved.x, 0.01);
        EXPECT_NEAR(odometry.value.y, moved.y, 0.01);
        EXPECT_NEAR(odometry.value.theta, moved.theta, 0.01);
    }
}

// One byte in twenty damaged loses about one reply in two: connecting, the node states and the
// odometry must all ride over it. Each seed damages other frames. ZQ4_NOISY_LINE_SEEDS=N runs
// seeds 1 to N instead of the few below (scripts/stress-tests.sh runs twenty).
class NoisierLine : public Motion {
  protected:
    void SetUp() override {}

    static std::vector<std::uint64_t> seeds() {
        if (const char* n = std::getenv("ZQ4_NOISY_LINE_SEEDS")) {
            std::vector<std::uint64_t> all;
            for (std::uint64_t s = 1; s <= std::strtoull(n, nullptr, 10); ++s) all.push_back(s);
            return all;
        }
        return {1, 2, 3};
    }
};

TEST_F(NoisierLine, ConnectsAndDrivesAStraightEndingWhereTheOdometrySaysOnEverySeed) {
    for (const auto seed : seeds()) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        sim::options options;
        options.fault.corruption_rate = 0.05;
        options.seed = seed;
        connect(options);
        if (HasFatalFailure()) return;
        unlock();
        if (HasFatalFailure()) return;
        ASSERT_EQ(zq4::reset_odometry().error_info, "");
        const auto start_pose = sim().true_pose();
        EXPECT_EQ(zq4::go_straight(0.3, 1.0).error_info, "");
        ASSERT_TRUE(comes_to_rest());
        const auto moved = relative(start_pose, sim().true_pose());
        EXPECT_NEAR(moved.x, 1.0, 0.01);
        EXPECT_NEAR(moved.y, 0, 0.01);
        // The replies read after the stop come through in time (some are lost on this line).
        const auto odometry_follows = [&] {
            const auto o = zq4::get_odometry();
            return o.error_info.empty() && std::abs(o.value.x - moved.x) < 0.01 &&
                   std::abs(o.value.y - moved.y) < 0.01 &&
                   std::abs(o.value.theta - moved.theta) < 0.01;
        };
        EXPECT_TRUE(wait_until(odometry_follows));
        const auto odometry = zq4::get_odometry().value;
        std::printf("seed %llu: end %.4f %.4f m %.4f rad, odometry off by %.4f %.4f m\n",
                    static_cast<unsigned long long>(seed), moved.x, moved.y, moved.theta,
                    odometry.x - moved.x, odometry.y - moved.y);
        zq4_remove_error_info(zq4_shutdown());
    }
}
