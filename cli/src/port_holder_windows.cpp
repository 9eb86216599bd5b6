#include "failure_messages.hpp"

namespace zq4ctl {

// Windows keeps no table of who holds a serial port that a program can read without rights.
std::string port_holder(const std::string&) {
    return {};
}

}  // namespace zq4ctl
