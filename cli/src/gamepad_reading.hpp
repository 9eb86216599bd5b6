#pragma once

// What a gamepad commands teleop: the knob of the panel's on-screen pad under the same limits
// (0.3 m/s, 45 degree/s), or with the turbo button held the chassis's own limits; never beyond
// the chassis's limits.

#include "gamepad/pad_reader.hpp"
#include "pad_source.hpp"

namespace zq4ctl {

pad_reading reading_of(const gamepad::pad_report& report, const drive_limits& chassis);

}  // namespace zq4ctl
