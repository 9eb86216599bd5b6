#pragma once

// A test fixture connected to a fresh simulated chassis through a pseudo-terminal.

#include <gtest/gtest.h>

#include <memory>

#include "korvane/sim/simulator.hpp"
#include "korvane/zq4_flat.h"
#include "sim_support.hpp"

namespace api_test {

class ConnectedChassis : public ::testing::Test {
  protected:
    // The simulator's options; a fixture may change them.
    virtual korvane::sim::options simulator_options() const { return {}; }

    void SetUp() override {
        korvane::sim::options options = simulator_options();
        options.register_port = false;
        sim_ = std::make_unique<korvane::sim::simulator>(options);
        double progress = 0;
        ASSERT_EQ(take_text(zq4_initialize(sim_->port_path().c_str(), &progress)), "");
    }

    void TearDown() override {
        zq4_set_paused(0);
        zq4_remove_error_info(zq4_shutdown());
        sim_.reset();
        zq4_clear_error_info();
    }

    // Unlocks and waits until the simulated nodes have followed.
    void unlock() {
        ASSERT_EQ(take_text(zq4_unlock()), "");
        ASSERT_TRUE(wait_for(
            [this] {
                const auto states = sim_->node_states();
                return states[0] == 1 && states[1] == 1 && states[2] == 1;
            },
            3));
    }

    korvane::sim::simulator& sim() { return *sim_; }

  private:
    std::unique_ptr<korvane::sim::simulator> sim_;
};

}  // namespace api_test
