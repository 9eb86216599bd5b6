#include "output.hpp"

#include <korvane/sim/simulator.hpp>

#include <cstdio>

#include "errors.hpp"
#include "quantity.hpp"

namespace zq4ctl {
namespace {

constexpr int decimals = 4;

}  // namespace

void print_line(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string_view state_name(korvane::zq4::chassis_state state) {
    using korvane::zq4::chassis_state;
    switch (state) {
        case chassis_state::offline:
            return "offline";
        case chassis_state::unlocked:
            return "unlocked";
        case chassis_state::error:
            return "error";
        case chassis_state::locked:
            return "locked";
    }
    return "unknown";
}

std::string odometry_text(const korvane::zq4::odometry& o) {
    return "x=" + format_fixed(o.x, decimals) + " y=" + format_fixed(o.y, decimals) +
           " theta=" + format_fixed(o.theta, decimals) + " vx=" + format_fixed(o.vx, decimals) +
           " vy=" + format_fixed(o.vy, decimals) + " w=" + format_fixed(o.w, decimals);
}

korvane::zq4::odometry read_odometry() {
    const auto odometry = korvane::zq4::get_odometry();
    if (!odometry.error_info.empty()) throw sdk_error(odometry.error_info);
    return odometry.value;
}

std::string true_motion_text(const korvane::sim::simulator& simulator) {
    const auto pose = simulator.true_pose();
    const auto wheels = simulator.wheel_speeds();
    return "x=" + format_fixed(pose.x, decimals) + " y=" + format_fixed(pose.y, decimals) +
           " theta=" + format_fixed(pose.theta, decimals) +
           " wheels=" + format_fixed(wheels[0], decimals) + "," + format_fixed(wheels[1], decimals);
}

}  // namespace zq4ctl
