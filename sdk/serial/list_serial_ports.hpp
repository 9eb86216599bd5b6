#pragma once

#include <string>
#include <vector>

namespace korvane::serial {

// Full device paths of the serial ports present: serial hardware from sysfs, then the ports
// registered by running simulators in the per-user ports directory. Never fails.
std::vector<std::string> list_serial_ports();

// The per-user directory in which virtual ports are registered as symbolic links:
// $XDG_RUNTIME_DIR/zq4/ports, else /tmp/zq4-<uid>/ports.
std::string ports_directory();

// Creates the ports directory where needed (mode 0700, with its zq4 parent) and returns its
// path. Throws std::runtime_error when a directory on the way is not a private directory of
// this user: a symbolic link, another owner or a mode other than 0700.
std::string ensure_ports_directory();

}  // namespace korvane::serial
