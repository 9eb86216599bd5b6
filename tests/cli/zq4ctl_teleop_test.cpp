// zq4ctl teleop under a pseudo-terminal: keys typed in, the true wheel speeds of a simulator
// in this process out, and the terminal's settings after every way of ending.

#include <gtest/gtest.h>
#include <korvane/sim/simulator.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "zq4_test/simulator.hpp"
#include "zq4_test/test_terminal.hpp"
#include "zq4_test/wait.hpp"

namespace {

using namespace std::chrono_literals;
using zq4_test::deadline_in;
using zq4_test::test_terminal;
using zq4_test::wait_until;
using zq4_test::wheels_near;
using zq4_test::wheels_standing;
using zq4_test::wheels_text;
using zq4ctl_test::child_io;
using zq4ctl_test::child_outcome;
using zq4ctl_test::child_process;

std::string describe(const child_outcome& o, const test_terminal& terminal) {
    return "exit " + std::to_string(o.exit_code) + " signal " + std::to_string(o.signal) +
           (o.timed_out ? " (timed out)" : "") + "\n--- terminal\n" + terminal.output() +
           "\n--- stderr\n" + o.err;
}

korvane::sim::simulator unregistered_simulator() {
    return korvane::sim::simulator(zq4_test::unregistered());
}

// zq4ctl teleop on the simulator's port, in the terminal.
class teleop_run {
  public:
    teleop_run(const korvane::sim::simulator& sim, test_terminal& terminal,
               const std::vector<std::string>& options, const child_io& io = {})
        : child_(ZQ4CTL_PATH, arguments(sim, options), with_terminal(io, terminal)) {}

    child_process& child() { return child_; }

  private:
    static std::vector<std::string> arguments(const korvane::sim::simulator& sim,
                                              const std::vector<std::string>& options) {
        std::vector<std::string> all = {"--port", sim.port_path(), "teleop"};
        all.insert(all.end(), options.begin(), options.end());
        return all;
    }
    static child_io with_terminal(child_io io, const test_terminal& terminal) {
        io.terminal_fd = terminal.far_side();
        return io;
    }

