#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "korvane/zq4/chassis.hpp"
#include "sim_support.hpp"

namespace {

using namespace chassis_test;
using korvane::sim::simulator;
using korvane::zq4::chassis;
using korvane::zq4::parameter_id;

// Callers on several threads while both chassis threads work; meant to be run under the
// thread sanitizer as well.
TEST(ChassisConcurrency, CallersOnManyThreadsWhileDriving) {
    simulator sim(unregistered());
    auto c = std::make_unique<chassis>(sim.port_path());
    ASSERT_TRUE(unlock_and_wait(*c));
    std::atomic<bool> stop{false};
    std::vector<std::thread> callers;
    callers.emplace_back([&] {
        for (int i = 0; !stop; ++i) {
            c->set_target(i % 2 ? 3.0 : std::nan(""), i % 3 ? 0.2 : -0.2);
            // The callers' pace: calls while both chassis threads work, not a wait for them.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    callers.emplace_back([&] {
        for (int i = 0; !stop; ++i) {
            c->set_parameter(parameter_id::max_linear_speed, i % 2 ? 1.1f : 0.9f);
            EXPECT_GT(c->parameter(parameter_id::max_linear_speed), 0.8);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    callers.emplace_back([&] {
        while (!stop) {
            const auto odo = c->current_odometry();
            EXPECT_FALSE(std::isnan(odo.x));
            (void)c->state();
            (void)c->node_states();
            (void)c->steering_angle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The callers go on until the chassis has driven on their targets.
    EXPECT_TRUE(wait_until([&] { return c->current_odometry().s > 0.01; }));
    stop = true;
    for (auto& t : callers) t.join();
    EXPECT_TRUE(c->running());
    EXPECT_GT(c->current_odometry().s, 0);
    const auto start = clock::now();
    c.reset();
    // Closing waits for the threads' current pass (a few ms); the rest is a busy machine's
    // margin.
    EXPECT_LT(seconds_since(start), 0.5);
}

}  // namespace
