#pragma once

#include <string>

namespace korvane::serial {

// For a port that another process holds: "PID 1234 (zq4ctl)", found through the kernel's table
// of file locks (the lock every open of the SDK takes); empty when it cannot be told, and on
// Windows, which does not tell.
std::string port_holder(const std::string& port);

}  // namespace korvane::serial
