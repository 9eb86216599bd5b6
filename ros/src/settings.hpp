#pragma once

// Every setting of zq4-ros, once: its option, its ROS parameter, and how a value applies.

#include <span>
#include <string>
#include <string_view>

#include "options.hpp"

namespace zq4ros {

struct setting {
    std::string_view option;     // "--odom-rate"; empty for a parameter only
    std::string_view parameter;  // "odom_rate"; empty for an option only
    bool flag = false;           // the option takes no value...
    bool option_means = true;    // ...and stands for this value of the parameter
    // Applies `text`; `what` names the setting as given ("--odom-rate", "parameter odom_rate").
    // Throws usage_error for a bad value.
    void (*apply)(options& o, const std::string& what, const std::string& text) = nullptr;
};

std::span<const setting> settings();

// The setting of ROS parameter `name`, or null.
const setting* parameter_setting(std::string_view name);

}  // namespace zq4ros
