#pragma once

#include <string>
#include <vector>

#include "serial/port_description.hpp"

namespace korvane::serial {

// The two sources of list_serial_ports, each in natural order. Neither fails.

// Serial hardware under a sysfs tty class directory (normally /sys/class/tty): entries with a
// `device` link, ttyS* only where a UART is present, never parallel ports. Returns /dev paths.
std::vector<std::string> list_hardware_ports(const std::string& class_tty_directory);

// Symbolic links in `directory` that are live registrations (live_registration.hpp) of
// terminals, as the links' paths; a port with an alias under the alias only. Empty unless
// `directory` is a private directory of this user (owner, mode 0700).
std::vector<std::string> list_registered_ports(const std::string& directory);

// True for a directory (not a symbolic link) owned by this user with mode 0700.
bool is_private_directory(const std::string& path) noexcept;

// Descriptions of the ports of both sources, hardware first, from a sysfs tty class directory
// (normally /sys/class/tty), the directory of the stable aliases (normally /dev/serial, with
// by-id and by-path below it) and the ports directory. Never fails.
std::vector<port_description> describe_ports(const std::string& class_tty_directory,
                                             const std::string& dev_serial_directory,
                                             const std::string& ports_directory);

}  // namespace korvane::serial
