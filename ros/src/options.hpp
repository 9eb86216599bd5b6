#pragma once

// The command line of zq4-ros.

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zq4ros {

struct usage_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Diagonal of a 6x6 covariance: x, y, z, rotation about x, about y, about z.
using covariance_diagonal = std::array<double, 6>;

struct options {
    std::string port;  // --port NAME; empty: scan every port (or the simulator with --sim)
    bool sim = false;
    std::string name_space;  // --namespace, without leading or trailing slashes
    std::string frame_prefix;
    std::string odom_frame = "odom";
    std::string base_frame = "base_link";
    bool cmd_vel_stamped = false;
    double cmd_timeout = 0.5;  // s
    double odom_rate = 50;     // Hz
    bool tf = true;
    covariance_diagonal pose_covariance{0.001, 0.001, 0.001, 0.001, 0.001, 0.01};
    covariance_diagonal twist_covariance{0.001, 0.001, 0.001, 0.001, 0.001, 0.01};
    bool unlock = true;
    bool help = false;
    std::uint32_t domain_id = 0;  // from ROS_DOMAIN_ID
};

extern const char* const usage_text;

// `arguments` excludes the program name; `domain_variable` is ROS_DOMAIN_ID's value or null.
// Throws usage_error for an unknown option, a bad value or options that exclude each other.
options parse_options(std::span<const std::string_view> arguments, const char* domain_variable);

}  // namespace zq4ros
