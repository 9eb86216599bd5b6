// The waits tests build on: each returns once its event has happened, false at its deadline
// or when the simulator stops first.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <future>

#include "helpers.hpp"
#include "korvane/sim/simulator.hpp"
#include "pty_client.hpp"
#include "zq4_test/wait.hpp"

namespace {

namespace sim = korvane::sim;
namespace frames = sim::testing::frames;
using namespace std::chrono_literals;
using sim::testing::pty_client;
using sim::testing::unregistered;
using zq4_test::deadline_in;

// A kind of request as the simulator counts it, with a frame that must be counted as that kind.
struct request_case {
    const char* name;
    sim::request kind;
    korvane::can::frame frame;
};

class RequestWait : public ::testing::TestWithParam<request_case> {};

// Counted whether answered or not: a silent device still receives them.
TEST_P(RequestWait, CountsEachRequestOfItsKindAnsweredOrNot) {
    sim::faults silent;
    silent.silent = true;
    sim::options o = unregistered();
    o.fault = silent;
    sim::simulator s(o);
    pty_client line(s.port_path());
    const auto& c = GetParam();
    // Taking the count first and waiting for mark plus a number is the pattern for tests that
    // start in the middle of a run.
    const auto mark = s.request_count(c.kind);
    EXPECT_EQ(mark, 0u);
    // Nothing has been sent yet, so this runs to its short deadline and returns false.
    EXPECT_FALSE(s.wait_for_requests(c.kind, mark + 1, deadline_in(50ms)));
    line.send(c.frame);
    line.send(frames::wheel_target(0, 5));  // another kind, not counted
    line.send(c.frame);
    // The wait is for a total, so it also holds if both requests arrived before the call.
    EXPECT_TRUE(s.wait_for_requests(c.kind, mark + 2, deadline_in()));
    EXPECT_EQ(s.request_count(c.kind), 2u);
    for (const auto other : {sim::request::encoder, sim::request::angle, sim::request::state}) {
        if (other != c.kind) {
            EXPECT_EQ(s.request_count(other), 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RequestWait,
    ::testing::Values(request_case{"encoder", sim::request::encoder, frames::encoder_request()},
                      request_case{"angle", sim::request::angle, frames::angle_request()},
                      request_case{"state", sim::request::state, frames::state_request()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WheelCommandWait, WaitsForATargetOfTheSignAfterTheMark) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    line.send(frames::wheel_target(0, 100));
    // The first argument is the sign of the target, the second the number of earlier commands to
    // pass over.
    ASSERT_TRUE(s.wait_for_wheel_command(1, 0, deadline_in()));
    const auto mark = s.wheel_command_count();
    EXPECT_EQ(mark, 1u);
    // The forward target before the mark does not count again.
    EXPECT_FALSE(s.wait_for_wheel_command(1, mark, deadline_in(50ms)));
    line.send(frames::wheel_target(1, -3));
    // The target of -3 counts by its sign alone, and a command for a single wheel is enough.
    EXPECT_TRUE(s.wait_for_wheel_command(-1, mark, deadline_in()));
    // Zero is a sign of its own: neither +100 nor -3 satisfies it.
    EXPECT_FALSE(s.wait_for_wheel_command(0, mark, deadline_in(50ms)));
    line.send(frames::wheel_target(0x0F, 0));
    // The mark is still 1, so the search covers the second and third commands and finds the zero.
    EXPECT_TRUE(s.wait_for_wheel_command(0, mark, deadline_in()));
    EXPECT_EQ(s.wheel_command_count(), 3u);
    // A steering target is no wheel command.
    line.send(frames::steering_target(100));
    line.send(frames::angle_request());
    // Serves as a fence: the angle request was sent after the steering target, so once it is
    // counted the steering target has been handled too.
    ASSERT_TRUE(s.wait_for_requests(sim::request::angle, 1, deadline_in()));
    EXPECT_EQ(s.wheel_command_count(), 3u);
}

TEST(StandingWait, ReturnsOnceBothWheelsStand) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    // The condition is checked before the deadline, so a wait without any time left still
    // succeeds.
    EXPECT_TRUE(s.wait_until_standing(deadline_in(0ms)));  // standing from the start
    line.send(frames::wheel_target(0x0F, 16000));
    // The target was sent while the wheels were locked; they begin to turn on it once unlocked.
    line.send(frames::unlock());
    ASSERT_TRUE(zq4_test::wait_until([&] { return s.wheel_speeds()[1] > 1; }));
    EXPECT_FALSE(s.wait_until_standing(deadline_in(50ms)));
    line.send(frames::lock());
    ASSERT_TRUE(s.wait_until_standing(deadline_in()));
    // Compared exactly: standing means a speed of 0, not just a small one.
    EXPECT_EQ(s.wheel_speeds(), (std::array<double, 2>{0, 0}));
}

TEST(Waits, AStoppedSimulatorEndsEveryWaitAtOnce) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    line.send(frames::wheel_target(0x0F, 16000));
    line.send(frames::unlock());
    // The wheels must be turning, or the standing wait below would return true at once.
    ASSERT_TRUE(zq4_test::wait_until([&] { return s.wheel_speeds()[0] > 1; }));
    // None of the three waits can come true: no angle request and no backward target is sent, and
    // the wheels keep turning. Each needs its own thread because it blocks.
    auto requests = std::async(std::launch::async, [&] {
        return s.wait_for_requests(sim::request::angle, 1, deadline_in());
    });
    auto command = std::async(std::launch::async,
                              [&] { return s.wait_for_wheel_command(-1, 0, deadline_in()); });
    auto standing =
        std::async(std::launch::async, [&] { return s.wait_until_standing(deadline_in()); });
    // A thread may reach its wait before or after this call; in both cases the wait has to end
    // with false.
    s.stop();
    // Far sooner than the waits' own deadlines.
    ASSERT_EQ(requests.wait_for(zq4_test::generous_wait / 2), std::future_status::ready);
    ASSERT_EQ(command.wait_for(zq4_test::generous_wait / 2), std::future_status::ready);
    ASSERT_EQ(standing.wait_for(zq4_test::generous_wait / 2), std::future_status::ready);
    // Taken only after all three are known to be ready, so get cannot block.
    EXPECT_FALSE(requests.get());
    EXPECT_FALSE(command.get());
    EXPECT_FALSE(standing.get());
}

}  // namespace
