// Connecting and disconnecting against simulated chassis: named ports, scans over the
// registered ports, the accumulated failure text, progress, and the process-wide state.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "korvane/sim/simulator.hpp"
#include "korvane/zq4.hpp"
#include "korvane/zq4_flat.h"
#include "sim_support.hpp"

namespace zq4 = korvane::zq4;
namespace sim = korvane::sim;
using api_test::take_text;

namespace {

constexpr const char* not_a_chassis = "it's not a zq4 chassis";

std::unique_ptr<sim::simulator> make_simulator(bool registered, bool silent = false) {
    sim::options options;
    options.register_port = registered;
    options.fault.silent = silent;
    return std::make_unique<sim::simulator>(options);
}

class Connection : public ::testing::Test {
  protected:
    void TearDown() override {
        zq4_remove_error_info(zq4_shutdown());
        zq4_set_paused(0);
    }
};

// Scans over a private ports directory. Serial hardware of the machine is scanned as well;
// its failure texts are learnt by trying each such port by name first.
class Scan : public Connection {
  protected:
    void SetUp() override { runtime_dir_ = std::make_unique<api_test::private_runtime_dir>(); }
    void TearDown() override {
        Connection::TearDown();
        simulators_.clear();
        runtime_dir_.reset();
    }

    // Starts n registered simulators and returns every port a scan tries, in its order.
    std::vector<std::string> start_registered(int n) {
        for (int i = 0; i < n; ++i) {
            simulators_.push_back(make_simulator(true));
        }
        return zq4::serial_ports();
    }

    sim::simulator* simulator_at(const std::string& port) {
        for (const auto& s : simulators_) {
            if (s->registered_path() == port) {
                return s.get();
            }
        }
        return nullptr;
    }

    std::vector<std::string> ours(const std::vector<std::string>& ports) {
        std::vector<std::string> found;
        for (const auto& port : ports) {
            if (simulator_at(port) != nullptr) {
                found.push_back(port);
            }
        }
        return found;
    }

    void silence(const std::string& port) {
        auto* s = simulator_at(port);
        ASSERT_NE(s, nullptr);
        auto f = s->get_faults();
        f.silent = true;
        s->set_faults(f);
    }

    // The entry a scan makes for a port that fails: a silent simulator is no chassis; any
    // other port fails as it does when named.
    std::string failure_entry(const std::string& port) {
        if (simulator_at(port) != nullptr) {
            return port + " : " + not_a_chassis;
        }
        double progress = 0;
        return take_text(zq4_initialize(port.c_str(), &progress));
    }

    std::unique_ptr<api_test::private_runtime_dir> runtime_dir_;
    std::vector<std::unique_ptr<sim::simulator>> simulators_;
};

}  // namespace

TEST_F(Connection, NamedPortConnectsAndInitializeOnTheCurrentPortKeepsIt) {
    const auto simulator = make_simulator(false);
    const std::string port = simulator->port_path();
    zq4_set_paused(1);

    double progress = -1;
    EXPECT_EQ(take_text(zq4_initialize(port.c_str(), &progress)), "");
    EXPECT_EQ(progress, 1);
    EXPECT_STREQ(zq4_get_current_port(), port.c_str());
    EXPECT_EQ(zq4_is_paused(), 0) << "a successful initialize clears the paused flag";
    EXPECT_TRUE(api_test::wait_until([] { return zq4_check_state() == ZQ4_STATE_LOCKED; }));

    double o[8];
    EXPECT_EQ(take_text(zq4_get_odometry(&o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7])),
              "");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(o[i], 0) << "field " << i;
    }

    // The port is held by the current chassis: the attempt fails on it and changes nothing.
    const char* before = zq4_get_current_port();
    progress = -1;
    const std::string text = take_text(zq4_initialize(port.c_str(), &progress));
    EXPECT_EQ(text.rfind(port + " : error occurred in class serial_port, when ", 0), 0u) << text;
    EXPECT_NE(text.find("\nsdk/serial/serial_port("), std::string::npos) << text;
    EXPECT_EQ(progress, 1);
    EXPECT_STREQ(zq4_get_current_port(), port.c_str());
    EXPECT_EQ(zq4_get_current_port(), before);
    EXPECT_EQ(zq4_check_state(), ZQ4_STATE_LOCKED);
    EXPECT_EQ(take_text(zq4_lock()), "") << "still connected";

    // The result interface reports the port of the chassis that is still in the slot.
    const auto again = zq4::initialize(port);
    EXPECT_NE(again.error_info, "");
    EXPECT_EQ(again.value, port);

    EXPECT_EQ(take_text(zq4_shutdown()), "");
    EXPECT_STREQ(zq4_get_current_port(), "");
    EXPECT_EQ(zq4_check_state(), ZQ4_STATE_OFFLINE);
    EXPECT_EQ(take_text(zq4_shutdown()), "null chassis pointer");

    // Once let go, the same port connects again.
    const auto reconnected = zq4::initialize(port);
    EXPECT_EQ(reconnected.error_info, "");
    EXPECT_EQ(reconnected.value, port);
    EXPECT_EQ(zq4::shutdown().error_info, "");
}

