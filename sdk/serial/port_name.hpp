#pragma once

#include <string>

namespace korvane::serial {

// The path a port name opens. A name with '/' is a path. Otherwise, the first that exists of:
// the device /dev/<name>; an adapter's stable name /dev/serial/by-id/<name>; a port registered
// under <name> in the ports directory (list_serial_ports.hpp), as a simulator started with a
// fixed port name registers it. When none exists, /dev/<name>, which the open then reports as
// missing.
std::string device_path(const std::string& name);

}  // namespace korvane::serial
