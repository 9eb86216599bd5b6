#pragma once

// Whole programs on the SDK driving a simulator in the test's process, and the guardian's
// promise for every one of them: however the program ends or stalls (killed, crashed, stopped),
// both drive wheels are commanded to stand and nothing commands them to turn afterwards.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <korvane/sim/simulator.hpp>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "commanded_stop.hpp"
#include "zq4_test/child_process.hpp"
#include "zq4_test/simulator.hpp"
#include "zq4_test/wait.hpp"

namespace guardian_test {

// The most a stop may take, from the signal sent to both stop frames received: the heartbeat
// lapse for a stopped program, plus a busy machine's margin. A killed or crashed program is
// seen sooner (its end, or for a crash its fatal signal, wakes the guardian at once: a few ms
// are measured under AddressSanitizer with two busy loops beside it), but the bound stays the
// same for all; that a crash is seen before the process has ended is proven by the crash tests,
// by order of events.
inline constexpr auto stop_limit = heartbeat_lapse + std::chrono::milliseconds(100);

// A program driving the chassis at 3 rad/s on both wheels, for far longer than the test.
struct driving_program {
    std::unique_ptr<zq4_test::child_process> child;
    // Renews the program's command while the test waits for the wheels to turn, for a program
    // that drives only while it is told to (a ROS driver hearing a teleop node); may be empty.
    std::function<void()> renew;
    // What the program needs beside it while it drives (its terminal, a DDS participant).
    std::shared_ptr<void> beside;
};
using program_start = std::function<driving_program(const korvane::sim::simulator&)>;

// SIGKILL, SIGSEGV and SIGSTOP of the program once its wheels turn: both wheels are commanded
// to stand within the limit, and nothing commands them to turn afterwards.
inline void expect_every_end_stops_the_wheels(const program_start& start) {
    using zq4_test::wheels_text;
    // A crash leaves no core file behind in the test's directory.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    for (const int signal : {SIGKILL, SIGSEGV, SIGSTOP}) {
        SCOPED_TRACE(::strsignal(signal));
        const korvane::sim::simulator sim(zq4_test::unregistered());
        driving_program program = start(sim);
        ASSERT_TRUE(program.child);
        if (!zq4_test::wait_until([&] {
                if (program.renew) program.renew();
                return zq4_test::wheels_above(sim, 2.5);
            })) {
            const auto o = program.child->finish(std::chrono::seconds(1));
            FAIL() << "not driving: " << wheels_text(sim) << "\n" << o.out << o.err;
        }

        const std::int64_t sent = steady_now_ns();
        program.child->send_signal(signal);
        const auto stop = wait_for_stop(sim, sent);
        ASSERT_TRUE(stop) << wheels_text(sim);
        const std::int64_t stopped = *stop;
        const auto stopped_after = std::chrono::nanoseconds(stopped - sent);
        EXPECT_LE(stopped_after, stop_limit)
            << std::chrono::duration_cast<std::chrono::milliseconds>(stopped_after).count()
            << " ms";
        EXPECT_TRUE(sim.wait_until_standing(zq4_test::deadline_in())) << wheels_text(sim);
        // Standing for good: a node keeps its last command, and over the wait nothing commands
        // a wheel to turn (that would end the stretch of zeros begun at the stop).
        std::this_thread::sleep_for(stop_limit);
        EXPECT_TRUE(zq4_test::wheels_standing(sim)) << wheels_text(sim);
        EXPECT_EQ(drive_commands_since(sim, sent).both_zero_since, stopped);
        if (signal != SIGSTOP) {
            const auto o = program.child->finish();
            EXPECT_FALSE(o.timed_out);
            // A sanitizer reports a crash and ends the program its own way.
            if (signal == SIGKILL) {
                EXPECT_EQ(o.signal, SIGKILL) << o.err;
            }
        }
        // A stopped program is killed with the child; its guardian puts the port back.
    }
}

}  // namespace guardian_test
