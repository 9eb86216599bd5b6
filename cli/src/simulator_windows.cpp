// The simulated chassis lives on a pseudo-terminal, which Windows does not have: on Windows
// --sim fails with a clear message and the rest of zq4ctl works as anywhere else.

#include <stdexcept>

#include <korvane/sim/simulator.hpp>

namespace korvane::sim {

struct simulator::impl {};

simulator::simulator(options) {
    throw std::runtime_error("--sim is not available on Windows");
}

simulator::~simulator() = default;

// Never reached: no simulator is ever constructed here.
const std::string& simulator::port_path() const {
    throw std::logic_error("no simulator");
}
pose simulator::true_pose() const {
    throw std::logic_error("no simulator");
}
double simulator::true_distance() const {
    throw std::logic_error("no simulator");
}
std::array<double, 2> simulator::wheel_speeds() const {
    throw std::logic_error("no simulator");
}

}  // namespace korvane::sim
