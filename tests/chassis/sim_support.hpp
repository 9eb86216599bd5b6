#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "korvane/sim/simulator.hpp"
#include "korvane/zq4/chassis.hpp"

namespace chassis_test {

using bytes = std::vector<std::uint8_t>;
using clock = std::chrono::steady_clock;

inline double seconds_since(clock::time_point start) {
    return std::chrono::duration<double>(clock::now() - start).count();
}

// Frames the simulator received, as byte vectors, in order.
inline std::vector<bytes> frames_received(const korvane::sim::simulator& sim) {
    std::vector<bytes> out;
    for (const auto& f : sim.received())
        out.emplace_back(f.bytes.begin(), f.bytes.begin() + f.size);
    return out;
}

inline int count_frames(const std::vector<bytes>& frames, const bytes& wanted) {
    int n = 0;
    for (const auto& f : frames) n += f == wanted ? 1 : 0;
    return n;
}

// Polls every 10 ms until the condition holds or the time is up; returns whether it held.
inline bool wait_until(const std::function<bool()>& condition, double timeout_s) {
    const auto start = clock::now();
    while (!condition()) {
        if (seconds_since(start) > timeout_s) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline korvane::sim::options sim_options(korvane::sim::faults f = {}) {
    korvane::sim::options o;
    o.fault = f;
    o.register_port = false;
    return o;
}

// Unlocks and waits until every node reports unlocked.
inline bool unlock_and_wait(korvane::zq4::chassis& c) {
    c.set_unlocked(true);
    return wait_until([&] { return c.state() == korvane::zq4::chassis_state::unlocked; }, 3.0);
}

// Renews the target every 50 ms for the given time, as a driving caller does.
inline void drive_for(korvane::zq4::chassis& c, double speed, double rudder, double seconds,
                      const std::function<bool()>& stop_early = {}) {
    const auto start = clock::now();
    while (seconds_since(start) < seconds) {
        if (stop_early && stop_early()) return;
        c.set_target(speed, rudder);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

inline const bytes encoder_request{0xFE, 0x01, 0x1F, 0x06, 0x00, 0x30};
inline const bytes angle_request{0xFE, 0x01, 0x20, 0x03, 0x00, 0x4E};
inline const bytes state_request{0xFE, 0x03, 0xFF, 0x80, 0x00, 0x75};
inline const bytes lock_all{0xFE, 0x03, 0xFF, 0xFF, 0x00, 0xDB};
inline const bytes drive_setup{0xFE, 0x21, 0x1F, 0x0A, 0x00, 0x02, 0x00,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFA};
inline const bytes lock_left{0xFE, 0x01, 0x10, 0xFF, 0x00, 0x44};
inline const bytes rudder_zero{0xFE, 0x01, 0x20, 0x06, 0x00, 0xB1};

}  // namespace chassis_test
