// A program that crashes while it drives: its guardian stops the wheels when the crash begins,
// while the program still takes its time to end (a crash handler of its own stands for a core
// dump or a sanitizer's report); checked on the true wheel speeds and the received frames of
// simulators in this process.

#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>
#include <korvane/sim/simulator.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commanded_stop.hpp"
#include "zq4_test/child_process.hpp"
#include "zq4_test/simulator.hpp"
#include "zq4_test/wait.hpp"

namespace {

using namespace std::chrono_literals;
using guardian_test::drive_commands_since;
using guardian_test::steady_now_ns;
using korvane::sim::simulator;
using zq4_test::child_process;
using zq4_test::wait_until;
using zq4_test::wheels_above;
using zq4_test::wheels_standing;
using zq4_test::wheels_text;

// A crash is told to the guardian at once: a few ms, and the rest of the heartbeat lapse a busy
// machine's margin. A stop later than the lapse would be no better than without the telling.
constexpr auto crash_stop_limit = guardian_test::heartbeat_lapse;

using simulators = std::vector<std::unique_ptr<simulator>>;

simulators start_simulators(int count) {
    simulators sims;
    for (int n = 0; n < count; ++n)
        sims.push_back(std::make_unique<simulator>(zq4_test::unregistered()));
    return sims;
}

bool all(const simulators& sims, bool (*check)(const simulator&)) {
    for (const auto& sim : sims) {
        if (!check(*sim)) return false;
    }
    return true;
}

bool turning(const simulator& sim) {
    return wheels_above(sim, 2.5);
}

bool standing(const simulator& sim) {
    return wheels_standing(sim);
}

std::string wheels_of(const simulators& sims) {
    std::string text;
    for (const auto& sim : sims) text += wheels_text(*sim) + "; ";
    return text;
}

// The driving program on every simulator, once its wheels turn; null (with a failure) when
// they do not.
std::unique_ptr<child_process> start_driving(const simulators& sims, const std::string& crash,
                                             const std::string& handler) {
    std::vector<std::string> arguments = {crash, handler};
    for (const auto& sim : sims) arguments.push_back(sim->port_path());
    auto child = std::make_unique<child_process>(ZQ4_CRASHING_DRIVER, arguments);
    if (!child->wait_for_output("driving\n")) {
        ADD_FAILURE() << "not driving: " << child->out();
        return nullptr;
    }
    if (!wait_until([&] { return all(sims, turning); })) {
        ADD_FAILURE() << "not turning: " << wheels_of(sims);
        return nullptr;
    }
    return child;
}

// As the driving program's handler writes it: two digits.
std::string handler_line(int signal) {
    return std::string("handler ") + (signal < 10 ? "0" : "") + std::to_string(signal) + "\n";
}

// The crash with the program's own handler installed before the ports opened: the guardian
// stops the wheels while that handler still sleeps, nothing the dying program sends makes them
// turn again, the handler runs, and the program ends by the signal.
TEST(GuardianCrash, StopsTheWheelsWhileTheProgramsOwnCrashHandlerStillRuns) {
    struct crash_case {
        const char* crash;
        int signal;
        int ports;
    };
    const crash_case cases[] = {
        {"segv", SIGSEGV, 1},   // a fault, raised by the kernel
        {"abort", SIGABRT, 2},  // sent by the program itself, with two ports open
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.crash);
        const simulators sims = start_simulators(c.ports);
        const auto child = start_driving(sims, c.crash, "before");
        ASSERT_TRUE(child);

        const std::int64_t crashed = steady_now_ns();
        child->send_signal(SIGUSR1);
        ASSERT_TRUE(child->wait_for_output(handler_line(c.signal))) << child->out();
        // The handler sleeps 2 s before it writes "handler done" and ends the program: the
        // wheels stand before that (the wait ends on whichever comes first).
        bool handler_done = false;
        const bool stood = wait_until([&] {
            handler_done = child->wait_for_output("handler done\n", 1ms);
            return handler_done || all(sims, standing);
        });
        EXPECT_TRUE(stood && !handler_done) << wheels_of(sims);
        ASSERT_TRUE(child->wait_for_output("handler done\n")) << child->out();
        for (const auto& sim : sims) {
            // Commanded to stand for good: no command to turn after the stop.
            const auto commands = drive_commands_since(*sim, crashed);
            ASSERT_TRUE(commands.both_zero_since.has_value()) << wheels_text(*sim);
            EXPECT_LE(std::chrono::nanoseconds(*commands.both_zero_since - crashed),
                      crash_stop_limit);
            EXPECT_TRUE(wheels_standing(*sim)) << wheels_text(*sim);
        }
        const auto outcome = child->finish();
        EXPECT_EQ(outcome.signal, c.signal) << outcome.err;
    }
}

// A program that sets its own handler after the ports opened has it run as it asked; the
// guardian stops the wheels once the program has ended, as for any end.
TEST(GuardianCrash, AHandlerInstalledAfterTheOpenTakesOver) {
    const simulators sims = start_simulators(1);
    const auto child = start_driving(sims, "segv", "after");
    ASSERT_TRUE(child);
    child->send_signal(SIGUSR1);
    EXPECT_TRUE(child->wait_for_output(handler_line(SIGSEGV))) << child->out();
    EXPECT_TRUE(child->wait_for_output("handler done\n")) << child->out();
    const auto outcome = child->finish();
    EXPECT_EQ(outcome.signal, SIGSEGV) << outcome.err;
    EXPECT_TRUE(wait_until([&] { return all(sims, standing); })) << wheels_of(sims);
}

// A program whose handler deals with the signal and returns goes on: the guardian stopped the
// wheels when it was told, and the program's commands drive them again afterwards.
TEST(GuardianCrash, AProgramThatDealsWithTheSignalDrivesOn) {
    const simulators sims = start_simulators(1);
    const auto child = start_driving(sims, "raise", "returns");
    ASSERT_TRUE(child);
    const std::uint64_t raised = sims[0]->wheel_command_count();
    child->send_signal(SIGUSR1);
    ASSERT_TRUE(child->wait_for_output("went on\n")) << child->out();
    EXPECT_TRUE(sims[0]->wait_for_wheel_command(0, raised, zq4_test::deadline_in()));
    const std::uint64_t stopped = sims[0]->wheel_command_count();
    EXPECT_TRUE(sims[0]->wait_for_wheel_command(1, stopped, zq4_test::deadline_in()));
    EXPECT_TRUE(wait_until([&] { return all(sims, turning); })) << wheels_of(sims);
}

// ZQ4_GUARDIAN=0 leaves the fatal signals alone; with a guardian the SDK handles them.
TEST(GuardianCrash, NoGuardianNoHandler) {
    struct guardian_case {
        bool guardian;
        const char* report;
    };
    for (const auto& c :
         {guardian_case{true, "signals taken\n"}, guardian_case{false, "signals own\n"}}) {
        SCOPED_TRACE(c.guardian);
        if (!c.guardian) ::setenv("ZQ4_GUARDIAN", "0", 1);
        const simulators sims = start_simulators(1);
        child_process child(ZQ4_CRASHING_DRIVER, {"segv", "before", sims[0]->port_path()});
        ::unsetenv("ZQ4_GUARDIAN");
        // The line is one write.
        EXPECT_TRUE(child.wait_for_output("signals ") &&
                    child.out().find(c.report) != std::string::npos)
            << child.out();
    }
}

}  // namespace
