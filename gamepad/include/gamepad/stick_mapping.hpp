#pragma once

// From the left stick to a speed and a turn rate, the way the panel's on-screen pad maps its
// knob: the stick stands for the knob on the pad's disc.

namespace gamepad {

// A stick position: x to the right, y downwards (as SDL reports it and as the screen counts),
// each within [-1, 1].
struct stick {
    double x = 0;
    double y = 0;

    friend bool operator==(const stick&, const stick&) = default;
};

// An SDL axis reading (-32768 to 32767) as a value within [-1, 1].
double axis_value(int raw);

// The stick with a round dead zone of radius `dead_zone` around the centre (0 within it), the
// rest of the travel stretched so that the edge of the dead zone gives 0 and full deflection 1,
// and the result kept on the unit disc (square-gated sticks reach the corners).
stick shape_stick(stick raw, double dead_zone);

// Upper limits of a drive: the linear speed in m/s and the turn rate in degree/s.
struct drive_limits {
    double speed = 0;
    double turn_rate = 0;
};

// The on-screen pad's own limits.
inline constexpr drive_limits on_screen_pad_limits{0.3, 45};

struct drive_target {
    double speed = 0;      // m/s, positive forward
    double turn_rate = 0;  // degree/s, positive counter-clockwise

    friend bool operator==(const drive_target&, const drive_target&) = default;
};

// The pad's mapping for a point of its disc: up is forward, a side wedge (where the vertical
// deflection is below 0.35 times the horizontal one) spins in place, and going backward the turn
// reverses its sign, so that the chassis turns toward the side the stick points to.
drive_target target_for(stick s, drive_limits limits);

}  // namespace gamepad
