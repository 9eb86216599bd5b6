// However zq4ctl ends while the chassis moves, short of SIGKILL, the wheels end up commanded to
// stand: checked on the true wheel speeds of a simulator in this process.

#include <gtest/gtest.h>
#include <korvane/sim/simulator.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "zq4_test/simulator.hpp"
#include "zq4_test/test_terminal.hpp"
#include "zq4_test/wait.hpp"

namespace {

using namespace std::chrono_literals;
using korvane::sim::request;
using zq4_test::deadline_in;
using zq4_test::unregistered;
using zq4_test::wait_until;
using zq4_test::wheels_above;
using zq4_test::wheels_standing;
using zq4_test::wheels_text;
using zq4ctl_test::child_process;

TEST(Zq4ctlStop, EveryCatchableEndStopsTheWheels) {
    struct stop_case {
        std::string name;
        std::vector<int> signals;
        // Between two signals: a signal sent again before the first is handled merges with it.
        std::chrono::milliseconds gap;
        std::vector<int> exit_codes;  // any of these
    };
    const stop_case cases[] = {
        {"Ctrl-\\", {SIGQUIT}, 0ms, {128 + SIGQUIT}},
        {"SIGUSR1", {SIGUSR1}, 0ms, {128 + SIGUSR1}},
        {"real-time signal", {SIGRTMIN + 2}, 0ms, {128 + SIGRTMIN + 2}},
        // The user insists: exit at once, the wheels stopped all the same.
        {"second Ctrl-C", {SIGINT, SIGINT}, 100ms, {128 + SIGINT}},
        // Two signals pending at once may be handled in either order.
        {"SIGHUP and SIGTERM", {SIGHUP, SIGTERM}, 0ms, {128 + SIGHUP, 128 + SIGTERM}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const korvane::sim::simulator sim(unregistered());
        // 0.3 m/s: 3 rad/s on each wheel, for far longer than the test.
        child_process child(ZQ4CTL_PATH,
                            {"--port", sim.port_path(), "--quiet", "drive", "0.3", "0", "60"});
        ASSERT_TRUE(wait_until([&] { return wheels_above(sim, 2.0); })) << wheels_text(sim);
        for (std::size_t i = 0; i < c.signals.size(); ++i) {
            // The gap is the case itself: the second signal is sent as a second signal.
            if (i > 0) std::this_thread::sleep_for(c.gap);
            child.send_signal(c.signals[i]);
        }
        const auto o = child.finish();
        ASSERT_NE(std::find(c.exit_codes.begin(), c.exit_codes.end(), o.exit_code),
                  c.exit_codes.end())
            << "signal " << o.signal << "\n"
            << o.err;
        // Nothing commands the wheels any more: a node keeps its last target, so standing
        // now is standing for good; the wait after it shows that they stay so.
        EXPECT_TRUE(sim.wait_until_standing(deadline_in())) << wheels_text(sim);
        std::this_thread::sleep_for(600ms);
        EXPECT_TRUE(wheels_standing(sim)) << wheels_text(sim);
        if (c.signals.size() > 1) {
            EXPECT_NE(o.err.find("interrupted again"), std::string::npos) << o.err;
        }
    }
}

TEST(Zq4ctlStop, AMoveThatCannotProgressEndsAsStalled) {
    korvane::sim::options options = unregistered();
    options.geo.steering_rate = 1e-6;  // the turn's steering angle is never reached
    const korvane::sim::simulator sim(options);
    const auto start = std::chrono::steady_clock::now();
    child_process child(ZQ4CTL_PATH, {"--port", sim.port_path(), "--quiet", "turn", "0.3", "1"});
    const auto o = child.finish();
    // The stall's limit of 5 s after the start-up and the handshake, plus a busy machine's
    // margin.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(o.exit_code, 1) << o.err;
    EXPECT_NE(o.err.find("zq4ctl: the move made no progress for 5 s"), std::string::npos) << o.err;
    EXPECT_TRUE(wheels_standing(sim)) << wheels_text(sim);
}

// The state letter of a process in /proc: 'T' while it is stopped.
char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto after_name = line.rfind(')');
    return after_name == std::string::npos || after_name + 2 >= line.size() ? '?'
                                                                            : line[after_name + 2];
}

// Ctrl-Z once the wheels turn, then fg. Stopped, and standing: the wheels were stopped before
// the process, and they stay so while it is stopped (the wait is what is tested); after fg the
// command does not go on. `while_stopped` looks at more while the process is stopped.
void ctrl_z_then_fg(
    const korvane::sim::simulator& sim, child_process& child, zq4ctl_test::child_outcome& outcome,
    const std::function<void()>& while_stopped = [] {}) {
    child.send_signal(SIGTSTP);
    ASSERT_TRUE(wait_until([&] { return process_state(child.pid()) == 'T'; }));
    EXPECT_TRUE(wheels_standing(sim)) << wheels_text(sim);
    while_stopped();
    const double stopped_at = sim.true_distance();
    std::this_thread::sleep_for(600ms);
    EXPECT_TRUE(wheels_standing(sim)) << wheels_text(sim);
    EXPECT_EQ(process_state(child.pid()), 'T');
    child.send_signal(SIGCONT);
    outcome = child.finish();
    EXPECT_LT(sim.true_distance() - stopped_at, 0.01);
    EXPECT_TRUE(wheels_standing(sim)) << wheels_text(sim);
}

TEST(Zq4ctlStop, CtrlZStopsTheWheelsThenTheProcessAndFgEndsTheMoveAsInterrupted) {
    const korvane::sim::simulator sim(unregistered());
    child_process child(ZQ4CTL_PATH,
                        {"--port", sim.port_path(), "--quiet", "straight", "0.3", "5"});
    ASSERT_TRUE(wait_until([&] { return wheels_above(sim, 2.0); })) << wheels_text(sim);
    zq4ctl_test::child_outcome o;
    ASSERT_NO_FATAL_FAILURE(ctrl_z_then_fg(sim, child, o));
    // The move ends as interrupted.
    EXPECT_EQ(o.exit_code, 128 + SIGTSTP) << o.err;
    EXPECT_FALSE(o.err.empty());
}

// Driving by hand, or at a speed for a time: the same Ctrl-Z as for a move. Teleop runs in a
// terminal with a key held down (--hold keeps the speed without more keys) and must leave the
// terminal as it found it, already while stopped: the shell takes the terminal back then.
TEST(Zq4ctlStop, CtrlZWhileDrivingStopsTheWheelsThenTheProcess) {
    struct driving_case {
        std::string name;
        std::vector<std::string> arguments;  // after the port
        std::string keys;                    // typed once the teleop status shows, if any
        double speed;                        // rad/s both wheels reach
    };
    const driving_case cases[] = {
        {"teleop", {"teleop", "--hold"}, "www", 1.4},
        {"drive", {"--quiet", "drive", "0.3", "0", "60"}, "", 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const korvane::sim::simulator sim(unregistered());
        zq4_test::test_terminal terminal;
        const termios before = terminal.settings();
        zq4ctl_test::child_io io;
        if (!c.keys.empty()) io.terminal_fd = terminal.far_side();
        std::vector<std::string> arguments = {"--port", sim.port_path()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        child_process child(ZQ4CTL_PATH, arguments, io);
        if (!c.keys.empty()) {
            ASSERT_TRUE(terminal.wait_for_raw_mode()) << terminal.output();
            ASSERT_TRUE(terminal.wait_for_output("cmd v=0.00")) << terminal.output();
            terminal.type(c.keys);
        }
        ASSERT_TRUE(wait_until([&] { return wheels_above(sim, c.speed); })) << wheels_text(sim);
        zq4ctl_test::child_outcome o;
        ASSERT_NO_FATAL_FAILURE(ctrl_z_then_fg(sim, child, o, [&] {
            EXPECT_TRUE(zq4_test::same_settings(terminal.settings(), before));
        }));
        // The command ends as interrupted.
        EXPECT_EQ(o.exit_code, 128 + SIGTSTP) << "signal " << o.signal << "\n"
                                              << o.err << "\n--- terminal\n"
                                              << terminal.output();
        EXPECT_NE(o.err.find("interrupted"), std::string::npos) << o.err;
        EXPECT_TRUE(zq4_test::same_settings(terminal.settings(), before));
    }
}

TEST(Zq4ctlStop, ASignalDuringTheHandshakeEndsItAtOnce) {
    korvane::sim::faults silent;
    silent.silent = true;  // the handshake would wait its whole second
    korvane::sim::simulator sim(unregistered(silent));
    child_process child(ZQ4CTL_PATH, {"--port", sim.port_path(), "state"});
    // The handshake is under way once its first request arrives.
    ASSERT_TRUE(sim.wait_for_requests(request::encoder, 1, deadline_in()));
    const auto signalled = std::chrono::steady_clock::now();
    child.send_signal(SIGINT);
    const auto o = child.finish();
    // At once: a few ms, plus a busy machine's margin; still well short of the handshake's
    // second.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 500ms);
    EXPECT_EQ(o.exit_code, 128 + SIGINT) << o.err;
    EXPECT_NE(o.err.find("interrupted"), std::string::npos) << o.err;
}

}  // namespace
