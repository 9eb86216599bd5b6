// Control-step latency: from the angle reply leaving the far end to the three target frames
// arriving back, measured on one clock through a real pseudo-terminal.
// Usage: control_latency [samples, default 500]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "korvane/zq4/chassis.hpp"
#include "pty_device.hpp"

int main(int argc, char** argv) {
    const std::size_t samples = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
    std::mutex mutex;
    std::vector<double> latencies_us;
    int targets_seen = 0;
    bench::pty_device* device = nullptr;

    bench::pty_device dev([&](const std::uint8_t* f, bench::clock_type::time_point at) {
        namespace can = korvane::can;
        if (can::message_type(f) != can::message::target || !can::has_data(f)) return;
        std::lock_guard lock(mutex);
        ++targets_seen;
        // The steering target is the third frame of a step.
        if (can::node_type(f) == can::node::steering_type && targets_seen >= 3) {
            const auto sent = device->last_angle_reply();
            latencies_us.push_back(std::chrono::duration<double, std::micro>(at - sent).count());
            targets_seen = 0;
        }
    });
    device = &dev;

    {
        korvane::zq4::chassis chassis(dev.path());
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::lock_guard lock(mutex);
            if (latencies_us.size() >= samples + 10) break;
        }
    }

    std::lock_guard lock(mutex);
    // The first steps run while the threads settle.
    std::vector<double> v(latencies_us.begin() + 10, latencies_us.end());
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[static_cast<std::size_t>(q * (v.size() - 1))]; };
    std::printf("control-step latency over %zu steps: p50 %.0f us, p99 %.0f us, max %.0f us\n",
                v.size(), at(0.5), at(0.99), v.back());
    return 0;
}
