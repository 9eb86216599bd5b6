#pragma once

#include <string>
#include <vector>

#include "serial/port_description.hpp"

namespace korvane::serial {

// The two sources of list_serial_ports, each in natural order. Neither fails.

// Serial hardware under a sysfs tty class directory (normally /sys/class/tty): entries with a
// `device` link, ttyS* only where a UART is present, never parallel ports. Returns /dev paths.
std::vector<std::string> list_hardware_ports(const std::string& class_tty_directory);

// Symbolic links in `directory` that pass check_registration, as the links' paths; a port with
// an alias under the alias only. Empty unless `directory` is a private directory of this user.
std::vector<std::string> list_registered_ports(const std::string& directory);

// Why `path` is not a private directory of this user, in words for the user ("... is open to
// other users (mode 0777) ..."); empty when it is a directory (not a symbolic link) owned by
// this user with mode 0700. Any other user who may write to the ports directory, or replace
// it, could register a name that leads to a terminal of their choosing.
std::string private_directory_fault(const std::string& path);

// True for a directory (not a symbolic link) owned by this user with mode 0700.
bool is_private_directory(const std::string& path) noexcept;

// Whether the entry `name` of the ports directory `directory` may be taken as a port: the one
// check that both listing and opening a port by its registered name make. `error` is 0 when it
// may; otherwise the error number an open fails with (EACCES for a directory or an entry that
// cannot be trusted, ENOENT for a registration whose program has ended, ENODEV for a printer
// port), and `reason` says why in words for the user.
struct registration_check {
    int error = 0;
    std::string reason;
};
registration_check check_registration(const std::string& directory, const std::string& name);

// Descriptions of the ports of both sources, hardware first, from a sysfs tty class directory
// (normally /sys/class/tty), the directory of the stable aliases (normally /dev/serial, with
// by-id and by-path below it) and the ports directory. Never fails.
std::vector<port_description> describe_ports(const std::string& class_tty_directory,
                                             const std::string& dev_serial_directory,
                                             const std::string& ports_directory);

}  // namespace korvane::serial
