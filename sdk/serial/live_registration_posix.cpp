#include "serial/live_registration.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace korvane::serial {
namespace {

// The pseudo-terminal multiplexer: every master descriptor is an open of it.
constexpr unsigned ptmx_major = 5;
constexpr unsigned ptmx_minor = 2;
// Process ids never exceed 2^22 on Linux.
constexpr long largest_pid = 4194304;

// The decimal number `text` stands for, or -1 when it is not one (or is too large).
long decimal(std::string_view text) noexcept {
    if (text.empty() || text.size() > 9) return -1;
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string read_link(const std::string& path) {
    char target[4096];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return {};
    return std::string(target, static_cast<std::size_t>(length));
}

// The index of the pseudo-terminal slave the link leads to (/dev/pts/<index>), or -1.
long pts_index(const std::string& link) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(link.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) return -1;
    const std::string_view path = resolved.get();
    constexpr std::string_view pts = "/dev/pts/";
    if (path.substr(0, pts.size()) != pts) return -1;
    return decimal(path.substr(pts.size()));
}

// The pseudo-terminal index a master descriptor of process `pid` stands for, or -1.
long master_index(long pid, const char* fd) {
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + fd);
    std::string line;
    constexpr std::string_view key = "tty-index:";
    while (std::getline(info, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string_view value = std::string_view(line).substr(key.size());
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        return decimal(value);
    }
    return -1;
}

// True when process `pid` holds the terminal as its provider: for pseudo-terminal `index` the
// master side, which only the program playing the device has; for any other terminal (-1) the
// device itself. The slave side of a pseudo-terminal proves nothing: a shell, or any program
// that took over the terminal number after the provider was killed, has it open.
bool holds_terminal(long pid, dev_t device, long index) {
    DIR* dir = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (dir == nullptr) return false;
    bool holds = false;
    while (!holds) {
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        if (entry->d_name[0] == '.') continue;
        struct stat status {};
        // Following the descriptor's link gives the open file itself.
        if (::fstatat(::dirfd(dir), entry->d_name, &status, 0) != 0) continue;
        if (!S_ISCHR(status.st_mode)) continue;
        if (index < 0) {
            holds = status.st_rdev == device;
        } else if (::major(status.st_rdev) == ptmx_major && ::minor(status.st_rdev) == ptmx_minor) {
            holds = master_index(pid, entry->d_name) == index;
        }
    }
    ::closedir(dir);
    return holds;
}

}  // namespace

long registration_pid(std::string_view name) noexcept {
    const auto last = name.rfind('-');
    if (last == std::string_view::npos || last == 0) return 0;
    if (decimal(name.substr(last + 1)) < 0) return 0;
    const auto before = name.rfind('-', last - 1);
    // A label must come before the process id.
    if (before == std::string_view::npos || before == 0) return 0;
    const long pid = decimal(name.substr(before + 1, last - before - 1));
    return pid > 0 && pid <= largest_pid ? pid : 0;
}

std::string alias_target(const std::string& directory, const std::string& name) {
    const std::string target = read_link(directory + "/" + name);
    if (target.empty() || target.find('/') != std::string::npos || target == "." ||
        target == "..") {
        return {};
    }
    return target;
}

bool is_live_registration(const std::string& directory, const std::string& name) noexcept {
    try {
        std::string registered = name;
        if (std::string target = alias_target(directory, name); !target.empty()) {
            // One step only: an alias of an alias is no registration.
            if (!alias_target(directory, target).empty()) return false;
            registered = std::move(target);
        }
        const long pid = registration_pid(registered);
        if (pid <= 0) return false;
        const std::string link = directory + "/" + registered;
        struct stat device {};
        if (::stat(link.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return false;
        // A process id reused by another user's process is not the one that registered.
        struct stat process {};
        if (::stat(("/proc/" + std::to_string(pid)).c_str(), &process) != 0 ||
            process.st_uid != ::geteuid()) {
            return false;
        }
        return holds_terminal(pid, device.st_rdev, pts_index(link));
    } catch (...) {
        return false;
    }
}

}  // namespace korvane::serial