TEST_F(Connection, NameThatIsNoPortIsTriedAsItStands) {
    double progress = -1;
    const std::string name = "/nonexistent/zq4-port";
    const std::string text = take_text(zq4_initialize(name.c_str(), &progress));
    EXPECT_EQ(text.rfind(name + " : error occurred in class serial_port, when ", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "the port's own line break only";
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(progress, 1);
    EXPECT_STREQ(zq4_get_current_port(), "");
}

TEST_F(Connection, SilentDeviceIsNoChassis) {
    const auto simulator = make_simulator(false, true);
    const std::string port = simulator->port_path();
    const auto start = std::chrono::steady_clock::now();
    const auto r = zq4::initialize(port);
    const double took = api_test::seconds_since(start);
    EXPECT_EQ(r.error_info, port + " : " + not_a_chassis);
    EXPECT_EQ(r.value, "");
    EXPECT_GT(took, 0.8);
    EXPECT_LT(took, 3.0);
}

TEST_F(Scan, NullAndEmptyNamesScanTheRegisteredPorts) {
    const auto ports = start_registered(1);
    const auto registered = ours(ports);
    ASSERT_EQ(registered.size(), 1u);
    ASSERT_EQ(ports.back(), registered[0]) << "registered ports come after the hardware";

    double progress = -1;
    EXPECT_EQ(take_text(zq4_initialize(nullptr, &progress)), "");
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(std::string(zq4_get_current_port()), registered[0]);
    EXPECT_EQ(take_text(zq4_shutdown()), "");

    const auto r = zq4::initialize("");
    EXPECT_EQ(r.error_info, "");
    EXPECT_EQ(r.value, registered[0]);
}

TEST_F(Scan, FlatPortListIsTheScanOrderOneNamePerLine) {
    const auto ports = start_registered(2);
    ASSERT_EQ(ours(ports).size(), 2u);
    std::string expected;
    for (const auto& port : ports) {
        expected += port + "\n";
    }
    const char* text = zq4_serial_ports();
    EXPECT_EQ(std::string(text), expected);

    // Another thread's list does not overwrite this thread's text.
    simulators_.pop_back();
    std::string other;
    std::thread([&] { other = zq4_serial_ports(); }).join();
    EXPECT_EQ(other, expected.substr(0, expected.size() - ports.back().size() - 1));
    EXPECT_EQ(std::string(text), expected);
}

TEST_F(Scan, FailedScanGivesOneEntryPerPortInOrder) {
    const auto ports = start_registered(2);
    ASSERT_EQ(ours(ports).size(), 2u);
    for (const auto& port : ports) {
        if (simulator_at(port) != nullptr) {
            silence(port);
        }
    }
    // A test running beside this one may hold a serial device of the machine for its own scan
    // (locked or exclusive): its entry then differs between the try by name and the scan. Such
    // a run is made again.
    const auto held_elsewhere = [](const std::string& entry) {
        return entry.find("flock(") != std::string::npos ||
               entry.find(" with code " + std::to_string(EBUSY) + "\n") != std::string::npos;
    };
    std::string expected;
    std::string text;
    double progress = -1;
    std::vector<double> seen;
    for (int run = 0; run < 3; ++run) {
        expected.clear();
        for (const auto& port : ports) {
            if (!expected.empty()) {
                expected += '\n';
            }
            expected += failure_entry(port);
        }

        // Watch the progress while the scan runs: i / n before each attempt, then 1.
        progress = -1;
        seen.clear();
        std::atomic<bool> done{false};
        std::thread watcher([&] {
            while (!done.load()) {
                const double p = api_test::read_progress(progress);
                if (seen.empty() || seen.back() != p) {
                    seen.push_back(p);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            seen.push_back(api_test::read_progress(progress));
        });
        text = take_text(zq4_initialize(nullptr, &progress));
        done.store(true);
        watcher.join();
        if (text == expected || !(held_elsewhere(text) || held_elsewhere(expected))) break;
    }

    EXPECT_EQ(text, expected);
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(progress, 1);
    EXPECT_STREQ(zq4_get_current_port(), "");
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    const auto n = static_cast<double>(ports.size());
    for (std::size_t i = 1; i < ports.size(); ++i) {
        const double step = static_cast<double>(i) / n;
        EXPECT_NE(std::find(seen.begin(), seen.end(), step), seen.end()) << step;
    }

    // The same failure as codes: several ports failed, each with its own failure.
    const auto r = zq4::initialize("");
    EXPECT_EQ(r.code, zq4::error::no_chassis_found);
    EXPECT_EQ(r.port, "");
    ASSERT_EQ(r.tried.size(), ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        EXPECT_EQ(r.tried[i].port, ports[i]);
        if (simulator_at(ports[i]) != nullptr) {
            EXPECT_EQ(r.tried[i].code, zq4::error::not_a_chassis);
        } else {
            EXPECT_NE(r.tried[i].code, zq4::error::none);
        }
    }
}

TEST_F(Scan, FailingPortFollowedByAGoodOneLeavesNoText) {
    const auto registered = ours(start_registered(2));
    ASSERT_EQ(registered.size(), 2u);
    silence(registered[0]);

    const auto r = zq4::initialize("");
    EXPECT_EQ(r.error_info, "");
    EXPECT_EQ(r.value, registered[1]);
}

TEST_F(Scan, DescriptionsFollowTheScanOrderAndMarkSimulators) {
    const auto ports = start_registered(2);
    const auto descriptions = zq4::describe_serial_ports();
    std::vector<std::string> names;
    for (const auto& d : descriptions) names.push_back(d.name);
    EXPECT_EQ(names, ports);
    for (const auto& d : descriptions) {
        SCOPED_TRACE(d.name);
        const auto* simulator = simulator_at(d.name);
        EXPECT_EQ(d.simulator, simulator != nullptr);
        if (simulator != nullptr) {
            EXPECT_EQ(d.device, simulator->port_path());
        }
    }
}

TEST_F(Scan, NothingToScanIsNoAvailablePort) {
    if (!zq4::serial_ports().empty()) {
        GTEST_SKIP() << "this machine has serial hardware, so a scan always has a port";
    }
    double progress = -1;
    EXPECT_EQ(take_text(zq4_initialize(nullptr, &progress)), "no available port");
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(zq4::initialize("").error_info, "no available port");
}

// A terminal that answers as no chassis is handed back as it was: a scan tries every port,
// a user's terminal or a serial console among them.
TEST_F(Connection, FailedHandshakeLeavesTheTerminalAsItWas) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string port = ::ptsname(master);
    const int look = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(look, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(look, &before), 0);
    ASSERT_NE(before.c_lflag & ICANON, 0u);  // as a shell has it

    EXPECT_NE(zq4::initialize(port).error_info, "");
    termios after{};
    ASSERT_EQ(::tcgetattr(look, &after), 0);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
    ::close(look);
    ::close(master);
}

TEST_F(Connection, CancelGivesUpAHandshakeAtOnceAndLeavesTheTerminalAsItWas) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string port = ::ptsname(master);
    const int look = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(look, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(look, &before), 0);

    auto connecting = std::async(std::launch::async, [&] { return zq4::initialize(port); });
    // The handshake is under way once its first request arrives; nothing answers it.
    pollfd request{master, POLLIN, 0};
    ASSERT_EQ(::poll(&request, 1, static_cast<int>(zq4_test::generous_wait.count() * 1000)), 1);
    const auto canceled = std::chrono::steady_clock::now();
    zq4_cancel_action();
    ASSERT_EQ(connecting.wait_for(zq4_test::generous_wait), std::future_status::ready);
    // The handshake notices a cancel within its 50 ms watch, then closes the port, which waits
    // for the port's guardian process to end: milliseconds, but a quarter second when that
    // process runs a sanitizer's leak check at its exit. The rest is a busy machine's margin,
    // still short of the handshake's own 1 s, after which it would have failed by itself.
    EXPECT_LT(api_test::seconds_since(canceled), 0.8);
    EXPECT_EQ(connecting.get().error_info, "action canceled");

    termios after{};
    ASSERT_EQ(::tcgetattr(look, &after), 0);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    ::close(look);
    ::close(master);
    // The next connection is not canceled by the one before.
    const auto simulator = make_simulator(false, false);
    EXPECT_EQ(zq4::initialize(simulator->port_path()).error_info, "");
}

TEST_F(Connection, CallsDuringConnectsAndDisconnectsFailCleanly) {
    const auto simulator = make_simulator(false);
    const std::string port = simulator->port_path();
    std::atomic<bool> done{false};
    std::vector<std::thread> callers;
    std::vector<std::set<std::string>> texts(2);
    std::vector<std::set<std::string>> ports_seen(1);
    for (int t = 0; t < 2; ++t) {
        callers.emplace_back([&, t] {
            while (!done.load()) {
                double value = 0;
                texts[t].insert(take_text(zq4_get_parameter(ZQ4_PARAMETER_WIDTH, &value)));
                const auto state = zq4_check_state();
                EXPECT_TRUE(state == ZQ4_STATE_OFFLINE || state == ZQ4_STATE_LOCKED ||
                            state == ZQ4_STATE_ERROR)
                    << static_cast<int>(state);
            }
        });
    }
    // The port text may be read while it changes.
    callers.emplace_back([&] {
        while (!done.load()) {
            ports_seen[0].insert(std::string(zq4_get_current_port()));
        }
    });
    for (int i = 0; i < 4; ++i) {
        double progress = 0;
        EXPECT_EQ(take_text(zq4_initialize(port.c_str(), &progress)), "");
        // The callers get a while connected and a while disconnected to call in.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(take_text(zq4_shutdown()), "");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    done.store(true);
    for (auto& c : callers) {
        c.join();
    }
    const std::set<std::string> allowed{"", "pointer is null", "pointer is busy"};
    for (const auto& seen : texts) {
        for (const auto& text : seen) {
            EXPECT_TRUE(allowed.count(text) == 1) << text;
        }
    }
    for (const auto& seen : ports_seen[0]) {
        EXPECT_TRUE(seen.empty() || seen == port) << seen;
    }
}
