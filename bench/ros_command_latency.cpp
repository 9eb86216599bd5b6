// From a Twist published on cmd_vel to the drive targets on the wire: a DDS participant here
// publishes the command, zq4-ros (a child process) takes it and drives the chassis through the
// SDK, and the simulator here time-stamps the first drive target that carries the new speed.
// Every DDS packet stays on the loopback interface.
// Usage: ros_command_latency ZQ4_ROS_PATH [samples, default 200]

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "korvane/can/frame.hpp"
#include "korvane/sim/simulator.hpp"
#include "loopback.hpp"
#include "probe.hpp"

namespace {

using namespace std::chrono_literals;
namespace can = korvane::can;

// The arrival time of the first drive target frame with a non-zero speed, if one has come.
std::optional<std::int64_t> first_moving_target(const korvane::sim::simulator& sim) {
    for (const auto& f : sim.received()) {
        const std::uint8_t* b = f.bytes.data();
        if (f.size == can::long_frame_size && can::node_type(b) == can::node::drive_type &&
            can::message_type(b) == can::message::target && can::has_data(b) &&
            can::read_i32(b) != 0) {
            return f.time_ns;
        }
    }
    return std::nullopt;
}

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ros_command_latency ZQ4_ROS_PATH [samples]\n");
        return 2;
    }
    const std::size_t samples = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200;
    zq4ros_test::isolate_network();

    korvane::sim::options options;
    options.register_port = false;
    korvane::sim::simulator sim(options);
    zq4ctl_test::child_process driver(argv[1], {"--port", sim.port_path()});
    zq4ros_test::probe p("", false);
    if (!p.wait_for_driver(15s) ||
        !p.diagnostics(15s, [](const auto& d) { return d.message == "unlocked"; })) {
        std::fprintf(stderr, "the driver did not come up\n%s", driver.finish(5s).err.c_str());
        return 1;
    }

    std::vector<double> latencies_ms;
    for (std::size_t i = 0; i < samples; ++i) {
        // Standing still, with the wheels at rest, before each command.
        p.send({0, 0, 0, 0, 0, 0});
        std::this_thread::sleep_for(150ms);
        sim.clear_received();
        // A random phase against the 20 ms control period.
        std::this_thread::sleep_for(std::chrono::microseconds(std::rand() % 20000));
        const std::int64_t sent = now_ns();
        p.send({0.2, 0, 0, 0, 0, 0});
        std::optional<std::int64_t> arrived;
        while (!(arrived = first_moving_target(sim)) && now_ns() - sent < 1'000'000'000) {
            std::this_thread::sleep_for(1ms);
        }
        if (!arrived) {
            std::fprintf(stderr, "no drive target within a second\n");
            return 1;
        }
        latencies_ms.push_back(static_cast<double>(*arrived - sent) / 1e6);
    }
    p.send({0, 0, 0, 0, 0, 0});
    driver.send_signal(SIGINT);
    driver.finish(10s);

    std::sort(latencies_ms.begin(), latencies_ms.end());
    const auto at = [&](double q) {
        return latencies_ms[static_cast<std::size_t>(q *
                                                     static_cast<double>(latencies_ms.size() - 1))];
    };
    std::printf(
        "Twist published to drive targets on the wire over %zu commands: p50 %.1f ms, "
        "p99 %.1f ms, max %.1f ms\n",
        latencies_ms.size(), at(0.5), at(0.99), latencies_ms.back());
    return 0;
}
