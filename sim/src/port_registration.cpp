#include "port_registration.hpp"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "serial/list_serial_ports.hpp"
#include "serial/live_registration.hpp"

namespace korvane::sim {
namespace {

std::atomic<unsigned> link_counter{0};
constexpr std::string_view link_prefix = "zq4-sim-";

// Links left behind by simulators that were killed: their terminal may since have been
// handed to another program. Port scans skip them anyway; this keeps the directory tidy.
void remove_links_of_dead_simulators(const std::string& directory) {
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(link_prefix)) continue;
        const long pid = korvane::serial::registration_pid(name);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

}  // namespace

port_registration::port_registration(const std::string& target, const std::string& name)
    : target_(target) {
    if (!name.empty() && (name == "." || name == ".." || name.find('/') != std::string::npos)) {
        throw std::system_error(EINVAL, std::generic_category(), "port name " + name);
    }
    const std::string directory = korvane::serial::ensure_ports_directory();
    if (directory.empty()) {
        throw std::system_error(EACCES, std::generic_category(), "ensure_ports_directory");
    }
    remove_links_of_dead_simulators(directory);
    if (!name.empty()) {
        // Made aside and renamed over the name, so that the name never points nowhere.
        link_path_ = directory + "/" + name;
        const std::string aside = directory + "/." + name + "-" + std::to_string(::getpid());
        ::unlink(aside.c_str());
        if (::symlink(target.c_str(), aside.c_str()) != 0 ||
            ::rename(aside.c_str(), link_path_.c_str()) != 0) {
            const int e = errno;
            ::unlink(aside.c_str());
            throw std::system_error(e, std::generic_category(), "symlink " + link_path_);
        }
        linked_ = true;
        return;
    }
    const std::string own_name = std::string(link_prefix) + std::to_string(::getpid()) + "-" +
                                 std::to_string(link_counter.fetch_add(1) + 1);
    link_path_ = directory + "/" + own_name;
    // A link of the same name can only be left over from a dead process with our pid.
    if (::symlink(target.c_str(), link_path_.c_str()) != 0) {
        if (errno != EEXIST || ::unlink(link_path_.c_str()) != 0 ||
            ::symlink(target.c_str(), link_path_.c_str()) != 0) {
            throw std::system_error(errno, std::generic_category(), "symlink " + link_path_);
        }
    }
    linked_ = true;
}

port_registration::~port_registration() {
    remove();
}

void port_registration::remove() {
    if (!linked_) return;
    linked_ = false;
    // A fixed name may have been taken over by a newer simulator: leave its link alone.
    std::string target(target_.size() + 1, '\0');
    const auto n = ::readlink(link_path_.c_str(), target.data(), target.size());
    if (n == static_cast<ssize_t>(target_.size()) &&
        target.compare(0, target_.size(), target_) == 0) {
        ::unlink(link_path_.c_str());
    }
}

}  // namespace korvane::sim
