#include "serial/list_serial_ports.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "serial/live_registration.hpp"
#include "serial/natural_order.hpp"
#include "serial/port_sources.hpp"

namespace korvane::serial {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) noexcept {
    return text.substr(0, prefix.size()) == prefix;
}

// Printer ports live next to serial ports in some places; they are never listed.
bool is_parallel_port_name(std::string_view name) noexcept {
    return starts_with(name, "lp") || starts_with(name, "parport");
}

std::string_view base_name(std::string_view path) noexcept {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Names of the entries of a directory, without "." and "..". Empty when it cannot be read.
std::vector<std::string> directory_entries(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

bool path_exists(const std::string& path) noexcept {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The first line of a small sysfs attribute, without the line feed.
bool read_attribute(const std::string& path, std::string& value) {
    std::ifstream in(path);
    if (!in) return false;
    std::getline(in, value);
    return !in.bad();
}

// An 8250-style driver registers its ttyS* placeholders whether or not a UART answers; the
// port type of such a placeholder is 0 (unknown).
bool uart_present(const std::string& entry) {
    std::string type;
    if (!read_attribute(entry + "/type", type)) return false;
    return !type.empty() && type != "0";
}

// A directory that is usable as XDG_RUNTIME_DIR: absolute, a directory of this user.
bool usable_runtime_directory(const char* value) noexcept {
    if (value == nullptr || value[0] != '/') return false;
    struct stat st {};
    if (::stat(value, &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && ::access(value, W_OK | X_OK) == 0;
}

// Creates `path` as a private directory, or checks an existing one.
void ensure_private_directory(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) {
        // The umask may have taken bits away; the directory is ours, so set them exactly.
        if (::chmod(path.c_str(), 0700) != 0) {
            throw std::runtime_error("cannot set the mode of " + path);
        }
    } else if (errno != EEXIST) {
        throw std::runtime_error("cannot create " + path);
    }
    if (std::string fault = private_directory_fault(path); !fault.empty()) {
        throw std::runtime_error(fault);
    }
}

}  // namespace

std::string private_directory_fault(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return path + " does not exist";
    if (S_ISLNK(st.st_mode)) {
        return path + " is a symbolic link, not a directory of this user: remove it, and the " +
               "next simulator creates the directory afresh";
    }
    if (!S_ISDIR(st.st_mode)) return path + " is not a directory: remove it";
    if (st.st_uid != ::geteuid()) {
        return path + " belongs to another user (uid " + std::to_string(st.st_uid) +
               "), who could have registered any name in it: remove it";
    }
    if ((st.st_mode & 07777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return path + " is open to other users (mode " + mode +
               "), who could have registered any name in it: make it private with 'chmod 700 " +
               path + "'";
    }
    return {};
}

bool is_private_directory(const std::string& path) noexcept {
    try {
        return private_directory_fault(path).empty();
    } catch (...) {
        return false;
    }
}

registration_check check_registration(const std::string& directory, const std::string& name) {
    if (std::string fault = private_directory_fault(directory); !fault.empty()) {
        return {EACCES, "not taken from the ports directory: " + fault};
    }
    const std::string link = directory + "/" + name;
    struct stat link_status {};
    if (::lstat(link.c_str(), &link_status) != 0)
        return {ENOENT, "no port is registered as " + name};
    if (!S_ISLNK(link_status.st_mode)) {
        return {EACCES, link + " is not a registration (a symbolic link): remove it"};
    }
    // A provider that ended without cleaning up leaves a dangling link behind.
    const std::string ended = link + " is stale: the program that registered it has ended";
    struct stat target {};
    if (::stat(link.c_str(), &target) != 0 || !S_ISCHR(target.st_mode)) return {ENOENT, ended};
    char* resolved = ::realpath(link.c_str(), nullptr);
    if (resolved == nullptr) return {ENOENT, ended};
    const bool parallel = is_parallel_port_name(name) || is_parallel_port_name(base_name(resolved));
    std::free(resolved);
    if (parallel) return {ENODEV, link + " leads to a printer port, not a serial port"};
    // A stale link may lead to a terminal that now belongs to another program.
    if (!is_live_registration(directory, name)) return {ENOENT, ended};
    return {};
}

std::vector<std::string> list_hardware_ports(const std::string& class_tty_directory) {
    std::vector<std::string> names;
    try {
        for (std::string& name : directory_entries(class_tty_directory)) {
            if (is_parallel_port_name(name)) continue;
            const std::string entry = class_tty_directory + "/" + name;
            // Virtual consoles, pseudo-terminals and the like have no device behind them.
            if (!path_exists(entry + "/device")) continue;
            if (starts_with(name, "ttyS") && !uart_present(entry)) continue;
            names.push_back(std::move(name));
        }
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return natural_less(a, b); });
        std::vector<std::string> paths;
        paths.reserve(names.size());
        for (std::string& name : names) {
            // sysfs writes the '/' of a device in a subdirectory of /dev as '!'.
            std::replace(name.begin(), name.end(), '!', '/');
            paths.push_back("/dev/" + name);
        }
        return paths;
    } catch (...) {
        return {};
    }
}

std::vector<std::string> list_registered_ports(const std::string& directory) {
    std::vector<std::string> paths;
    std::vector<std::string> aliased;
    try {
        if (!private_directory_fault(directory).empty()) return paths;
        for (const std::string& name : directory_entries(directory)) {
            if (check_registration(directory, name).error != 0) continue;
            const std::string link = directory + "/" + name;
            if (const std::string alias = alias_target(directory, name); !alias.empty()) {
                aliased.push_back(directory + "/" + alias);
            }
            paths.push_back(link);
        }
        // A port with a stable alias is listed under the alias only.
        std::erase_if(paths, [&aliased](const std::string& path) {
            return std::find(aliased.begin(), aliased.end(), path) != aliased.end();
        });
        std::sort(paths.begin(), paths.end(),
                  [](const std::string& a, const std::string& b) { return natural_less(a, b); });
        return paths;
    } catch (...) {
        return {};
    }
}

std::vector<std::string> list_serial_ports() {
    try {
        std::vector<std::string> ports = list_hardware_ports("/sys/class/tty");
        for (std::string& port : list_registered_ports(ports_directory())) {
            ports.push_back(std::move(port));
        }
        return ports;
    } catch (...) {
        return {};
    }
}

std::string ports_directory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (usable_runtime_directory(runtime)) return std::string(runtime) + "/zq4/ports";
    return "/tmp/zq4-" + std::to_string(::geteuid()) + "/ports";
}

std::string ensure_ports_directory() {
    const std::string ports = ports_directory();
    ensure_private_directory(ports.substr(0, ports.rfind('/')));
    ensure_private_directory(ports);
    return ports;
}

}  // namespace korvane::serial
