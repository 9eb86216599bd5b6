#pragma once

// The shared simulator fixture, connected in SetUp.

#include "korvane/sim/simulator.hpp"
#include "sim_support.hpp"
#include "zq4_test/connected_simulator.hpp"

namespace api_test {

class ConnectedChassis : public zq4_test::ConnectedSimulator {
  protected:
    // The simulator's options; a fixture may change them.
    virtual korvane::sim::options simulator_options() const { return {}; }

    void SetUp() override { connect(simulator_options()); }
};

}  // namespace api_test
