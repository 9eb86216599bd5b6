#pragma once

// The shared simulator fixture, connected and unlocked on request, for tests that drive.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "korvane/sim/simulator.hpp"
#include "korvane/zq4.hpp"
#include "zq4_test/connected_simulator.hpp"
#include "zq4_test/wait.hpp"

namespace faults {

namespace zq4 = korvane::zq4;
using namespace std::chrono_literals;
using zq4_test::deadline_in;
using zq4_test::unregistered;
using zq4_test::wait_until;

class ConnectedSimulator : public zq4_test::ConnectedSimulator {
  protected:
    // Connects to a fresh simulator with these options and unlocks the chassis.
    void connect(korvane::sim::options o = unregistered()) {
        zq4_test::ConnectedSimulator::connect(o);
        if (!HasFatalFailure()) unlock();
    }

    // Waits until the chassis has covered `metres` of a move: the move is under way.
    bool covered(double metres) {
        return wait_until([&] { return sim_->true_distance() >= metres; });
    }
};

}  // namespace faults