    child_process child_;
};

TEST(Zq4ctlTeleop, KeysStepTheSpeedsOnTheSimulator) {
    const auto sim = unregistered_simulator();
    test_terminal terminal;
    const termios before = terminal.settings();
    teleop_run run(sim, terminal, {"--hold"});
    ASSERT_TRUE(terminal.wait_for_raw_mode()) << terminal.output();
    ASSERT_TRUE(terminal.wait_for_output("cmd v=0.00 w=0.00")) << terminal.output();

    struct key_step {
        std::string keys;
        double v;  // m/s the chassis is to drive at afterwards
        double w;  // rad/s
        std::string shown;
    };
    const key_step steps[] = {
        {"ww", 0.10, 0.0, "cmd v=0.10 w=0.00"},
        {"\x1b[A", 0.15, 0.0, "cmd v=0.15 w=0.00"},
        {"a", 0.15, 0.1, "cmd v=0.15 w=0.10"},
        {"\x1bOD", 0.15, 0.2, "cmd v=0.15 w=0.20"},  // Left in application mode
        {"\x1b[Cd", 0.15, 0.0, "cmd v=0.15 w=0.00"},
        {"ss\x1b[B\x1b[1;5B", -0.05, 0.0, "cmd v=-0.05 w=0.00"},
        {" ", 0.0, 0.0, "cmd v=0.00 w=0.00"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.shown);
        terminal.type(s.keys);
        const double left = (s.v - 0.205 * s.w) / 0.1;
        const double right = (s.v + 0.205 * s.w) / 0.1;
        EXPECT_TRUE(wait_until([&] { return wheels_near(sim, left, right, 0.05); }))
            << wheels_text(sim) << " want " << left << ", " << right;
        EXPECT_TRUE(terminal.wait_for_output(s.shown)) << terminal.output();
    }
    // The measured speeds and the odometry are shown as well.
    EXPECT_NE(terminal.output().find("| meas v="), std::string::npos);
    EXPECT_NE(terminal.output().find(" theta="), std::string::npos);

    terminal.type("q");
    const auto o = run.child().finish();
    EXPECT_EQ(o.exit_code, 0) << describe(o, terminal);
    EXPECT_TRUE(zq4_test::same_settings(terminal.settings(), before));
    EXPECT_TRUE(wheels_standing(sim)) << wheels_text(sim);
    EXPECT_TRUE(terminal.wait_for_output("odometry: x=")) << terminal.output();
}

TEST(Zq4ctlTeleop, WithoutAKeyTheChassisStopsUnlessHeld) {
    // The time-out of 0.5 s after the last key and the ramp down, plus a busy machine's margin;
    // short of the default time-out of 2 s, so that the option is seen to count.
    constexpr auto stop_limit = 1900ms;
    struct hold_case {
        std::vector<std::string> options;
        bool stops;
    };
    const hold_case cases[] = {
        {{"--timeout", "0.5"}, true},
        {{"--hold"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[0]);
        const auto sim = unregistered_simulator();
        test_terminal terminal;
        teleop_run run(sim, terminal, c.options);
        ASSERT_TRUE(terminal.wait_for_output("cmd v=0.00")) << terminal.output();
        const auto typed = zq4_test::clock::now();
        terminal.type("ww");
        ASSERT_TRUE(wait_until([&] { return wheels_near(sim, 1.0, 1.0, 0.05); }))
            << wheels_text(sim);
        if (c.stops) {
            EXPECT_TRUE(sim.wait_until_standing(deadline_in())) << wheels_text(sim);
            EXPECT_LT(zq4_test::clock::now() - typed, stop_limit);
            EXPECT_TRUE(terminal.wait_for_output("stopped: no key")) << terminal.output();
        } else {
            // No key for well past the default time-out of 2 s: the wait is what is tested.
            std::this_thread::sleep_for(3s);
            EXPECT_TRUE(wheels_near(sim, 1.0, 1.0, 0.05)) << wheels_text(sim);
        }
        terminal.type("q");
        EXPECT_EQ(run.child().finish().exit_code, 0);
    }
}

TEST(Zq4ctlTeleop, EveryEndingRestoresTheTerminalAndStopsTheWheels) {
    struct ending {
        std::string name;
        std::string keys;
        std::vector<int> signals;     // back to back
        std::vector<int> exit_codes;  // any of these
    };
    const ending cases[] = {
        {"q", "q", {}, {0}},
        {"Ctrl-C key", "\x03", {}, {0}},
        {"SIGINT", "", {SIGINT}, {0}},
        {"SIGTERM", "", {SIGTERM}, {128 + SIGTERM}},
        {"SIGHUP", "", {SIGHUP}, {128 + SIGHUP}},
        // A second signal while the first is handled: exits at once, still in raw mode. (Two
        // signals pending at once may be handled in either order.)
        {"SIGHUP and SIGTERM", "", {SIGHUP, SIGTERM}, {128 + SIGHUP, 128 + SIGTERM}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sim = unregistered_simulator();
        test_terminal terminal;
        const termios before = terminal.settings();
        teleop_run run(sim, terminal, {"--hold"});
        ASSERT_TRUE(terminal.wait_for_output("cmd v=0.00")) << terminal.output();
        terminal.type("www");
        ASSERT_TRUE(wait_until([&] { return wheels_near(sim, 1.5, 1.5, 0.05); }))
            << wheels_text(sim);
        terminal.type(c.keys);
        for (const int s : c.signals) run.child().send_signal(s);
        const auto o = run.child().finish();
        EXPECT_NE(std::find(c.exit_codes.begin(), c.exit_codes.end(), o.exit_code),
                  c.exit_codes.end())
            << describe(o, terminal);
        EXPECT_TRUE(zq4_test::same_settings(terminal.settings(), before));
        EXPECT_TRUE(sim.wait_until_standing(deadline_in())) << wheels_text(sim);
    }
}

TEST(Zq4ctlTeleop, AFailureRestoresTheTerminal) {
    const auto sim = unregistered_simulator();
    test_terminal terminal;
    const termios before = terminal.settings();
    child_io io;
    io.stdout_path = "/dev/full";  // keys from the terminal, the status line lost
    teleop_run run(sim, terminal, {}, io);
    const auto o = run.child().finish();
    EXPECT_EQ(o.exit_code, 1) << describe(o, terminal);
    EXPECT_NE(o.err.find("zq4ctl: write error on standard output"), std::string::npos) << o.err;
    EXPECT_TRUE(zq4_test::same_settings(terminal.settings(), before));
}

TEST(Zq4ctlTeleop, RefusesWithoutATerminalBeforeConnecting) {
    child_io io;
    io.stdin_path = "/dev/null";
    const auto o =
        zq4ctl_test::run_zq4ctl({"--port", "/dev/zq4ctl-test-no-such-port", "teleop"}, 60s, io);
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.err,
              "zq4ctl: teleop needs a terminal or a gamepad: standard input is not a terminal and "
              "no gamepad is connected\n");
}

}  // namespace
