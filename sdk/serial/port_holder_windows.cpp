#include "serial/port_holder.hpp"

namespace korvane::serial {

// Windows keeps no table of who holds a serial port that a program can read without rights.
std::string port_holder(const std::string&) {
    return {};
}

}  // namespace korvane::serial
