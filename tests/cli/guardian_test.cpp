// However a program driving the chassis ends or stalls without stopping the wheels itself
// (killed, crashed, stopped), the guardian the SDK starts beside the port commands both drive
// wheels to stand: checked on the frames and true wheel speeds of a simulator in this process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/serial.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <korvane/sim/simulator.hpp>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "commanded_stop.hpp"
#include "test_terminal.hpp"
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

// The most a stop may take: the heartbeat lapse of 0.5 s for a stopped process, and a moment.
// A killed or crashed program is seen sooner (its end, or for a crash its fatal signal, wakes
// the guardian at once: a few ms are measured under AddressSanitizer with two busy loops
// beside it), but the bound stays the same for all, a busy machine's margin; that a crash is
// seen before the process has ended is proven by the guardian's crash tests, by order of events.
constexpr auto stop_limit = 600ms;

korvane::sim::simulator unregistered_simulator() {
    korvane::sim::options options;
    options.register_port = false;
    return korvane::sim::simulator(options);
}

// A program driving the chassis at 3 rad/s on both wheels, for far longer than the test.
struct driving_program {
    std::unique_ptr<zq4ctl_test::test_terminal> terminal;  // for the programs that need one
    std::unique_ptr<child_process> child;
};
using program_start = std::function<driving_program(const korvane::sim::simulator&)>;

// SIGKILL, SIGSEGV and SIGSTOP of the program once its wheels turn: both wheels are commanded
// to stand within the limit, and nothing commands them to turn afterwards.
void expect_every_end_stops_the_wheels(const program_start& start) {
    // A crash leaves no core file behind in the test's directory.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    for (const int signal : {SIGKILL, SIGSEGV, SIGSTOP}) {
        SCOPED_TRACE(::strsignal(signal));
        const auto sim = unregistered_simulator();
        driving_program program = start(sim);
        ASSERT_TRUE(wait_until([&] { return wheels_above(sim, 2.5); }, 30s)) << wheels_text(sim);

        const std::int64_t sent = steady_now_ns();
        program.child->send_signal(signal);
        ASSERT_TRUE(wait_until(
            [&] { return drive_commands_since(sim, sent).both_zero_since.has_value(); }, 3s))
            << wheels_text(sim);
        const auto stopped_after =
            std::chrono::nanoseconds(*drive_commands_since(sim, sent).both_zero_since - sent);
        EXPECT_LE(stopped_after, stop_limit)
            << std::chrono::duration_cast<std::chrono::milliseconds>(stopped_after).count()
            << " ms";
        EXPECT_TRUE(wait_until([&] { return wheels_standing(sim); }, 2s)) << wheels_text(sim);
        // Standing for good: a node keeps its last command.
        std::this_thread::sleep_for(stop_limit);
        EXPECT_TRUE(wheels_standing(sim)) << wheels_text(sim);
        if (signal != SIGSTOP) {
            const auto o = program.child->finish(10s);
            EXPECT_FALSE(o.timed_out);
            // A sanitizer reports a crash and ends the program its own way.
            if (signal == SIGKILL) {
                EXPECT_EQ(o.signal, SIGKILL) << o.err;
            }
        }
        // A stopped program is killed with the child; its guardian puts the port back.
    }
}

