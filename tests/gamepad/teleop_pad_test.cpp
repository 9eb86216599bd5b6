// Teleop's gamepad input with SDL's virtual joystick as the pad, against the simulator: each
// period the pad's reading goes through teleop's command, as zq4ctl teleop does, and out to the
// chassis. The deadman drives; releasing it, unplugging the pad or silence stop the chassis.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <thread>

#include "korvane/sim/simulator.hpp"
#include "korvane/zq4.hpp"
#include "pad_source.hpp"
#include "teleop_drive.hpp"
#include "virtual_pad.hpp"
#include "zq4_test/wait.hpp"

using namespace std::chrono_literals;
using gamepad::button;
namespace zq4 = korvane::zq4;

namespace {

using zq4_test::wait_until;

class TeleopPad : public ::testing::Test {
  protected:
    void SetUp() override {
        pad.emplace("Teleop Test Pad");
        ASSERT_EQ(zq4::initialize(sim.registered_path()).error_info, "");
        ASSERT_EQ(zq4::unlock().error_info, "");
        ASSERT_TRUE(wait_until([] { return zq4::check_state() == zq4::chassis_state::unlocked; }));
        source = zq4ctl::open_pad_source();
        ASSERT_NE(source, nullptr);
        // A pad present at the start is seen at once: teleop decides on it before driving.
        ASSERT_TRUE(source->poll(limits).connected);
        EXPECT_EQ(source->poll(limits).name, "Teleop Test Pad");
        loop = std::thread([this] { drive(); });
    }

    void TearDown() override {
        running = false;
        if (loop.joinable()) loop.join();
        (void)zq4::shutdown();
    }

    // teleop's loop without the terminal.
    void drive() {
        using clock = std::chrono::steady_clock;
        zq4ctl::teleop_drive command(limits, 2s, clock::now());
        while (running) {
            const zq4ctl::drive_command c = command.step(source->poll(limits), clock::now());
            if (c.standing()) {
                (void)zq4::drive_physical(0, std::nan(""));
            } else {
                (void)zq4::drive_velocity(c.v, c.w);
            }
            std::this_thread::sleep_for(50ms);
        }
        (void)zq4::drive_physical(0, std::nan(""));
    }

    bool forward() const {
        const auto w = sim.wheel_speeds();
        return w[0] > 2.5 && w[1] > 2.5;  // 0.3 m/s on wheels of 0.1 m
    }
    bool standing() const {
        const auto w = sim.wheel_speeds();
        return std::abs(w[0]) < 0.05 && std::abs(w[1]) < 0.05;
    }

    // Keeps the stick trembling, as a real one does.
    void tremble_for(std::chrono::milliseconds t) {
        const auto end = std::chrono::steady_clock::now() + t;
        for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
            pad->stick(0, i % 2 == 0 ? -1 : -0.9999);
            std::this_thread::sleep_for(50ms);
        }
    }

    korvane::sim::simulator sim;
    std::optional<test_pad::virtual_pad> pad;
    const zq4ctl::drive_limits limits{1.1, std::numbers::pi / 4};
    std::unique_ptr<zq4ctl::pad_source> source;
    std::atomic<bool> running{true};
    std::thread loop;
};

// A release or an unplug stops the chassis within the next period and its ramp down (a few
// hundred ms), plus a busy machine's margin.
constexpr auto stop_limit = 1000ms;

TEST_F(TeleopPad, DeadmanDrivesReleaseStops) {
    pad->stick(0, -1);
    // Without the deadman the stick moves nothing: the wait is what is tested.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(standing());
    pad->hold(button::left_shoulder);
    EXPECT_TRUE(wait_until([this] { return forward(); }));
    pad->release(button::left_shoulder);
    EXPECT_TRUE(wait_until([this] { return standing(); }, stop_limit));
}

TEST_F(TeleopPad, UnplugStops) {
    pad->stick(0, -1);
    pad->hold(button::left_shoulder);
    ASSERT_TRUE(wait_until([this] { return forward(); }));
    pad->unplug();
    EXPECT_TRUE(wait_until([this] { return standing(); }, stop_limit));
    EXPECT_FALSE(source->poll(limits).connected);
}

TEST_F(TeleopPad, SilenceStops) {
    pad->hold(button::left_shoulder);
    tremble_for(1500ms);
    EXPECT_TRUE(forward());
    // Still, with the deadman held: stopped after the silence time of 0.5 s and the ramp down,
    // plus a busy machine's margin.
    EXPECT_TRUE(wait_until([this] { return standing(); }, 2000ms));
    tremble_for(1500ms);
    EXPECT_TRUE(forward());
}

}  // namespace
