// Each fault switch changes the simulator's answers as it says, also while running.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <chrono>
#include <functional>
#include <limits>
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
using sim::testing::bytes_of;
using sim::testing::pty_client;
using sim::testing::seconds_since;
using sim::testing::unregistered;
using sim::testing::wait_until;

// Identifies a node by the type and index in its frames. The defaulted comparison lets whole lists
// of senders be compared at once.
struct address {
    std::uint8_t type;
    std::uint8_t index;
    bool operator==(const address&) const = default;
};

// Keeps the order of arrival, so comparing the result checks which nodes answered and also in
// which order.
std::vector<address> senders(const std::vector<can::frame>& got) {
    std::vector<address> a;
    for (const auto& f : got) a.push_back({can::node_type(f.data()), can::node_index(f.data())});
    return a;
}

// The drive nodes share type 0x11 and differ by index. steering_1 is the steering node as it
// appears under the steering_index_1 fault.
const address left{0x11, 0}, right{0x11, 1}, steering{0x12, 0}, steering_1{0x12, 1};

// A fault and the nodes that still answer each of the three requests while it is on; an empty list
// means no reply at all.
struct fault_case {
    const char* name;
    std::function<void(sim::faults&)> set;
    std::vector<address> encoder_from;
    std::vector<address> angle_from;
    std::vector<address> state_from;
};

class Fault : public ::testing::TestWithParam<fault_case> {};

// Every fault is switched on at run time and off again: each request is answered by the
// nodes the fault leaves, and by all three once it is off.
TEST_P(Fault, DecidesWhichNodesAnswer) {
    // One simulator serves all phases of a case, which is what shows that the faults can be
    // switched while it runs.
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    const auto& c = GetParam();
    auto answers = [&](const can::frame& request, std::size_t expected) {
        auto got = line.ask(request, expected, 2000ms);
        // Wait a little longer for unexpected extras.
        const auto extra = line.read_frames(1, 40ms);
        // Extras join the list, so both a missing and a surplus reply make the comparison fail.
        got.insert(got.end(), extra.begin(), extra.end());
        return senders(got);
    };

    sim::faults f;
    c.set(f);
    s.set_faults(f);
    EXPECT_EQ(answers(frames::encoder_request(), c.encoder_from.size()), c.encoder_from);
    EXPECT_EQ(answers(frames::angle_request(), c.angle_from.size()), c.angle_from);
    EXPECT_EQ(answers(frames::state_request(), c.state_from.size()), c.state_from);
    // The simulator still hears everything.
    EXPECT_EQ(s.received().size(), 3u);

    // A default set of faults replaces the previous one completely, so nothing of the case
    // remains.
    s.set_faults({});
    EXPECT_EQ(answers(frames::encoder_request(), 2), (std::vector<address>{left, right}));
    EXPECT_EQ(answers(frames::angle_request(), 1), (std::vector<address>{steering}));
    EXPECT_EQ(answers(frames::state_request(), 3), (std::vector<address>{left, right, steering}));
}

