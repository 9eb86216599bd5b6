// Hand-made replies injected while the simulated nodes keep silent, so that the chassis sees
// exactly these frames.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "korvane/can/frame.hpp"
#include "korvane/zq4/chassis.hpp"
#include "korvane/zq4/kinematics.hpp"
#include "korvane/zq4/odometry.hpp"
#include "sim_support.hpp"

namespace {

using namespace chassis_test;
using korvane::sim::faults;
using korvane::sim::simulator;
using korvane::zq4::chassis;
using korvane::zq4::chassis_state;
namespace can = korvane::can;

bytes frame_bytes(const can::frame& f) {
    return bytes(f.bytes.begin(), f.bytes.begin() + f.size);
}

bytes encoder_reply(std::uint8_t index, std::int32_t count) {
    return frame_bytes(can::build_frame(0x11, index, 0x06, count));
}

void append(bytes& stream, const bytes& more) {
    stream.insert(stream.end(), more.begin(), more.end());
}

bytes angle_reply(std::int16_t units) {
    return frame_bytes(can::build_frame(can::node::steering_type, 0, can::message::angle, units));
}

// Whether the simulator has received a steering target of `units`, give or take the unit that
// the way to radians and back may change.
bool steering_target_received(const simulator& sim, std::int16_t units) {
    for (const auto& f : sim.received()) {
        const std::uint8_t* b = f.bytes.data();
        if (can::node_type(b) == can::node::steering_type &&
            can::message_type(b) == can::message::target &&
            std::abs(can::read_i16(b) - units) <= 1) {
            return true;
        }
    }
    return false;
}

// Waits until the chassis has handled every reply on the line so far. An angle reply injected
// after them runs a control step which, with no target held, commands the steering to the angle
// read; the line keeps its order, so once that command arrives, every reply before it has been
// handled and every frame sent for them received. Each call reads a steering angle of its own.
bool read_through(simulator& sim) {
    static int calls = 0;
    const auto marker = static_cast<std::int16_t>(1000 + 10 * (++calls % 50));
    sim.inject(angle_reply(marker));
    return wait_until([&] { return steering_target_received(sim, marker); });
}

// Silences the simulated nodes, once their last replies have been handled.
void go_silent(simulator& sim) {
    faults f;
    f.silent = true;
    sim.set_faults(f);
    ASSERT_TRUE(read_through(sim));
}

TEST(InjectedReplies, RepliesOfOneWheelInARowAllCount) {
    simulator sim(unregistered());
    chassis c(sim.port_path());
    go_silent(sim);
    const auto counts = sim.encoder_counts();
    ASSERT_EQ(c.current_odometry().s, 0);

    bytes stream;
    // Left, left, right always ends with no wheel waiting for its partner.
    append(stream, encoder_reply(0, counts[0]));
    append(stream, encoder_reply(0, counts[0]));
    append(stream, encoder_reply(1, counts[1]));
    // Two left replies in a row, then the right one: one step, with both left deltas.
    append(stream, encoder_reply(0, counts[0] + 1000));
    append(stream, encoder_reply(0, counts[0] + 2000));
    append(stream, encoder_reply(1, counts[1] + 3000));
    sim.inject(stream);
    ASSERT_TRUE(read_through(sim));

    const auto pulses = [](std::int32_t n) {
        return static_cast<double>(static_cast<float>(n) * 0.00019634955f);
    };
    const double radius = static_cast<double>(0.1f);
    const double left = 2 * (pulses(counts[0] + 1000) - pulses(counts[0])) * radius;
    const double right = (pulses(counts[1] + 3000) - pulses(counts[1])) * radius;
    const auto expected = korvane::odometry_increment(static_cast<double>(0.41f), left, right, 1);
    const auto odo = c.current_odometry();
    EXPECT_NEAR(odo.s, expected.s, 1e-9);
    EXPECT_NEAR(odo.a, expected.a, 1e-9);
    EXPECT_NEAR(odo.x, expected.x, 1e-9);
    EXPECT_NEAR(odo.y, expected.y, 1e-9);
    EXPECT_NEAR(odo.theta, expected.theta, 1e-9);
}

// Rounds of encoder replies 50 ms apart, as the requests go out, on a straight line: the same
// travel on both wheels in every round. Replies lost on the way (a corrupted frame fails its
// check) must neither lose travel nor set one wheel a round ahead of the other.
TEST(InjectedReplies, LostEncoderRepliesLoseNoTravelAndPairNoRoundsAmiss) {
    struct lost_case {
        std::string name;
        std::vector<std::array<bool, 2>> rounds;  // which wheels answer, left and right
    };
    const lost_case cases[] = {
        {"right lost once", {{true, true}, {true, false}, {true, true}, {true, true}}},
        {"left lost once", {{true, true}, {false, true}, {true, true}, {true, true}}},
        {"both lost in turn", {{true, true}, {false, true}, {true, false}, {true, true}}},
        {"left lost twice", {{true, true}, {false, true}, {false, true}, {true, true}}},
    };
    constexpr std::int32_t per_round = 100;  // pulses
    for (const auto& lost : cases) {
        SCOPED_TRACE(lost.name);
        simulator sim(unregistered());
        chassis c(sim.port_path());
        go_silent(sim);
        const auto counts = sim.encoder_counts();
        // A first round gives both tracks their start.
        sim.inject([&] {
            bytes first = encoder_reply(0, counts[0]);
            append(first, encoder_reply(1, counts[1]));
            return first;
        }());
        std::int32_t round = 0;
        for (const auto& answering : lost.rounds) {
            // The rounds' pace is the case: a reply 25 ms or more after the first of its round
            // begins the next round.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ++round;
            bytes stream;
            if (answering[0]) append(stream, encoder_reply(0, counts[0] + round * per_round));
            if (answering[1]) append(stream, encoder_reply(1, counts[1] + round * per_round));
            sim.inject(stream);
        }
        const double travel =
            static_cast<double>(static_cast<float>(round * per_round) * 0.00019634955f * 0.1f);
        ASSERT_TRUE(read_through(sim));
        const auto odo = c.current_odometry();
        EXPECT_NEAR(odo.x, travel, 1e-6);
        EXPECT_NEAR(odo.s, travel, 1e-6);
        // Both wheels always counted over the same rounds: not the least turn on the way.
        EXPECT_NEAR(odo.a, 0, 1e-9);
        EXPECT_NEAR(odo.y, 0, 1e-9);
        EXPECT_NEAR(odo.theta, 0, 1e-9);
    }
}

// A round in which one wheel answered and the other's reply was lost: the chassis asks again,
// the same frame, well before the next request on its 50 ms grid, so the odometry does not wait
// a whole period for the lost wheel. A request comes back right after the injected reply only
// when it is asked again; a busy machine may delay a few, so a majority of the rounds must show
// it.
TEST(InjectedReplies, ARoundMissingOneWheelIsAskedAgainAtOnce) {
    using korvane::sim::request;
    simulator sim(unregistered());
    chassis c(sim.port_path());
    go_silent(sim);
    const auto counts = sim.encoder_counts();
    int asked_again = 0;
    constexpr int rounds = 5;
    for (int round = 1; round <= rounds; ++round) {
        const auto before = sim.request_count(request::encoder);
        ASSERT_TRUE(sim.wait_for_requests(request::encoder, before + 1, deadline_in()));
        const auto asked = clock::now();
        // The left wheel answers; the right wheel's reply is lost.
        sim.inject(encoder_reply(0, counts[0] + round));
        ASSERT_TRUE(sim.wait_for_requests(request::encoder, before + 2, deadline_in()));
        // Asked again 10 ms after the reply at the query thread's next turn, at least every
        // 20 ms; the grid's next request is 50 ms after the last.
        if (seconds_since(asked) < 0.04) ++asked_again;
        // Both answer the request: the round is whole again.
        bytes both = encoder_reply(0, counts[0] + round);
        append(both, encoder_reply(1, counts[1] + round));
        sim.inject(both);
        ASSERT_TRUE(read_through(sim));
    }
    EXPECT_GE(asked_again, 3);
    // Every request on the wire is the encoder request itself, repeated or not.
    const auto frames = frames_received(sim);
    EXPECT_EQ(count_frames(frames, encoder_request),
              static_cast<int>(sim.request_count(request::encoder)));
}

TEST(InjectedReplies, UnusableStateIsUnknownAndUnlockedAgain) {
    simulator sim(unregistered());
    chassis c(sim.port_path());
    ASSERT_TRUE(unlock_and_wait(c));
    go_silent(sim);
    sim.clear_received();
    sim.inject(frame_bytes(can::build_frame(0x11, 1, 0x80, std::uint8_t{2})));
    const bytes unlock_right = frame_bytes(can::build_frame(0x11, 1, 0xFF, std::uint8_t{0xFF}));
    ASSERT_TRUE(wait_until([&] { return count_frames(frames_received(sim), unlock_right) == 1; }));
    EXPECT_EQ(c.node_states(), (std::array<std::uint8_t, 3>{1, 0, 1}));
    EXPECT_EQ(c.state(), chassis_state::error);
}

// A device that falls silent altogether (a cut cable sends no hang-up) must not keep its last
// states for ever: they lapse 2 s after the last state reply whether or not anything arrives.
TEST(InjectedReplies, StateLapsesWhenTheDeviceFallsSilent) {
    simulator sim(unregistered());
    chassis c(sim.port_path());
    ASSERT_EQ(c.state(), chassis_state::locked);
    const auto silent_since = std::chrono::steady_clock::now();
    go_silent(sim);
    // The states hold for a while: the wait is what is tested.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // The last state reply came at most a second before the silence: still within its 2 s.
    if (std::chrono::steady_clock::now() - silent_since < std::chrono::milliseconds(1500)) {
        EXPECT_EQ(c.state(), chassis_state::locked);
    }
    EXPECT_TRUE(wait_until([&] { return c.state() == chassis_state::offline; }));
    EXPECT_EQ(c.node_states(), (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_TRUE(c.running());
}

// ZQ4_GUARDIAN=0 for the life of the object.
class without_guardian {
  public:
    without_guardian() { ::setenv("ZQ4_GUARDIAN", "0", 1); }
    ~without_guardian() { ::unsetenv("ZQ4_GUARDIAN"); }
    without_guardian(const without_guardian&) = delete;
    without_guardian& operator=(const without_guardian&) = delete;
};

TEST(InjectedReplies, EveryAngleReplyRunsOneControlStep) {
    // Only replies run the steps that tell the guardian the wheels are still commanded, and the
    // device is silent: on a busy machine the guardian's stop frames would join the ones counted.
    const without_guardian no_guardian;
    simulator sim(unregistered());
    chassis c(sim.port_path());
    go_silent(sim);
    // A measured angle of -0.1 rad, the latest reading when the target comes. Its control step
    // commands the steering to it: every frame before is in once that command is.
    const auto reply = angle_reply(-261);
    sim.inject(reply);
    ASSERT_TRUE(wait_until([&] { return steering_target_received(sim, -261); }));
    EXPECT_NEAR(c.steering_angle(), static_cast<double>(-261 * 0.0003834952f), 1e-6);
    // The requests of the query thread go on meanwhile; only the targets count here.
    const auto targets = [&] {
        std::vector<bytes> out;
        for (const auto& f : frames_received(sim)) {
            if (f[3] == 0x01) out.push_back(f);
        }
        return out;
    };
    sim.clear_received();
    // A step on a new target may ramp by as much of the nominal step as the time since the last
    // step earns, all of it after a whole angle request period (20 ms): the wait is the case.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    // On target, so the first step ramps by 0.2199 rad/s; it runs on the new target at once,
    // with the latest reading, before any further reply.
    c.set_target(1, -0.1);
    ASSERT_TRUE(wait_until([&] { return targets().size() >= 3; }));
    // One step and no more: the wait is what is tested.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto frames = targets();
    ASSERT_EQ(frames.size(), 3u);
    const float speed = static_cast<float>(10.995575f / 50.0);
    const auto split = korvane::zq4::physical_to_wheels(
        {speed, static_cast<float>(-261) * 0.0003834952f}, 0.41f, 0.324f);
    const bytes left =
        frame_bytes(can::build_frame(0x11, 0, 0x01, can::radians_per_second_to_pulses(split.left)));
    const bytes right = frame_bytes(
        can::build_frame(0x11, 1, 0x01, can::radians_per_second_to_pulses(split.right)));
    // -0.1 rad is sent as -260 (FE FC).
    const bytes rudder = frame_bytes(can::build_frame(0x12, 0, 0x01, std::int16_t{-260}));
    EXPECT_EQ(frames[0], left);
    EXPECT_EQ(frames[1], right);
    EXPECT_EQ(frames[2], rudder);
    EXPECT_EQ(frames[2][5], 0xFE);
    EXPECT_EQ(frames[2][6], 0xFC);

    // The same target again is no new target. A reply runs one step; the step on the target
    // spent this period's ramp, so the command stays.
    c.set_target(1, -0.1);
    sim.inject(reply);
    ASSERT_TRUE(wait_until([&] { return targets().size() >= 6; }));
    // One step and no more: the wait is what is tested.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    frames = targets();
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[3], left);
    EXPECT_EQ(frames[4], right);
    EXPECT_EQ(frames[5], rudder);
}

// A steering sensor that reports an angle beyond a quarter turn while the chassis spins: the
// split with that angle would make the inner wheel race; the wire never carries more than the
// wheel speed limit.
TEST(InjectedReplies, LyingSteeringAngleNeverMakesTheWheelsRace) {
    simulator sim(unregistered());
    chassis c(sim.port_path());
    go_silent(sim);
    sim.clear_received();
    const std::int32_t limit = can::radians_per_second_to_pulses(
        static_cast<float>(c.parameter(korvane::zq4::parameter_id::max_wheel_speed)));
    // Spinning on the spot as drive_velocity(0, 1) commands it.
    const auto spin = korvane::zq4::velocity_to_physical({0, 1});
    const auto lying = angle_reply(-5567);
    for (int i = 0; i < 10; ++i) {
        c.set_target(spin.speed, spin.rudder);
        sim.inject(lying);
        // A target and a reply every angle request period, as when driving.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<std::int32_t> wheels;
    ASSERT_TRUE(wait_until([&] {
        wheels.clear();
        for (const auto& f : sim.received()) {
            if (f.size == can::long_frame_size &&
                can::node_type(f.bytes.data()) == can::node::drive_type &&
                can::message_type(f.bytes.data()) == can::message::target) {
                wheels.push_back(can::read_i32(f.bytes.data()));
            }
        }
        return wheels.size() >= 20;
    }));
    bool turning = false;
    for (const std::int32_t pulses : wheels) {
        EXPECT_LE(std::abs(pulses), limit);
        turning = turning || pulses != 0;
    }
    EXPECT_TRUE(turning);
}

double wheel_travel(std::int32_t pulses) {
    return static_cast<double>(static_cast<float>(pulses) * can::radians_per_pulse) *
           static_cast<double>(0.1f);
}

// A counter that jumps by 2^31 moved the odometry by tens of kilometres; a counter that wraps
// around is ordinary travel.
TEST(InjectedReplies, EncoderJumpsAreSkippedAndWrapsAreTravel) {
    simulator sim(unregistered());
    chassis c(sim.port_path());
    go_silent(sim);
    const auto counts = sim.encoder_counts();
    constexpr std::int32_t half_turn = std::numeric_limits<std::int32_t>::min();  // 2^31
    constexpr std::int32_t near_wrap = std::numeric_limits<std::int32_t>::max() - 9;
    constexpr std::int32_t past_wrap = std::numeric_limits<std::int32_t>::min() + 90;
    bytes stream;
    // A jump on both wheels, then travel of 1000 pulses counted from before the jump.
    append(stream, encoder_reply(0, counts[0] + half_turn));
    append(stream, encoder_reply(1, counts[1] + half_turn));
    append(stream, encoder_reply(0, counts[0] + 1000));
    append(stream, encoder_reply(1, counts[1] + 1000));
    sim.inject(stream);
    ASSERT_TRUE(read_through(sim));
    EXPECT_EQ(c.encoder_faults(), 2u);
    EXPECT_NEAR(c.current_odometry().x, wheel_travel(1000), 1e-12);

    // Counters restarted near the end of their range (two agreeing counts each), then 100
    // pulses on across the wrap.
    stream.clear();
    for (int i = 0; i < 2; ++i) {
        append(stream, encoder_reply(0, near_wrap));
        append(stream, encoder_reply(1, near_wrap));
    }
    append(stream, encoder_reply(0, past_wrap));
    append(stream, encoder_reply(1, past_wrap));
    sim.inject(stream);
    ASSERT_TRUE(read_through(sim));
    const auto odo = c.current_odometry();
    EXPECT_EQ(c.encoder_faults(), 4u);
    EXPECT_NEAR(odo.x, wheel_travel(1100), 1e-9);
    EXPECT_NEAR(odo.y, 0, 1e-9);
    EXPECT_NEAR(odo.theta, 0, 1e-9);
}

// Two reply pairs handled back to back: the positions take both steps exactly, while the
// velocities stay what the wheels did over a request period instead of jumping.
TEST(InjectedReplies, BunchedRepliesKeepVelocitiesWithinTheWheels) {
    simulator sim(unregistered());
    chassis c(sim.port_path());
    go_silent(sim);
    const auto counts = sim.encoder_counts();
    bytes stream;
    append(stream, encoder_reply(0, counts[0]));
    append(stream, encoder_reply(1, counts[1]));
    append(stream, encoder_reply(0, counts[0] + 500));
    append(stream, encoder_reply(1, counts[1] + 500));
    sim.inject(stream);
    ASSERT_TRUE(read_through(sim));
    const auto odo = c.current_odometry();
    const double travel = wheel_travel(500);
    EXPECT_NEAR(odo.x, travel, 1e-12);
    // 500 pulses in one 50 ms request period: 0.196 m/s, not the quotient of a few microseconds.
    EXPECT_LE(odo.vx, travel / 0.05 * (1 + 1e-9));
    EXPECT_GT(odo.vx, 0.5 * travel / 0.05);
    EXPECT_EQ(odo.w, 0);
}

}  // namespace
