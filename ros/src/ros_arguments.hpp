#pragma once

// ROS 2's command-line arguments, as launch files pass them after --ros-args:
//   -r/--remap [NODE:]FROM:=TO   topic remapping; __node:=NAME, __ns:=/NS rename the node
//   -p/--param NAME:=VALUE       a parameter (the value is read as YAML)
//   --params-file FILE           parameters in ROS 2's YAML layout
//   --log-level [NAME:=]LEVEL    debug, info, warn, error, fatal
//   -e/--enclave PATH            the security enclave the node belongs to
// and the logging switches (--enable/--disable-rosout-logs, -stdout-logs, -external-lib-logs).
// Parameters from files apply first, in order, then those of -p, each over the options.

#include <string>
#include <vector>

#include "options.hpp"

namespace zq4ros {

// Throws usage_error naming every argument it does not know, or a bad value.
void apply_ros_arguments(const std::vector<std::string>& arguments, options& o);

}  // namespace zq4ros