// A time of 0.0 in the last case means quiet from the moment it is set, with no first reply let
// through.
INSTANTIATE_TEST_SUITE_P(
    Switches, Fault,
    ::testing::Values(
        fault_case{"none", [](sim::faults&) {}, {left, right}, {steering}, {left, right, steering}},
        fault_case{"silent", [](sim::faults& f) { f.silent = true; }, {}, {}, {}},
        fault_case{"only_drive_nodes",
                   [](sim::faults& f) { f.only_drive_nodes = true; },
                   {left, right},
                   {},
                   {left, right}},
        fault_case{"steering_index_1",
                   [](sim::faults& f) { f.steering_index_1 = true; },
                   {left, right},
                   {steering_1},
                   {left, right, steering_1}},
        fault_case{"no_state_replies",
                   [](sim::faults& f) { f.no_state_replies = true; },
                   {left, right},
                   {steering},
                   {}},
        fault_case{"stop_answering_now",
                   [](sim::faults& f) { f.stop_answering_after_s = 0.0; },
                   {},
                   {},
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Faults, StopAnsweringAfterATime) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    sim::faults f;
    // Long enough that a busy machine still gets the reply below in before the device goes
    // quiet.
    f.stop_answering_after_s = 1.0;
    // Taken before the fault is set, so the measured time is never shorter than the time the fault
    // has been on.
    const auto t0 = std::chrono::steady_clock::now();
    s.set_faults(f);
    EXPECT_EQ(line.ask(frames::angle_request(), 1, 500ms).size(), 1u);
    // Re-setting the same value keeps the deadline that runs since it was first set.
    f.no_state_replies = true;
    s.set_faults(f);
    // Longer than the 1 s limit by itself, however fast the lines before it ran.
    std::this_thread::sleep_for(1050ms);
    ASSERT_GT(seconds_since(t0), 1.0);
    EXPECT_TRUE(line.ask(frames::angle_request(), 1, 200ms).empty());
    EXPECT_TRUE(line.ask(frames::encoder_request(), 1, 100ms).empty());
    // Commands are still obeyed: the device only went quiet.
    line.send(frames::unlock());
    // Looks at the simulator directly, as the device would not answer a state request now. Node 0
    // is the left one and 1 means unlocked.
    EXPECT_TRUE(wait_until([&] { return s.node_states()[0] == 1; }));
    s.set_faults({});
    // Clearing the faults also lifts a deadline that has already passed.
    EXPECT_EQ(line.ask(frames::angle_request(), 1, 2000ms).size(), 1u);
}

TEST(Faults, ReplyDelay) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    sim::faults f;
    f.reply_delay_ms = 150;
    s.set_faults(f);
    // The clock starts before the request goes out, so the measured time includes the whole delay.
    const auto t0 = std::chrono::steady_clock::now();
    const auto got = line.ask(frames::encoder_request(), 2, 2000ms);
    const double waited = seconds_since(t0);
    ASSERT_EQ(got.size(), 2u);
    // Leaves 5 ms below the 150 ms for timer rounding; the upper bound is wide for the sake of
    // busy machines.
    EXPECT_GE(waited, 0.145);
    EXPECT_LT(waited, 1.0);
    EXPECT_EQ(senders(got), (std::vector<address>{left, right}));

    s.set_faults({});
    const auto t1 = std::chrono::steady_clock::now();
    ASSERT_EQ(line.ask(frames::angle_request(), 1, 500ms).size(), 1u);
    // Far below the earlier 150 ms, so the delay no longer applies.
    EXPECT_LT(seconds_since(t1), 0.1);
}

TEST(Faults, OutlandishValuesAreHarmless) {
    sim::simulator s(unregistered());
    pty_client line(s.port_path());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    sim::faults f;
    f.corruption_rate = nan;
    f.stop_answering_after_s = nan;  // never
    f.hang_up_after_s = inf;         // never
    s.set_faults(f);
    // A readable reply shows that a rate that is not a number spoils nothing and that the two odd
    // times do not trigger.
    EXPECT_EQ(line.ask(frames::angle_request(), 1).size(), 1u);
    f.corruption_rate = -1;
    f.reply_delay_ms = 1e300;  // as good as never
    s.set_faults(f);
    EXPECT_TRUE(line.ask(frames::angle_request(), 1, 100ms).empty());
    f.corruption_rate = 7;  // every byte
    // A negative delay counts as none. The reply queued under the earlier delay keeps its own due
    // time and must not come out now.
    f.reply_delay_ms = -5;  // at once
    s.set_faults(f);
    EXPECT_TRUE(line.read_bytes(1, 50ms).empty());  // the delayed reply stays queued
    line.send(frames::angle_request());
    // One reply is 14 bytes. They are read raw, because with every byte spoiled they no longer
    // form a valid frame.
    EXPECT_EQ(line.read_bytes(14, 500ms).size(), 14u);
}

