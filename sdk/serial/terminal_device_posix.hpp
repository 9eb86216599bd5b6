#pragma once

// Which device a port name opens, and whether it may be opened: the checks serial_port makes
// before it opens anything.

#include <sys/types.h>

#include <string>

#include "serial/port_sources.hpp"

namespace korvane::serial {

// For a path in the ports directory (by its name or by where it leads), the check that listing
// makes too (port_sources.hpp: check_registration): a registration that is no longer live may
// lead to another program's terminal by now, and one in a directory that others may write to,
// or that is not this user's, may have been put there by anyone. Error 0 for any other path.
registration_check check_registered_path(const std::string& path);

enum class terminal_kind { none, serial, pty_slave };

// Whether `device` belongs to a serial driver or to the pseudo-terminal slaves, by the table
// of /proc/tty/drivers. Consoles, the controlling terminal and pseudo-terminal masters are not
// serial ports.
terminal_kind terminal_of(dev_t device);

}  // namespace korvane::serial
