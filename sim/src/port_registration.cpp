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

port_registration::port_registration(const std::string& target, const std::string& name) {
    if (!name.empty() && (name == "." || name == ".." || name.find('/') != std::string::npos)) {
        throw std::system_error(EINVAL, std::generic_category(), "port name " + name);
    }
    const std::string directory = korvane::serial::ensure_ports_directory();
    if (directory.empty()) {
        throw std::system_error(EACCES, std::generic_category(), "ensure_ports_directory");
    }
    remove_links_of_dead_simulators(directory);
    const std::string own_name = std::string(link_prefix) + std::to_string(::getpid()) + "-" +
                                 std::to_string(link_counter.fetch_add(1) + 1);
    own_path_ = directory + "/" + own_name;
    // A link of the same name can only be left over from a dead process with our pid.
    if (::symlink(target.c_str(), own_path_.c_str()) != 0) {
        if (errno != EEXIST || ::unlink(own_path_.c_str()) != 0 ||
            ::symlink(target.c_str(), own_path_.c_str()) != 0) {
            throw std::system_error(errno, std::generic_category(), "symlink " + own_path_);
        }
    }
    linked_ = true;
    link_path_ = own_path_;
    if (name.empty()) return;

    // A fixed name is an alias of the link above: port scans take it only while this process
    // lives and holds the terminal, as they do the link itself. Made aside and renamed over the
    // name, so that the name never points nowhere.
    const std::string alias = directory + "/" + name;
    const std::string aside = directory + "/." + name + "-" + std::to_string(::getpid());
    ::unlink(aside.c_str());
    if (::symlink(own_name.c_str(), aside.c_str()) != 0 ||
        ::rename(aside.c_str(), alias.c_str()) != 0) {
        const int e = errno;
        ::unlink(aside.c_str());
        remove();
        throw std::system_error(e, std::generic_category(), "symlink " + alias);
    }
    link_path_ = alias;
}

port_registration::~port_registration() {
    remove();
}

void port_registration::remove() {
    if (!linked_) return;
    linked_ = false;
    if (link_path_ != own_path_) {
        // A fixed name may have been taken over by a newer simulator: leave its link alone.
        const std::string own_name = own_path_.substr(own_path_.rfind('/') + 1);
        std::string target(own_name.size() + 1, '\0');
        const auto n = ::readlink(link_path_.c_str(), target.data(), target.size());
        if (n == static_cast<ssize_t>(own_name.size()) &&
            target.compare(0, own_name.size(), own_name) == 0) {
            ::unlink(link_path_.c_str());
        }
    }
    ::unlink(own_path_.c_str());
}

}  // namespace korvane::sim