TEST(Faults, CorruptionFlipsOneBitPerByte) {
    sim::options o = unregistered();
    // Set in the options instead of at run time, so the fault is on from the first byte.
    o.fault.corruption_rate = 1.0;
    sim::simulator s(o);
    pty_client line(s.port_path());
    line.send(frames::angle_request());
    const auto got = line.read_bytes(14, 500ms);
    ASSERT_EQ(got.size(), 14u);
    // The undisturbed reply: a new simulator's steering node reports angle 0.
    const auto clean = bytes_of(can::build_frame(0x12, 0, 0x03, std::int16_t{0}));
    for (std::size_t i = 0; i < 14; ++i) {
        // XOR leaves the bits that differ, and popcount counts them. Sent as 0x13, a first byte of
        // 0x12 would leave 0x01, one bit.
        EXPECT_EQ(std::popcount(static_cast<unsigned>(got[i] ^ clean[i])), 1) << "byte " << i;
    }
}

TEST(Faults, CorruptionAtAPartialRateSpoilsSomeRepliesAndIsSeeded) {
    // Each run has a simulator of its own, so the seed alone decides which bits flip. The 20
    // replies of 14 bytes make 280.
    auto run = [](std::uint64_t seed) {
        sim::options o = unregistered();
        o.fault.corruption_rate = 0.05;
        o.seed = seed;
        sim::simulator s(o);
        pty_client line(s.port_path());
        std::vector<std::uint8_t> all;
        for (int i = 0; i < 20; ++i) {
            line.send(frames::angle_request());
            // Reads each reply in full before the next request, so bytes of different replies stay
            // in order.
            const auto got = line.read_bytes(14, 500ms);
            all.insert(all.end(), got.begin(), got.end());
        }
        return all;
    };
    const auto a = run(7);
    const auto b = run(7);
    const auto c = run(8);
    // Must hold before the replies are compared with the clean frame byte by byte.
    ASSERT_EQ(a.size(), 280u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    const auto clean = bytes_of(can::build_frame(0x12, 0, 0x03, std::int16_t{0}));
    int flipped = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The clean frame repeats every 14 bytes: byte 30 of the run is byte 2 of the third reply.
        flipped += std::popcount(static_cast<unsigned>(a[i] ^ clean[i % 14]));
    }
    // 280 bytes at a rate of 0.05 give 14 flips on average, one bit each. The wide limits suit any
    // seed but still rule out a rate that is ignored or applied to every byte.
    EXPECT_GT(flipped, 2);  // about 14 expected
    EXPECT_LT(flipped, 50);
}

TEST(Faults, InjectedBytesAreNotCorrupted) {
    sim::options o = unregistered();
    o.fault.corruption_rate = 1.0;
    sim::simulator s(o);
    pty_client line(s.port_path());
    const std::vector<std::uint8_t> junk{0x00, 0xFE, 0x13, 0x11, 0x0D, 0xFF};
    s.inject(junk);
    // At a rate of 1.0 each byte of a reply would change, so an exact match shows that injected
    // bytes go round the corruption.
    EXPECT_EQ(line.read_bytes(junk.size(), 500ms), junk);
}

// Node 0 is left, 1 right and 2 steering; a state of 1 is unlocked and 0xFF locked. The arrays
// hold the states reported after an unlock and after a lock command to all nodes.
struct stuck_case {
    const char* name;
    int node;
    std::uint8_t stuck;
    std::array<std::uint8_t, 3> after_unlock;
    std::array<std::uint8_t, 3> after_lock;
    bool moves_when_unlocked;  // the stuck node
    bool moves_when_locked;
};

class Stuck : public ::testing::TestWithParam<stuck_case> {};

