#pragma once

// A fixture with the SDK connected, through the flat and result interfaces, to a fresh
// simulated chassis on a real pseudo-terminal. For targets that link the SDK library (zq4).

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "korvane/sim/simulator.hpp"
#include "korvane/zq4_flat.h"
#include "zq4_test/simulator.hpp"
#include "zq4_test/wait.hpp"

namespace zq4_test {

// The text under the id, removed from the registry.
inline std::string take_text(zq4_handler_t id) {
    const char* text = zq4_get_error_info(id);
    EXPECT_NE(text, nullptr);
    std::string copy = text != nullptr ? text : "<null>";
    zq4_remove_error_info(id);
    return copy;
}

class ConnectedSimulator : public ::testing::Test {
  protected:
    // Starts a simulator with these options (its port never registered) and connects to it.
    void connect(korvane::sim::options o = {}) {
        o.register_port = false;
        sim_ = std::make_unique<korvane::sim::simulator>(o);
        double progress = 0;
        ASSERT_EQ(take_text(zq4_initialize(sim_->port_path().c_str(), &progress)), "");
    }

    // Unlocks and waits until the simulated nodes have followed and the SDK has seen them.
    void unlock() {
        ASSERT_EQ(take_text(zq4_unlock()), "");
        ASSERT_TRUE(wait_until([this] {
            return sim_->node_states() == std::array<std::uint8_t, 3>{1, 1, 1} &&
                   zq4_check_state() == ZQ4_STATE_UNLOCKED;
        }));
    }

    void TearDown() override {
        zq4_set_paused(0);
        zq4_cancel_action();
        zq4_remove_error_info(zq4_shutdown());
        sim_.reset();
        zq4_clear_error_info();
    }

    korvane::sim::simulator& sim() { return *sim_; }

    std::unique_ptr<korvane::sim::simulator> sim_;
};

}  // namespace zq4_test
