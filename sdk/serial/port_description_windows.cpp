#include "serial/list_serial_ports.hpp"
#include "serial/port_description.hpp"

namespace korvane::serial {

// The names only: what the device installation interface knows about each port is not read
// yet.
std::vector<port_description> describe_serial_ports() {
    std::vector<port_description> descriptions;
    try {
        for (std::string& name : list_serial_ports()) {
            port_description d;
            d.device = name;
            d.name = std::move(name);
            descriptions.push_back(std::move(d));
        }
    } catch (...) {
        return {};
    }
    return descriptions;
}

}  // namespace korvane::serial
