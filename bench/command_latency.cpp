// How soon a velocity command reaches the wheels, side by side with the floor, in one run:
//   sdk    drive_velocity to the first wheel target on the wire that moves toward the new
//          command: the SDK here against a simulated chassis (the code of zq4-sim) on a
//          pseudo-terminal;
//   ros    a Twist published on cmd_vel to the same: a DDS participant here, zq4-ros as a child
//          process (DDS on the loopback interface only) against a second simulated chassis;
//   floor  one 14-byte frame written to the same kind of link, opened as the SDK opens it, to
//          its arrival at the simulator.
// Commands alternate between +0.5 and -0.5 m/s, at random phase against the 20 ms control
// period; the three measures take turns in rounds, so that they share the machine's conditions.
// Every time is the simulator's arrival stamp against one steady clock.
// Usage: command_latency ZQ4_ROS_PATH [samples per measure, default 200]

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "korvane/can/frame.hpp"
#include "korvane/sim/simulator.hpp"
#include "korvane/zq4.hpp"
#include "loopback.hpp"
#include "probe.hpp"
#include "serial/serial_port.hpp"

namespace {

using namespace std::chrono_literals;
namespace can = korvane::can;
namespace sim = korvane::sim;

constexpr double speed = 0.5;  // m/s, alternately forward and backward
constexpr auto wait_limit = 1s;

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool is_left_target(const sim::received_frame& f) {
    const std::uint8_t* b = f.bytes.data();
    return f.size == can::long_frame_size && can::node_type(b) == can::node::drive_type &&
           can::message_type(b) == can::message::target && can::has_data(b) && (b[2] & 0x0F) == 0;
}

// Arrival of the first left wheel target after `since` that moves the command (from the target
// before it) in the direction of `sign`. Steps that still follow the previous command move it
// the other way or not at all.
std::optional<std::int64_t> first_move(const sim::simulator& s, std::int64_t since, int sign) {
    std::optional<std::int32_t> previous;
    for (const auto& f : s.received()) {
        if (!is_left_target(f)) continue;
        const std::int32_t value = can::read_i32(f.bytes.data());
        if (f.time_ns >= since && previous &&
            ((sign > 0 && value > *previous) || (sign < 0 && value < *previous))) {
            return f.time_ns;
        }
        previous = value;
    }
    return std::nullopt;
}

// Waits for the first move toward the command sent at `sent`; the latency in ms. Clears the
// simulator's record afterwards, so that the next command finds the targets before it.
std::optional<double> await_move(sim::simulator& s, std::int64_t sent, int sign) {
    std::optional<std::int64_t> arrived;
    while (!(arrived = first_move(s, sent, sign)) &&
           now_ns() - sent < std::chrono::nanoseconds(wait_limit).count()) {
        std::this_thread::sleep_for(1ms);
    }
    s.clear_received();
    if (!arrived) return std::nullopt;
    return static_cast<double>(*arrived - sent) / 1e6;
}

// Arrival of the frame written at `sent`.
std::optional<double> await_frame(sim::simulator& s, std::int64_t sent) {
    std::optional<double> latency;
    while (!latency && now_ns() - sent < std::chrono::nanoseconds(wait_limit).count()) {
        for (const auto& f : s.received()) {
            if (f.time_ns >= sent) latency = static_cast<double>(f.time_ns - sent) / 1e6;
        }
        if (!latency) std::this_thread::sleep_for(1ms);
    }
    s.clear_received();
    return latency;
}

struct summary {
    double p50, p90, p99, max;
};

summary summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) {
        return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
    };
    return {at(0.5), at(0.9), at(0.99), v.back()};
}

