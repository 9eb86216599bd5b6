// Every flat function from many threads at once, while the chassis is connected, driven and
// shut down again: no crash, no deadlock, unique ids, and only texts the interface defines.

#include <atomic>
#include <cmath>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "connected_simulator.hpp"
#include "korvane/zq4_flat.h"

namespace faults {
namespace {

bool defined_text(const std::string& t) {
    static const std::set<std::string> known = {
        "",
        "pointer is null",
        "pointer is busy",
        "another action is invoking",
        "action canceled",
        "critical error",
        "chassis is locked",
        "null chassis pointer",
        "undefined id",
    };
    // Failed connects name the port: "<port> : <message>".
    return known.count(t) != 0 || t.find(" : ") != std::string::npos;
}

// One random flat call; returns the handler id it produced, or 0 for calls without one.
zq4_handler_t random_call(std::mt19937& rng, const std::string& port) {
    double progress = 0;
    double out[8];
    std::uniform_real_distribution<double> speed(-0.3, 0.3);
    switch (rng() % 18) {
        case 0:
            return zq4_drive_physical(speed(rng), speed(rng));
        case 1:
            return zq4_drive_wheels(speed(rng) * 10, speed(rng) * 10);
        case 2:
            return zq4_drive_velocity(speed(rng), speed(rng));
        case 3:
            return zq4_drive_spatial(speed(rng), 0, 0.02, &progress);
        case 4:
            return zq4_drive_timing(speed(rng), speed(rng), 0.1, &progress);
        case 5:
            return zq4_get_parameter(static_cast<std::int32_t>(rng() % 9), out);
        case 6:
            return zq4_set_parameter(static_cast<std::int32_t>(rng() % 9), 0.41);
        case 7:
            return zq4_reset_parameter(static_cast<std::int32_t>(rng() % 9));
        case 8:
            return zq4_get_odometry(out, out + 1, out + 2, out + 3, out + 4, out + 5, out + 6,
                                    out + 7);
        case 9:
            return zq4_reset_odometry();
        case 10:
            return zq4_unlock();
        case 11:
            (void)zq4_check_state();
            return 0;
        case 12:
            zq4_set_paused(static_cast<std::int32_t>(rng() % 2));
            return 0;
        case 13:
            zq4_cancel_action();
            return 0;
        case 14:
            (void)zq4_is_paused();
            (void)zq4_get_default_parameter(1);
            return 0;
        case 15:
            return rng() % 8 == 0 ? zq4_initialize(port.c_str(), &progress) : zq4_lock();
        case 16:
            return rng() % 8 == 0 ? zq4_shutdown() : zq4_unlock();
        default:
            return zq4_adjust_rudder(0, &progress);
    }
}

TEST_F(ConnectedSimulator, EveryFlatFunctionFromManyThreadsDuringConnectsMovesAndShutdowns) {
    connect();
    const std::string port = sim_->port_path();
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::set<zq4_handler_t> ids;
    std::vector<std::string> undefined;

    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(t + 1);
            while (!stop) {
                const auto id = random_call(rng, port);
                if (id == 0) continue;
                const std::string text = zq4_get_error_info(id);
                zq4_remove_error_info(id);
                std::lock_guard lock(mutex);
                if (!ids.insert(id).second || !defined_text(text)) undefined.push_back(text);
            }
        });
    }
    // Six seconds of calls, and on a slow machine (a sanitizer build, a busy host) longer, until
    // enough calls have ended for the mix to have met every kind of overlap.
    const auto started = std::chrono::steady_clock::now();
    const auto enough_calls = [&] {
        std::lock_guard lock(mutex);
        return ids.size() > 100u;
    };
    while (
        std::chrono::steady_clock::now() - started < std::chrono::seconds(6) ||
        (!enough_calls() && std::chrono::steady_clock::now() - started < std::chrono::seconds(30)))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
    // A paused action waits for resume; cancel anything still running so the threads end.
    zq4_set_paused(0);
    for (auto& t : threads) {
        zq4_cancel_action();
        t.join();
    }
    EXPECT_TRUE(undefined.empty())
        << undefined.size() << " unexpected, first: \"" << undefined[0] << '"';
    EXPECT_GT(ids.size(), 100u);

    // The SDK is still usable: connect once more and stand still.
    zq4_remove_error_info(zq4_shutdown());
    double progress = 0;
    const auto id = zq4_initialize(port.c_str(), &progress);
    EXPECT_STREQ(zq4_get_error_info(id), "");
    zq4_remove_error_info(id);
}

}  // namespace
}  // namespace faults
