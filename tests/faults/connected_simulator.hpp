#pragma once

// A simulator with the SDK connected to it and the chassis unlocked, for tests that drive.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "korvane/sim/simulator.hpp"
#include "korvane/zq4.hpp"

namespace faults {

namespace zq4 = korvane::zq4;
using namespace std::chrono_literals;

inline korvane::sim::options unregistered(korvane::sim::faults f = {}) {
    korvane::sim::options o;
    o.register_port = false;
    o.fault = f;
    return o;
}

// Waits up to `limit` for the predicate; returns whether it came true.
template <typename Predicate>
bool eventually(Predicate p, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (p()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return p();
}

class ConnectedSimulator : public ::testing::Test {
  protected:
    void connect(korvane::sim::options o = unregistered()) {
        sim_ = std::make_unique<korvane::sim::simulator>(o);
        const auto r = zq4::initialize(sim_->port_path());
        ASSERT_EQ(r.error_info, "");
        ASSERT_EQ(zq4::unlock().error_info, "");
        ASSERT_TRUE(eventually([] { return zq4::check_state() == zq4::chassis_state::unlocked; }));
    }

    void TearDown() override {
        zq4::cancel_action();
        zq4::shutdown();
        sim_.reset();
    }

    std::unique_ptr<korvane::sim::simulator> sim_;
};

}  // namespace faults