child_process* zq4ctl(const korvane::sim::simulator& sim, const std::vector<std::string>& command,
                      const zq4ctl_test::child_io& io = {}) {
    std::vector<std::string> arguments = {"--port", sim.port_path(), "--quiet"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return new child_process(ZQ4CTL_PATH, arguments, io);
}

TEST(Guardian, StopsTheWheelsOfAKilledCrashedOrStoppedZq4ctlStraight) {
    expect_every_end_stops_the_wheels([](const korvane::sim::simulator& sim) {
        driving_program p;
        p.child.reset(zq4ctl(sim, {"straight", "0.3", "100"}));
        return p;
    });
}

TEST(Guardian, StopsTheWheelsOfAKilledCrashedOrStoppedZq4ctlTeleop) {
    expect_every_end_stops_the_wheels([](const korvane::sim::simulator& sim) {
        driving_program p;
        p.terminal = std::make_unique<zq4ctl_test::test_terminal>();
        zq4ctl_test::child_io io;
        io.terminal_fd = p.terminal->far_side();
        p.child.reset(
            new child_process(ZQ4CTL_PATH, {"--port", sim.port_path(), "teleop", "--hold"}, io));
        EXPECT_TRUE(p.terminal->wait_for_output("cmd v=0.00", 30s)) << p.terminal->output();
        p.terminal->type("wwwwww");  // 0.3 m/s
        return p;
    });
}

#ifdef ZQ4_PYTHON
TEST(Guardian, StopsTheWheelsOfAKilledCrashedOrStoppedPythonScript) {
    ::setenv("PYTHONPATH", ZQ4_PYTHON_PACKAGE, 1);
    ::setenv("ZQ4_LIBRARY", ZQ4_LIBRARY, 1);
    ::setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
    expect_every_end_stops_the_wheels([](const korvane::sim::simulator& sim) {
        driving_program p;
        p.child = std::make_unique<child_process>(
            ZQ4_PYTHON, std::vector<std::string>{"-c",
                                                 "import sys, zq4\n"
                                                 "chassis = zq4.Chassis(sys.argv[1])\n"
                                                 "chassis.unlock()\n"
                                                 "chassis.straight(0.3, 100)\n",
                                                 sim.port_path()});
        return p;
    });
}
#endif

// What the SDK changes on a serial device while it uses it.
struct device_settings {
    termios settings{};
    bool low_latency = false;
    bool exclusive = false;
};

device_settings settings_of(int fd) {
    device_settings s;
    ::tcgetattr(fd, &s.settings);
    serial_struct serial{};
    s.low_latency =
        ::ioctl(fd, TIOCGSERIAL, &serial) == 0 && (serial.flags & ASYNC_LOW_LATENCY) != 0;
    int exclusive = 0;
    s.exclusive = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
    return s;
}

// A real serial device (no chassis behind it: the handshake waits its whole second) keeps its
// settings when the program is killed during the handshake: the guardian puts them back.
TEST(Guardian, PutsBackASerialDeviceWhoseProgramIsKilledDuringTheHandshake) {
    const std::string device = "/dev/ttyS0";
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << device << " cannot be opened here: " << std::strerror(errno);
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0 || serial.type == PORT_UNKNOWN) {
        ::close(fd);
        GTEST_SKIP() << device << " has no UART here";
    }
    // Free of any other program of the SDK (a scan in a test running beside this one).
    const auto free_of_the_sdk = [&] {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
        ::flock(fd, LOCK_UN);
        return true;
    };
    // Another test's port scan may open the device meanwhile and change what is seen: a run
    // it disturbed is tried again.
    const auto attempt = [&]() -> std::string {
        if (!wait_until(free_of_the_sdk, 10s)) return "the device stays held by another program";
        // Not exclusive, as the SDK leaves a device it closes, and at another speed than the
        // SDK's, so that its change is seen.
        ::ioctl(fd, TIOCNXCL);
        device_settings before = settings_of(fd);
        if (::cfgetospeed(&before.settings) == B115200) {
            ::cfsetspeed(&before.settings, B9600);
            ::tcsetattr(fd, TCSANOW, &before.settings);
            before = settings_of(fd);
        }
        child_process child(ZQ4CTL_PATH, {"--port", device, "connect"});
        // Killed once the port is set up for the chassis, in the midst of the handshake.
        const bool changed = wait_until(
            [&] {
                const device_settings now = settings_of(fd);
                return ::cfgetospeed(&now.settings) == B115200 && !free_of_the_sdk();
            },
            5s);
        child.send_signal(SIGKILL);
        child.finish(10s);
        if (!changed) return "zq4ctl did not get to the handshake";
        if (!wait_until(free_of_the_sdk, 2s)) return "the guardian did not let go of the device";
        const device_settings after = settings_of(fd);
        std::string wrong;
        if (!zq4ctl_test::same_settings(after.settings, before.settings)) wrong += " settings";
        if (after.low_latency != before.low_latency) wrong += " low-latency";
        if (after.exclusive != before.exclusive) wrong += " exclusive";
        return wrong.empty() ? wrong : "changed:" + wrong;
    };
    std::string failures;
    bool restored = false;
    for (int n = 0; n < 3 && !restored; ++n) {
        const std::string failure = attempt();
        restored = failure.empty();
        failures += failure + "\n";
    }
    ::close(fd);
    EXPECT_TRUE(restored) << failures;
}

// Both cores busy for a whole minute's drive: the heartbeats still come in time, so the
// guardian never steps in.
TEST(Guardian, ALoadedMachineDoesNotTripIt) {
#ifdef ZQ4_SANITIZED
    GTEST_SKIP() << "timing under load, and a sanitizer's slowness on top";
#endif
    const auto sim = unregistered_simulator();
    std::vector<pid_t> spinners;
    for (unsigned n = 0; n < std::max(2u, std::thread::hardware_concurrency()); ++n) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            volatile unsigned long spins = 0;
            for (;;) spins = spins + 1;
        }
        spinners.push_back(pid);
    }
    std::unique_ptr<child_process> child(zq4ctl(sim, {"drive", "0.3", "0", "65"}));
    const bool moving = wait_until([&] { return wheels_above(sim, 2.5); }, 30s);
    const std::int64_t start = steady_now_ns();
    if (moving) std::this_thread::sleep_for(60s);
    const auto commands = drive_commands_since(sim, start);
    const bool still_moving = wheels_above(sim, 2.5);
    for (const pid_t pid : spinners) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(moving) << wheels_text(sim);
    EXPECT_EQ(commands.zero_targets, 0u);
    EXPECT_GT(commands.moving_targets, 2000u);  // a control step every 20 ms, both wheels
    EXPECT_TRUE(still_moving) << wheels_text(sim);
}

}  // namespace
