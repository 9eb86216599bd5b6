// zq4-ros killed, crashed or stopped while it drives: the guardian the SDK starts beside the
// port commands both drive wheels to stand, as for every other program on the SDK.

#include <gtest/gtest.h>

#include <korvane/sim/simulator.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "probe.hpp"
#include "program_ends.hpp"
#include "zq4_test/child_process.hpp"
#include "zq4_test/wait.hpp"

namespace {

TEST(Guardian, StopsTheWheelsOfAKilledCrashedOrStoppedDriver) {
    guardian_test::expect_every_end_stops_the_wheels([](const korvane::sim::simulator& sim) {
        guardian_test::driving_program p;
        // The driver's own command time-out is far longer than the test looks.
        p.child = std::make_unique<zq4_test::child_process>(
            ZQ4_ROS_PATH,
            std::vector<std::string>{"--port", sim.port_path(), "--cmd-timeout", "30"});
        const auto teleop = std::make_shared<zq4ros_test::probe>("", false);
        p.beside = teleop;
        EXPECT_TRUE(teleop->wait_for_driver(zq4_test::generous_wait));
        // 0.3 m/s: 3 rad/s on both wheels, renewed every 20 ms as a teleop node does.
        p.renew = [teleop, last = zq4_test::clock::time_point{}]() mutable {
            if (zq4_test::clock::now() - last < std::chrono::milliseconds(20)) return;
            last = zq4_test::clock::now();
            teleop->send({0.3, 0, 0, 0, 0, 0});
        };
        return p;
    });
}

}  // namespace
