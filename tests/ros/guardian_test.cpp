// zq4-ros killed, crashed or stopped while it drives: the guardian the SDK starts beside the
// port commands both drive wheels to stand, as for every other program on the SDK.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <korvane/sim/simulator.hpp>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "child_process.hpp"
#include "commanded_stop.hpp"
#include "probe.hpp"
#include "wheel_checks.hpp"

namespace {

using namespace std::chrono_literals;
using zq4ctl_test::child_process;
using zq4ctl_test::drive_commands_since;
using zq4ctl_test::steady_now_ns;
using zq4ctl_test::wait_until;
using zq4ctl_test::wheels_above;
using zq4ctl_test::wheels_standing;
using zq4ctl_test::wheels_text;

TEST(Guardian, StopsTheWheelsOfAKilledCrashedOrStoppedDriver) {
    // A crash leaves no core file behind in the test's directory.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    for (const int signal : {SIGKILL, SIGSEGV, SIGSTOP}) {
        SCOPED_TRACE(::strsignal(signal));
        korvane::sim::options options;
        options.register_port = false;
        const korvane::sim::simulator sim(options);
        // The driver's own command time-out is far longer than the test looks.
        child_process driver(ZQ4_ROS_PATH, {"--port", sim.port_path(), "--cmd-timeout", "30"});
        zq4ros_test::probe p("", false);
        ASSERT_TRUE(p.wait_for_driver(15s));
        // 0.3 m/s: 3 rad/s on both wheels, renewed as a teleop node does.
        ASSERT_TRUE(wait_until(
            [&] {
                p.send({0.3, 0, 0, 0, 0, 0});
                return wheels_above(sim, 2.5);
            },
            20s))
            << wheels_text(sim);

        const std::int64_t sent = steady_now_ns();
        driver.send_signal(signal);
        ASSERT_TRUE(wait_until(
            [&] { return drive_commands_since(sim, sent).both_zero_since.has_value(); }, 3s))
            << wheels_text(sim);
        const auto stopped_after =
            std::chrono::nanoseconds(*drive_commands_since(sim, sent).both_zero_since - sent);
        EXPECT_LE(stopped_after, 600ms)
            << std::chrono::duration_cast<std::chrono::milliseconds>(stopped_after).count()
            << " ms";
        EXPECT_TRUE(wait_until([&] { return wheels_standing(sim); }, 2s)) << wheels_text(sim);
        std::this_thread::sleep_for(600ms);
        EXPECT_TRUE(wheels_standing(sim)) << wheels_text(sim);
    }
}

}  // namespace
