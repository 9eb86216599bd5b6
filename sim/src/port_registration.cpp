#include "port_registration.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "serial/list_serial_ports.hpp"

namespace korvane::sim {
namespace {

std::atomic<unsigned> link_counter{0};

}  // namespace

port_registration::port_registration(const std::string& target) {
    const std::string directory = korvane::serial::ensure_ports_directory();
    if (directory.empty()) {
        throw std::system_error(EACCES, std::generic_category(), "ensure_ports_directory");
    }
    const std::string name = "zq4-sim-" + std::to_string(::getpid()) + "-" +
                             std::to_string(link_counter.fetch_add(1) + 1);
    link_path_ = directory + "/" + name;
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
    if (linked_) ::unlink(link_path_.c_str());
    linked_ = false;
}

}  // namespace korvane::sim
