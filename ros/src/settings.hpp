#pragma once

// Every setting of zq4-ros, once: its option, its ROS parameter, its default, its line in the
// help, and how a value applies. The options, -p, parameter files, the defaults of `options`
// and the help text all come from this table, and a test holds launch/zq4.yaml to it. Every
// setting is read once, at start: zq4-ros has no parameter services, so none changes while it
// runs.

#include <span>
#include <string>
#include <string_view>

#include "options.hpp"

namespace zq4ros {

struct setting {
    std::string_view option{};     // "--odom-rate"; empty for a parameter only
    std::string_view parameter{};  // "odom_rate"; empty for an option only
    // The value unless one is given, as text that `apply` reads ("50", "true",
    // "0.001,0.001,..."); empty: none (no port: a scan; no frame prefix).
    std::string_view default_value{};
    bool flag = false;         // the option takes no value...
    bool option_means = true;  // ...and stands for this value of the parameter
    // Listed with its default in the shipped parameters file, launch/zq4.yaml (not so: what
    // differs between robots, port and frame prefix; the simulator; ROS's own use_sim_time).
    bool in_parameters_file = false;
    // The help: the heading of its group, the value's name after the option ("HZ"; empty for
    // a flag) and what it does; "(default X)" follows for an option with a value and a default.
    std::string_view section{};
    std::string_view value_name{};
    std::string_view description{};
    // Applies `text`; `what` names the setting as given ("--odom-rate", "parameter odom_rate").
    // Throws usage_error for a bad value.
    void (*apply)(options& o, const std::string& what, const std::string& text) = nullptr;
};

std::span<const setting> settings();

// The setting of ROS parameter `name`, or null.
const setting* parameter_setting(std::string_view name);

// Every setting at its default value.
options default_options();

}  // namespace zq4ros
