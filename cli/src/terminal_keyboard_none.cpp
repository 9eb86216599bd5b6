// Built where zq4ctl has no terminal keyboard yet: teleop then needs a gamepad.

#include <stdexcept>

#include "terminal_keyboard.hpp"

namespace zq4ctl {

std::unique_ptr<terminal_keyboard> terminal_keyboard::open(std::string& why_not) {
    why_not = "driving from the terminal is not available on this system yet";
    return nullptr;
}

terminal_keyboard::raw_mode::raw_mode(terminal_keyboard&) {}

terminal_keyboard::raw_mode::~raw_mode() = default;

std::string terminal_keyboard::read(std::chrono::milliseconds) {
    throw std::runtime_error("terminal: not available");
}

bool output_is_terminal() {
    return false;
}

int output_columns() {
    return 0;
}

void restore_terminal_now() noexcept {}

}  // namespace zq4ctl
