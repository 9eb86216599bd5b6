#include "gamepad/stick_mapping.hpp"

#include <algorithm>
#include <cmath>

namespace gamepad {

double axis_value(int raw) {
    // The negative side has one step more than the positive one.
    const double v = raw < 0 ? raw / 32768.0 : raw / 32767.0;
    return std::clamp(v, -1.0, 1.0);
}

stick shape_stick(stick raw, double dead_zone) {
    const double r = std::hypot(raw.x, raw.y);
    dead_zone = std::clamp(dead_zone, 0.0, 0.99);
    if (!(r > dead_zone)) {
        return {};
    }
    const double shaped = std::min(1.0, (r - dead_zone) / (1.0 - dead_zone));
    return {raw.x / r * shaped, raw.y / r * shaped};
}

drive_target target_for(stick s, drive_limits limits) {
    double v = -s.y * limits.speed;
    double w = -s.x * limits.turn_rate;
    if (std::abs(s.x) * 0.35 > std::abs(s.y)) {
        v = 0;
    } else if (v <= 0) {
        w = -w;
    }
    // No negative zeros: a centred stick commands plain zeros.
    return {v + 0.0, w + 0.0};
}

}  // namespace gamepad