TEST_P(Stuck, ReportsItsStateAndIgnoresLockControl) {
    const auto& c = GetParam();
    sim::options o = unregistered();
    // Stuck before the simulator starts, so the node never obeys a lock command during the test.
    o.fault.stuck_state[static_cast<std::size_t>(c.node)] = c.stuck;
    sim::simulator s(o);
    pty_client line(s.port_path());

    // A node expected to move is given time to (a busy machine may hold the simulator back);
    // one expected to stand is watched for 100 ms.
    auto moved = [&](bool expected) {
        // Both positions are noted before the targets go out, so any change since then counts as
        // movement.
        const auto counts = s.encoder_counts();
        const double angle = s.steering_angle();
        // 3200 pulses a second is a tenth of a wheel turn, about 320 pulses in 100 ms at full
        // speed. The steering target of 300 units is about 6.6 degrees.
        line.send(frames::wheel_target(0x0F, 3200));
        line.send(frames::steering_target(300));
        const bool m = wait_until(
            [&] {
                return c.node == 2 ? s.steering_angle() != angle
                                   : s.encoder_counts()[static_cast<std::size_t>(c.node)] !=
                                         counts[static_cast<std::size_t>(c.node)];
            },
            expected ? 2000ms : 100ms);
        // Goes back to zero and lets the motion die down, so that it is not taken for movement at
        // the next call.
        line.send(frames::wheel_target(0x0F, 0));
        line.send(frames::steering_target(0));
        std::this_thread::sleep_for(150ms);
        return m;
    };

    line.send(frames::unlock());
    // What the node reports over the line and what the simulator says directly must agree, also
    // for a stuck node.
    EXPECT_EQ(line.node_states(), c.after_unlock);
    EXPECT_EQ(s.node_states(), c.after_unlock);
    // The argument sets only how long to watch; the result is compared separately.
    EXPECT_EQ(moved(c.moves_when_unlocked), c.moves_when_unlocked);

    line.send(frames::lock());
    EXPECT_EQ(line.node_states(), c.after_lock);
    EXPECT_EQ(moved(c.moves_when_locked), c.moves_when_locked);

    // Once released, the node is in the state it had when it got stuck.
    s.set_faults({});
    EXPECT_EQ(line.node_states(), (std::array<std::uint8_t, 3>{0xFF, 0xFF, 0xFF}));
}

// The last case reports 2, neither locked nor unlocked, and the wheel stands still even after an
// unlock: only state 1 lets a node move.
INSTANTIATE_TEST_SUITE_P(
    Nodes, Stuck,
    ::testing::Values(
        stuck_case{"left_locked", 0, 0xFF, {0xFF, 1, 1}, {0xFF, 0xFF, 0xFF}, false, false},
        stuck_case{"right_locked", 1, 0xFF, {1, 0xFF, 1}, {0xFF, 0xFF, 0xFF}, false, false},
        stuck_case{"steering_locked", 2, 0xFF, {1, 1, 0xFF}, {0xFF, 0xFF, 0xFF}, false, false},
        stuck_case{"left_unlocked", 0, 1, {1, 1, 1}, {1, 0xFF, 0xFF}, true, true},
        stuck_case{"steering_unlocked", 2, 1, {1, 1, 1}, {0xFF, 0xFF, 1}, true, true},
        stuck_case{"right_reports_2", 1, 2, {1, 2, 1}, {0xFF, 2, 0xFF}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Faults, HangUpAfterATime) {
    // Unlike the other tests, this one registers its port, as it checks at the end that the link
    // goes away.
    sim::simulator s(sim::options{});
    pty_client line(s.port_path());
    ASSERT_FALSE(s.registered_path().empty());
    sim::faults f;
    // Long enough that a busy machine still gets the reply below in before the hang-up.
    f.hang_up_after_s = 1.0;
    const auto t0 = std::chrono::steady_clock::now();
    s.set_faults(f);
    EXPECT_EQ(line.ask(frames::angle_request(), 1, 500ms).size(), 1u);

    pollfd p{line.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 4000), 1);
    const double waited = seconds_since(t0);
    EXPECT_NE(p.revents & POLLHUP, 0);
    // Allows 10 ms for rounding below the 1 s set above.
    EXPECT_GE(waited, 0.99);
    EXPECT_LT(waited, 3.3);
    std::uint8_t b;
    // Reading from a closed line gives either end of file or an error, and both are accepted.
    EXPECT_LE(::read(line.fd(), &b, 1), 0);
    // An unplugged device leaves the list of ports.
    struct stat st {};
    // The simulator still names the path after the hang-up, but the link itself must be gone.
    EXPECT_NE(::lstat(s.registered_path().c_str(), &st), 0);
}

}  // namespace
