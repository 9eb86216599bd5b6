/*
 * Finds the holder of a port by matching the file system and inode of its device node against the
 * granted locks in /proc/locks, then adds the command name read from the holder's /proc entry. The
 * first matching lock decides.
 */
#include "serial/port_holder.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "serial/port_name.hpp"

namespace korvane::serial {
namespace {

// Empty when the process has ended meanwhile; the result is then the bare "PID 1234".
std::string command_name(const std::string& pid) {
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

// /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF", the file named by the major and
// minor number (hexadecimal) of its file system and its inode. Waiting locks carry "->".
std::string port_holder(const std::string& port) {
    struct stat status {};
    if (port.empty() || ::stat(device_path(port).c_str(), &status) != 0) return {};
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream in(line);
        std::string number, type, kind, access, pid, file;
        in >> number >> type;
        // A waiting process does not hold the port, and the arrow would shift the later fields by
        // one.
        if (type == "->") continue;
        in >> kind >> access >> pid >> file;
        unsigned major_number = 0, minor_number = 0;
        unsigned long long inode = 0;
        // "00:05:87" gives major 0, minor 5 and decimal inode 87. A line cut short leaves `file`
        // empty and is skipped here.
        if (std::sscanf(file.c_str(), "%x:%x:%llu", &major_number, &minor_number, &inode) != 3) {
            continue;
        }
        if (major_number != ::major(status.st_dev) || minor_number != ::minor(status.st_dev) ||
            inode != status.st_ino) {
            continue;
        }
        const std::string name = command_name(pid);
        return "PID " + pid + (name.empty() ? "" : " (" + name + ")");
    }
    return {};
}

}  // namespace korvane::serial
