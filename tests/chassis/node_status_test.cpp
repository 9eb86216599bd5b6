#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "korvane/zq4/chassis.hpp"
#include "sim_support.hpp"

namespace {

using namespace chassis_test;
using korvane::sim::faults;
using korvane::sim::simulator;
using korvane::zq4::chassis;
using korvane::zq4::chassis_state;

TEST(NodeStatus, UnlockedAndError) {
    simulator sim(unregistered());
    chassis c(sim.port_path());
    ASSERT_TRUE(unlock_and_wait(c));
    EXPECT_EQ(c.node_states(), (std::array<std::uint8_t, 3>{1, 1, 1}));
    EXPECT_TRUE(c.unlocked());

    faults f;
    f.stuck_state[2] = 0xFF;
    sim.set_faults(f);
    EXPECT_TRUE(wait_until([&] { return c.state() == chassis_state::error; }));
    EXPECT_EQ(c.node_states(), (std::array<std::uint8_t, 3>{1, 1, 0xFF}));

    sim.set_faults({});
    c.set_unlocked(false);
    EXPECT_TRUE(wait_until([&] { return c.state() == chassis_state::locked; }));
}

TEST(NodeStatus, NodeUnlockedAgainstTheWishIsLockedAloneOnEveryStateReply) {
    faults f;
    f.stuck_state[0] = 1;  // the left drive node keeps reporting unlocked
    simulator sim(unregistered(f));
    chassis c(sim.port_path());
    const auto state = korvane::sim::request::state;
    ASSERT_TRUE(sim.wait_for_requests(state, 3, deadline_in()));
    // Each lock follows its state reply a moment later, and the next request may go out
    // meanwhile: the counts are waited for to match, as a busy machine may delay a reply past
    // any fixed wait.
    std::vector<bytes> frames;
    int state_requests = 0;
    EXPECT_TRUE(wait_until([&] {
        frames = frames_received(sim);
        state_requests = count_frames(frames, state_request);
        return count_frames(frames, lock_left) == state_requests;
    })) << count_frames(frames, lock_left)
        << " locks for " << state_requests << " requests";
    // Only the left node is corrected; every node was locked once, at construction.
    EXPECT_EQ(count_frames(frames, lock_all), 1);
    const int other_locks =
        static_cast<int>(std::count_if(frames.begin(), frames.end(), [](const bytes& b) {
            return b.size() >= 4 && b[3] == 0xFF && b != lock_left && b != lock_all;
        }));
    EXPECT_EQ(other_locks, 0);
    EXPECT_EQ(c.state(), chassis_state::error);  // 1, 0xFF, 0xFF
}

TEST(NodeStatus, StateLapsesTwoSecondsAfterTheLastReply) {
    simulator sim(unregistered());
    chassis c(sim.port_path());
    ASSERT_EQ(c.state(), chassis_state::locked);
    faults f;
    f.no_state_replies = true;
    sim.set_faults(f);
    const auto start = clock::now();
    // Angle and encoder replies keep arriving; each one looks at the lapse.
    ASSERT_TRUE(wait_until([&] { return c.state() == chassis_state::offline; }));
    // The last state reply came up to a second (the request period) before the fault: the lapse
    // of 2 s ends 1 to 2 s after it, plus a busy machine's margin.
    const double elapsed = seconds_since(start);
    EXPECT_GT(elapsed, 0.9);
    EXPECT_LT(elapsed, 3.5);
    EXPECT_EQ(c.node_states(), (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_TRUE(c.running());
}

TEST(NodeStatus, ReadErrorEndsBothThreads) {
    simulator sim(unregistered());
    chassis c(sim.port_path());
    ASSERT_EQ(c.state(), chassis_state::locked);
    sim.hang_up();
    ASSERT_TRUE(wait_until([&] { return !c.running(); }));
    EXPECT_EQ(c.state(), chassis_state::offline);
    EXPECT_EQ(c.node_states(), (std::array<std::uint8_t, 3>{0, 0, 0}));
    // Nothing is sent any more: the wait is what is tested.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto before = sim.received().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(sim.received().size(), before);
}

}  // namespace
