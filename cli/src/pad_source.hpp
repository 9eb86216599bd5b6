#pragma once

// A second source of driving commands for 'zq4ctl teleop' beside the keyboard: a gamepad.
//
// The teleop loop polls the source every 50 ms from its own thread. While the source reports
// itself engaged (its deadman button held and its input fresh), its (v, w) is the command and
// the keyboard's speeds are set to zero; the moment it stops being engaged, the chassis is
// commanded to stand. Stopping on a released button, an unplugged pad or silent input is the
// source's part: it then simply reports engaged = false.

#include <memory>
#include <string>

namespace zq4ctl {

// The bounds of a command, from the chassis's speed parameters.
struct drive_limits {
    double max_speed = 0;      // m/s, max_linear_speed
    double max_turn_rate = 0;  // rad/s, max_angular_speed
};

struct pad_reading {
    bool connected = false;  // a pad is present now
    bool engaged = false;    // the deadman is held with fresh input: (v, w) is the command
    double v = 0;            // m/s, forward positive, within +-max_speed
    double w = 0;            // rad/s, counterclockwise positive, within +-max_turn_rate
    std::string name;        // the pad's name, for the status line
};

class pad_source {
  public:
    virtual ~pad_source() = default;
    // Never blocks.
    virtual pad_reading poll(const drive_limits& limits) = 0;
};

// The gamepad input built into this zq4ctl; null when none is built in or it cannot start.
std::unique_ptr<pad_source> open_pad_source();

}  // namespace zq4ctl
