#pragma once

// The pad's buttons chosen by the user, for every program that drives with a pad:
// ZQ4_PAD_DEADMAN names the deadman button (default: leftshoulder), ZQ4_PAD_TURBO the turbo
// button (default: none, no turbo), by the names of buttons.hpp.

#include <functional>
#include <string>

#include "gamepad/pad_guard.hpp"

namespace gamepad {

using environment_lookup = std::function<const char*(const char*)>;

// Sets the buttons the environment names; a wrong name leaves that setting alone and is
// described in the text returned (empty when all is well).
std::string apply_environment(settings& s, const environment_lookup& lookup);
// The same with the process's environment.
std::string apply_environment(settings& s);

// Why a deadman and turbo choice cannot work, or empty.
std::string check_buttons(const settings& s);

}  // namespace gamepad