// A random pause that puts the next command at any phase of the control period, and leaves
// more than the 10 ms between steps on new targets.
void random_pause(std::mt19937& rng) {
    std::uniform_int_distribution<int> us(25'000, 45'000);
    std::this_thread::sleep_for(std::chrono::microseconds(us(rng)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: command_latency ZQ4_ROS_PATH [samples per measure]\n");
        return 2;
    }
    const std::size_t samples = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200;
    zq4ros_test::isolate_network();
    std::mt19937 rng(1);

    sim::options options;
    options.register_port = false;
    sim::simulator floor_sim(options);
    sim::simulator sdk_sim(options);
    sim::simulator ros_sim(options);

    zq4ctl_test::child_process driver(argv[1], {"--port", ros_sim.port_path()});
    zq4ros_test::probe p("", false);
    if (!p.wait_for_driver(15s) ||
        !p.diagnostics(15s, [](const auto& d) { return d.message == "unlocked"; })) {
        std::fprintf(stderr, "zq4-ros did not come up\n%s", driver.finish(5s).err.c_str());
        return 1;
    }
    if (const auto r = korvane::zq4::initialize(sdk_sim.port_path()); !r.error_info.empty()) {
        std::fprintf(stderr, "cannot connect: %s\n", r.error_info.c_str());
        return 1;
    }
    korvane::zq4::unlock();
    std::this_thread::sleep_for(1500ms);  // the nodes follow within a state request period
    korvane::serial::serial_port floor_port(floor_sim.port_path());

    std::vector<double> floor_ms, sdk_ms, ros_ms;
    const can::frame probe_frame =
        can::build_frame(can::node::drive_type, 0, can::message::target, std::int32_t{0});
    int sign = 1;
    const std::size_t round = 25;
    while (sdk_ms.size() < samples || ros_ms.size() < samples || floor_ms.size() < samples) {
        for (std::size_t i = 0; i < round && floor_ms.size() < samples; ++i) {
            random_pause(rng);
            const std::int64_t sent = now_ns();
            floor_port.write(std::span(probe_frame.bytes.data(), probe_frame.size));
            const auto latency = await_frame(floor_sim, sent);
            if (!latency) {
                std::fprintf(stderr, "the frame did not arrive\n");
                return 1;
            }
            floor_ms.push_back(*latency);
        }
        for (std::size_t i = 0; i < round && sdk_ms.size() < samples; ++i) {
            random_pause(rng);
            sign = -sign;
            const std::int64_t sent = now_ns();
            korvane::zq4::drive_velocity(sign * speed, 0);
            const auto latency = await_move(sdk_sim, sent, sign);
            if (!latency) {
                std::fprintf(stderr, "drive_velocity: no wheel target within a second\n");
                return 1;
            }
            sdk_ms.push_back(*latency);
        }
        for (std::size_t i = 0; i < round && ros_ms.size() < samples; ++i) {
            random_pause(rng);
            sign = -sign;
            const std::int64_t sent = now_ns();
            p.send({sign * speed, 0, 0, 0, 0, 0});
            const auto latency = await_move(ros_sim, sent, sign);
            if (!latency) {
                std::fprintf(stderr, "cmd_vel: no wheel target within a second\n");
                return 1;
            }
            ros_ms.push_back(*latency);
        }
    }
    korvane::zq4::drive_velocity(0, 0);
    korvane::zq4::shutdown();
    p.send({0, 0, 0, 0, 0, 0});
    driver.send_signal(SIGINT);
    driver.finish(10s);

    const summary floor = summarise(floor_ms);
    std::printf("%zu samples each, times in ms; ratios to the floor's p50 and p99\n", samples);
    std::printf("%-44s %7s %7s %7s %7s %11s %11s\n", "measure", "p50", "p90", "p99", "max",
                "p50/floor", "p99/floor");
    const auto row = [&](const char* name, const std::vector<double>& v) {
        const summary s = summarise(v);
        std::printf("%-44s %7.2f %7.2f %7.2f %7.2f %11.1f %11.1f\n", name, s.p50, s.p90, s.p99,
                    s.max, s.p50 / floor.p50, s.p99 / floor.p99);
    };
    row("(c) floor: one frame written, arrived", floor_ms);
    row("(a) drive_velocity to the wheel target", sdk_ms);
    row("(b) cmd_vel through zq4-ros to the target", ros_ms);
    return 0;
}
