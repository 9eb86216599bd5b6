#pragma once

// What the chassis tests share: the frames a simulator in the test's process received, driving
// and unlocking a chassis on it, and the waits for events and the simulator's options from the
// shared test support.

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "korvane/sim/simulator.hpp"
#include "korvane/zq4/chassis.hpp"
#include "zq4_test/simulator.hpp"
#include "zq4_test/wait.hpp"

namespace chassis_test {

using bytes = std::vector<std::uint8_t>;
using zq4_test::clock;
using zq4_test::deadline_in;
using zq4_test::seconds_since;
using zq4_test::unregistered;
using zq4_test::wait_until;
using zq4_test::wheels_standing;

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

// Unlocks and waits until every node reports unlocked.
inline bool unlock_and_wait(korvane::zq4::chassis& c) {
    c.set_unlocked(true);
    return wait_until([&] { return c.state() == korvane::zq4::chassis_state::unlocked; });
}

// Renews the target every 50 ms, as a driving caller does, until the condition holds; false
// when it still does not at the deadline.
inline bool drive_until(korvane::zq4::chassis& c, double speed, double rudder,
                        const std::function<bool()>& condition,
                        clock::time_point deadline = deadline_in()) {
    while (!condition()) {
        if (clock::now() >= deadline) return false;
        c.set_target(speed, rudder);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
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
