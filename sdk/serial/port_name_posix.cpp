/*
 * Turns a port name into a path by probing the candidate places in a fixed order.
 */
#include "serial/port_name.hpp"

#include <sys/stat.h>

#include "serial/list_serial_ports.hpp"

namespace korvane::serial {
namespace {

// lstat does not follow links, so a link whose target is gone still counts and is returned.
bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

std::string device_path(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const std::string dev = "/dev/" + name;
    // An empty or dot name would match the candidate directories themselves.
    if (name.empty() || name == "." || name == ".." || exists(dev)) return dev;
    for (const std::string& candidate :
         {"/dev/serial/by-id/" + name, ports_directory() + "/" + name}) {
        if (exists(candidate)) return candidate;
    }
    return dev;
}

}  // namespace korvane::serial
