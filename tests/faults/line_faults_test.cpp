// Faults on the line: corrupted bytes, a device that hangs up or answers late, a node stuck in
// the locked state, and bursts of junk.

#include <cmath>
#include <future>
#include <random>
#include <vector>

#include "connected_simulator.hpp"
#include "korvane/can/frame.hpp"

namespace faults {
namespace {

using clock_type = std::chrono::steady_clock;

TEST_F(ConnectedSimulator, CorruptedBytesLeaveTheChassisConnectedAndMovesComplete) {
    korvane::sim::faults f;
    f.corruption_rate = 0.001;
    connect(unregistered(f));
    double progress = 0;
    const auto r = zq4::go_straight(0.3, 0.5, &progress);
    EXPECT_EQ(r.error_info, "");
    EXPECT_GE(progress, 1.0);
    EXPECT_NEAR(sim_->true_distance(), 0.5, 0.05);
    EXPECT_EQ(zq4::check_state(), zq4::chassis_state::unlocked);
}

TEST_F(ConnectedSimulator, HangUpDuringAMoveEndsItWithCriticalErrorAndReconnectWorks) {
    connect();
    auto move = std::async(std::launch::async, [] { return zq4::go_straight(0.2, 5.0); });
    ASSERT_TRUE(covered(0.1));
    const auto hung_up = clock_type::now();
    sim_->hang_up();
    ASSERT_EQ(move.wait_for(5s), std::future_status::ready) << "the move hangs";
    const auto ended = clock_type::now();
    EXPECT_EQ(move.get().error_info, "critical error");
    EXPECT_LT(ended - hung_up, 2500ms);
    EXPECT_EQ(zq4::check_state(), zq4::chassis_state::offline);

    // A fresh device on a fresh line: the SDK connects again.
    sim_ = std::make_unique<korvane::sim::simulator>(unregistered());
    EXPECT_EQ(zq4::initialize(sim_->port_path()).error_info, "");
    EXPECT_TRUE(wait_until([] { return zq4::check_state() != zq4::chassis_state::offline; }));
}

// A cut cable sends no hang-up: the line simply falls silent. The states lapse and the move ends.
TEST_F(ConnectedSimulator, DeviceFallingSilentDuringAMoveEndsItWithCriticalError) {
    connect();
    auto move = std::async(std::launch::async, [] { return zq4::go_straight(0.2, 5.0); });
    ASSERT_TRUE(covered(0.1));
    auto f = sim_->get_faults();
    f.silent = true;
    sim_->set_faults(f);
    const auto silent = clock_type::now();
    ASSERT_EQ(move.wait_for(6s), std::future_status::ready) << "the move never ends";
    EXPECT_EQ(move.get().error_info, "critical error");
    // Within the 2 s lapse of the last state reply, the 1 s between state replies and a step.
    EXPECT_LT(clock_type::now() - silent, 3500ms);
    EXPECT_EQ(zq4::check_state(), zq4::chassis_state::offline);
}

TEST_F(ConnectedSimulator, NodeStuckLockedShowsAsErrorAndKeepsGettingUnlockRequests) {
    connect();
    auto f = sim_->get_faults();
    f.stuck_state[1] = 0xFF;  // right drive node
    sim_->set_faults(f);
    sim_->clear_received();
    EXPECT_TRUE(wait_until([] { return zq4::check_state() == zq4::chassis_state::error; }));
    // Every state reply of the stuck node is answered with an unlock to that node alone.
    const std::vector<std::uint8_t> unlock_right = {0xFE, 0x21, 0x11, 0xFF, 0x00, 0xFF};
    EXPECT_TRUE(wait_until(
        [&] {
            int count = 0;
            for (const auto& r : sim_->received()) {
                if (std::equal(unlock_right.begin(), unlock_right.end(), r.bytes.begin())) ++count;
            }
            return count >= 2;
        },
        4000ms));
    // A node still locked long after the unlock request ends a move at once, wheels stopped.
    EXPECT_EQ(zq4::go_straight_timing(0.2, 0.5).error_info, "chassis is locked");
    EXPECT_TRUE(wait_until([&] {
        const auto w = sim_->wheel_speeds();
        return w[0] == 0 && w[1] == 0;
    }));
    // Locking everything agrees with the stuck node.
    EXPECT_EQ(zq4::lock().error_info, "");
    EXPECT_TRUE(wait_until([] { return zq4::check_state() == zq4::chassis_state::locked; }));
}

TEST_F(ConnectedSimulator, LateRepliesStillConnectAndMove) {
    korvane::sim::faults f;
    f.reply_delay_ms = 15;
    connect(unregistered(f));
    double progress = 0;
    EXPECT_EQ(zq4::go_straight(0.3, 0.5, &progress).error_info, "");
    EXPECT_GE(progress, 1.0);
    EXPECT_NEAR(sim_->true_distance(), 0.5, 0.05);
}

TEST_F(ConnectedSimulator, JunkBurstDuringAMoveIsSkipped) {
    connect();
    auto move = std::async(std::launch::async, [] { return zq4::go_straight(0.3, 0.6); });
    ASSERT_TRUE(covered(0.1));
    std::mt19937 rng(3);
    std::vector<std::uint8_t> junk(2000);
    for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
    sim_->inject(junk);
    EXPECT_EQ(move.get().error_info, "");
    EXPECT_NEAR(sim_->true_distance(), 0.6, 0.06);
    EXPECT_EQ(zq4::check_state(), zq4::chassis_state::unlocked);
}

// Encoder counters that jump by 2^31 in the middle of a move: no kilometres of phantom travel,
// the move goes on and ends where it should.
TEST_F(ConnectedSimulator, EncoderJumpDuringAMoveIsNoTravel) {
    connect();
    auto move = std::async(std::launch::async, [] { return zq4::go_straight(0.3, 0.5); });
    ASSERT_TRUE(covered(0.1));
    const auto counts = sim_->encoder_counts();
    std::vector<std::uint8_t> replies;
    for (std::uint8_t wheel = 0; wheel < 2; ++wheel) {
        const auto jumped =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(counts[wheel]) + 0x8000'0000u);
        const auto f = korvane::can::build_frame(0x11, wheel, 0x06, jumped);
        replies.insert(replies.end(), f.bytes.begin(), f.bytes.begin() + f.size);
    }
    sim_->inject(replies);
    EXPECT_EQ(move.get().error_info, "");
    EXPECT_TRUE(wait_until([&] {
        const auto w = sim_->wheel_speeds();
        return std::abs(w[0]) < 1e-3 && std::abs(w[1]) < 1e-3;
    }));
    EXPECT_NEAR(sim_->true_distance(), 0.5, 0.01);
    const auto odometry = zq4::get_odometry();
    EXPECT_NEAR(odometry.value.x, sim_->true_pose().x, 0.01);
}

}  // namespace
}  // namespace faults
