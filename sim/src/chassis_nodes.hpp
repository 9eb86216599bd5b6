#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "korvane/can/frame.hpp"
#include "korvane/sim/simulator.hpp"
#include "physics.hpp"

namespace korvane::sim {

// The three nodes on the chassis bus: left drive (0x11, 0), right drive (0x11, 1) and
// steering (0x12, 0). They answer requests, obey lock control, targets and rudder zero, and
// drive the motors of `physics`. Each node starts locked.
class chassis_nodes {
  public:
    enum node_id : int { left = 0, right = 1, steering = 2 };

    explicit chassis_nodes(physics& motion) : motion_(motion) {}

    // Acts on one good frame from the chassis engine. Replies are appended to `replies`
    // unless `answering` is false; the faults decide which nodes answer and how.
    void handle(const std::uint8_t* frame, const faults& fault, bool answering,
                std::vector<can::frame>& replies);

    // Tells the motors which nodes may move; call after the faults change.
    void apply(const faults& fault);

    // The state each node reports: its own, or the one it is stuck at.
    std::array<std::uint8_t, 3> reported_states(const faults& fault) const;
    std::array<std::int32_t, 2> encoder_counts() const;
    std::int16_t angle_units() const;
    double steering_angle() const { return motion_.steering_angle() - steering_zero_; }
    double steering_zero() const { return steering_zero_; }

  private:
    void act(node_id node, const std::uint8_t* frame, const faults& fault, bool answering,
             std::vector<can::frame>& replies);
    void set_locked(node_id node, bool locked, const faults& fault);

    physics& motion_;
    std::array<std::uint8_t, 3> states_{can::node_state::locked, can::node_state::locked,
                                        can::node_state::locked};
    double steering_zero_ = 0;  // absolute angle taken as zero
};

}  // namespace korvane::sim
