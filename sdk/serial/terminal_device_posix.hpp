#pragma once

// Which device a port name opens, and whether it may be opened: the checks serial_port makes
// before it opens anything.

#include <sys/types.h>

#include <string>

namespace korvane::serial {

// True when `path` is a link in the ports directory whose registration is no longer live:
// the terminal it names may belong to another program by now.
bool is_stale_registration(const std::string& path);

enum class terminal_kind { none, serial, pty_slave };

// Whether `device` belongs to a serial driver or to the pseudo-terminal slaves, by the table
// of /proc/tty/drivers. Consoles, the controlling terminal and pseudo-terminal masters are not
// serial ports.
terminal_kind terminal_of(dev_t device);

}  // namespace korvane::serial
